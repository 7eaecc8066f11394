#include "json/write.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace json {
namespace {

TEST(JsonWrite, EscapesWhatScriptsAndParsersTrip) {
  EXPECT_EQ(quoted("a\"b\\c\td\x1b<e\xe2\x80\xa8\xe2\x80\xa9"),
            "\"a\\\"b\\\\c\\td\\u001b\\u003ce\\u2028\\u2029\"");
  EXPECT_EQ(quoted("\xc3\xa9/>&\x7f\n\r"), "\"\xc3\xa9/>&\x7f\\n\\r\"");
  EXPECT_EQ(quoted(std::string_view("\0", 1)), "\"\\u0000\"");
}

TEST(JsonWrite, Arrays) {
  EXPECT_EQ(string_array({}), "[]");
  EXPECT_EQ(string_array({"a", "b\""}), "[\"a\",\"b\\\"\"]");
}

// Plain runs around escapes, and the lead byte of U+2028 that starts other
// characters or ends the text early, which stays as it is.
TEST(JsonWrite, RunsBetweenEscapes) {
  struct Case {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"<<", "\"\\u003c\\u003c\""},
      {"ab<cd\"ef", "\"ab\\u003ccd\\\"ef\""},
      {"\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},
      {"x\xe2\x80", "\"x\xe2\x80\""},
      {"\xe2\x80\xa8z", "\"\\u2028z\""},
  };
  for (const Case& c : cases) {
    std::string out = "lead:";
    append_string(out, c.in);
    EXPECT_EQ(out, "lead:" + std::string(c.out)) << c.in;
  }
}

TEST(JsonWrite, NumbersAndBooleans) {
  std::string out;
  append_number(out, 0);
  out += ' ';
  append_number(out, 42);
  out += ' ';
  append_number(out, UINT64_MAX);
  out += ' ';
  append_bool(out, true);
  append_bool(out, false);
  EXPECT_EQ(out, "0 42 18446744073709551615 truefalse");
}

}  // namespace
}  // namespace json
