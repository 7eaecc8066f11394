/*
 * Runs real changes against a small inventory under a Trial, and checks that the trial reports the
 * rows each change touched and then leaves the tables as they were. Each case gets a freshly built
 * inventory, a copy of its tables is kept, the change runs with the trial passed in, and finish
 * gives the list of changes. The tables are compared with the copy once the trial is gone. A
 * second test drops a trial without calling finish, which must restore the tables just the same.
 */
#include "ops/trial.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "ops/ops.h"

namespace ops_test {
namespace {

using model::ListId;
using model::TableId;
using namespace ops;
using Kind = RowChange::Kind;

// A site with a room, an item in service with three ports and a cable, a
// stock item, and a supply line.
struct Fx {
  Inv inv;
  // Row numbers noted while building, so that a case can name the rows it expects to see changed.
  std::uint64_t hq, lab, a1, a2, c1, cable;
  std::vector<std::uint64_t> a2_ports;
};

Fx build() {
  Fx f;
  Inv& i = f.inv;
  f.hq = i.site("HQ", "1 Main St");
  f.lab = i.room("HQ", "Lab");
  i.site("Annex");
  f.a1 = i.item({.serial = "SN1", .tag = "A1", .status = "Deployed", .site = "HQ", .room = "Lab"});
  f.a2 = i.item({.serial = "SN2", .tag = "A2", .status = "Stock", .site = "HQ"});
  // The order of the port calls matters: A2's two ports go in before and after A1's three, so
  // deleting A2 must take rows from both ends of the table and put them back there.
  f.a2_ports.push_back(i.port({.dev = "A2", .port = "eth0"}));
  for (const char* p : {"eth0", "eth1", "eth2"}) i.port({.dev = "A1", .port = p});
  f.a2_ports.push_back(i.port({.dev = "A2", .port = "eth1"}));
  f.c1 = i.conn({.id = "C1", .status = "Active", .adev = "A1", .aport = "eth0", .bdev = "A2"});
  f.cable = i.supply({.item = "Cable", .qty = "5"});
  return f;
}

// The rows a change gave, as short texts: "kind table row" and for updates
// and inserts the first value.
std::vector<std::string> texts(const std::vector<RowChange>& got) {
  std::vector<std::string> out;
  for (const RowChange& c : got) {
    const char* k = c.kind == Kind::Delete ? "del" : c.kind == Kind::Update ? "upd" : "ins";
    std::string t = std::string(k) + " " + std::string(c.table.code());
    // An insert is shown without its row number, so "ins items SN9" is the whole text.
    if (c.kind != Kind::Insert) t += " " + std::to_string(c.row);
    if (c.kind != Kind::Delete) t += " " + (c.values.empty() ? std::string() : c.values[0]);
    out.push_back(std::move(t));
  }
  return out;
}

std::string n(std::uint64_t row) { return std::to_string(row); }

// The function run makes the change and tells whether it gave the expected kind of result; want
// gives the texts expected, using the row numbers of the same inventory.
struct Case {
  const char* what;
  std::function<bool(Fx&, Trial&)> run;
  std::function<std::vector<std::string>(const Fx&)> want;
};

TEST(Trial, GivesTheRowsChangedAndPutsEveryRowBack) {
  const std::vector<Case> cases = {
      {"an insert",
       [](Fx& f, Trial& t) {
         auto v = test_support::item_values({.serial = "SN9", .tag = "A9", .status = "Stock"});
         return std::holds_alternative<PutResult>(
             put_row(f.inv.t, TableId::Items, std::nullopt, v, day(), nullptr, &t));
       },
       [](const Fx&) { return std::vector<std::string>{"ins items SN9"}; }},
      {"a site rename carried to its room and items",
       [](Fx& f, Trial& t) {
         return std::holds_alternative<PutResult>(put_row(f.inv.t, TableId::list(ListId::Sites),
                                                          f.hq, {"Head", "1 Main St", ""}, day(),
                                                          nullptr, &t));
       },
       [](const Fx& f) {
         // The order of this list is part of the check. Items show their serial as first value, so
         // their text looks unchanged although they are reported for the new site name; a room's
         // first value is its site, hence "Head".
         return std::vector<std::string>{
             "upd items " + n(f.a1) + " SN1", "upd items " + n(f.a2) + " SN2",
             "upd sites " + n(f.hq) + " Head", "upd rooms " + n(f.lab) + " Head"};
       }},
      {"an item deleted with its ports, which stand apart",
       [](Fx& f, Trial& t) {
         return std::holds_alternative<DeleteResult>(delete_row(f.inv.t, TableId::Items, f.a2, &t));
       },
       [](const Fx& f) {
         return std::vector<std::string>{"del items " + n(f.a2), "del ports " + n(f.a2_ports[0]),
                                         "del ports " + n(f.a2_ports[1])};
       }},
      {"an item taken out of service with its cable",
       [](Fx& f, Trial& t) {
         return std::holds_alternative<DecommissionResult>(
             decommission(f.inv.t, TableId::Items, f.a1, &t));
       },
       [](const Fx& f) {
         return std::vector<std::string>{"upd items " + n(f.a1) + " SN1",
                                         "upd connections " + n(f.c1) + " C1"};
       }},
      {"a supply taken from",
       [](Fx& f, Trial& t) {
         return std::holds_alternative<Changed>(apply_stock(f.inv.t.supplies, f.cable, -1, &t));
       },
       [](const Fx& f) {
         return std::vector<std::string>{"upd supplies " + n(f.cable) + " Cable"};
       }},
      {"a save of what is stored",
       [](Fx& f, Trial& t) {
         // A copy of the stored values, so that the input does not depend on the row being saved.
         const std::vector<std::string> v = f.inv.t.items.row_by_number(f.a2)->values;
         // The save succeeds, but since nothing differs it must report no changed rows.
         return std::holds_alternative<PutResult>(
             put_row(f.inv.t, TableId::Items, f.a2, v, day(), nullptr, &t));
       },
       [](const Fx&) { return std::vector<std::string>{}; }},
  };
  for (const Case& c : cases) {
    Fx f = build();
    // Must be copied before the trial starts, as it is the state everything is compared with
    // afterwards.
    const model::TableSet before = f.inv.t;
    std::vector<RowChange> got;
    {
      // The inner block ends the trial before the comparisons, so they also cover what its
      // destructor does after finish.
      Trial trial(f.inv.t);
      ASSERT_TRUE(c.run(f, trial)) << c.what;
      got = trial.finish();
    }
    EXPECT_EQ(texts(got), c.want(f)) << c.what;
    expect_same_tables(f.inv.t, before);
    for (TableId id : model::TABLE_ORDER) {
      // The shared table comparison looks at rows and next_row only, so this flag is checked here.
      EXPECT_EQ(f.inv.t.table_of(id).rows_used_up, before.table_of(id).rows_used_up);
      for (const model::Row& r : before.table_of(id).rows) {
        // Equal rows do not prove that the index was restored with them, so every row is also
        // looked up by its number.
        const model::Row* found = f.inv.t.table_of(id).row_by_number(r.row);
        ASSERT_NE(found, nullptr) << c.what << ": " << id.code() << " " << r.row;
        EXPECT_EQ(*found, r) << c.what;
      }
    }
  }
}

TEST(Trial, DroppedWithoutFinishingLeavesTheTablesAsTheyWere) {
  Fx f = build();
  const model::TableSet before = f.inv.t;
  {
    Trial trial(f.inv.t);
    ASSERT_TRUE(
        std::holds_alternative<DeleteResult>(delete_row(f.inv.t, TableId::Items, f.a2, &trial)));
    // A second change on top of the first, so the restore has to undo both, across items, ports,
    // sites and rooms.
    ASSERT_TRUE(std::holds_alternative<PutResult>(put_row(
        f.inv.t, TableId::list(ListId::Sites), f.hq, {"Head", "", ""}, day(), nullptr, &trial)));
    // Five ports less the two of A2 leaves three, which shows that the change really stood in the
    // tables before the trial was dropped.
    EXPECT_EQ(f.inv.t.ports.rows.size(), 3u);
  }
  expect_same_tables(f.inv.t, before);
}

}  // namespace
}  // namespace ops_test
