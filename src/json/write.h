// The JSON writers every answer is built with: strings escaped so that the
// text is safe inside a page's script, numbers in plain decimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

namespace detail {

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
inline constexpr PlainBytes PLAIN;

// The literal of a text that holds a byte that is not plain.
void append_escaped(std::string& out, std::string_view text);

}  // namespace detail

// Valid UTF-8 in; the literal with its quotes out. Besides what JSON needs,
// '<' and U+2028/U+2029 are escaped, so the text may stand in a script.
// Inline: the big answers write millions of texts, nearly all plain, which
// are copied whole.
inline void append_string(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (!detail::PLAIN.plain[c]) {
      detail::append_escaped(out, text);
      return;
    }
  }
  out.push_back('"');
  out += text;
  out.push_back('"');
}
std::string string_literal(std::string_view text);
// An array of such literals.
std::string string_array(const std::vector<std::string>& texts);

inline void append_number(std::string& out, std::uint64_t n) {
  char digits[20];
  std::size_t len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out.push_back(digits[--len]);
}

inline void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

}  // namespace json
