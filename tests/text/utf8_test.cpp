#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/unicode.h"

namespace text {
namespace {

const std::string R = "\xEF\xBF\xBD";

struct Case {
  std::string in;
  std::string out;
};

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // Stray continuation bytes and bytes that never start a sequence.
      {"\x80", R},
      {"\x80\xBF", R + R},
      {"\xC0\xAF", R + R},
      {"\xC1\xBF", R + R},
      {"\xF5\x80\x80\x80", R + R + R + R},
      {"\xFF", R},
      // A sequence cut short is one replacement; the breaking byte is read again.
      {"\xC3", R},
      {"\xC3x", R + "x"},
      {"\xE2\x82", R},
      {"\xE2\x82x", R + "x"},
      {"\xF0\x9F\x98", R},
      {"\xF0\x9F\x98\xC3\xA9", R + "\xC3\xA9"},
      {"\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
      // Overlong forms, surrogates and values past U+10FFFF fail on the
      // second byte, so every byte is its own subpart.
      {"\xE0\x80\x80", R + R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xF0\x80\x80\x80", R + R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"a\xFF"
       "b\xC3\xA9"
       "c",
       "a" + R +
           "b\xC3\xA9"
           "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << testing::PrintToString(c.in);
  }
}

// Well-formed UTF-8 read the plain way: each sequence decoded whole, then
// judged by the value it gives, as the standard defines it.
bool plain_valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0, lowest = 0;
    if (b < 0x80) {
      len = 1, cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, lowest = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, lowest = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, lowest = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The rules read text unit by unit; they must find a bad unit exactly where
// the check finds the text invalid.
bool units_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Unit u = unicode::decode_at(s, i);
    if (u.bad) return false;
    i += u.size;
  }
  return true;
}

void expect_agree(const std::string& s) {
  const bool want = plain_valid(s);
  ASSERT_EQ(is_valid_utf8(s), want) << testing::PrintToString(s);
  ASSERT_EQ(units_valid(s), want) << testing::PrintToString(s);
}

TEST(IsValidUtf8, EdgeCases) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ascii, longer than one word", true},
      {std::string("a\0b", 3), true},
      {"\x7F", true},
      {"\xC2\x80", true},                   // U+0080
      {"\xDF\xBF", true},                   // U+07FF
      {"\xE0\xA0\x80", true},               // U+0800
      {"\xED\x9F\xBF", true},               // U+D7FF
      {"\xEE\x80\x80", true},               // U+E000
      {"\xEF\xBF\xBF", true},               // U+FFFF
      {"\xF0\x90\x80\x80", true},           // U+10000
      {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
      {"\xC0\x80", false},                  // overlong NUL
      {"\xC1\xBF", false},                  // overlong U+007F
      {"\xE0\x9F\xBF", false},              // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", false},          // overlong U+FFFF
      {"\xED\xA0\x80", false},              // U+D800
      {"\xED\xBF\xBF", false},              // U+DFFF
      {"\xED\xA0\x80\xED\xB0\x80", false},  // a surrogate pair
      {"\xF4\x90\x80\x80", false},          // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},  // five bytes
      {"\xFE", false},
      {"\xFF", false},
      {"\x80", false},  // a stray continuation byte
      {"abcdefg\xBF", false},
      {"\xC3", false},  // truncated, at the end
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xC3x", false},  // truncated, then more
      {"\xE2\x82\xE2\x82\xAC", false},
      {"abcdefgh\xC3\xA9ijklmnop", true},
      {"abcdefgh\xC3ijklmnop", false},
  };
  for (const auto& [s, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(s), valid) << testing::PrintToString(s);
    expect_agree(s);
  }
}

// Every sequence of up to three bytes, and every four-byte one from a
// lead that could start one, each also after and before ASCII runs that
// the check takes a word at a time.
TEST(IsValidUtf8, AgreesWithAPlainDecoderOnEveryShortSequence) {
  std::string s;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      s = {static_cast<char>(a), static_cast<char>(b)};
      expect_agree(s);
      if (a < 0xE0 || a > 0xF4) continue;
      for (int c = 0; c < 256; ++c) {
        s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        expect_agree(s);
        expect_agree("0123456" + s + "789abcdef");
        if (a < 0xF0 || (b & 0xC0) != 0x80 || (c & 0xC0) != 0x80) continue;
        for (int d = 0x70; d < 0xD0; ++d) expect_agree(s + static_cast<char>(d));
      }
    }
  }
}

TEST(IsValidUtf8, AgreesWithAPlainDecoderOnRandomBytes) {
  std::mt19937_64 rng(29);
  // Mostly pieces of valid text, so that the invalid byte falls anywhere.
  const std::vector<std::string> pieces = {
      "a", "abcdefgh", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\t"};
  for (int round = 0; round < 200000; ++round) {
    std::string s;
    const std::size_t parts = rng() % 12;
    for (std::size_t k = 0; k < parts; ++k) {
      if (rng() % 8 == 0) {
        s += static_cast<char>(rng() & 0xFF);
      } else {
        s += pieces[rng() % pieces.size()];
      }
    }
    expect_agree(s);
  }
}

}  // namespace
}  // namespace text
