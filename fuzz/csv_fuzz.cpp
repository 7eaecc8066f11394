// CSV files: whatever a file reads as, rendered and read again, gives the
// same extra columns and the same rows with the same values; and the text
// rendered from that reads back byte for byte the same. The first byte
// picks the table.
#include "csv/csv.h"
#include "fuzz/fuzz.h"

using fuzz::require;

namespace {

const model::TableSchema& schema_for(std::uint8_t pick) {
  static const std::vector<model::TableId> tables = [] {
    std::vector<model::TableId> v;
    for (std::uint8_t i = 0; i < 14; ++i) v.push_back(model::TableId{i});
    v.push_back(model::TableId::History);
    return v;
  }();
  return tables[pick % tables.size()].schema();
}

bool same_rows(const model::Table& a, const model::Table& b) {
  if (a.rows.size() != b.rows.size() || a.extra_columns != b.extra_columns) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    if (a.rows[i].values != b.rows[i].values || a.rows[i].extra != b.rows[i].extra) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const model::TableSchema& schema = schema_for(data[0]);
  auto got = csv::read_table(schema, fuzz::bytes_of(data + 1, size - 1));
  const auto* first = std::get_if<csv::CsvTable>(&got);
  if (!first) return 0;
  const std::string text = csv::render_table(first->table);
  auto again = csv::read_table(schema, text);
  const auto* second = std::get_if<csv::CsvTable>(&again);
  require(second != nullptr, "a rendered table does not read");
  require(same_rows(first->table, second->table), "a rendered table reads as other values");
  require(csv::render_table(second->table) == text, "a rendered table renders otherwise");
  return 0;
}
