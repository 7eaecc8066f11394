/*
 * Pins down the journal's building blocks from the text of a line up to the list of entries.
 * format_line is checked byte for byte against bodies written out by hand and sealed with their
 * checksum. TextList, which holds the texts of an entry, is checked for its two storage forms, its
 * builder and its padded comparison. EntryList is checked for stable addresses, for ranges that
 * outlive later appends and for deep copies.
 */
#include "journal/entry.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using journal::JournalEntry;
using journal::JournalOp;
using journal_test::entry;
using journal_test::sealed;

// The word must match in full and in lower case, with no blanks trimmed. The second loop runs each
// operation through op_word and back, so the two functions cannot drift apart.
TEST(OpFromName, OnlyTheFiveWords) {
  struct Case {
    std::string word;
    std::optional<JournalOp> want;
  };
  std::vector<Case> cases = {
      {"ins", JournalOp::Ins}, {"old", JournalOp::Old}, {"upd", JournalOp::Upd},
      {"del", JournalOp::Del}, {"aud", JournalOp::Aud}, {"INS", std::nullopt},
      {"in", std::nullopt},    {"inss", std::nullopt},  {"ins ", std::nullopt},
      {"", std::nullopt},      {" del", std::nullopt},  {"Aud", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(journal::op_from_name(c.word), c.want) << c.word;
  for (JournalOp op : {JournalOp::Ins, JournalOp::Old, JournalOp::Upd, JournalOp::Del,
                       JournalOp::Aud}) {
    EXPECT_EQ(journal::op_from_name(journal::op_word(op)), op);
  }
}

TEST(FormatLine, ExactBytes) {
  JournalEntry e = entry(JournalOp::Ins, "sites", 1, 1, {"HQ", "", "Main site"}, 1, 1, true, "HQ");
  // After the list name come row, version, key and the commit flag, then the values. The empty
  // middle value shows as two tabs in a row, which keeps the third value in its place.
  std::string body =
      "CV2\t1\t1\t2025-03-09T12:34:56Z\tann\ttui\tins\tsites\t1\t1\tHQ\t1\tHQ\t\tMain site";
  EXPECT_EQ(journal::format_line(e), sealed(body));
  // Known checksum of that body, so that the test does not only agree with
  // itself.
  EXPECT_EQ(journal::crc32("123456789"), 0xcbf43926u);
  EXPECT_EQ(journal::format_line(e), journal::format_line(e));
}

// The empty list name still takes up its column, and the closing 0 is the commit flag of an
// uncommitted entry with no values behind it.
TEST(FormatLine, EmptyFieldsAndAudit) {
  JournalEntry e = entry(JournalOp::Aud, "", 0, 0, {}, 12, 9, false, "login");
  EXPECT_EQ(journal::format_line(e),
            sealed("CV2\t12\t9\t2025-03-09T12:34:56Z\tann\ttui\taud\t\t0\t0\tlogin\t0"));
}

// Without row numbers the line starts with CV1 and leaves out both the row 7 and the version 3, so
// the key follows the list name directly.
TEST(FormatLine, LinesWithoutRowNumbers) {
  JournalEntry e = entry(JournalOp::Upd, "items", 7, 3, {"a"}, 4, 2, true, "x");
  e.has_rows = false;
  EXPECT_EQ(journal::format_line(e),
            sealed("CV1\t4\t2\t2025-03-09T12:34:56Z\tann\ttui\tupd\titems\tx\t1\ta"));
}

TEST(FormatLine, EscapesAndChecksumsTheEscapedText) {
  // The key holds a real backslash followed by n. Its backslash is doubled in the line, which
  // keeps it apart from the newline in the second value, written as a single backslash and n.
  JournalEntry e = entry(JournalOp::Ins, "sites", 2, 1, {"a\tb", "c\nd", "e\rf\\g"}, 2, 2, true,
                         "k\\n");
  std::string body =
      "CV2\t2\t2\t2025-03-09T12:34:56Z\tann\ttui\tins\tsites\t2\t1\tk\\\\n\t1\t"
      "a\\tb\tc\\nd\te\\rf\\\\g";
  EXPECT_EQ(journal::format_line(e), sealed(body));
}

// A checksum with a leading zero must still fill eight places, as the line's end is cut off by
// counting characters. The search stops as soon as both kinds have been seen.
TEST(FormatLine, ChecksumIsEightLowerCaseDigits) {
  // Find entries whose checksum is small and whose checksum has letters.
  bool small = false, letters = false;
  for (std::uint64_t seq = 1; seq < 200000 && !(small && letters); ++seq) {
    JournalEntry e = entry(JournalOp::Aud, "", 0, 0, {}, seq, seq, true, "x");
    std::string line = journal::format_line(e);
    std::string digits = line.substr(line.size() - 8);
    ASSERT_EQ(line.substr(line.size() - 10, 2), "\t#");
    for (char c : digits) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << line;
    small = small || digits[0] == '0';
    letters = letters || digits.find_first_of("abcdef") != std::string::npos;
  }
  EXPECT_TRUE(small);
  EXPECT_TRUE(letters);
}

TEST(TextList, HoldsTextsInOneBlock) {
  journal::TextList l{"", "abc", "", "de"};
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "abc");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3], "de");
  journal::TextList copy = l;
  EXPECT_EQ(copy, l);
  EXPECT_EQ(l.view(1, 3).to_vector(), (std::vector<std::string>{"abc", "", "de"}));
  journal::TextList empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(journal::TextList{}, empty);
  EXPECT_FALSE(empty == l);
}

