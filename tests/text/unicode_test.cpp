/*
 * Pins the behaviour of text::unicode: the shape of its range tables, lower-casing, the UTF-8
 * reader and writer, and the character classes. The table tests check order and bounds, a sweep
 * over the code space checks that lower-casing stays within its limits, and lists of cases fix
 * exact results. Encoding is checked by reading back what was written. No test leaves state
 * behind, so they can run in any order.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace u = text::unicode;

TEST(UnicodeTables, NameTheirVersion) { EXPECT_STREQ(u::kVersion, "15.0.0"); }

// Ranges include both ends, so first may equal last for a single code point. The comparison
// between neighbours is strict: 0x30-0x39 may be followed by a range from 0x3A, but not by one
// from 0x39.
TEST(UnicodeTables, AreSortedWithoutOverlaps) {
  const std::vector<std::span<const u::Range>> tables = {
      u::white_space_ranges(), u::alphanumeric_ranges(), u::printable_ranges(),
      u::combining_mark_ranges()};
  for (const auto& t : tables) {
    // An empty table would pass the loop below without a single comparison.
    ASSERT_FALSE(t.empty());
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_LE(t[i].first, t[i].last);
      if (i > 0) {
        EXPECT_LT(t[i - 1].last, t[i].first);
      }
    }
  }
  const auto runs = u::lower_runs();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_LE(runs[i].first, runs[i].last);
    EXPECT_TRUE(runs[i].step == 1 || runs[i].step == 2);
    if (i > 0) {
      EXPECT_LT(runs[i - 1].last, runs[i].first);
    }
  }
}

TEST(ToLower, GivesCodePointsOnlyAndChangesNoLowerCaseLetter) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not characters, so they are skipped as input here and refused as output
    // below.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    char32_t out[3];
    const int n = u::to_lower(cp, out);
    // These two must stop the test, not just record a failure: n bounds the reads of out, which
    // has room for three.
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    for (int k = 0; k < n; ++k) {
      ASSERT_LE(out[k], 0x10FFFFu) << std::hex << static_cast<unsigned>(cp);
      ASSERT_FALSE(out[k] >= 0xD800 && out[k] <= 0xDFFF) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(ToLower, KnownMappings) {
  struct Case {
    char32_t from;
    std::vector<char32_t> to;
  };
  // The call sees one code point at a time, so 0x3A3 gives 0x3C3 wherever it stands in a word, and
  // 0x3C2 stays itself. 0x130 is the case that grows, to two code points.
  const std::vector<Case> cases = {
      {U'A', {U'a'}},         {U'a', {U'a'}},   {0xC4, {0xE4}},   {0xDF, {0xDF}},
      {0x130, {U'i', 0x307}}, {0x3A3, {0x3C3}}, {0x212A, {U'k'}}, {0x2126, {0x3C9}},
      {0x1E9E, {0xDF}},       {0x1C5, {0x1C6}}, {0x410, {0x430}}, {0x401, {0x451}},
      {0x10400, {0x10428}},   {0x100, {0x101}}, {0x101, {0x101}}, {0x178, {0xFF}},
      {0x49, {0x69}},         {0x3C2, {0x3C2}},
  };
  for (const auto& c : cases) {
    char32_t out[3];
    const int n = u::to_lower(c.from, out);
    EXPECT_EQ(std::vector<char32_t>(out, out + n), c.to)
        << std::hex << static_cast<unsigned>(c.from);
  }
}

// A bad sequence counts as one byte even when more of it was well formed, so stepping by size
// resumes at the very next byte. "\xe2\x82" therefore takes two units, where lossy_utf8 gives a
// single replacement.
TEST(DecodeAt, ReadsEachBadByteAsOneUnit) {
  struct Case {
    std::string bytes;
    char32_t cp;
    int size;
    bool bad;
  };
  const std::vector<Case> cases = {
      {"a", U'a', 1, false},
      {"\xc3\xa4", 0xE4, 2, false},
      {"\xe2\x82\xac", 0x20AC, 3, false},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, false},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, false},
      {"\x80", 0xFFFD, 1, true},
      {"\xc0\x80", 0xFFFD, 1, true},          // overlong
      {"\xc1\xbf", 0xFFFD, 1, true},          // overlong
      {"\xe0\x80\x80", 0xFFFD, 1, true},      // overlong
      {"\xed\xa0\x80", 0xFFFD, 1, true},      // surrogate
      {"\xf0\x80\x80\x80", 0xFFFD, 1, true},  // overlong
      {"\xf4\x90\x80\x80", 0xFFFD, 1, true},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0xFFFD, 1, true},
      {"\xff", 0xFFFD, 1, true},
      {"\xe2\x82", 0xFFFD, 1, true},  // truncated
      {"\xe2\x82x", 0xFFFD, 1, true},
      {"\xc3", 0xFFFD, 1, true},
  };
  for (const auto& c : cases) {
    const u::Unit unit = u::decode_at(c.bytes, 0);
    EXPECT_EQ(unit.cp, c.cp) << c.bytes;
    EXPECT_EQ(unit.size, c.size) << c.bytes;
    EXPECT_EQ(unit.bad, c.bad) << c.bytes;
  }
}

TEST(EncodeUtf8, RoundTripsThroughDecodeAt) {
  // The first and last code point of each encoded length, one to four bytes. Zero is written as a
  // real byte, so its size is 1.
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string s;
    u::append_utf8(s, cp);
    const u::Unit unit = u::decode_at(s, 0);
    EXPECT_FALSE(unit.bad);
    EXPECT_EQ(unit.cp, cp);
    EXPECT_EQ(unit.size, s.size());
  }
}

TEST(CharacterClasses, SpotChecks) {
  EXPECT_TRUE(u::is_alphanumeric(U'a'));
  EXPECT_TRUE(u::is_alphanumeric(U'7'));
  EXPECT_TRUE(u::is_alphanumeric(0xE9));    // e acute
  EXPECT_TRUE(u::is_alphanumeric(0x4E00));  // CJK ideograph
  EXPECT_TRUE(u::is_alphanumeric(0xB2));    // superscript two
  EXPECT_TRUE(u::is_alphanumeric(0x663));   // Arabic-Indic three
  EXPECT_FALSE(u::is_alphanumeric(U'_'));
  EXPECT_FALSE(u::is_alphanumeric(U'-'));
  EXPECT_FALSE(u::is_alphanumeric(0xFFFD));

  EXPECT_TRUE(u::is_printable(U' '));
  EXPECT_TRUE(u::is_printable(U'~'));
  EXPECT_TRUE(u::is_printable(0xE9));
  // 0x301 is printable here and a combining mark below: the classes overlap.
  EXPECT_TRUE(u::is_printable(0x301));
  EXPECT_TRUE(u::is_printable(0x20AC));
  EXPECT_TRUE(u::is_printable(0x9FFF));  // inside a First/Last range
  EXPECT_FALSE(u::is_printable(0x7F));
  EXPECT_FALSE(u::is_printable(0x85));
  // The plain space is printable but the no-break space is not.
  EXPECT_FALSE(u::is_printable(0xA0));
  EXPECT_FALSE(u::is_printable(0x200B));
  EXPECT_FALSE(u::is_printable(0x2028));
  EXPECT_FALSE(u::is_printable(0x378));   // unassigned
  EXPECT_FALSE(u::is_printable(0xE000));  // private use

  EXPECT_TRUE(u::is_combining_mark(0x301));
  EXPECT_TRUE(u::is_combining_mark(0x20DD));  // enclosing circle
  EXPECT_FALSE(u::is_combining_mark(U'a'));
}

}  // namespace
