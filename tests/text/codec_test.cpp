/*
 * Checks the line format in which fields are separated by TABs and a line ends in LF. Escaping a
 * field removes TAB, LF, CR and the lone backslash from it, which is what lets decode_line split
 * at raw TABs first and undo the escapes afterwards. The tests go from single fields to whole
 * lines, in both directions. A bad escape anywhere is an error for the whole input, with one fixed
 * message.
 */
#include "text/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

TEST(EscapeField, EscapesTheFourCharacters) {
  EXPECT_EQ(text::escape_field("a\\b\nc\rd\te"), "a\\\\b\\nc\\rd\\te");
  EXPECT_EQ(text::escape_field(""), "");
}

TEST(EscapeField, BackslashBeforeLetterNTakesThreeCharacters) {
  // The input is two bytes, a backslash and an n. If the backslash were not doubled, it would read
  // back as a line feed.
  EXPECT_EQ(text::escape_field("\\n"), "\\\\n");
  auto back = text::unescape_field("\\\\n");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, "\\n");
}

TEST(EscapeField, OtherControlsAndNonAsciiPassUnchanged) {
  // The length is given and the zero byte added on its own, because a plain literal would end at
  // that byte.
  const std::string s = std::string("\x01\x1f\x7f", 3) + std::string(1, '\0') +
                        "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80 \xff";
  EXPECT_EQ(text::escape_field(s), s);
  auto back = text::unescape_field(s);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, s);
}

TEST(UnescapeField, RefusesBadEscapes) {
  // Covers a backslash at the end, unknown letters and a wrong case. Of three backslashes the
  // first two make a pair and the third has nothing to escape. A zero byte passes raw, so "\0" is
  // no escape either.
  for (const char* bad : {"\\", "abc\\", "\\x", "a\\0b", "\\N", "\\\\\\", "\\ "}) {
    auto r = text::unescape_field(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "a bad escape") << bad;
  }
}

TEST(EncodeLine, RoundTripsEveryNonEmptyList) {
  const std::vector<Fields> cases = {
      {""},
      {"", ""},
      {"OK", "12"},
      {"\t", "\n", "\r", "\\"},
      {"a\\nb", "", "c\r"},
      {"", "x", ""},
      {"caf\xc3\xa9", std::string("\0\x01", 2)},
  };
  for (const auto& fields : cases) {
    const std::string line = text::encode_line(fields);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The only LF is the final one, the only TABs are separators.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    // Fields with a TAB inside must not add to the count: four fields, one of them a TAB, still
    // give three separators.
    EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')),
              fields.size() - 1);
    auto back = text::decode_line(line);
    ASSERT_TRUE(back.ok()) << line;
    EXPECT_EQ(*back, fields) << line;
  }
}

TEST(EncodeLine, InitializerListFormMatchesSpanForm) {
  const Fields fields = {"SESSION", "ann", "k\ty"};
  EXPECT_EQ(text::encode_line({"SESSION", "ann", "k\ty"}), text::encode_line(fields));
  EXPECT_EQ(text::encode_line({"SESSION", "ann", "k\ty"}), "SESSION\tann\tk\\ty\n");
}

TEST(EncodeLine, EmptyListGivesOneLfThatReadsAsOneEmptyField) {
  // An empty list and a list of one empty field give the same line, so the empty list cannot be
  // told apart on reading. That is why the round trip above is limited to lists that are not
  // empty.
  EXPECT_EQ(text::encode_line(std::span<const std::string>{}), "\n");
  auto back = text::decode_line("\n");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, Fields{""});
}

TEST(DecodeLine, SplitsAtEveryTab) {
  struct Case {
    std::string line;
    Fields fields;
  };
  // Final LFs are dropped however many there are, but a CR is data and stays, so "x\r\n" gives
  // "x\r". What is left of "\n\n" is an empty line, which reads as one empty field.
  const std::vector<Case> cases = {
      {"", {""}},
      {"a", {"a"}},
      {"\t", {"", ""}},
      {"\ta", {"", "a"}},
      {"a\t", {"a", ""}},
      {"a\t\tb", {"a", "", "b"}},
      {"a\\tb\tc\n", {"a\tb", "c"}},
      {"x\n\n\n", {"x"}},
      {"x\r\n", {"x\r"}},
      {"x\r", {"x\r"}},
      {"\n\n", {""}},
  };
  for (const auto& c : cases) {
    auto r = text::decode_line(c.line);
    ASSERT_TRUE(r.ok()) << c.line;
    EXPECT_EQ(*r, c.fields) << c.line;
  }
}

TEST(DecodeLine, SeveralFinalLfsReadLikeOne) {
  auto one = text::decode_line("a\tb\n");
  auto many = text::decode_line("a\tb\n\n\n\n");
  ASSERT_TRUE(one.ok());
  ASSERT_TRUE(many.ok());
  EXPECT_EQ(*one, *many);
}

TEST(DecodeLine, OneBadFieldFailsTheLine) {
  // Most of these lines also hold good fields; no partial list may come back for them.
  for (const char* bad : {"ok\tbad\\\n", "bad\\q\tok\n", "a\tb\t\\", "\\x"}) {
    auto r = text::decode_line(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "a bad escape") << bad;
  }
}

}  // namespace
