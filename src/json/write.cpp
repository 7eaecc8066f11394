#include "json/write.h"

#include <cstddef>

namespace json {

namespace {

// Whether a byte may stand in a string as it is: not a control character,
// quotation mark, backslash or less-than sign, nor the first byte of U+2028
// or U+2029.
struct PlainBytes {
  bool plain[256];
  constexpr PlainBytes() : plain() {
    for (int c = 0; c < 256; ++c) {
      plain[c] = c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != 0xE2;
    }
  }
};
constexpr PlainBytes PLAIN;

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

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (PLAIN.plain[static_cast<unsigned char>(text[i])]) {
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

std::string quoted(std::string_view text) {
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

void append_number(std::string& out, std::uint64_t n) {
  char digits[20];
  std::size_t len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out.push_back(digits[--len]);
}

void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

}  // namespace json
