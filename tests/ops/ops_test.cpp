/*
 * Pins the operations that change or inspect existing rows: deleting, counting and wording
 * references, moving stock, decommissioning and telling whether a row is live. The changing
 * operations return a variant, so each test first asserts which alternative it holds and only then
 * reads it. Where nothing, or only certain fields, may change, the test copies the tables
 * beforehand and compares whole tables afterwards, with the expected edits applied to the copy.
 * That also catches a stray change in a table the case is not about.
 */
#include "ops/ops.h"

#include <gtest/gtest.h>

#include <limits>
#include <variant>

#include "fixture.h"

namespace ops_test {
namespace {

using model::ListId;
using model::TableId;

// Gives row numbers in stored order, so one comparison checks both which rows survive and how they
// are arranged.
std::vector<std::uint64_t> numbers(const model::Table& t) {
  std::vector<std::uint64_t> out;
  for (const auto& r : t.rows) out.push_back(r.row);
  return out;
}

// ------------------------------------------------------------ delete_row

TEST(DeleteRow, NamedSiteIsRefusedAndNothingRemoved) {
  Inv inv;
  const auto hq = inv.site("HQ");
  inv.floor("hq", "F1");
  inv.item({.tag = "A1", .site = "HQ"});
  inv.item({.tag = "A2", .site = "HQ"});
  inv.item({.tag = "A3", .site = "Hq"});
  inv.item({.tag = "A4", .site = "Annex"});
  // A full copy, taken before the call, so the comparison at the end does not look at the same
  // rows twice.
  const model::TableSet before = inv.t;
  auto out = ops::delete_row(inv.t, SITES, hq);
  ASSERT_TRUE(std::holds_alternative<ops::NamedBy>(out));
  const auto& counts = std::get<ops::NamedBy>(out).counts;
  // The floor's hq and the item's Hq both count as HQ, which makes one floor and three items; the
  // Annex item does not count.
  EXPECT_EQ(counts, (ops::TableCounts{{FLOORS, 1}, {ITEMS, 3}}));
  EXPECT_EQ(ops::describe_counts(counts), "1 floor and 3 items");
  expect_same_tables(inv.t, before);
}

TEST(DeleteRow, RoomIsNamedByItsSiteAndName) {
  Inv inv;
  inv.site("HQ");
  inv.site("Annex");
  const auto lab = inv.room("HQ", "Lab");
  inv.location("HQ", "Lab", "R1");
  inv.location("Annex", "Lab", "R1");  // another site's room of that name
  inv.item({.tag = "A1", .site = "HQ", .room = "lab"});
  auto out = ops::delete_row(inv.t, ROOMS, lab);
  ASSERT_TRUE(std::holds_alternative<ops::NamedBy>(out));
  // Both parts of the room's key must match, each case-blind: the item's lab counts, while Annex /
  // Lab shares only the second part.
  EXPECT_EQ(std::get<ops::NamedBy>(out).counts, (ops::TableCounts{{LOCATIONS, 1}, {ITEMS, 1}}));
}

// An item still names the type Server, yet the row goes. Sites and rooms are refused in the same
// position.
TEST(DeleteRow, OtherListsAreNeverRefused) {
  Inv inv;
  const auto server = inv.list(ListId::Types, {"Server"});
  inv.item({.type = "Server", .tag = "A1"});
  auto out = ops::delete_row(inv.t, TYPES, server);
  ASSERT_TRUE(std::holds_alternative<ops::DeleteResult>(out));
  EXPECT_EQ(std::get<ops::DeleteResult>(out).label, "Server");
  EXPECT_TRUE(inv.t.list(ListId::Types).rows.empty());
}

TEST(DeleteRow, UnnamedListRowIsNamedByNothing) {
  // An imported site without a name is not named by the items without a site.
  Inv inv;
  const auto blank = inv.site("");
  inv.item({.tag = "A1"});
  auto out = ops::delete_row(inv.t, SITES, blank);
  ASSERT_TRUE(std::holds_alternative<ops::DeleteResult>(out));
  // The result still needs something to show for a row without a name.
  EXPECT_EQ(std::get<ops::DeleteResult>(out).label, "(blank)");
}

// Ports are tied to an item by name, so deleting the item has to find them by the one name it goes
// by, and leave the other ports in place and in order.
TEST(DeleteRow, ItemTakesItsPortsAndKeepsTheRestInOrder) {
  struct Case {
    std::string name;
    Item item;
    std::uint64_t removed;
    std::string label;
  };
  // The tag decides when it is usable: A1 takes the ports A1 and a1 but leaves sn1. With the tag
  // N/A the serial takes over, so only sn1 goes. With two placeholders nothing goes, not even the
  // port whose device reads n/a, and the label falls back to the tag as stored.
  const std::vector<Case> cases = {
      {"by tag, any letter case", {.serial = "SN1", .tag = "A1"}, 2, "A1"},
      {"by serial when the tag is a placeholder", {.serial = "SN1", .tag = "N/A"}, 1, "SN1"},
      {"nothing without a usable name", {.serial = "--", .tag = "n/a"}, 0, "n/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inv inv;
    const auto keep = inv.item({.tag = "B1"});
    const auto gone = inv.item(c.item);
    // Ports to keep and ports to remove alternate, so a removal leaves gaps between survivors
    // rather than only at the end.
    const auto p1 = inv.port({.dev = "B1", .port = "eth0"});
    inv.port({.dev = "A1", .port = "eth0"});
    const auto p3 = inv.port({.dev = "B1", .port = "eth1"});
    inv.port({.dev = "a1", .port = "eth1"});
    inv.port({.dev = "sn1", .port = "eth2"});
    const auto p6 = inv.port({.dev = "n/a", .port = "eth3"});
    const std::size_t ports_before = inv.t.ports.rows.size();

    auto out = ops::delete_row(inv.t, ITEMS, gone);
    ASSERT_TRUE(std::holds_alternative<ops::DeleteResult>(out));
    const auto& r = std::get<ops::DeleteResult>(out);
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(r.ports_removed, c.removed);
    EXPECT_EQ(numbers(inv.t.items), (std::vector<std::uint64_t>{keep}));
    EXPECT_EQ(inv.t.ports.rows.size(), ports_before - c.removed);
    // The first and last ports survive in each case, so they show that the order held at both
    // ends.
    EXPECT_EQ(inv.t.ports.rows.front().row, p1);
    EXPECT_EQ(inv.t.ports.rows.back().row, p6);
    // The row index follows the removal.
    ASSERT_TRUE(inv.t.ports.find_row(p3));
    // find_row gives a position, not a row number. In the first case p3 moves from position 2 to
    // 1, because the A1 port before it is gone; a stale index would point at another row.
    EXPECT_EQ(inv.t.ports.rows[*inv.t.ports.find_row(p3)].row, p3);
  }
}

TEST(DeleteRow, MissingRowIsGone) {
  Inv inv;
  inv.site("HQ");
  // Row 42 was never given out, and the connections table has no rows at all. Both are answered as
  // Gone, not as a failure.
  EXPECT_TRUE(std::holds_alternative<ops::Gone>(ops::delete_row(inv.t, SITES, 42)));
  EXPECT_TRUE(std::holds_alternative<ops::Gone>(ops::delete_row(inv.t, CONNS, 1)));
}

// The item is added before the rooms, yet the counts come as rooms, locations, items, so the order
// is not that of insertion. Floors have no match and get no entry, rather than a zero.
TEST(CountReferences, FollowsTheReferenceOrderAndSkipsEmptyTables) {
  Inv inv;
  inv.site("HQ");
  inv.item({.tag = "A1", .site = "HQ"});
  inv.location("HQ", "Lab", "R1");
  inv.room("HQ", "Lab");
  inv.room("hq", "Store");
  // A whole Sites row; its first value is the name that is looked up.
  const std::vector<std::string> hq = {"HQ", "", ""};
  EXPECT_EQ(ops::count_references(inv.t, ListId::Sites, hq),
            (ops::TableCounts{{ROOMS, 2}, {LOCATIONS, 1}, {ITEMS, 1}}));
  EXPECT_TRUE(
      ops::count_references(inv.t, ListId::Types, std::vector<std::string>{"HQ", ""}).empty());
}

// The words keep the order of the counts and do not sort them. Only a count of 1 takes the
// singular, commas part the earlier entries, and "and" stands before the last without a comma.
TEST(DescribeCounts, WordsTheCounts) {
  const model::TableId SUPPLIES = TableId::Supplies;
  struct Case {
    ops::TableCounts counts;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{{ROOMS, 1}}, "1 room"},
      {{{SUPPLIES, 1}}, "1 supply line"},
      {{{PORTS, 2}}, "2 ports"},
      {{{ITEMS, 2}, {ROOMS, 1}}, "2 items and 1 room"},
      {{{ITEMS, 3}, {LOCATIONS, 2}, {ROOMS, 1}}, "3 items, 2 locations and 1 room"},
      {{{FLOORS, 1}, {ROOMS, 2}, {LOCATIONS, 3}, {ITEMS, 4}},
       "1 floor, 2 rooms, 3 locations and 4 items"},
  };
  for (const Case& c : cases) EXPECT_EQ(ops::describe_counts(c.counts), c.want);
}

// ----------------------------------------------------------- apply_stock

TEST(ApplyStock, MovesTheQuantityWithinItsBounds) {
  // The extremes catch careless arithmetic: 5 + MOST does not fit in 64 signed bits, and LEAST has
  // no positive counterpart to negate into.
  constexpr std::int64_t MOST = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t LEAST = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string name;
    std::string qty, min;
    std::int64_t delta;
    ops::StockResult want;
    std::string stored;  // the Quantity afterwards
  };
  // Quantities run from 0 to 999999999. A delta that overshoots stops at the bound and still
  // counts as Changed; AtLimit comes only when the quantity already stands there, with raising
  // telling which end. " 007" less one is stored as plain 6. A quantity that is not a whole number
  // is left exactly as typed, while an unreadable minimum is merely reported as absent.
  const std::vector<Case> cases = {
      {"take one", "5", "3", -1, ops::Changed{4, 3}, "4"},
      {"add one", "5", "", 1, ops::Changed{6, std::nullopt}, "6"},
      {"minimum that is no number", "5", "few", 1, ops::Changed{6, std::nullopt}, "6"},
      {"canonical form written", " 007", "", -1, ops::Changed{6, std::nullopt}, "6"},
      {"none left to take", "0", "", -1, ops::AtLimit{false, 0}, "0"},
      {"as many as can be recorded", "999999999", "", 1, ops::AtLimit{true, 999999999},
       "999999999"},
      {"a large delta stops at the top", "5", "", MOST, ops::Changed{999999999, std::nullopt},
       "999999999"},
      {"the most negative delta stops at 0", "5", "", LEAST, ops::Changed{0, std::nullopt}, "0"},
      {"a large negative delta stops at 0", "5", "", -1000000000000, ops::Changed{0, std::nullopt},
       "0"},
      {"not a whole number", "7 pieces", "", -1, ops::NotANumber{}, "7 pieces"},
      {"empty quantity", "", "", 1, ops::NotANumber{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inv inv;
    const auto line = inv.supply({.item = "Patch", .qty = c.qty, .min = c.min});
    const ops::StockResult got = ops::apply_stock(inv.t.supplies, line, c.delta);
    // Must stop the case on a mismatch: the std::get calls on c.want below would throw if it held
    // another alternative.
    ASSERT_EQ(got.index(), c.want.index());
    if (auto* ch = std::get_if<ops::Changed>(&got)) {
      EXPECT_EQ(ch->quantity, std::get<ops::Changed>(c.want).quantity);
      EXPECT_EQ(ch->minimum, std::get<ops::Changed>(c.want).minimum);
    }
    if (auto* at = std::get_if<ops::AtLimit>(&got)) {
      EXPECT_EQ(at->raising, std::get<ops::AtLimit>(c.want).raising);
      EXPECT_EQ(at->quantity, std::get<ops::AtLimit>(c.want).quantity);
    }
    EXPECT_EQ(inv.t.supplies.rows[0].values[supplies::QUANTITY], c.stored);
  }
}

TEST(ApplyStock, MissingRowOrAnotherTableIsGone) {
  Inv inv;
  inv.supply({.item = "Patch", .qty = "1"});
  const auto item = inv.item({.tag = "A1"});
  EXPECT_TRUE(std::holds_alternative<ops::Gone>(ops::apply_stock(inv.t.supplies, 99, 1)));
  // The item's row exists, but not in a supplies table. apply_stock is handed a bare table, so it
  // has to notice this itself before touching any value.
  EXPECT_TRUE(std::holds_alternative<ops::Gone>(ops::apply_stock(inv.t.items, item, 1)));
}

// ---------------------------------------------------------- decommission

TEST(Decommission, DeployedItemInARackTakesItsLiveCables) {
  Inv inv;
  inv.site("HQ");
  inv.room("HQ", "Lab");
  // The helper's default kind is Rack, and that is what makes the item leave a rack further down.
  inv.location("HQ", "Lab", "R1");
  const auto srv = inv.item({.serial = "SN1",
                             .tag = "SRV-01",
                             .status = "Deployed",
                             .site = "HQ",
                             .room = "Lab",
                             .location = "R1",
                             .pos = "10"});
  const auto active = inv.conn({.id = "C1", .status = "Active", .adev = "SRV-01", .bdev = "sw1"});
  // A blank status counts as live, so this cable is taken along, and here the item is its B end.
  const auto blank = inv.conn({.id = "C2", .adev = "sw1", .bdev = "srv-01"});
  // Cable ends match by serial even though the tag is usable, unlike the ports in the delete test,
  // which go by the tag alone.
  const auto by_serial = inv.conn({.id = "C3", .status = "active", .adev = "sn1"});
  inv.conn({.id = "C4", .status = "Planned", .adev = "SRV-01"});
  inv.conn({.id = "C5", .status = "Spare", .adev = "SRV-01"});
  inv.conn({.id = "C6", .status = "disabled", .bdev = "SRV-01"});
  inv.conn({.id = "C7", .status = "Decommissioned", .adev = "SRV-01"});
  inv.conn({.id = "C8", .status = "Active", .adev = "SRV-02"});
  const model::TableSet before = inv.t;

  auto out = ops::decommission(inv.t, ITEMS, srv);
  ASSERT_TRUE(std::holds_alternative<ops::DecommissionResult>(out));
  const auto& r = std::get<ops::DecommissionResult>(out);
  EXPECT_EQ(r.label, "SRV-01");
  EXPECT_EQ(r.decommissioned_connections, 3u);
  EXPECT_TRUE(r.left_rack);
  // Three cables change: C1, C2 and C3. Those that are Planned, Spare, disabled or already
  // Decommissioned stay as they are, and so does C8 on another device. The item loses location and
  // position but keeps its site and room.
  expect_same_tables(
      inv.t, with_edits(before, {{ITEMS, srv, items::STATUS, "Decommissioned"},
                                 {ITEMS, srv, items::LOCATION, ""},
                                 {ITEMS, srv, items::POSITION, ""},
                                 {CONNS, active, connections::STATUS, "Decommissioned"},
                                 {CONNS, blank, connections::STATUS, "Decommissioned"},
                                 {CONNS, by_serial, connections::STATUS, "Decommissioned"}}));
}

// Differs from the test above in status and in the kind of location: in stock and on a shelf, not
// deployed in a rack. The Active cable then stays Active, and the item keeps its location.
TEST(Decommission, ItemOutOfServiceChangesOnlyItsStatus) {
  Inv inv;
  inv.location("HQ", "Lab", "Shelf 2", "Shelf");
  const auto spare = inv.item(
      {.tag = "A1", .status = "stock", .site = "HQ", .room = "Lab", .location = "Shelf 2"});
  inv.conn({.id = "C1", .status = "Active", .adev = "A1"});
  const model::TableSet before = inv.t;
  auto out = ops::decommission(inv.t, ITEMS, spare);
  ASSERT_TRUE(std::holds_alternative<ops::DecommissionResult>(out));
  const auto& r = std::get<ops::DecommissionResult>(out);
  EXPECT_EQ(r.decommissioned_connections, 0u);
  EXPECT_FALSE(r.left_rack);
  expect_same_tables(inv.t, with_edits(before, {{ITEMS, spare, items::STATUS, "Decommissioned"}}));
}

TEST(Decommission, ConnectionGetsItsStatus) {
  Inv inv;
  const auto c = inv.conn({.status = "Active", .adev = "sw1", .bdev = ""});
  auto out = ops::decommission(inv.t, CONNS, c);
  ASSERT_TRUE(std::holds_alternative<ops::DecommissionResult>(out));
  const auto& r = std::get<ops::DecommissionResult>(out);
  // Without an id the label is made from the two ends, with a dash for an empty one.
  EXPECT_EQ(r.label, "sw1 <-> -");
  EXPECT_EQ(r.decommissioned_connections, 0u);
  EXPECT_FALSE(r.left_rack);
  EXPECT_EQ(inv.t.connections.rows[0].values[connections::STATUS], "Decommissioned");
}

// An unsuitable table gives a Failure with a message even though the row exists; a missing row in
// a suitable table gives Gone.
TEST(Decommission, OtherTablesFailUnchangedAndMissingRowsAreGone) {
  Inv inv;
  const auto hq = inv.site("HQ");
  const model::TableSet before = inv.t;
  auto out = ops::decommission(inv.t, SITES, hq);
  ASSERT_TRUE(std::holds_alternative<Failure>(out));
  EXPECT_EQ(std::get<Failure>(out).message, "only items and connections are decommissioned");
  expect_same_tables(inv.t, before);
  EXPECT_TRUE(std::holds_alternative<ops::Gone>(ops::decommission(inv.t, ITEMS, 7)));
}

// A blank status is live, and decommissioned counts in any letter case. A supply line is not live
// whatever it holds, and a missing row answers false rather than failing.
TEST(IsLive, OnlyItemsAndConnectionsNotDecommissioned) {
  Inv inv;
  const auto blank = inv.conn({.id = "C1"});
  const auto old = inv.conn({.id = "C2", .status = "decommissioned"});
  const auto item = inv.item({.tag = "A1", .status = "Deployed"});
  const auto gone = inv.item({.tag = "A2", .status = "Decommissioned"});
  const auto line = inv.supply({.item = "Patch", .qty = "1"});
  EXPECT_TRUE(ops::is_live(inv.t, CONNS, blank));
  EXPECT_FALSE(ops::is_live(inv.t, CONNS, old));
  EXPECT_TRUE(ops::is_live(inv.t, ITEMS, item));
  EXPECT_FALSE(ops::is_live(inv.t, ITEMS, gone));
  EXPECT_FALSE(ops::is_live(inv.t, TableId::Supplies, line));
  EXPECT_FALSE(ops::is_live(inv.t, ITEMS, 99));
}

}  // namespace
}  // namespace ops_test
