/*
 * Checks the text rules with tables of inputs and exact results, and with random byte strings that
 * compare one rule with another or with a plain second reading. The tables are walked by loops
 * that print the failing input; eq_folded and natural_cmp are also run with their arguments
 * swapped. Non-ASCII text is written as UTF-8 bytes, and a literal is split where a letter such as
 * e would otherwise be read as part of the hex escape before it.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/unicode.h"

namespace {

using std::string;

// ---- fold and eq_folded

TEST(Fold, LowerCasesEveryScript) {
  struct Case {
    string in, out;
  };
  // The folded form may differ in length from its input: U+0130 grows from two bytes to three, the
  // Kelvin sign shrinks from three to one. So the result can't be written over the input byte for
  // byte. The last capital sigma of a word becomes the plain small one, so a letter's place in the
  // word plays no part.
  const std::vector<Case> cases = {
      {"ABC xyz 09", "abc xyz 09"},
      {"\xc3\x84rger", "\xc3\xa4rger"},  // Ä
      {"Stra\xc3\x9f"
       "e",
       "stra\xc3\x9f"
       "e"},                                    // ß stays
      {"\xe1\xba\x9e", "\xc3\x9f"},             // capital sharp s
      {"\xc4\xb0stanbul", "i\xcc\x87stanbul"},  // İ: i and a combining dot
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3",
       "\xce\xbf\xce\xb4\xce\xbf\xcf\x83"},                      // ΟΔΟΣ, no final sigma
      {"\xcf\x82", "\xcf\x82"},                                  // final sigma stays
      {"\xe2\x84\xaa", "k"},                                     // Kelvin sign
      {"\xe2\x84\xa6", "\xcf\x89"},                              // Ohm sign
      {"\xce\x91\xce\x92\xce\x93", "\xce\xb1\xce\xb2\xce\xb3"},  // ΑΒΓ
      {"\xd0\x94\xd0\x96\xd0\xaf\xd0\x81", "\xd0\xb4\xd0\xb6\xd1\x8f\xd1\x91"},  // ДЖЯЁ
      {"\xc7\x85", "\xc7\x86"},                                                  // title-case Dž
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},  // Deseret, four bytes
      {"\xef\xbc\xa1", "\xef\xbd\x81"},          // full-width A
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::fold(c.in), c.out) << c.in;
}

TEST(Fold, CopiesBadBytesUnchanged) {
  EXPECT_EQ(text::fold("A\xff"
                       "B"),
            "a\xff"
            "b");
  EXPECT_EQ(text::fold("\xc3"), "\xc3");
  // A sequence cut short must not swallow the byte that follows: its two bytes are copied and the
  // A is still folded.
  EXPECT_EQ(text::fold("\xe2\x82"
                       "A"),
            "\xe2\x82"
            "a");
  EXPECT_EQ(text::fold("\xc0\x80"), "\xc0\x80");
}

TEST(FoldInto, ReplacesContentAndKeepsTheBuffer) {
  string out;
  out.reserve(256);
  out = "old content";
  // The reserved 256 bytes exceed each result, so nothing forces a new buffer. A fold_into that
  // swapped in a string of its own would give the right text and still fail the pointer check at
  // the end.
  const char* data = out.data();
  text::fold_into("RACK-01", out);
  EXPECT_EQ(out, "rack-01");
  text::fold_into("\xc3\x84", out);
  EXPECT_EQ(out, "\xc3\xa4");
  text::fold_into("", out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(out.data(), data);
}

TEST(EqFolded, ComparesFoldedForms) {
  struct Case {
    string a, b;
    bool eq;
  };
  // Equality follows the folded bytes, not spelling or looks: sharp s is not opened to ss, and
  // capital sigma equals the plain small sigma but not the final one. Bad bytes are compared as
  // they are, so a lone 0xC3 differs from a whole letter that starts with it.
  const std::vector<Case> cases = {
      {"Rack", "rack", true},
      {"RACK", "rack", true},
      {"rack", "racks", false},
      {"", "", true},
      {"", "a", false},
      {" a", "a", false},  // no trimming
      {"STRASSE",
       "Stra\xc3\x9f"
       "e",
       false},
      {"\xc3\x84", "\xc3\xa4", true},
      {"\xc4\xb0", "i\xcc\x87", true},
      {"\xc4\xb0", "I\xcc\x87", true},
      {"\xc4\xb0", "i", false},
      {"\xe2\x84\xaa", "K", true},
      {"\xce\xa3", "\xcf\x82", false},
      {"\xce\xa3", "\xcf\x83", true},
      {"a\xff", "A\xff", true},
      {"\xff", "\xfe", false},
      {"\xc3", "\xc3\xa4", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::eq_folded(c.a, c.b), c.eq) << c.a << " / " << c.b;
    EXPECT_EQ(text::eq_folded(c.b, c.a), c.eq) << c.b << " / " << c.a;
    EXPECT_EQ(text::fold(c.a) == text::fold(c.b), c.eq) << c.a << " / " << c.b;
  }
}

// Arbitrary bytes must neither crash a rule nor make eq_folded disagree with
// fold.
TEST(TextRules, SurviveArbitraryBytes) {
  // The seed is fixed and the C++ standard lays down the sequence of mt19937, so a failing round
  // comes back on the next run.
  std::mt19937 rng(7);
  // Text is drawn in pieces, since single random bytes would seldom form a valid character of
  // several bytes. Neighbours can also join: 0xC3 followed by 0x80 reads as U+00C0.
  const string alphabet[] = {"a",
                             "A",
                             "0",
                             "9",
                             " ",
                             "-",
                             ".",
                             "/",
                             "\t",
                             "\n",
                             "\\",
                             "\xc4\xb0",
                             "\xe2\x84\xaa",
                             "\xc2\xa0",
                             "\xe3\x80\x80",
                             "\xcc\x81",
                             "\xef\xbb\xbf",
                             "\x80",
                             "\xc3",
                             "\xe2\x82",
                             "\xff",
                             "\xf0\x9f\x98",
                             "\xed\xa0\x80",
                             "\0"};
  auto random_text = [&]() {
    string s;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) s += alphabet[rng() % std::size(alphabet)];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const string a = random_text(), b = random_text();
    ASSERT_EQ(text::eq_folded(a, b), text::fold(a) == text::fold(b)) << a << " / " << b;
    const auto ab = text::natural_cmp(a, b);
    const auto ba = text::natural_cmp(b, a);
    // 0 <=> x turns an ordering round: less becomes greater and equal stays. natural_cmp must hold
    // to this on broken text too, or a sort that uses it would have no defined result.
    ASSERT_EQ(ab, 0 <=> ba) << a << " / " << b;
    (void)text::trim(a);
    (void)text::is_placeholder(a);
    (void)text::names_cable(a);
    (void)text::parse_whole(a);
    (void)text::parse_date(a);
    (void)text::check_hostname(a);
    (void)text::clean_value(a);
    (void)text::usable_name(a);
  }
}

// ---- white space and trim

TEST(IsWhiteSpace, FollowsTheUnicodeProperty) {
  for (char32_t c : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u,
                     0x2005u, 0x200Au, 0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
    EXPECT_TRUE(text::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  // U+200B and U+FEFF are invisible but lack the property. 0x110000 lies past the last code point,
  // so the function must also answer for values that no character has.
  for (char32_t c : {0x00u, 0x08u, 0x0Eu, 0x1Fu, 0x41u, 0x7Fu, 0x180Eu, 0x200Bu, 0x2060u, 0xFEFFu,
                     0xFFFDu, 0x110000u}) {
    EXPECT_FALSE(text::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    string in, out;
  };
  const std::vector<Case> cases = {
      {"  a b  ", "a b"},
      {"\xc2\xa0\xe3\x80\x80x\t\n\r\v\f", "x"},
      {"\xe2\x80\xa8 a \xe2\x80\xa9", "a"},
      {"\xe2\x80\x8b"
       "a\xe2\x80\x8b",
       "\xe2\x80\x8b"
       "a\xe2\x80\x8b"},  // U+200B stays
      {"   ", ""},
      {"", ""},
      {" \xff ", "\xff"},
      {" \xe2\x80 ", "\xe2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
}

// Unit by unit from the start: what trim must give, however it finds it.
string trimmed_unit_by_unit(std::string_view s) {
  // Reads forward, so that each unit starts at a known border; a bad unit is marked as not white,
  // whatever its cp holds. For a space, an a and U+00A0 the entries end at 1, 2 and 4.
  std::vector<std::pair<std::size_t, bool>> units;  // end of each unit, white?
  for (std::size_t i = 0; i < s.size();) {
    const auto u = text::unicode::decode_at(s, i);
    i += u.size;
    units.emplace_back(i, !u.bad && text::is_white_space(u.cp));
  }
  std::size_t first = 0;
  while (first < units.size() && units[first].second) ++first;
  // The bound last > first keeps the two indexes from crossing: text that is white throughout
  // gives first == last and thus an empty result.
  std::size_t last = units.size();
  while (last > first && units[last - 1].second) --last;
  if (first == last) return {};
  // A unit starts where the one before it ended. With the ends 1, 2 and 4 above, first is 1 and
  // last is 2, so from is 1 and one byte is kept, the a.
  const std::size_t from = first == 0 ? 0 : units[first - 1].first;
  return string(s.substr(from, units[last - 1].first - from));
}

TEST(Trim, MatchesTheUnitByUnitReadingOnMixedBytes) {
  // Bad bytes and cut sequences next to ASCII and Unicode white space, where
  // reading from the back could split the units differently.
  const char* parts[] = {
      " ",        "\t",   "a",    "\xc2\xa0",     "\xe3\x80\x80", "\xe2\x80",
      "\xff",     "\x80", "\xc2", "\xe2\x80\xa8", "\xf0\x9f",     "\xf0\x9f\x98\x80",
      "\xe3\x80", "\n",   "b c"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    string s;
    // Takes zero to six pieces. Two can join into a character that neither holds: 0xE2 0x80
    // followed by 0x80 is U+2000, which is white and must go at an end, whereas 0xE2 0x80 alone
    // must stay.
    for (int k = static_cast<int>(rng() % 7); k > 0; --k) s += parts[rng() % std::size(parts)];
    ASSERT_EQ(string(text::trim(s)), trimmed_unit_by_unit(s)) << testing::PrintToString(s);
  }
}

// ---- placeholders, join_present, names_cable

TEST(IsPlaceholder, KnowsTheWordsForNoValue) {
  for (const char* s : {"n/a", "N/A", " N/A ", "NA", "na", "--", "-", "\xc2\xa0n/A\xe3\x80\x80"}) {
    EXPECT_TRUE(text::is_placeholder(s)) << s;
  }
  // Empty and blank text is not a placeholder, so a caller that looks for missing values has to
  // test for emptiness as well. Blanks inside are kept, which is why "n/ a" does not match.
  for (const char* s : {"", "  ", "none", "0", "n.a.", "---", "n/ a", "nan"}) {
    EXPECT_FALSE(text::is_placeholder(s)) << s;
  }
}

TEST(JoinPresent, SkipsEmptyParts) {
  EXPECT_EQ(text::join_present(" / ", {"", "Room 1", "A1"}), "Room 1 / A1");
  EXPECT_EQ(text::join_present(" / ", {"", ""}), "");
  EXPECT_EQ(text::join_present(", ", {}), "");
  // A part is skipped when it is empty, not when it is blank, so the single space stays and gets
  // its separator.
  EXPECT_EQ(text::join_present("-", {" ", "a", ""}), " -a");
  const std::vector<string> parts = {"Site", "", "Room", ""};
  EXPECT_EQ(text::join_present(" / ", parts), "Site / Room");
}

TEST(NamesCable, FindsWholeWords) {
  struct Case {
    string in;
    bool cable;
  };
  // Letters and digits carry a word on, also beyond ASCII, so "cable2" and the superscript two do
  // not match; an underscore, a bracket or a bad byte ends the word. Full-width letters do not
  // count as their ASCII twins.
  const std::vector<Case> cases = {
      {"LC-LC patch cord", true},
      {"Fibre", true},
      {"FIBER run", true},
      {"power cables", true},
      {"CORDS", true},
      {"x_cord", true},
      {"cable\xff", true},
      {"(cable)", true},
      {"Cablecutter", false},
      {"Fiberglass", false},
      {"cable2", false},
      {"cable\xc2\xb2", false},  // superscript two belongs to the word
      {"c\xc3\xa2"
       "ble",
       false},
      {"\xef\xbc\xa3\xef\xbd\x81\xef\xbd\x82\xef\xbd\x8c\xef\xbd\x85", false},  // full-width
      {"", false},
      {"cab le", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::names_cable(c.in), c.cable) << c.in;
}

// ---- whole numbers

TEST(ParseWhole, ReadsOneToNineDigits) {
  struct Case {
    string in;
    std::optional<std::uint32_t> value;
  };
  // The limit is on digits, not on value: "000000001" has nine and reads as 1, "0000000001" has
  // ten and is refused. Nine digits reach 999999999 at most, which fits in 32 bits.
  const std::vector<Case> cases = {
      {" 007 ", 7},
      {"0", 0},
      {"999999999", 999999999},
      {"000000001", 1},
      {"\xc2\xa0"
       "12\xe3\x80\x80",
       12},
      {"1000000000", std::nullopt},
      {"0000000001", std::nullopt},
      {"+5", std::nullopt},
      {"-1", std::nullopt},
      {"5 5", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // Arabic-Indic one
  };
  for (const auto& c : cases) EXPECT_EQ(text::parse_whole(c.in), c.value) << c.in;
}

// ---- natural order

TEST(NaturalCmp, OrdersNumbersByValue) {
  const auto less = std::strong_ordering::less;
  const auto equal = std::strong_ordering::equal;
  struct Case {
    string a, b;
    std::strong_ordering want;
  };
  const string d30 = "123456789012345678901234567890";
  // Digit runs are compared by value at lengths far past 64 bits: 40 nines come before a 1 with 40
  // zeros, and leading zeros do not count. A tie here is weaker than eq_folded: U+0130 ties with
  // i, though eq_folded tells them apart. Outside digits the characters decide, so the blank in
  // "rack 10" sorts before the hyphen in "rack-2" and the numbers are not reached.
  const std::vector<Case> cases = {
      {"A2", "a10", less},
      {"x01", "x1", equal},
      {"", "0", less},
      {"", "", equal},
      {"rack 10", "rack-2", less},
      {"file9", "file10", less},
      {"Rack", "rack", equal},
      {"a007", "a7", equal},
      {"9", "a", less},
      {"a1b2", "a1b10", less},
      {"a", "ab", less},
      {"\xc3\x84", "\xc3\xa4", equal},
      {"\xc4\xb0", "i", equal},  // first character of the mapping
      {"\xe2\x84\xaa", "k", equal},
      {"z", "\xc3\xa4", less},
      {"n" + d30, "n" + d30, equal},
      {"n" + d30, "n123456789012345678901234567891", less},
      {"n" + d30 + "0", "n" + d30, std::strong_ordering::greater},
      {"n" + string(50, '0') + "5", "n5", equal},
      {"n" + string(40, '9'), "n1" + string(40, '0'), less},
      {"v" + string(60, '0'), "v0", equal},
      {"0", "00", equal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::natural_cmp(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(text::natural_cmp(c.b, c.a), 0 <=> c.want) << c.b << " / " << c.a;
  }
}

TEST(SortNatural, IsStable) {
  // File9 and file9 tie, as do x01 and x1, so their places in the result show that ties keep the
  // input order.
  std::vector<string> v = {"file10", "File9", "a", "file9", "x01", "x1", "file1"};
  text::sort_natural(v);
  EXPECT_EQ(v, (std::vector<string>{"a", "file1", "File9", "file9", "file10", "x01", "x1"}));
}

// ---- dates

TEST(ParseDate, AcceptsThreeParts) {
  struct Case {
    string in, text;
  };
  const std::vector<Case> cases = {
      {"2025-3-9", "2025-03-09"},
      {"2025/03/09", "2025-03-09"},
      {" 2025.03.09 ", "2025-03-09"},
      {"2025-03/09", "2025-03-09"},
      {"2024-02-29", "2024-02-29"},
      {"2000-02-29", "2000-02-29"},
      {"1900-01-01", "1900-01-01"},
      {"2200-12-31", "2200-12-31"},
      {"2025-12-31", "2025-12-31"},
      {"2025-04-30", "2025-04-30"},
      {"\xe3\x80\x80"
       "2025-01-31\xc2\xa0",
       "2025-01-31"},
  };
  for (const auto& c : cases) {
    auto d = text::parse_date(c.in);
    ASSERT_TRUE(d.ok()) << c.in << ": " << d.error();
    EXPECT_EQ(d->text(), c.text);
  }
  auto d = text::parse_date("2025-3-9");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->year, 2025);
  EXPECT_EQ(d->month, 3);
  EXPECT_EQ(d->day, 9);
}

TEST(ParseDate, RefusesWithExactMessages) {
  const string calendar = "That day does not exist in the calendar";
  const string year = "The year must be between 1900 and 2200";
  const string not_date = "Not a date. Write it as YYYY-MM-DD, for example 2025-03-09";
  struct Case {
    string in, message;
  };
  // The table fixes the order of the checks: form, then year, then calendar. "1800-13-45" gets the
  // year message though its month and day are wrong as well, and "25-03-09" fails on form, as the
  // year needs four digits. 1900, 2100 and 2200 divide by 100 but not by 400, so they have no 29
  // February.
  const std::vector<Case> cases = {
      {"2023-02-29", calendar},
      {"2025-00-10", calendar},
      {"2025-04-31", calendar},
      {"1900-02-29", calendar},
      {"2100-02-29", calendar},
      {"2200-02-29", calendar},
      {"2025-13-01", calendar},
      {"2025-01-32", calendar},
      {"2025-01-00", calendar},
      {"1899-12-31", year},
      {"2201-01-01", year},
      {"1800-13-45", year},
      {"0000-01-01", year},
      {"25-03-09", not_date},
      {"2025-03", not_date},
      {"2025-003-09", not_date},
      {"09.03.2025", not_date},
      {"today", not_date},
      {"", not_date},
      {"2025-03-09-", not_date},
      {"2025--03", not_date},
      {"2025-03-09-01", not_date},
      {"2025-0x-09", not_date},
      {"2025 03 09", not_date},
      {"2025-+3-09", not_date},
      {"\xef\xbc\x92"
       "025-03-09",
       not_date},
  };
  for (const auto& c : cases) {
    auto d = text::parse_date(c.in);
    ASSERT_FALSE(d.ok()) << c.in;
    EXPECT_EQ(d.error(), c.message) << c.in;
  }
}

// ---- hostnames

TEST(CheckHostname, AcceptsLettersDigitsHyphensAndDots) {
  const string p63(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253, the longest name allowed. One closing dot is not counted,
  // so n253 with a dot passes as well.
  const string n253 = p63 + "." + p63 + "." + p63 + "." + string(61, 'b');
  ASSERT_EQ(n253.size(), 253u);
  for (const string& s :
       {string("sw-core-01"), string("SW-CORE-01"), string("host.example.com."), string("a"),
        string("1"), string("a.b"), p63, p63 + ".", n253, n253 + "."}) {
    const Status st = text::check_hostname(s);
    EXPECT_TRUE(st.ok()) << s << ": " << st.error();
  }
}

TEST(CheckHostname, RefusesWithExactMessages) {
  const string p63(63, 'a');
  const string n254 = p63 + "." + p63 + "." + p63 + "." + string(62, 'b');
  ASSERT_EQ(n254.size(), 254u);
  string eacute32;
  for (int k = 0; k < 32; ++k) eacute32 += "\xc3\xa9";
  struct Case {
    string in, message;
  };
  // Where a name breaks several rules, the table fixes which one speaks: an overlong part comes
  // before a bad letter in a later part, and in "-_" the bad letter comes before the hyphen. The
  // length and hyphen messages quote the part at fault, not the whole name, so "ok.sw-" gives
  // 'sw-'. A byte that is not valid UTF-8 is shown as U+FFFD.
  const std::vector<Case> cases = {
      {"", "A hostname needs at least one letter or digit"},
      {".", "A hostname needs at least one letter or digit"},
      {"..", "A hostname has no empty parts (two dots together)"},
      {"a..b", "A hostname has no empty parts (two dots together)"},
      {".a", "A hostname has no empty parts (two dots together)"},
      {"a..", "A hostname has no empty parts (two dots together)"},
      {n254, "A hostname is at most 253 characters"},
      {n254 + ".", "A hostname is at most 253 characters"},
      {string(64, 'x'),
       "'" + string(64, 'x') +
           "' is longer than 63 characters; each part of a hostname is at most 63"},
      {"ok." + string(64, 'x') + ".a_b", "'" + string(64, 'x') +
                                             "' is longer than 63 characters; each part of a "
                                             "hostname is at most 63"},
      {"sw_core", "A hostname holds letters, digits, hyphens and dots, not '_'"},
      {"sw core", "A hostname holds letters, digits, hyphens and dots, not ' '"},
      // Counted in characters: 32 two-byte letters make no overlong part.
      {eacute32, "A hostname holds letters, digits, hyphens and dots, not '\xc3\xa9'"},
      {"a\xff", "A hostname holds letters, digits, hyphens and dots, not '\xef\xbf\xbd'"},
      {"-sw", "'-sw' starts or ends with a hyphen; hostnames may not"},
      {"ok.sw-", "'sw-' starts or ends with a hyphen; hostnames may not"},
      {"-", "'-' starts or ends with a hyphen; hostnames may not"},
      {"-_", "A hostname holds letters, digits, hyphens and dots, not '_'"},
  };
  for (const auto& c : cases) {
    const Status st = text::check_hostname(c.in);
    ASSERT_FALSE(st.ok()) << c.in;
    EXPECT_EQ(st.error(), c.message) << c.in;
  }
}

TEST(CheckHostname, CountsLengthInCharacters) {
  // 253 characters, 254 bytes: the length rule passes and the letter rule speaks.
  const string n = string(63, 'a') + "." + string(63, 'a') + "." + string(63, 'a') + "." +
                   string(60, 'b') + "\xc3\xa9";
  const Status st = text::check_hostname(n);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "A hostname holds letters, digits, hyphens and dots, not '\xc3\xa9'");
}

// ---- clean_value

TEST(CleanValue, DropsMarksTurnsControlsIntoSpacesAndTrims) {
  struct Case {
    string in, out;
  };
  // Invisible marks vanish, controls and line separators each become one space, and then the ends
  // are trimmed. Trimming has to come last: U+009F is not white space itself and leaves the end of
  // its case because it was made a space before. Spaces inside are not merged, so "\r\n" gives
  // two.
  const std::vector<Case> cases = {
      {"\xef\xbb\xbf"
       "ab\tc  ",
       "ab c"},
      {"a\xe2\x80\x8b"
       "b",
       "ab"},
      {"a\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa0\xe2\x81\xa4\xe2\x81\xa6\xe2\x81\xa9"
       "b",
       "ab"},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       "a b c"},
      {string("a\0b", 3), "a b"},
      {"a\x7f"
       "b\x1f"
       "c",
       "a b c"},
      {"\xc2\x85"
       "a\xc2\x9f",
       "a"},
      {"a\r\nb", "a  b"},
      {"\xc2\xa0 x \xe3\x80\x80", "x"},
      {"\xe2\x81\xa5", "\xe2\x81\xa5"},  // U+2065 is not in the dropped set
      {"a\xff"
       "b",
       "a\xff"
       "b"},
      {"   ", ""},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::clean_value(c.in), c.out) << c.in;
}

// ---- usable_name

TEST(UsableName, AcceptsNamesUnchanged) {
  // 64 letters of two bytes make 128 bytes, so the limit has to be counted in characters.
  string e64;
  for (int k = 0; k < 64; ++k) e64 += "\xc3\xa9";
  for (const string& s :
       {string("ann"), string("ann.smith"), string("j\xc3\xbcrgen"), string("\xc3\x91o\xc3\xb1o"),
        string(64, 'a'), e64, string("a-b"), string("x'y"),
        string("a\xe2\x80\x8b"
               "b")}) {
    auto r = text::usable_name(s);
    ASSERT_TRUE(r.ok()) << s << ": " << r.error();
    EXPECT_EQ(*r, s);
  }
}

TEST(UsableName, RefusesWithTheNameEscaped) {
  string e65;
  for (int k = 0; k < 65; ++k) e65 += "\xc3\xa9";
  struct Case {
    string in, shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"-ann", "-ann"},
      {"ann smith", "ann smith"},
      {"ann\tsmith", "ann\\tsmith"},
      {"a\r\nb", "a\\r\\nb"},
      {string("a\0b", 3), "a\\0b"},
      {"a\"b c", "a\\\"b c"},
      {"it's me", "it\\'s me"},
      {"back\\slash x", "back\\\\slash x"},
      {"a\x01"
       "b",
       "a\\u{1}b"},
      {"a\x7f", "a\\u{7f}"},
      {"a\xc2\x85", "a\\u{85}"},
      {"a\xc2\xa0"
       "b",
       "a\\u{a0}b"},
      {"a\xe3\x80\x80"
       "b",
       "a\\u{3000}b"},
      {"a\xe2\x80\xa8", "a\\u{2028}"},
      {"\xcc\x81x y", "\\u{301}x y"},     // a combining mark at the start
      {"e\xcc\x81 y", "e\xcc\x81 y"},     // not at the start
      {"a \xe2\x80\x8b", "a \\u{200b}"},  // format character
      {"a \xcd\xb8", "a \\u{378}"},       // unassigned
      {"a \xee\x80\x80", "a \\u{e000}"},  // private use
      {"a \xf0\x9f\x98\x80", "a \xf0\x9f\x98\x80"},
      {string(65, 'a'), string(65, 'a')},
      {e65, e65},
      {"ann\xff", "ann\xef\xbf\xbd"},  // not valid UTF-8
  };
  for (const auto& c : cases) {
    auto r = text::usable_name(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error(), "'" + c.shown + "' is not a usable name") << c.in;
  }
}

}  // namespace

namespace text {
namespace {

TEST(ParseU64, DigitsWithAnOptionalPlus) {
  struct Case {
    std::string in;
    std::optional<std::uint64_t> out;
  };
  // Unlike parse_whole, this takes a plus sign and does not trim. The two long numbers are 2^64 -
  // 1 and 2^64; the second must be refused, as wrapped arithmetic would give 0.
  std::vector<Case> cases = {
      {"0", 0},
      {"+7", 7},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_u64(c.in), c.out) << c.in;
}

}  // namespace
TEST(DecodeHexEscapes, TheMarkAndTwoDigitsMakeOneByte) {
  struct Case {
    std::string in;
    std::string mark;
    std::optional<std::string> out;
  };
  // Either the whole text decodes or there is no result: a mark without two hex digits gives
  // nullopt, not the part decoded so far. "%4a" is 0x4A, a J. The backslash of a two-character
  // mark is refused when the x does not follow, while "x2f" without the backslash is plain text.
  std::vector<Case> cases = {
      {"a%2Fb%4a%4A", "%", "a/bJJ"}, {"plain", "%", "plain"},        {"", "%", ""},
      {"%", "%", std::nullopt},      {"%4", "%", std::nullopt},      {"%g0", "%", std::nullopt},
      {"\\x2f\\x2F", "\\x", "//"},   {"\\y2f", "\\x", std::nullopt}, {"\\x2", "\\x", std::nullopt},
      {"x2f", "\\x", "x2f"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_hex_escapes(c.in, c.mark), c.out) << c.in;
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('f'), 15);
  EXPECT_EQ(hex_value('F'), 15);
  EXPECT_EQ(hex_value('g'), -1);
}

TEST(Octal, ModesAsChmodTakesThem) {
  EXPECT_EQ(octal(0644), "644");
  EXPECT_EQ(octal(07), "7");
  EXPECT_EQ(octal(0), "0");
  EXPECT_EQ(octal(04755), "4755");
}

TEST(SameSecret, EveryByteAndTheLength) {
  EXPECT_TRUE(same_secret("", ""));
  // The lengths are given because the text holds a NUL: a comparison that stopped there would take
  // the y and z versions for equal.
  EXPECT_TRUE(same_secret(std::string_view("k\0y", 3), std::string_view("k\0y", 3)));
  EXPECT_FALSE(same_secret(std::string_view("k\0y", 3), std::string_view("k\0z", 3)));
  EXPECT_FALSE(same_secret("key", "kez"));
  EXPECT_FALSE(same_secret("key", "Key"));
  EXPECT_FALSE(same_secret("key", "ke"));
  EXPECT_FALSE(same_secret("", "k"));
}

}  // namespace text
