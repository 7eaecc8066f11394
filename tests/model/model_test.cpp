/*
 * Checks the model's storage types: that finding a row by its number stays right while rows are
 * pushed, inserted, removed and put back, that row numbers run out cleanly, that per-row versions
 * behave like an ordinary map, and that row texts are shared between copies until one is written.
 * The Table cases start from an empty sites table, and rows named after their numbers let a lookup
 * be checked both by position and by text. Positions and row numbers are different things
 * throughout: a removal shifts positions, while a row keeps its number.
 */
#include "model/model.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <utility>

#include "model/field_index.h"

namespace model {
namespace {

using namespace fields;

Table sites_table() { return Table(TableId::list(ListId::Sites).schema()); }

// The number is set here by hand, so a test can push gaps, disorder or duplicates that numbering
// by the table would not give. The three values fill the three fields of a site, and 9 gives the
// name "site 9".
Row row_numbered(std::uint64_t n) {
  Row r;
  r.values = {"site " + std::to_string(n), "", ""};
  r.row = n;
  return r;
}

TEST(Table, FindRowOnEmptyAndAfterPushes) {
  Table t = sites_table();
  EXPECT_FALSE(t.find_row(0));
  for (std::uint64_t n : {5, 7, 9}) t.push_row(row_numbered(n));
  // Numbers 5, 7 and 9 stand at positions 0, 1 and 2, so 7 is found at 1. The missing 8 lies
  // between two stored numbers and must give nothing, not its nearest neighbour.
  EXPECT_EQ(t.find_row(7), 1u);
  EXPECT_FALSE(t.find_row(8));
  EXPECT_EQ(t.row_by_number(9)->values[sites::NAME], "site 9");
}

TEST(Table, RemovalKeepsLookupsRight) {
  Table t = sites_table();
  for (std::uint64_t n = 0; n < 10; ++n) t.push_row(row_numbered(n));
  // This lookup comes before the removal so that the index has already been used when the row
  // goes.
  ASSERT_EQ(t.find_row(4), 4u);
  t.remove_at(4);
  // Asked before any further lookup, so it is the removal itself that must have kept the index up
  // to date. Rows 5 to 9 each moved down one position, which puts 9 at 8 until row 4 is put back.
  EXPECT_TRUE(t.index.is_current(t.rows));
  EXPECT_EQ(t.find_row(9), 8u);
  EXPECT_FALSE(t.find_row(4));
  t.put_back(4, row_numbered(4));
  EXPECT_EQ(t.find_row(4), 4u);
  EXPECT_EQ(t.find_row(9), 9u);
}

TEST(Table, UnorderedRowsUseTheHashForm) {
  Table t = sites_table();
  for (std::uint64_t n : {30, 10, 20, 10}) t.push_row(row_numbered(n));
  EXPECT_EQ(t.find_row(20), 2u);
  // Two rows with one number: the first one's position.
  EXPECT_EQ(t.find_row(10), 1u);
  // Taking out row 30 at the front moves row 20 from position 2 to 1, and the index must follow
  // although the numbers are not in order.
  t.remove_at(0);
  EXPECT_EQ(t.find_row(20), 1u);
  EXPECT_FALSE(t.find_row(30));
}

TEST(Table, RowsChangedBehindTheIndexAreFoundAgain) {
  Table t = sites_table();
  for (std::uint64_t n : {1, 2, 3}) t.push_row(row_numbered(n));
  ASSERT_EQ(t.find_row(2), 1u);
  // Same count, storage and ends: only the middle number moved.
  t.rows[1].row = 5;
  // Writing to rows directly bypasses the table's own methods, so the caller has to invalidate the
  // index before the next lookup.
  t.index.invalidate();
  EXPECT_FALSE(t.find_row(2));
  EXPECT_EQ(t.find_row(5), 1u);
}

TEST(Table, InsertAt) {
  Table t = sites_table();
  t.next_row = 3;
  // A row inserted under a given number pushes next_row past it, here from 3 to 42, so that later
  // rows cannot be given 41 again.
  EXPECT_TRUE(t.insert_at({"a", "", ""}, 41));
  EXPECT_EQ(t.next_row, 42u);
  // A number already in use is refused, and the refusal must leave both next_row and the rows as
  // they were.
  EXPECT_FALSE(t.insert_at({"b", "", ""}, 41));
  EXPECT_EQ(t.next_row, 42u);
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].values[sites::NAME], "a");
}

