// CSV files of one table each: reading what spreadsheet programs and people
// write, and writing files that they open as they are and that read back the
// same rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/model.h"
#include "model/schema.h"

namespace csv {

// Files above this size are refused whole rather than read in part.
inline constexpr std::size_t MAX_FILE_BYTES = 64u << 20;
inline constexpr std::size_t MAX_FILE_MB = 64;

struct CsvTable {
  model::Table table;
  std::vector<bool> present;       // one per schema field: the file had its column
  std::vector<std::string> notes;  // what was read in an unusual way
  bool header = false;

  explicit CsvTable(const model::TableSchema& s) : table(s), present(s.fields.size()) {}
};

struct CsvError {
  std::string message;
  std::optional<std::size_t> line;
  // "line {}: {}" when the line is known.
  std::string fmt() const;
};

std::variant<CsvTable, CsvError> read_table(const model::TableSchema& schema,
                                            std::string_view bytes);

// Whether the text reads back as exactly the table's rows and extra
// columns: what read_table gives for it compared with the table, without
// the rows read back being made into a table.
bool reads_back_as(const model::Table& table, std::string_view text);

// The cell's letters and digits only, lower-cased: what header cells are
// matched by.
std::string header_key(std::string_view s);

// One CSV record: its raw cells and the line it began on.
struct Record {
  std::vector<std::string> cells;
  std::size_t line = 0;
};
// Adds the record unless every cell of it is blank.
void keep_record(std::vector<Record>& records, Record record);

// Drops the one apostrophe that the writer put in front of a risky value.
std::string undo_formula_guard(std::string value);
// Whether a spreadsheet would take the text for a formula.
bool needs_formula_guard(std::string_view s);

// The table as CSV text: UTF-8, no byte order mark, LF line ends.
std::string render_table(const model::Table& table);
// Appends the value as one field: guarded, and quoted where it must be.
void write_field(std::string& out, std::string_view value);

}  // namespace csv
