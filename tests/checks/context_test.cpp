// The lookups of one run fold each value once and keep their own maps; they
// must answer exactly as the model's row lookups do.
#include "checks/context.h"

#include <gtest/gtest.h>

#include "checks/fixture.h"
#include "model/labels.h"
#include "text/text.h"

namespace checks_test {
namespace {

// The expected value comes from text::fold itself, so the test pins agreement and leaves the
// folding rule to the text code. The inputs pair plain ASCII with letters whose case mapping can
// change length or depend on position, such as ß, İ and a final Σ, and end with one
// 200000-character string that no small buffer would hold.
TEST(Folder, FoldsAsTheTextRulesDo) {
  checks::detail::Folder folder;
  for (std::string s :
       std::vector<std::string>{"", "abc", "ABC", "Gi1/0/1", "Straße", "STRASSE", "ÄÖÜ", "İx",
                                "ΣΑΣ", "mixed Ünïcode TEXT", std::string(200000, 'Q')}) {
    EXPECT_EQ(folder.fold(s), text::fold(s)) << s;
  }
}

// Guards the lifetime of the views that fold hands out: a view taken early has to read correctly
// after thousands of later folds, so storage that moves as it grows would break it.
TEST(Folder, ViewsStayValidWhileMoreIsFolded) {
  checks::detail::Folder folder;
  std::vector<std::pair<std::string, std::string_view>> kept;
  for (int i = 0; i < 20000; ++i) {
    // The number keeps the 20000 names distinct, so no fold can be answered from an earlier equal
    // name. Two names in three also carry a non-ASCII letter: NAME-0 is plain, NAME-1É and NAME-2É
    // are not, NAME-3 is plain again.
    std::string s = "NAME-" + std::to_string(i) + (i % 3 ? "É" : "");
    kept.emplace_back(s, std::string_view());
  }
  // Folding starts only once the vector has stopped growing. Growth may move the strings, and a
  // short string keeps its characters inside the object, so a view into the name itself would be
  // left dangling by the test and not by the folder.
  for (auto& [s, v] : kept) v = folder.fold(s);
  // Compared in a second pass, after the last fold; checking inside the loop above would see each
  // view only while it was fresh.
  for (auto& [s, v] : kept) EXPECT_EQ(v, text::fold(s));
}

// Holds three lookups to one answer for every name: the positions stored in Run, the model's index
// and the model's row scan. No winner is written down for a clash, such as A1 being a tag at
// position 0 and a serial at position 2; the three only have to agree.
TEST(RunLookups, ItemsAndEndKeysMatchTheModel) {
  Inv inv;
  inv.item(Item{.serial = "S1", .tag = "A1"});
  inv.item(Item{.serial = "S2", .tag = "n/a"});
  inv.item(Item{.serial = "A1", .tag = ""});  // a serial equal to an earlier tag
  inv.item(Item{.serial = "n/a", .tag = "X"});
  inv.item(Item{.serial = "İx", .tag = "Straße"});
  inv.item(Item{.serial = "", .tag = "ÄB"});
  inv.item(Item{.serial = "S9", .tag = "a1"});  // a tag already taken
  inv.item(Item{.serial = "s2", .tag = "T7"});  // a serial already taken
  inv.item(Item{.serial = " -- ", .tag = " N/A "});
  const std::vector<std::string> names = {
      "A1",      "a1", "S1", "s2", "S2", "n/a",   "",    "  ", "X",  "x",  "straße",
      "STRASSE", "äb", "ÄB", "i̇x", "İX", "ghost", " A1", "T7", "S9", "--", " N/A "};
  // One connection per name, in the order of names, with only the A side's device filled in. This
  // is what lets conns[i] be read as the answer for names[i] below.
  for (const auto& n : names) inv.conn(Conn{.adev = n, .aport = "P"});

  std::vector<checks::Finding> out;
  checks::detail::Run run(inv.t, out);
  const auto index = model::ItemIndex::build(inv.t);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // End 0 is the side that adev fills.
    const auto& end = run.conns[i].end[0];
    const auto want = index.find_pos(names[i]);
    if (want) {
      EXPECT_EQ(end.item, *want) << names[i];
    } else {
      EXPECT_EQ(end.item, checks::detail::NO_ROW) << names[i];
    }
    // Checked outside the branch above because names that match no item, such as ghost, need the
    // model's key too.
    EXPECT_EQ(end.dev_key, model::item_name_key(index, names[i])) << names[i];
    // The index answers as the scanning lookup does.
    const model::Row* scanned = model::find_item(inv.t, names[i]);
    // The two sides report a miss differently, a null pointer against NO_ROW, so the misses are
    // compared first and the row is read only after a hit.
    EXPECT_EQ(scanned == nullptr, end.item == checks::detail::NO_ROW) << names[i];
    if (scanned) {
      // end.item is a position in the stored rows, while row is the number the row carries; going
      // through the position compares like with like.
      EXPECT_EQ(scanned->row, inv.t.items.rows[end.item].row) << names[i];
    }
  }
}

}  // namespace
}  // namespace checks_test

