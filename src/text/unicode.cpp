/*
 * Decodes and encodes UTF-8 and answers questions about single code points. decode_at turns bytes
 * into units, and the code points in them are what to_lower and the class tests take. ASCII is
 * answered by plain comparisons; other code points are looked up in the generated tables, whose
 * sorted order the binary searches depend on.
 */
#include "text/unicode.h"

#include <algorithm>

namespace text::unicode {

namespace {

// Size 1 makes a caller retry at the very next byte, so a broken sequence never swallows a good
// character after it.
constexpr Unit kBad{0xFFFD, 1, true};

bool in_ranges(std::span<const Range> ranges, char32_t cp) {
  // The first range that ends at or after cp is the only one that can hold it.
  auto it = std::lower_bound(ranges.begin(), ranges.end(), cp,
                             [](const Range& r, char32_t c) { return r.last < c; });
  return it != ranges.end() && it->first <= cp;
}

}  // namespace

// i must be less than s.size(), as the first byte is read unchecked.
Unit decode_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, false};
  int size;
  char32_t cp;
  // The narrow ranges of the second byte keep out overlong forms, surrogates
  // and values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to kBad.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return kBad;
  }
  if (s.size() - i < static_cast<std::size_t>(size)) return kBad;
  for (int k = 1; k < size; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return kBad;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, static_cast<std::uint8_t>(size), false};
}

// cp is not checked: surrogates and values above U+10FFFF would be written as malformed UTF-8.
int encode_utf8(char32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(encode_utf8(cp, buf)));
}

void append_valid(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Unit u = decode_at(s, i);
    if (u.bad) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(s.substr(i, u.size));
    }
    i += u.size;
  }
}

int to_lower(char32_t cp, char32_t out[3]) {
  if (cp < 0x80) {
    out[0] = cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    return 1;
  }
  // Special mappings are tried first, as a run can give only one code point.
  for (const LowerSpecial& sp : lower_specials()) {
    if (sp.from == cp) {
      std::copy(sp.to, sp.to + sp.count, out);
      return sp.count;
    }
  }
  const auto runs = lower_runs();
  auto it = std::lower_bound(runs.begin(), runs.end(), cp,
                             [](const LowerRun& r, char32_t c) { return r.last < c; });
  // The first run ending at or after cp may still start after it, or step over it: with first
  // 0x100 and step 2, 0x101 maps to itself.
  if (it != runs.end() && it->first <= cp && (cp - it->first) % it->step == 0) {
    // Added as signed numbers because delta may be negative.
    out[0] = static_cast<char32_t>(static_cast<std::int32_t>(cp) + it->delta);
  } else {
    out[0] = cp;
  }
  return 1;
}

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  return in_ranges(alphanumeric_ranges(), cp);
}

bool is_printable(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  return in_ranges(printable_ranges(), cp);
}

bool is_combining_mark(char32_t cp) {
  if (cp < 0x80) return false;
  return in_ranges(combining_mark_ranges(), cp);
}

}  // namespace text::unicode
