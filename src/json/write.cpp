#include "json/write.h"

#include <cstddef>

namespace json {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Writes the byte at i, which is not plain, as the string holds it; gives
// the index after what it wrote.
std::size_t append_escape(std::string& out, std::string_view text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  switch (c) {
    case '"':
      out += "\\\"";
      return i + 1;
    case '\\':
      out += "\\\\";
      return i + 1;
    case '\t':
      out += "\\t";
      return i + 1;
    case '\n':
      out += "\\n";
      return i + 1;
    case '\r':
      out += "\\r";
      return i + 1;
    case '<':
      out += "\\u003c";
      return i + 1;
    default:
      break;
  }
  if (c < 0x20) {
    out += "\\u00";
    out.push_back(HEX[c >> 4]);
    out.push_back(HEX[c & 15]);
    return i + 1;
  }
  // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in older script engines.
  if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
       static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    return i + 3;
  }
  out.push_back(static_cast<char>(c));
  return i + 1;
}

}  // namespace

void detail::append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  // Runs of plain bytes between the escapes are copied whole.
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (detail::PLAIN.plain[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    i = append_escape(out, text, i);
    run = i;
  }
  out.append(text.data() + run, i - run);
  out.push_back('"');
}

std::string string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_string(out, text);
  return out;
}

std::string string_array(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out.push_back(',');
    append_string(out, texts[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace json
