/*
 * Pins what saving one row through put_row does: the values are cleaned, then written or refused,
 * and a changed name is carried to the rows that refer to it. The larger tests share one inventory
 * from build and give each case its own copy, so no case sees another's changes. The expected
 * tables are that inventory plus listed edits, compared whole, so a row rewritten by mistake fails
 * as surely as one forgotten.
 */
#include <gtest/gtest.h>

#include <variant>

#include "fixture.h"
#include "ops/ops.h"

namespace ops_test {
namespace {

using model::ListId;
using model::TableId;

// Two sites, a floor, three rooms (one naming its site in another letter
// case), three locations, four items and five ports.
struct Fx {
  Inv inv;
  // Row numbers as returned on insertion, not positions. They hold nothing meaningful until build
  // assigns them.
  std::uint64_t hq, annex, f1, lab, store, hall, r1, r9, shelf, dell, server, a100, a101, a102, na,
      p1, p2, p3, p4, p5;
};

// Several rows name the same thing in different ways on purpose, so the cases can tell which
// references follow a change and which stay.
Fx build() {
  Fx f;
  Inv& i = f.inv;
  f.hq = i.site("HQ", "1 Main St");
  f.annex = i.site("Annex");
  f.f1 = i.floor("HQ", "F1");
  f.lab = i.room("HQ", "Lab", "F1");
  f.store = i.room("hq", "Store");
  f.hall = i.room("Annex", "Hall");
  f.r1 = i.location("HQ", "Lab", "R1");
  f.r9 = i.location("Annex", "Hall", "R9");
  f.shelf = i.location("HQ", "Store", "Shelf 2", "Shelf");
  f.dell = i.list(ListId::Manufacturers, {"Dell"});
  f.server = i.list(ListId::Types, {"Server"});
  f.a100 = i.item({.serial = "SN100",
                   .type = "Server",
                   .tag = "A100",
                   .maker = "Dell",
                   .status = "Deployed",
                   .site = "HQ",
                   .room = "Lab",
                   .location = "R1"});
  // Spells its site hq, like the room Store. Both must follow a rename of HQ, and both are already
  // right when HQ becomes hq.
  f.a101 = i.item(
      {.tag = "A101", .status = "Deployed", .site = "hq", .room = "Store", .location = "Shelf 2"});
  f.a102 = i.item(
      {.tag = "A102", .status = "Deployed", .site = "Annex", .room = "Hall", .location = "R9"});
  // The placeholder tag leaves the serial SN7 as this item's name, and the last port refers to it
  // that way.
  f.na = i.item({.serial = "SN7", .tag = "n/a", .status = "Deployed", .site = "HQ"});
  f.p1 = i.port({.dev = "A100", .port = "eth0"});
  f.p2 = i.port({.dev = "a100", .port = "eth1"});
  f.p3 = i.port({.dev = "A101", .port = "eth0"});
  // Names A100 by its serial although the item has a usable tag, so this port stays put when the
  // tag changes.
  f.p4 = i.port({.dev = "SN100", .port = "eth2"});
  f.p5 = i.port({.dev = "SN7", .port = "eth0"});
  return f;
}

struct Case {
  std::string name;
  TableId table;
  std::uint64_t row;
  std::vector<std::string> values;  // already in stored form
  // Counts rows rewritten in consequence, per table; the saved row itself is not included.
  ops::TableCounts updated;
  std::vector<Edit> edits;  // every other value the save must rewrite
};

// Repeats the values build gives A100 apart from the two names, so a case changes one name and
// nothing else.
std::vector<std::string> a100_with(std::string serial, std::string tag) {
  return item_values({.serial = std::move(serial),
                      .type = "Server",
                      .tag = std::move(tag),
                      .maker = "Dell",
                      .status = "Deployed",
                      .site = "HQ",
                      .room = "Lab",
                      .location = "R1"});
}

TEST(PutRow, CarriesNamesToTheRowsThatNameThem) {
  const Fx f = build();
  // Counts are of rows, not of values: the Shelf 3 case rewrites both site and location of A101
  // but counts one item. A move reaches only the rows that name the changed key directly: moving
  // the room Lab takes R1 along, while moving the floor F1 changes Lab's site and leaves R1 under
  // HQ. For items the name in use decides: A200 takes the ports A100 and a100 but not SN100, while
  // giving the placeholder item the tag A7 takes the port named SN7.
  const std::vector<Case> cases = {
      {"site renamed: floors, rooms, locations and items, case-blind",
       SITES,
       f.hq,
       {"Head office", "1 Main St", ""},
       {{FLOORS, 1}, {ROOMS, 2}, {LOCATIONS, 2}, {ITEMS, 3}},
       {{FLOORS, f.f1, floors::SITE, "Head office"},
        {ROOMS, f.lab, rooms::SITE, "Head office"},
        {ROOMS, f.store, rooms::SITE, "Head office"},
        {LOCATIONS, f.r1, locations::SITE, "Head office"},
        {LOCATIONS, f.shelf, locations::SITE, "Head office"},
        {ITEMS, f.a100, items::SITE, "Head office"},
        {ITEMS, f.a101, items::SITE, "Head office"},
        {ITEMS, f.na, items::SITE, "Head office"}}},
      {"site name changes only its letter case",
       SITES,
       f.hq,
       {"hq", "1 Main St", ""},
       // The room and item already spelled hq are not rewritten, so not counted.
       {{FLOORS, 1}, {ROOMS, 1}, {LOCATIONS, 2}, {ITEMS, 2}},
       {{FLOORS, f.f1, floors::SITE, "hq"},
        {ROOMS, f.lab, rooms::SITE, "hq"},
        {LOCATIONS, f.r1, locations::SITE, "hq"},
        {LOCATIONS, f.shelf, locations::SITE, "hq"},
        {ITEMS, f.a100, items::SITE, "hq"},
        {ITEMS, f.na, items::SITE, "hq"}}},
      {"room moved to another site takes its locations and items",
       ROOMS,
       f.lab,
       {"Annex", "Lab", "", ""},
       {{LOCATIONS, 1}, {ITEMS, 1}},
       {{LOCATIONS, f.r1, locations::SITE, "Annex"}, {ITEMS, f.a100, items::SITE, "Annex"}}},
      {"floor moved: its rooms follow, their locations do not",
       FLOORS,
       f.f1,
       {"Annex", "F1", ""},
       {{ROOMS, 1}},
       {{ROOMS, f.lab, rooms::SITE, "Annex"}}},
      {"location renamed",
       LOCATIONS,
       f.r1,
       {"HQ", "Lab", "R2", "", "", "Rack"},
       {{ITEMS, 1}},
       {{ITEMS, f.a100, items::LOCATION, "R2"}}},
      {"location renamed: every key part is written in the list's spelling",
       LOCATIONS,
       f.shelf,
       {"HQ", "Store", "Shelf 3", "", "", "Shelf"},
       {{ITEMS, 1}},
       {{ITEMS, f.a101, items::SITE, "HQ"}, {ITEMS, f.a101, items::LOCATION, "Shelf 3"}}},
      {"manufacturer renamed: nothing follows", MAKERS, f.dell, {"Dell EMC", ""}, {}, {}},
      {"type renamed: nothing follows", TYPES, f.server, {"Servers", ""}, {}, {}},
      {"item's tag changed: its ports follow, in any letter case",
       ITEMS,
       f.a100,
       a100_with("SN100", "A200"),
       {{PORTS, 2}},
       {{PORTS, f.p1, ports::DEVICE, "A200"}, {PORTS, f.p2, ports::DEVICE, "A200"}}},
      {"item with a tag: a new serial leaves its ports alone",
       ITEMS,
       f.a100,
       a100_with("SN200", "A100"),
       {},
       {}},
      {"item's tag changes only its letter case",
       ITEMS,
       f.a100,
       a100_with("SN100", "a100"),
       {{PORTS, 1}},
       {{PORTS, f.p1, ports::DEVICE, "a100"}}},
      {"placeholder tag replaced: the ports named by the serial follow",
       ITEMS,
       f.na,
       item_values({.serial = "SN7", .tag = "A7", .status = "Deployed", .site = "HQ"}),
       {{PORTS, 1}},
       {{PORTS, f.p5, ports::DEVICE, "A7"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case; f is const and stays the starting point for the next one.
    model::TableSet t = f.inv.t;
    std::vector<Edit> edits = c.edits;
    // The saved row's own fields join the expected edits, one for each value with its position as
    // the field, so a case lists only the changes elsewhere.
    for (std::size_t i = 0; i < c.values.size(); ++i)
      edits.push_back({c.table, c.row, i, c.values[i]});
    const model::TableSet want = with_edits(f.inv.t, edits);

    auto out = ops::put_row(t, c.table, c.row, c.values, day());
    // The streamed message is evaluated only when the assertion fails. On success, reading
    // FieldError from this variant would throw.
    ASSERT_TRUE(std::holds_alternative<ops::PutResult>(out))
        << std::get<model::FieldError>(out).message;
    const auto& r = std::get<ops::PutResult>(out);
    EXPECT_EQ(r.updated, c.updated);
    EXPECT_EQ(r.values, c.values);
    EXPECT_FALSE(r.inserted);
    EXPECT_EQ(r.row, c.row);
    // The comparison covers next_row as well, so an update must not use up a row number.
    expect_same_tables(t, want);
  }
}

TEST(PutRow, UpdateGivesOldValuesAndTheNewLabel) {
  Fx f = build();
  // The padded annex has to be trimmed and then take the spelling of the Sites list, and the
  // result reports it as stored: Annex.
  auto out = ops::put_row(f.inv.t, ROOMS, f.lab, {" annex ", "Lab", "", ""}, day());
  ASSERT_TRUE(std::holds_alternative<ops::PutResult>(out));
  const auto& r = std::get<ops::PutResult>(out);
  EXPECT_EQ(r.values, (std::vector<std::string>{"Annex", "Lab", "", ""}));
  // old_values is optional and empty for an insert, so it is checked before being read.
  ASSERT_TRUE(r.old_values);
  // The old values are those from before the save, including the floor F1 that this save clears.
  EXPECT_EQ(*r.old_values, (std::vector<std::string>{"HQ", "Lab", "", "F1"}));
  EXPECT_EQ(r.label, "Annex / Lab");
}

TEST(PutRow, InsertAppendsTheCleanedRow) {
  Fx f = build();
  // Read before the call, because the insert is expected to take this number and move next_row on.
  const std::uint64_t next = f.inv.t.list(ListId::Sites).next_row;
  // No row number means insert. The spaces before and the tab after Depot must be gone from both
  // the label and the stored row.
  auto out = ops::put_row(f.inv.t, SITES, std::nullopt, {"  Depot\t", "", ""}, day());
  ASSERT_TRUE(std::holds_alternative<ops::PutResult>(out));
  const auto& r = std::get<ops::PutResult>(out);
  EXPECT_TRUE(r.inserted);
  EXPECT_EQ(r.row, next);
  EXPECT_EQ(r.label, "Depot");
  EXPECT_FALSE(r.old_values);
  EXPECT_TRUE(r.updated.empty());
  const auto& rows = f.inv.t.list(ListId::Sites).rows;
  // The two sites from build and the new one; the check also guards the rows.back() calls below.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.back().row, next);
  EXPECT_EQ(rows.back().values, (std::vector<std::string>{"Depot", "", ""}));
}

TEST(PutRow, RefusalsLeaveEveryTableAsItWas) {
  const Fx f = build();
  struct Refusal {
    std::string name;
    TableId table;
    // Empty for an insert, as in the case with 19 values.
    std::optional<std::uint64_t> row;
    std::vector<std::string> values;
    model::FieldError want;
  };
  // Each error carries a field index and a message; a wrong number of values and a missing row are
  // reported at index 0. annex is refused because it matches the other site, Annex, whatever the
  // letter case. The last case sets only a status, leaving neither tag nor serial to know the item
  // by.
  const std::vector<Refusal> cases = {
      {"too few values", SITES, f.hq, {"HQ", ""}, {0, "2 values were given; this table has 3"}},
      {"too many values",
       ITEMS,
       std::nullopt,
       std::vector<std::string>(19),
       {0, "19 values were given; this table has 18"}},
      {"row gone", SITES, 999, {"HQ", "", ""}, {0, "that row is gone; someone deleted it"}},
      {"empty name", SITES, f.hq, {"", "", ""}, {sites::NAME, "Enter the name of the site"}},
      {"name of another site",
       SITES,
       f.hq,
       {"annex", "", ""},
       {sites::NAME, "There is already a site with that name"}},
      {"room of an unknown site",
       ROOMS,
       f.lab,
       {"Nowhere", "Lab", "", ""},
       {rooms::SITE, "'Nowhere' is not in the Sites list. Add it under Config (key 6) first"}},
      {"item without a name",
       ITEMS,
       f.a100,
       item_values({.status = "Deployed"}),
       {items::TAG, "Enter an Asset Tag or a Serial Number (or both)"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    model::TableSet t = f.inv.t;
    auto out = ops::put_row(t, c.table, c.row, c.values, day());
    ASSERT_TRUE(std::holds_alternative<model::FieldError>(out));
    EXPECT_EQ(std::get<model::FieldError>(out), c.want);
    // The refusal has to come before anything is written; a half-finished save would show up here.
    expect_same_tables(t, f.inv.t);
  }
}

TEST(PutRow, ListRowWithoutANameClaimsNoBlankFields) {
  // An imported site with an empty name: naming it must not put every item
  // that has no site at all onto it.
  Inv inv;
  const auto blank = inv.site("");
  // This item's site is empty, just like the old name of the site being renamed, so plain equality
  // would move it to Depot.
  inv.item({.tag = "A1", .status = "Deployed"});
  const model::TableSet before = inv.t;
  auto out = ops::put_row(inv.t, SITES, blank, {"Depot", "", ""}, day());
  ASSERT_TRUE(std::holds_alternative<ops::PutResult>(out));
  EXPECT_TRUE(std::get<ops::PutResult>(out).updated.empty());
  expect_same_tables(inv.t, with_edits(before, {{SITES, blank, sites::NAME, "Depot"}}));
}

// The placeholder is accepted as a tag but is no name to pass on, and there is no serial to fall
// back to. With nothing usable to write, the port keeps A1 instead of being set to n/a or emptied.
TEST(PutRow, ItemLosingItsLastUsableNameKeepsItsPortsAsTheyWere) {
  Inv inv;
  const auto item = inv.item({.tag = "A1", .status = "Deployed"});
  inv.port({.dev = "A1", .port = "eth0"});
  const model::TableSet before = inv.t;
  auto out =
      ops::put_row(inv.t, ITEMS, item, item_values({.tag = "n/a", .status = "Deployed"}), day());
  ASSERT_TRUE(std::holds_alternative<ops::PutResult>(out))
      << std::get<model::FieldError>(out).message;
  EXPECT_TRUE(std::get<ops::PutResult>(out).updated.empty());
  expect_same_tables(inv.t, with_edits(before, {{ITEMS, item, items::TAG, "n/a"}}));
}

}  // namespace
}  // namespace ops_test
