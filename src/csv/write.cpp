/*
 * Turns a table into CSV text: a heading line, then one line per row, each value passing through
 * write_guarded and then write_field. The guarding apostrophe is added before quoting, so it ends
 * up inside the quotes. Large tables are rendered in parts side by side and joined in row order,
 * so the number of parts does not change the text.
 */
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv.h"
#include "store/parallel.h"

namespace csv {

bool needs_formula_guard(std::string_view s) {
  if (s.empty()) return false;
  switch (s.front()) {
    case '\t':
    case '\r':
    case '+':
    case '=':
    case '@':
      return true;
    case '-':
      // A negative number is safe; anything else after a minus is not.
      if (s.size() == 1) return true;
      // "-12.5" passes as a number, while "-1e5" is guarded because of the e.
      for (char c : s.substr(1)) {
        if (!((c >= '0' && c <= '9') || c == '.')) return true;
      }
      return false;
    default:
      return false;
  }
}

void write_field(std::string& out, std::string_view value) {
  bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (std::size_t i = 0; !quote && i < value.size(); ++i) {
    switch (value[i]) {
      case '\t':
      case '\n':
      case '\r':
      case '"':
      case ',':
      case ';':
        quote = true;
        break;
      default:
        break;
    }
  }
  if (!quote) {
    out.append(value);
    return;
  }
  out.push_back('"');
  // Doubles each quote: for a"b the first turn copies a" and adds a second quote, the next copies
  // b.
  for (std::size_t from = 0;;) {
    std::size_t q = value.find('"', from);
    if (q == std::string_view::npos) {
      out.append(value.substr(from));
      break;
    }
    out.append(value.substr(from, q + 1 - from));
    out.push_back('"');
    from = q + 1;
  }
  out.push_back('"');
}

namespace {

// One more apostrophe in front of a value that, past its own apostrophes,
// would start a formula; the reader drops exactly that one.
void write_guarded(std::string& out, std::string_view value) {
  // An empty value or one of apostrophes only gives npos and gets no guard. "=1" becomes "'=1" and
  // "'=1" becomes "''=1", so the two stay distinct.
  std::size_t run = value.find_first_not_of('\'');
  if (run != std::string_view::npos && needs_formula_guard(value.substr(run))) {
    std::string guarded;
    guarded.reserve(value.size() + 1);
    guarded.push_back('\'');
    guarded.append(value);
    write_field(out, guarded);
    return;
  }
  write_field(out, value);
}

template <class Texts>
void write_line(std::string& out, const Texts& texts, bool first) {
  for (const auto& t : texts) {
    if (!first) out.push_back(',');
    first = false;
    write_guarded(out, t);
  }
}

}  // namespace

namespace {

void write_rows(std::string& out, std::span<const model::Row> rows) {
  for (const model::Row& row : rows) {
    write_line(out, row.values, true);
    // The first extra value needs a comma before it unless the row has no values.
    write_line(out, row.extra, row.values.empty());
    out.push_back('\n');
  }
}

// Tables of fewer rows are written in one part.
constexpr std::size_t PART_ROWS = 8192;

}  // namespace

std::string render_table(const model::Table& table) {
  std::string out;
  std::vector<std::string_view> labels;
  for (const model::FieldSchema& f : table.schema->fields) labels.push_back(f.label);
  write_line(out, labels, true);
  write_line(out, table.extra_columns, labels.empty());
  out.push_back('\n');
  const std::span<const model::Row> rows = table.rows;
  const std::size_t count = store::part_count(rows.size(), PART_ROWS);
  if (count == 1) {
    write_rows(out, rows);
    return out;
  }
  std::vector<std::string> parts(count);
  store::for_each_part(count, [&](std::size_t k) {
    // Neighbouring parts share a bound, so no row is missed or doubled: 10 rows in 3 parts are cut
    // at 0, 3, 6 and 10.
    const std::size_t from = k * rows.size() / count;
    write_rows(parts[k], rows.subspan(from, (k + 1) * rows.size() / count - from));
  });
  std::size_t size = out.size();
  for (const std::string& p : parts) size += p.size();
  out.reserve(size);
  for (std::string& p : parts) {
    out += p;
    // Frees each part once copied, so that the text is not held twice to the end.
    p = std::string();
  }
  return out;
}

}  // namespace csv
