/*
 * Turns a list of strings into one tab-separated line ended by LF, and back. Encoding escapes each
 * field before joining, so a raw TAB or LF in the result is always a separator or the end.
 * Decoding depends on that order: it splits at raw tabs first and unescapes the pieces afterwards.
 */
#include "text/codec.h"

namespace text {

std::string escape_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Result<std::string> unescape_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Moves on to the character after the backslash; a backslash at the very end has none, and the
    // check keeps the read inside the field.
    if (++i == field.size()) return fail("a bad escape");
    switch (field[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      default:
        return fail("a bad escape");
    }
  }
  return out;
}

namespace {

// No fields and one empty field both give a lone LF, which decode_line reads as one empty field.
template <class Fields>
std::string encode_fields(const Fields& fields) {
  std::string out;
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out.push_back('\t');
    first = false;
    out += escape_field(f);
  }
  out.push_back('\n');
  return out;
}

}  // namespace

std::string encode_line(std::span<const std::string> fields) { return encode_fields(fields); }

std::string encode_line(std::initializer_list<std::string_view> fields) {
  return encode_fields(fields);
}

Result<std::vector<std::string>> decode_line(std::string_view line) {
  // Only LF ends a line; a CR before it belongs to the last field.
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    // Empty pieces count as fields: a line with a tab at its end yields a last field that is
    // empty.
    auto field = unescape_field(line.substr(start, end - start));
    if (!field) return field.failure();
    fields.push_back(std::move(*field));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace text
