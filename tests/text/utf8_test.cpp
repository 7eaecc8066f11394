#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace text