TEST(Table, AddRowNumbersAndPadsExtras) {
  Table t = sites_table();
  EXPECT_EQ(*t.add_row({"a", "", ""}), 0u);
  EXPECT_EQ(*t.add_row({"b", "", ""}), 1u);
  EXPECT_EQ(*t.add_row({"c", "", ""}), 2u);

  // With two extra columns each row ends up with exactly two extra texts: one given text is padded
  // to {"1", ""}, three are cut to {"1", "2"}, and a row given none gets two empty ones.
  Table x = sites_table();
  x.extra_columns = {"one", "two"};
  std::vector<std::string> one{"1"};
  std::vector<std::string> three{"1", "2", "3"};
  ASSERT_TRUE(x.add_row({"a", "", ""}, &one).ok());
  ASSERT_TRUE(x.add_row({"b", "", ""}, &three).ok());
  ASSERT_TRUE(x.add_row({"c", "", ""}).ok());
  EXPECT_EQ(x.rows[0].extra, (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(x.rows[1].extra, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(x.rows[2].extra, (std::vector<std::string>{"", ""}));
}

TEST(Table, TheLastRowNumberIsGivenOnceOnly) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  Table t = sites_table();
  t.next_row = max - 1;
  EXPECT_EQ(*t.add_row({"a", "", ""}), max - 1);
  EXPECT_EQ(*t.add_row({"b", "", ""}), max);
  auto third = t.add_row({"c", "", ""});
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error(), "the sites have used up every row number");

  Table u = sites_table();
  EXPECT_TRUE(u.insert_at({"a", "", ""}, max));
  // One past max would wrap round to 0, so next_row stays at max even though that number is now
  // taken. Its value alone therefore does not tell whether a number is left, and the next add must
  // still be refused.
  EXPECT_EQ(u.next_row, max);
  EXPECT_FALSE(u.add_row({"b", "", ""}).ok());
}

TEST(TableSet, NewHoldsEveryTableWithItsSchema) {
  TableSet ts;
  for (TableId id : TABLE_ORDER) {
    EXPECT_EQ(ts.table_of(id).id(), id);
    EXPECT_TRUE(ts.table_of(id).rows.empty());
    EXPECT_EQ(ts.table_of(id).next_row, 0u);
  }
  EXPECT_EQ(ts.history.id(), TableId::History);
}

TEST(TableSet, CloneIsIndependent) {
  TableSet a;
  for (std::uint64_t n = 0; n < 5; ++n) a.list(ListId::Sites).push_row(row_numbered(n));
  // Looks up once before copying, so that the copy is taken from a table whose index has been
  // used.
  ASSERT_EQ(a.list(ListId::Sites).find_row(3), 3u);
  TableSet b = a;
  b.list(ListId::Sites).remove_at(0);
  // After the removal the first row of b is number 1, which is still at position 1 in a. That is
  // the row a shared text would have spoiled.
  b.list(ListId::Sites).rows[0].values[sites::NAME] = "changed";
  EXPECT_EQ(a.list(ListId::Sites).rows.size(), 5u);
  EXPECT_EQ(a.list(ListId::Sites).rows[1].values[sites::NAME], "site 1");
  EXPECT_EQ(b.list(ListId::Sites).find_row(3), 2u);
  EXPECT_EQ(a.list(ListId::Sites).find_row(3), 3u);
}

TEST(Model, ManyDeletesStayCheap) {
  // Thousands of removals from a large table, each followed by a lookup:
  // removals must not leave the index to be rebuilt at the next lookup.
  Table t = sites_table();
  // Only even numbers are stored, 0 to 199998. The loop removes the multiples of 40, so the
  // neighbour k * 40 + 2 is never one of those removed and must be found each time.
  for (std::uint64_t n = 0; n < 100000; ++n) t.push_row(row_numbered(n * 2));
  for (std::uint64_t k = 0; k < 5000; ++k) {
    auto p = t.find_row(k * 40);
    ASSERT_TRUE(p);
    t.remove_at(*p);
    ASSERT_TRUE(t.index.is_current(t.rows));
    ASSERT_TRUE(t.find_row(k * 40 + 2));
  }
  EXPECT_EQ(t.rows.size(), 95000u);
}

// Against a plain map, over numbers in order, far ones, ones given before
// the array grew past them, updates and removals.
TEST(RowVersions, AgreeWithAPlainMap) {
  const TableId tables[] = {TableId::Items, TableId::Ports, TableId::list(ListId::Sites)};
  RowVersions v;
  std::map<std::pair<std::uint8_t, std::uint64_t>, std::uint64_t> plain;
  std::uint64_t seed = 7;
  // The fixed seed makes every run take the same steps; the unsigned arithmetic is meant to wrap.
  auto next = [&seed] { return seed = seed * 6364136223846793005u + 1442695040888963407u; };
  const std::uint64_t far = std::numeric_limits<std::uint64_t>::max() - 3;
  for (int step = 0; step < 20000; ++step) {
    const TableId t = tables[next() % 3];
    const std::uint64_t pick = next() % 100;
    // Of 100 picks, 2 land on one of three numbers near the top of the range, 3 land in 9000 to
    // 9049, and the other 95 stay below 6000.
    std::uint64_t row = pick < 2 ? far - next() % 3 : pick < 5 ? 9000 + next() % 50 : next() % 6000;
    const std::pair<std::uint8_t, std::uint64_t> key{t.value, row};
    // About one step in four erases, often a row that has no version, which must do no harm.
    if (next() % 4 == 0) {
      v.erase(RowKey{t, row});
      plain.erase(key);
    } else {
      const std::uint64_t ver = 1 + next() % 9;
      v.set(RowKey{t, row}, ver);
      plain[key] = ver;
    }
    // Comparing everything at each step would be slow, so it is done every 1000 steps and once
    // after the last.
    if (step % 1000 == 0 || step == 19999) {
      ASSERT_EQ(v.size(), plain.size()) << step;
      for (const auto& [k, ver] : plain) {
        ASSERT_EQ(v.get(RowKey{TableId{k.first}, k.second}), ver) << step;
      }
      EXPECT_EQ(v.get(RowKey{TableId::Connections, 1}), std::nullopt);
    }
  }
  // The same versions set in another order compare equal, wherever each
  // stands; one version more or different does not.
  RowVersions w;
  for (auto it = plain.rbegin(); it != plain.rend(); ++it) {
    w.set(RowKey{TableId{it->first.first}, it->first.second}, it->second);
  }
  EXPECT_TRUE(v == w);
  // The random far rows go no lower than far - 2, so this key is new, and erasing it must bring
  // equality back.
  w.set(RowKey{TableId::Items, far - 10}, 1);
  EXPECT_FALSE(v == w);
  w.erase(RowKey{TableId::Items, far - 10});
  EXPECT_TRUE(v == w);
  const auto& [first_key, first_ver] = *plain.begin();
  w.set(RowKey{TableId{first_key.first}, first_key.second}, first_ver + 1);
  EXPECT_FALSE(v == w);
  v.clear();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.get(RowKey{TableId{first_key.first}, first_key.second}), std::nullopt);
}