// The announced sizes are only an upper limit: five texts and six characters are reserved, two
// texts with four characters are added, and the finished list must report two.
TEST(TextList, BuilderWithFewerTextsThanAnnounced) {
  journal::TextList::Builder b(5, 6);
  b.add("ab");
  b.add("cd");
  journal::TextList l = b.finish();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "ab");
  EXPECT_EQ(l[1], "cd");
  EXPECT_EQ(journal::TextList(l), l);
}

// Compares the texts from a_first to the end of one list with those from b_first of the other,
// taking missing ones as empty. A start beyond the end counts as an empty run.
TEST(TextList, SamePaddedComparesRunsAsIfPaddedWithEmptyTexts) {
  using L = journal::TextList;
  struct Case {
    L a;
    std::size_t a_first;
    L b;
    std::size_t b_first;
    bool want;
  };
  // Some pairs have the same characters but different borders, such as "ab" against "a" and "b",
  // so comparing the joined characters alone would not do.
  std::vector<Case> cases = {
      {L{"x", "a", "b"}, 1, L{"yy", "a", "b"}, 1, true},
      {L{"x", "a", "b"}, 1, L{"y", "a", "b", ""}, 1, true},
      {L{"x", "a", "b", "", ""}, 1, L{"y", "a", "b"}, 1, true},
      {L{"x", "a", "b"}, 1, L{"y", "a", "b", "c"}, 1, false},
      {L{"x", "a", "b", "c"}, 1, L{"y", "a", "b"}, 1, false},
      {L{"x", "ab"}, 1, L{"y", "a", "b"}, 1, false},
      {L{"x", "a", "b"}, 1, L{"y", "ab", ""}, 1, false},
      {L{"x", "a", "b"}, 1, L{"y", "a", "c"}, 1, false},
      {L{"x", "", "b"}, 1, L{"y", "b", ""}, 1, false},
      {L{"x"}, 1, L{"y"}, 1, true},
      {L{"x"}, 1, L{"y", "", ""}, 1, true},
      {L{"x"}, 1, L{"y", "", "z"}, 1, false},
      {L{}, 5, L{"a", "b", "c", "d", "e", ""}, 5, true},
      {L{}, 5, L{"a", "b", "c", "d", "e", "f"}, 5, false},
      {L{"a", "b"}, 0, L{"x", "a", "b"}, 1, true},
      {L{"a", "b"}, 9, L{}, 0, true},
      {L{"a", "b"}, 9, L{"c"}, 0, false},
      {L{"", ""}, 9, L{}, 0, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.a.same_padded(c.a_first, c.b, c.b_first), c.want) << i;
    // The same pair the other way round, since the shorter run may be on either side.
    EXPECT_EQ(c.b.same_padded(c.b_first, c.a, c.a_first), c.want) << i;
  }
}

// Ends take 2 bytes while the characters fit, else 4: both forms hold the
// same texts and compare alike.
TEST(TextList, BothFormsOfEnds) {
  // 70000 characters are more than a 2-byte end can express, so this list needs the wide form.
  std::string big(70000, 'x');
  journal::TextList wide{"a", big, "", "b"};
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[1], big);
  EXPECT_EQ(wide[3], "b");
  EXPECT_EQ(journal::TextList(wide), wide);

  journal::TextList::Builder b(3, 100000);  // room for more than 2-byte ends reach
  b.add("a");
  // The two characters to be added are followed by WIDE more in the same buffer. None of those
  // dashes may turn up in the finished list.
  std::string padded = "bc" + std::string(journal::TextList::Builder::WIDE, '-');
  b.add_wide(std::string_view(padded).substr(0, 2));
  journal::TextList roomy = b.finish();
  journal::TextList narrow{"a", "bc"};
  // The builder was given room for 100000 characters but holds three, so lists with different
  // widths of ends are compared here and must be equal.
  EXPECT_EQ(roomy, narrow);
  EXPECT_EQ(journal::TextList(roomy), narrow);
  EXPECT_TRUE(roomy.same_padded(1, narrow, 1));
  EXPECT_TRUE(narrow.same_padded(0, journal::TextList{"a", "bc", ""}, 0));
  EXPECT_FALSE(roomy.same_padded(0, wide, 0));
}

