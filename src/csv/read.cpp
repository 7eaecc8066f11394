#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "csv/csv.h"
#include "model/field_index.h"
#include "store/parallel.h"
#include "text/text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace csv {

namespace u = text::unicode;

namespace {

// Windows-1252 at 0x80 to 0x9F; its five unassigned bytes keep the C1
// control of the same number.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const char kNotUtf8Note[] =
    "Part of the file was not UTF-8 and was read as Windows-1252; it will be saved as UTF-8";

// Keeps every valid UTF-8 sequence and reads each byte of an invalid one
// alone as Windows-1252.
std::string decode_mixed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    const u::Unit unit = u::decode_at(bytes, i);
    if (unit.bad) {
      u::append_utf8(out, b < 0xA0 ? CP1252_HIGH[b - 0x80] : char32_t{b});
      ++i;
    } else {
      out.append(bytes.substr(i, unit.size));
      i += unit.size;
    }
  }
  return out;
}

// The length of the run of ASCII bytes the text starts with, eight at a time.
std::size_t ascii_prefix(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

constexpr bool ends_cell(char c) { return c == ',' || c == '\n' || c == '\r'; }

bool is_blank(const Record& record);

// One pass over the text, handing each record that is not blank to `sink`
// as soon as it ends; `line` is the number of the text's first line, and
// of its last line when done. Every delimiter is ASCII, and no byte of a
// multibyte UTF-8 character is, so the text is walked byte by byte.
template <class Sink>
std::optional<CsvError> split_records(std::string_view s, std::size_t& line, Sink&& sink) {
  Record rec;
  rec.line = line;
  std::string cell;
  std::size_t record_start = 0;
  const std::size_t n = s.size();
  std::size_t i = 0;
  auto end_record = [&] {
    rec.cells.push_back(std::move(cell));
    cell = std::string();
    if (!is_blank(rec)) sink(rec);
    rec.cells.clear();
  };
  while (i < n) {
    const char c = s[i];
    if (c == ',') {
      rec.cells.push_back(std::move(cell));
      cell = std::string();
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      i += (c == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
      ++line;
      end_record();
      rec.line = line;
      record_start = i;
      continue;
    }
    // Here i is always at the start of a cell: the branches below read on
    // up to the next delimiter.
    if (c == '"') {
      const std::size_t opened_on = line;
      ++i;
      for (;;) {
        if (i >= n) {
          return CsvError{"a quoted value is never closed (a \" was opened and has no matching \")",
                          opened_on};
        }
        const char q = s[i];
        if (q == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            cell.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (q == '\r' || q == '\n') {
          cell.push_back('\n');
          ++line;
          i += (q == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
          continue;
        }
        std::size_t j = i + 1;
        while (j < n && s[j] != '"' && s[j] != '\r' && s[j] != '\n') ++j;
        cell.append(s.data() + i, j - i);
        i = j;
      }
    }
    // Ordinary text, and whatever follows a closing quote (a double quote
    // there included), is kept as it stands.
    std::size_t j = i;
    while (j < n && !ends_cell(s[j])) ++j;
    cell.append(s.data() + i, j - i);
    i = j;
  }
  if (record_start < n) end_record();
  return std::nullopt;
}

}  // namespace

std::string CsvError::fmt() const {
  if (line) return "line " + std::to_string(*line) + ": " + message;
  return message;
}

std::string header_key(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const u::Unit unit = u::decode_at(s, i);
    i += unit.size;
    if (unit.bad || !u::is_alphanumeric(unit.cp)) continue;
    if (unit.cp < 0x80) {
      out.push_back(u::ascii_lower(static_cast<char>(unit.cp)));
      continue;
    }
    char32_t lower[3];
    const int count = u::to_lower(unit.cp, lower);
    for (int k = 0; k < count; ++k) u::append_utf8(out, lower[k]);
  }
  return out;
}

namespace {

// Printable ASCII alone: nothing for cleaning to drop or turn into a space,
// and the space the only white space.
bool plain_ascii(std::string_view s) {
  for (char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

namespace {

bool is_blank(const Record& record) {
  for (const std::string& c : record.cells) {
    if (plain_ascii(c) ? c.find_first_not_of(' ') != std::string::npos : !text::trim(c).empty()) {
      return false;
    }
  }
  return true;
}

}  // namespace

void keep_record(std::vector<Record>& records, Record record) {
  if (!is_blank(record)) records.push_back(std::move(record));
}

std::string undo_formula_guard(std::string value) {
  std::size_t run = value.find_first_not_of('\'');
  if (run == 0 || run == std::string::npos) return value;
  if (needs_formula_guard(std::string_view(value).substr(run))) value.erase(0, 1);
  return value;
}

namespace {

constexpr std::size_t NO_FIELD = static_cast<std::size_t>(-1);

// The header keys of every field's label, short title and aliases.
struct FieldKeys {
  std::vector<std::string> label;
  std::vector<std::string> col;
  std::vector<std::vector<std::string>> aliases;

  explicit FieldKeys(const model::TableSchema& schema) {
    for (const model::FieldSchema& f : schema.fields) {
      label.push_back(header_key(f.label));
      col.push_back(header_key(f.col));
      std::vector<std::string> a;
      for (std::string_view alias : f.aliases) a.push_back(header_key(alias));
      aliases.push_back(std::move(a));
    }
  }

  std::size_t map(std::string_view key) const {
    if (key.empty()) return NO_FIELD;
    for (std::size_t f = 0; f < label.size(); ++f) {
      if (label[f] == key) return f;
    }
    for (std::size_t f = 0; f < col.size(); ++f) {
      if (col[f] == key) return f;
    }
    for (std::size_t f = 0; f < aliases.size(); ++f) {
      for (const std::string& a : aliases[f]) {
        if (a == key) return f;
      }
    }
    return NO_FIELD;
  }
};

bool names_a_column(const model::TableSchema& schema, std::string_view cell, std::size_t at) {
  const std::string_view t = text::trim(cell);
  for (std::size_t f = 0; f < schema.fields.size(); ++f) {
    const model::FieldSchema& field = schema.fields[f];
    if (text::eq_folded(t, field.label) || text::eq_folded(t, field.col)) return true;
    if (f == at) continue;
    for (std::string_view alias : field.aliases) {
      if (text::eq_folded(t, alias)) return true;
    }
  }
  return false;
}

// What clean_value gives, without its character-by-character pass where the
// cell is plain ASCII (nearly always).
std::string cell_value(std::string&& raw) {
  if (!plain_ascii(raw)) return undo_formula_guard(text::clean_value(raw));
  const std::size_t end = raw.find_last_not_of(' ');
  if (end == std::string::npos) return std::string();
  raw.resize(end + 1);
  const std::size_t start = raw.find_first_not_of(' ');
  if (start > 0) raw.erase(0, start);
  return undo_formula_guard(std::move(raw));
}

// Where each cell of a record goes: a field, or an extra column.
struct Column {
  bool extra = false;
  std::size_t index = 0;
};

// Decides from the first kept record whether it is a header, and if so the
// columns it names. Gives no columns when the record is data.
std::optional<std::vector<Column>> header_columns(CsvTable& out, const Record& first) {
  const model::TableSchema& schema = *out.table.schema;
  const FieldKeys keys(schema);
  const std::size_t n = first.cells.size();
  std::vector<std::size_t> mapped(n);
  for (std::size_t c = 0; c < n; ++c) mapped[c] = keys.map(header_key(first.cells[c]));

  if (schema.id == model::TableId::Items) {
    const std::size_t hostname = model::fields::items::HOSTNAME;
    const std::size_t location = model::fields::items::LOCATION;
    bool has_hostname = false;
    for (std::size_t m : mapped) has_hostname = has_hostname || m == hostname;
    // Before Hostname, a Location column held free text: it goes to Notes.
    for (std::size_t c = 0; c < n && !has_hostname; ++c) {
      if (mapped[c] == location && text::fold(text::trim(first.cells[c])) == "location") {
        mapped[c] = NO_FIELD;
      }
    }
  }

  std::size_t mapping = 0;
  bool names = false;
  for (std::size_t c = 0; c < n; ++c) {
    if (mapped[c] != NO_FIELD) ++mapping;
    names = names || names_a_column(schema, first.cells[c], c);
  }
  if (!(mapping >= 2 || mapping == n || names)) return std::nullopt;

  std::vector<Column> columns(n);
  for (std::size_t c = 0; c < n; ++c) {
    const std::size_t f = mapped[c];
    if (f != NO_FIELD && !out.present[f]) {
      out.present[f] = true;
      columns[c] = Column{false, f};
    } else {
      columns[c] = Column{true, out.table.extra_columns.size()};
      out.table.extra_columns.push_back(cell_value(std::string(first.cells[c])));
    }
  }
  return columns;
}

// No character outside ASCII lower-cases into these letters, so only a
// five-byte text can be the word.
bool is_today(std::string_view v) { return v.size() == 5 && text::eq_folded(v, "today"); }

// A data record's values, placed where its columns say.
struct NewRow {
  std::vector<std::string> values;
  std::vector<std::string> extra;
  std::size_t line = 0;
};

// Turns data records into rows of the table. make() only reads the adder,
// so records may be made into rows on several threads at once.
class RowAdder {
 public:
  RowAdder(CsvTable& out, const std::vector<Column>* columns)
      : table_(out.table), columns_(columns) {
    const model::TableSchema& schema = *table_.schema;
    n_ = schema.fields.size();
    for (std::size_t f = 0; f < n_; ++f) {
      if (schema.fields[f].kind == model::FieldKind::Date) dates_.push_back(f);
    }
    width_ = columns ? columns->size() : n_;
    extras_ = table_.extra_columns.size();
  }

  // False for a record whose values are all blank: it makes no row.
  bool make(Record& rec, NewRow& row, std::optional<CsvError>& error) const {
    row.values.assign(n_, std::string());
    row.extra.assign(extras_, std::string());
    row.line = rec.line;
    bool empty = true;
    for (std::size_t c = 0; c < rec.cells.size(); ++c) {
      std::string v = cell_value(std::move(rec.cells[c]));
      if (c >= width_) {
        if (v.empty()) continue;
        error = CsvError{"this row has more values than the header row has columns", rec.line};
        return false;
      }
      empty = empty && v.empty();
      if (!columns_) {
        row.values[c] = std::move(v);
      } else if ((*columns_)[c].extra) {
        row.extra[(*columns_)[c].index] = std::move(v);
      } else {
        row.values[(*columns_)[c].index] = std::move(v);
      }
    }
    if (empty) return false;
    for (std::size_t f : dates_) {
      std::string& v = row.values[f];
      if (v.empty() || is_today(v)) continue;
      if (auto d = text::parse_date(v)) v = d->text();
    }
    return true;
  }

  std::optional<CsvError> add(NewRow& row) {
    auto added = table_.add_row(std::move(row.values), extras_ ? &row.extra : nullptr);
    if (!added) return CsvError{added.error(), row.line};
    return std::nullopt;
  }

  std::optional<CsvError> add(Record& rec) {
    NewRow row;
    std::optional<CsvError> error;
    if (!make(rec, row, error)) return error;
    return add(row);
  }

 private:
  model::Table& table_;
  const std::vector<Column>* columns_;
  std::vector<std::size_t> dates_;
  std::size_t n_ = 0;
  std::size_t width_ = 0;
  std::size_t extras_ = 0;
};

// Where a large text may be cut into parts that split into the same records
// on their own: just after a line feed outside any quoted value. The first
// cut ends the first line, so that the header is read before the parts.
// Gives the offsets of the parts' starts and the text's end; a single part
// when the text has no such line feed.
std::vector<std::size_t> record_cuts(std::string_view s, std::size_t parts) {
  const std::size_t n = s.size();
  std::vector<std::size_t> cuts{0};
  // At `i` no quoted value is open.
  std::size_t i = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    const std::size_t target = std::max(k * n / parts, cuts.back());
    for (;;) {
      const std::size_t lf = s.find('\n', std::max(i, target));
      if (lf == std::string_view::npos || lf + 1 >= n) {
        cuts.push_back(n);
        return cuts;
      }
      const std::size_t q = s.find('"', i);
      if (q == std::string_view::npos || lf < q) {
        i = lf + 1;
        break;
      }
      // A quote opens a value only at the start of a cell; elsewhere it is
      // text as it stands.
      i = q + 1;
      if (q != 0 && !ends_cell(s[q - 1])) continue;
      for (;; i += 2) {
        i = s.find('"', i);
        if (i == std::string_view::npos) {
          // Never closed: the rest is one part, whose split reports it.
          cuts.push_back(n);
          return cuts;
        }
        if (i + 1 >= n || s[i + 1] != '"') break;
      }
      ++i;
    }
    cuts.push_back(i);
  }
  cuts.push_back(n);
  return cuts;
}

// Texts below this are split in one part.
constexpr std::size_t PART_BYTES = 256u << 10;

// The records of the parts of the text after its first, made into rows side
// by side; every part's line numbers start at 1.
struct PartRows {
  std::vector<NewRow> rows;
  std::optional<CsvError> split_error;
  std::optional<CsvError> row_error;
  std::size_t line_ends = 0;
};

std::vector<PartRows> rows_of_parts(std::string_view s, const std::vector<std::size_t>& cuts,
                                    const RowAdder& adder) {
  std::vector<PartRows> parts(cuts.size() - 2);
  store::for_each_part(parts.size(), [&](std::size_t k) {
    PartRows& p = parts[k];
    std::size_t line = 1;
    p.split_error =
        split_records(s.substr(cuts[k + 1], cuts[k + 2] - cuts[k + 1]), line, [&](Record& rec) {
          if (p.row_error) return;
          NewRow row;
          if (adder.make(rec, row, p.row_error)) {
            p.rows.push_back(std::move(row));
          }
        });
    p.line_ends = line - 1;
  });
  return parts;
}

// The first column left over from before Hostname replaced Location, or
// npos.
std::size_t location_column(const model::Table& table) {
  for (std::size_t col = 0; col < table.extra_columns.size(); ++col) {
    if (text::fold(table.extra_columns[col]) == "location") return col;
  }
  return std::string::npos;
}

void carry_location_into_notes(CsvTable& out) {
  model::Table& table = out.table;
  const std::size_t notes = model::fields::items::NOTES;
  std::size_t carried = 0;
  bool removed = false;
  for (std::size_t col; (col = location_column(table)) != std::string::npos;) {
    for (model::Row& row : table.rows) {
      const std::string value = std::move(row.extra[col]);
      row.extra.erase(row.extra.begin() + static_cast<std::ptrdiff_t>(col));
      const std::string_view place = text::trim(value);
      if (place.empty()) continue;
      row.values[notes] = model::keep_location_in_notes(row.values[notes], place);
      ++carried;
    }
    table.extra_columns.erase(table.extra_columns.begin() + static_cast<std::ptrdiff_t>(col));
    removed = true;
  }
  if (removed) out.present[notes] = true;
  if (carried > 0) {
    out.notes.push_back("the file has a Location column, which Hostname replaced in 0.1.13a: " +
                        std::to_string(carried) +
                        (carried == 1 ? " location is" : " locations are") +
                        " kept in Notes as \"Location: ...\"");
  }
}

}  // namespace

namespace {

// read_table, but where `unmerged` is given a text read in parts may leave
// the rows of its parts there, after the table's own rows, rather than add
// them to the table one by one.
std::variant<CsvTable, CsvError> read_rows(const model::TableSchema& schema, std::string_view bytes,
                                           std::vector<PartRows>* unmerged) {
  if (bytes.size() > MAX_FILE_BYTES) {
    return CsvError{"the file is larger than " + std::to_string(MAX_FILE_MB) + " MB", {}};
  }
  if (bytes.find('\0') != std::string_view::npos) {
    return CsvError{"the file contains NUL bytes: it is not a text file", {}};
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

  CsvTable out(schema);
  std::string decoded;
  std::string_view s = bytes;
  if (!text::is_valid_utf8(bytes.substr(ascii_prefix(bytes)))) {
    decoded = decode_mixed(bytes);
    s = decoded;
    out.notes.push_back(kNotUtf8Note);
  }

  bool any = false;
  std::optional<std::vector<Column>> columns;
  std::optional<RowAdder> adder;
  // A broken quote anywhere is reported before a bad row, as if the whole
  // text had been split first.
  std::optional<CsvError> row_error;
  auto sink = [&](Record& rec) {
    if (row_error) return;
    if (!any) {
      any = true;
      columns = header_columns(out, rec);
      out.header = columns.has_value();
      if (!columns) out.present.assign(schema.fields.size(), true);
      adder.emplace(out, columns ? &*columns : nullptr);
      if (columns) return;
    }
    row_error = adder->add(rec);
  };
  const std::size_t part_count = store::part_count(s.size(), PART_BYTES);
  const std::vector<std::size_t> cuts =
      part_count > 1 ? record_cuts(s, part_count) : std::vector<std::size_t>{0, s.size()};
  if (cuts.size() == 2) {
    // About one row per line end.
    out.table.rows.reserve(static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')));
  }
  std::size_t line = 1;
  auto split_error = split_records(s.substr(0, cuts[1]), line, sink);
  if (cuts.size() > 2 && !any) {
    // No record on the first line: nothing tells the parts' columns yet.
    split_error = split_records(s.substr(cuts[1]), line, sink);
  } else if (cuts.size() > 2) {
    std::vector<PartRows> parts = rows_of_parts(s, cuts, *adder);
    // Rows named by a Location column are carried into Notes below, which
    // takes them in the table.
    const bool merge = !unmerged || (schema.id == model::TableId::Items &&
                                     location_column(out.table) != std::string::npos);
    std::size_t rows = out.table.rows.size();
    for (const PartRows& p : parts) rows += p.rows.size();
    if (merge) out.table.rows.reserve(rows);
    // Each part's lines numbered as in the whole text.
    auto numbered = [](CsvError e, std::size_t first_line) {
      if (e.line) *e.line += first_line - 1;
      return e;
    };
    std::size_t first_line = line;
    for (PartRows& p : parts) {
      if (p.split_error) return numbered(*p.split_error, first_line);
      first_line += p.line_ends;
    }
    first_line = line;
    for (PartRows& p : parts) {
      for (NewRow& row : p.rows) {
        if (!merge) break;
        if (row_error) break;
        row.line += first_line - 1;
        row_error = adder->add(row);
      }
      if (!row_error && p.row_error) row_error = numbered(*p.row_error, first_line);
      first_line += p.line_ends;
    }
    if (!merge) *unmerged = std::move(parts);
  }
  if (split_error) return *split_error;
  if (!any) {
    out.notes.clear();
    return out;
  }
  if (row_error) return *row_error;
  if (schema.id == model::TableId::Items) carry_location_into_notes(out);
  return out;
}

}  // namespace

std::variant<CsvTable, CsvError> read_table(const model::TableSchema& schema,
                                            std::string_view bytes) {
  return read_rows(schema, bytes, nullptr);
}

bool reads_back_as(const model::Table& table, std::string_view text) {
  std::vector<PartRows> parts;
  auto read = read_rows(*table.schema, text, &parts);
  auto* back = std::get_if<CsvTable>(&read);
  if (!back || back->table.extra_columns != table.extra_columns) return false;
  const std::vector<model::Row>& own = back->table.rows;
  std::size_t rows = own.size();
  for (const PartRows& p : parts) rows += p.rows.size();
  if (rows != table.rows.size()) return false;
  auto same = [](const model::Row& r, const auto& values, const auto& extra) {
    return std::ranges::equal(r.values, values) && std::ranges::equal(r.extra, extra);
  };
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (!same(table.rows[i], own[i].values, own[i].extra)) return false;
  }
  std::vector<std::size_t> first(parts.size(), own.size());
  for (std::size_t k = 1; k < parts.size(); ++k) first[k] = first[k - 1] + parts[k - 1].rows.size();
  std::atomic<bool> all_same{true};
  store::for_each_part(parts.size(), [&](std::size_t k) {
    std::vector<NewRow> part = std::move(parts[k].rows);
    for (std::size_t i = 0; i < part.size() && all_same.load(std::memory_order_relaxed); ++i) {
      if (!same(table.rows[first[k] + i], part[i].values, part[i].extra)) all_same = false;
    }
  });
  return all_same;
}

}  // namespace csv
