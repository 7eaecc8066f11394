#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The number of bytes of the sequence that `lead` starts (0 when it starts
// none), and the range its second byte must fall in; later bytes of the
// sequence are always 0x80 to 0xBF. The narrow second ranges exclude overlong
// forms, surrogates and values above U+10FFFF.
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

Lead classify(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & HIGH_BITS) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = classify(c);
    const auto len = static_cast<std::size_t>(lead.length);
    if (len == 0 || n - i < len) return false;
    if (p[i + 1] < lead.low || p[i + 1] > lead.high) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Lead lead = classify(b);
    if (lead.length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; the first one that does not
    // ends the invalid subpart and is read again as the start of what follows.
    std::size_t j = i + 1;
    int taken = 1;
    while (taken < lead.length && j < n) {
      const auto c = static_cast<unsigned char>(bytes[j]);
      const unsigned char low = taken == 1 ? lead.low : 0x80;
      const unsigned char high = taken == 1 ? lead.high : 0xBF;
      if (c < low || c > high) break;
      ++j;
      ++taken;
    }
    if (taken == lead.length) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    i = j;
  }
  return out;
}

}  // namespace text