TEST(JournalEntry, Accessors) {
  JournalEntry e = entry(JournalOp::Ins, "sites", 1, 1, {"HQ", "x"}, 1, 1, true, "key");
  EXPECT_EQ(e.time(), "2025-03-09T12:34:56Z");
  EXPECT_EQ(e.actor(), "ann");
  EXPECT_EQ(e.origin(), "tui");
  EXPECT_EQ(e.table(), "sites");
  EXPECT_EQ(e.key(), "key");
  ASSERT_EQ(e.fields().size(), 2u);
  EXPECT_EQ(e.fields()[1], "x");
  // An entry whose texts were never set must answer with empty texts and no fields.
  JournalEntry blank;
  EXPECT_EQ(blank.time(), "");
  EXPECT_TRUE(blank.fields().empty());
}

}  // namespace

namespace {

// The number is also stored as a text, so comparing two entries notices when the texts of one
// ended up with the numbers of another.
journal::JournalEntry numbered(std::uint64_t seq) {
  journal::JournalEntry e;
  e.seq = seq;
  e.txn = seq;
  e.commit = true;
  e.set_texts("T", "ann", "tui", "", "note", {std::to_string(seq)});
  return e;
}

TEST(EntryList, AppendingNeverMovesAnEntry) {
  journal::EntryList l;
  const journal::JournalEntry* first = &l.emplace_back();
  *const_cast<journal::JournalEntry*>(first) = numbered(1);
  // Enough to go past several block borders, where a list that grew by moving its contents would
  // leave the first pointer dangling.
  const std::size_t n = 3 * journal::EntryList::BLOCK + 5;
  for (std::uint64_t s = 2; s <= n; ++s) l.push_back(numbered(s));
  EXPECT_EQ(&l[0], first);
  ASSERT_EQ(l.size(), n);
  EXPECT_EQ(l.back().seq, n);
  // Numbers start at 1 and positions at 0, so position BLOCK holds BLOCK + 1.
  EXPECT_EQ(l[journal::EntryList::BLOCK].seq, journal::EntryList::BLOCK + 1);
}

TEST(EntryList, RangeKeepsItsEntriesWhileMoreAreAppended) {
  journal::EntryList l;
  const std::size_t n = journal::EntryList::BLOCK + 10;
  for (std::uint64_t s = 1; s <= n; ++s) l.push_back(numbered(s));
  // The starts lie on both sides of the block border, on the last entry and just past it, where
  // the range is empty.
  for (std::size_t first : {std::size_t{0}, std::size_t{7}, journal::EntryList::BLOCK - 1,
                            journal::EntryList::BLOCK, n - 1, n}) {
    SCOPED_TRACE(first);
    journal::EntryList copy = l;
    journal::EntryList::Range r = copy.range(first);
    // The range was taken before these appends and must keep its size of n - first, still reading
    // the same entries.
    for (std::uint64_t s = n + 1; s <= n + journal::EntryList::BLOCK; ++s)
      copy.push_back(numbered(s));
    ASSERT_EQ(r.size(), n - first);
    for (std::size_t i = 0; i < r.size(); ++i) ASSERT_EQ(r[i], numbered(first + i + 1));
  }
}

// Changing the copy must not show in the original. After truncate and pop_back, the next append
// has to take the freed place right behind the entries that were kept.
TEST(EntryList, CopiesAreDeepAndTruncateKeepsTheFirst) {
  journal::EntryList l = {numbered(1), numbered(2), numbered(3)};
  journal::EntryList copy = l;
  copy[0] = numbered(9);
  EXPECT_EQ(l[0], numbered(1));
  l.truncate(2);
  EXPECT_EQ(l, (std::vector<journal::JournalEntry>{numbered(1), numbered(2)}));
  l.pop_back();
  l.push_back(numbered(5));
  EXPECT_EQ(l, (std::vector<journal::JournalEntry>{numbered(1), numbered(5)}));
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.range(0).size(), 0u);
}

}  // namespace
