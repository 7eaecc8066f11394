/*
 * Compares the JSON writer's output with fixed expected strings, then with a slow encoder kept
 * here that serves as the reference for random texts. string_literal and string_array return a
 * finished text, while append_string, append_number and append_bool add to the end of a string the
 * caller holds, so a run of calls builds one output in order.
 */
#include "json/write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace json {
namespace {

TEST(JsonWrite, EscapesWhatScriptsAndParsersTrip) {
  // An escaped < keeps text such as </script> from ending a script element that holds the JSON.
  EXPECT_EQ(string_literal("a\"b\\c\td\x1b<e\xe2\x80\xa8\xe2\x80\xa9"),
            "\"a\\\"b\\\\c\\td\\u001b\\u003ce\\u2028\\u2029\"");
  // The two-byte character, the slash, > and & stay raw, and so does 0x7f, since JSON demands
  // escapes just for controls below 0x20.
  EXPECT_EQ(string_literal("\xc3\xa9/>&\x7f\n\r"), "\"\xc3\xa9/>&\x7f\\n\\r\"");
  // The length is given because a view made from the literal alone would stop at the NUL and be
  // empty.
  EXPECT_EQ(string_literal(std::string_view("\0", 1)), "\"\\u0000\"");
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
    // Text already in the string must survive the call.
    std::string out = "lead:";
    append_string(out, c.in);
    EXPECT_EQ(out, "lead:" + std::string(c.out)) << c.in;
  }
}

// One byte at a time, as plainly as it can be said.
std::string reference_literal(std::string_view t) {
  std::string out = "\"";
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == '<') {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (t.substr(i, 3) == "\xe2\x80\xa8" || t.substr(i, 3) == "\xe2\x80\xa9") {
      // substr clips at the end of the text, so a match proves that t[i + 2] exists.
      out += t[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      // The loop's own step adds the third byte.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TEST(JsonWrite, SameAsOneByteAtATimeOnRandomTexts) {
  const std::string_view pieces[] = {"a",
                                     "Zz ",
                                     "\"",
                                     "\\",
                                     "<",
                                     "\t",
                                     "\n",
                                     "\r",
                                     "\x01",
                                     "\x1f",
                                     "\xe2\x80\xa8",
                                     "\xe2\x80\xa9",
                                     "\xe2\x82\xac",
                                     "\xe2",
                                     "\x80",
                                     "\xc3\xa9",
                                     "\x7f"};
  // A fixed seed gives the same 2000 texts on each run.
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    std::string t;
    const int len = static_cast<int>(rng() % 12);
    // Loose \xe2 and \x80 pieces can land in front of a whole U+2028, a false start just before a
    // true one.
    for (int i = 0; i < len; ++i) t += pieces[rng() % std::size(pieces)];
    EXPECT_EQ(string_literal(t), reference_literal(t)) << t;
  }
}

TEST(JsonWrite, NumbersAndBooleans) {
  std::string out;
  append_number(out, 0);
  out += ' ';
  append_number(out, 42);
  out += ' ';
  // The largest value has 20 digits, and neither a signed 64-bit integer nor a double could carry
  // it exactly.
  append_number(out, UINT64_MAX);
  out += ' ';
  append_bool(out, true);
  append_bool(out, false);
  EXPECT_EQ(out, "0 42 18446744073709551615 truefalse");
}

}  // namespace
}  // namespace json