TEST(SharedValues, HoldEveryTextAsGiven) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"", "", ""},
      {"x", "", "a longer text than any small string holds", std::string("\0b", 2)},
      {std::string(70000, 'w'), "after the long one"},  // ends past 16 bits
  };
  for (const auto& texts : cases) {
    const SharedValues v(texts);
    EXPECT_EQ(v.size(), texts.size());
    EXPECT_EQ(v.empty(), texts.empty());
    EXPECT_EQ(v.get(), texts);
    EXPECT_EQ(v, texts);
    EXPECT_EQ(v, SharedValues(texts)) << "the same texts in another block";
    EXPECT_EQ(RowValues(v), RowValues(texts));
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(v[i], texts[i]);
  }
  // Both lists join to "abc", so equality has to take in where each text ends, not just the bytes.
  EXPECT_NE(SharedValues({"ab", "c"}), SharedValues({"a", "bc"}));
  EXPECT_NE(SharedValues({"a"}), SharedValues({"a", ""}));
}

TEST(SharedValues, WritingAValueKeepsTheOthers) {
  SharedValues v{"a", "b"};
  v[0] = v[1];  // a text of the very block written
  // Setting position 3 of a two-text value makes it grow, and the skipped position 2 becomes an
  // empty text.
  v.set(3, "d");
  EXPECT_EQ(v, (std::vector<std::string>{"b", "b", "", "d"}));
  v.resize(2);
  v.push_back("c");
  EXPECT_EQ(v, (std::vector<std::string>{"b", "b", "c"}));
  EXPECT_EQ(std::move(v).take(), (std::vector<std::string>{"b", "b", "c"}));
  EXPECT_TRUE(v.empty());
}

TEST(SharedValues, CopiesShareUntilOneIsWritten) {
  Row a{{"x", "y"}, {}, 1};
  Row b = a;
  EXPECT_TRUE(a.values.shares(b.values));
  b.values[1] = "z";
  EXPECT_FALSE(a.values.shares(b.values));
  EXPECT_EQ(a.values.get(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(b.values.get(), (std::vector<std::string>{"x", "z"}));
  EXPECT_NE(a, b);
  b.values[1] = "y";
  EXPECT_EQ(a, b) << "equal texts are equal values, shared or not";
}

TEST(SharedValues, BorrowedValuesReadTheOriginalUntilWritten) {
  Row a{{"x", "y"}, {}, 1};
  SharedValues borrowed = SharedValues::borrow(a.values);
  EXPECT_TRUE(borrowed.shares(a.values));
  // The const view selects the reading operator. Equal data pointers show that the text was not
  // copied.
  EXPECT_EQ(std::as_const(borrowed)[0].data(), std::as_const(a.values)[0].data());
  EXPECT_TRUE(borrowed.shares(a.values)) << "reading takes nothing of its own";
  // A change of size counts as a write: borrowed gets texts of its own and a keeps its two.
  borrowed.resize(3);
  EXPECT_FALSE(borrowed.shares(a.values));
  EXPECT_EQ(a.values.size(), 2u);
  EXPECT_EQ(borrowed.get(), (std::vector<std::string>{"x", "y", ""}));
  EXPECT_TRUE(SharedValues::borrow(SharedValues()).empty());
}

}  // namespace
}  // namespace model