namespace checks_test {
namespace {

// Texts at the edges of the quick answers: blanks of every kind at either end,
// signs, lengths around the limits, and non-ASCII text.
const std::vector<std::string> kEdgeTexts = {"",
                                             " ",
                                             "\t",
                                             "\x0b",
                                             "\x1c",
                                             "a",
                                             "-",
                                             "--",
                                             "---",
                                             "na",
                                             "NA",
                                             "n/a",
                                             " N/A ",
                                             "N/A\t",
                                             "n/a\xc2\xa0",
                                             "\xe2\x80\x83n/a",
                                             "n.a",
                                             "none",
                                             "0",
                                             "007",
                                             " 7 ",
                                             "\t12\n",
                                             "+5",
                                             "-1",
                                             "5 5",
                                             "999999999",
                                             "1000000000",
                                             "0000000001",
                                             "12\xc2\xa0",
                                             "\xe3\x80\x80"
                                             "3",
                                             "x1",
                                             "sw-core-01",
                                             "SW-CORE-01",
                                             "sw1.lab",
                                             "sw..1",
                                             ".sw",
                                             "sw-",
                                             "-sw",
                                             "a_b",
                                             "host.-x",
                                             "h\xc3\xa9",
                                             std::string(63, 'a'),
                                             std::string(64, 'a'),
                                             std::string(253, 'a'),
                                             std::string(254, 'a'),
                                             std::string(63, 'a') + "." + std::string(63, 'b'),
                                             "2025-03-09",
                                             "2024-02-29",
                                             "2023-02-29",
                                             "2025-04-31",
                                             "2025-00-10",
                                             "1899-12-31",
                                             "2200-12-31",
                                             "2201-01-01",
                                             "2025-3-9",
                                             "2025/03/09",
                                             " 2025-03-09 ",
                                             "2025-03-0x",
                                             "20250-3-09"};

// Runs every quick answer on every edge text, including texts meant for another rule, since a
// shortcut may go wrong on input it was not written for.
TEST(QuickTextRules, AnswerAsTheTextRulesDo) {
  for (const std::string& s : kEdgeTexts) {
    EXPECT_EQ(checks::detail::is_placeholder(s), text::is_placeholder(s)) << s;
    // 999999999 and 1000000000 differ in both value and digit count, while 0000000001 has ten
    // digits and a small value. Together they tell a limit on length from a limit on size.
    EXPECT_EQ(checks::detail::parse_whole(s), text::parse_whole(s)) << s;
    EXPECT_EQ(checks::detail::blank(s), text::trim(s).empty()) << s;
    // The dates cover leap days (2024-02-29 against 2023-02-29), both ends of the year range and a
    // lone digit. 20250-3-09 is ten characters long like a full date but has its first hyphen one
    // place late, which a test of length alone would miss.
    EXPECT_EQ(checks::detail::is_date(s), text::parse_date(s).ok()) << s;
    const Status quick = checks::detail::check_hostname(s);
    const Status full = text::check_hostname(s);
    EXPECT_EQ(quick.ok(), full.ok()) << s;
    // The error text counts as well as the verdict, because users read it in the findings.
    EXPECT_EQ(quick.error(), full.error()) << s;
  }
}

}  // namespace
}  // namespace checks_test

namespace checks_test {
namespace {

TEST(QuickTextRules, RackUnitsAsTheModelWorksThemOut) {
  // The value before 4 is written as two literals because a hex escape takes in every hex digit
  // that follows it; joined, the 4 would become part of the escape.
  const std::vector<std::string> values = {"",
                                           "0",
                                           "1",
                                           "12",
                                           " 12 ",
                                           "007",
                                           "x",
                                           "-1",
                                           "999999999",
                                           "1000000000",
                                           "2.5",
                                           "\t3\n",
                                           "\xc2\xa0"
                                           "4",
                                           "5\xe2\x80\x83"};
  for (const auto& pos : values) {
    for (const auto& height : values) {
      // The row gets the schema's full width so that both field indexes are in range; the other
      // fields stay empty.
      std::vector<std::string> item(model::TableId::Items.schema().fields.size());
      item[items::POSITION] = pos;
      item[items::HEIGHT] = height;
      // The 14 values are crossed with themselves, giving 196 pairs, so a bad height meets good
      // and bad positions alike. The largest pair, 999999999 with 999999999, would end at unit
      // 1999999997, which still fits a signed 32-bit integer.
      EXPECT_EQ(checks::detail::rack_span(item), model::rack_span(item)) << pos << "/" << height;
    }
  }
}

}  // namespace
}  // namespace checks_test
