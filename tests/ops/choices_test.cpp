/*
 * Pins the suggestions offered for a form field, as value and note pairs in a fixed order. The
 * first tests cover the building blocks, which drop empty values and treat spellings that differ
 * only in letter case as one. The rest fill a small in-memory inventory and call column_choices
 * with a table, a field, the form's values so far and, optionally, the row being edited. Values
 * already chosen in the form narrow what is offered, and the notes change with them. Comparisons
 * are exact, so order, spelling and the spacing inside notes all count.
 */
#include "ops/choices.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace ops_test {
namespace {

using model::ListId;
using model::TableId;
using ops::Choice;

using Choices = std::vector<Choice>;

// Drops the notes, so a test can pin order and spelling without also fixing the note of each
// built-in choice.
std::vector<std::string> values_of(const Choices& cs) {
  std::vector<std::string> out;
  for (const Choice& c : cs) out.push_back(c.value);
  return out;
}

// The form's values with a few fields set.
std::vector<std::string> form(std::size_t n,
                              std::initializer_list<std::pair<std::size_t, std::string>> set) {
  // Fields not listed stay empty, which reads as not chosen. The index is unchecked, so each one
  // in set must be below n.
  std::vector<std::string> v(n);
  for (const auto& [i, s] : set) v[i] = s;
  return v;
}

// The first entry fixes both spelling and note: RACK neither replaces Rack nor changes its note.
// An empty note is still a note, so ärger with "x" does not fill in the one missing from Ärger.
// That pair also shows that folding reaches beyond ASCII letters.
TEST(AddChoice, KeepsTheFirstSpellingAndSkipsEmptyValues) {
  ops::ChoiceList list;
  ops::add_choice(list, "Rack", "first");
  ops::add_choice(list, "", "empty");
  ops::add_choice(list, "RACK", "second");
  ops::add_choice(list, "Ärger", "");
  ops::add_choice(list, "ärger", "x");
  EXPECT_EQ(list.choices, (Choices{{"Rack", "first"}, {"Ärger", ""}}));
}

TEST(FoldedSet, HoldsManyNamesOnceEachThroughGrowth) {
  ops::FoldedSet set;
  // insert answers true only for a name that is new under folding, so each of the 5000 calls has
  // to succeed while the set grows.
  for (int i = 0; i < 5000; ++i) EXPECT_TRUE(set.insert("Rack-" + std::to_string(i)));
  // Looks up every seventh name in another letter case once growth is over. A refused insert must
  // not count, so the size below is still 5000.
  for (int i = 0; i < 5000; i += 7) EXPECT_FALSE(set.insert("RACK-" + std::to_string(i)));
  EXPECT_EQ(set.size(), 5000u);
  EXPECT_TRUE(set.contains("rack-4999"));
  EXPECT_FALSE(set.contains("rack-5000"));
  // A set that never held anything must answer a lookup too.
  EXPECT_FALSE(ops::FoldedSet().contains("x"));
}

// Seven rows give four values: the empty one is dropped, and RACK2 and rack2 fold onto Rack2,
// which came first. Digits compare as numbers, so Rack2 stands before rack10, and the space puts
// "rack 3" ahead of rack1.
TEST(DistinctValues, FirstSpellingOnceInNaturalOrder) {
  Inv inv;
  for (const char* p : {"rack10", "Rack2", "", "RACK2", "rack1", "rack 3", "rack2"}) {
    inv.supply({.item = "x", .location = p});
  }
  EXPECT_EQ(ops::distinct_values(inv.t.supplies, 11),
            (std::vector<std::string>{"rack 3", "rack1", "Rack2", "rack10"}));
}

TEST(ColumnChoices, MenuWithFixedChoicesOffersOnlyThem) {
  Inv inv;
  // A stored status outside the menu must not turn up among the choices; a cable's type, tested
  // next, does take in stored values.
  inv.item({.tag = "A1", .status = "retired"});
  EXPECT_EQ(ops::column_choices(inv.t, ITEMS, items::STATUS, {}, std::nullopt),
            (Choices{{"Deployed", ""}, {"Reserved", ""}, {"Stock", ""}, {"Decommissioned", ""}}));
}

// The stored copper folds onto the built-in Copper and adds nothing. Twisted pair matches none of
// the nine built-in types, so it follows them.
TEST(ColumnChoices, FixedChoiceWinsOverAStoredSpelling) {
  Inv inv;
  inv.conn({.id = "C1", .type = "copper"});
  inv.conn({.id = "C2", .type = "Twisted pair"});
  const Choices got = ops::column_choices(inv.t, CONNS, connections::TYPE, {}, std::nullopt);
  EXPECT_EQ(values_of(got),
            (std::vector<std::string>{"Copper", "Fiber MM", "Fiber SM", "DAC", "AOC", "Console",
                                      "Stack", "Power", "Other", "Twisted pair"}));
}

// Two sites, three rooms, three locations.
Inv places() {
  Inv inv;
  inv.site("HQ", "1 Main St");
  inv.site("Annex", "2 Side St");
  inv.room("HQ", "Lab");
  inv.room("Annex", "Hall");
  // Names its site in another letter case: the room must still be found under HQ, while a note
  // that shows the site repeats hq as stored.
  inv.room("hq", "Store");
  inv.location("HQ", "Lab", "R1");
  // The empty kind replaces the helper's default of Rack. The cases below still expect the note
  // Shelf, so that note cannot be a plain copy of the stored field.
  inv.location("HQ", "Lab", "Shelf 2", "");
  inv.location("Annex", "Hall", "R9");
  inv.floor("HQ", "F1", "ground");
  inv.floor("Annex", "G", "");
  return inv;
}

TEST(ColumnChoices, PlacesNarrowedByTheChosenSite) {
  const Inv inv = places();
  struct Case {
    std::string name;
    TableId table;
    std::size_t field;
    // Indexed by the table's fields; it may be empty or shorter than the table.
    std::vector<std::string> current;
    Choices want;
  };
  // A note leaves out what the form has already settled. R1 reads "Rack, HQ / Lab" with nothing
  // chosen, but just "Rack" once the site is known. The short form has exactly items::ROOM values,
  // so index ROOM lies past its end and must be taken as no room chosen, not read.
  const std::vector<Case> cases = {
      {"sites with their address",
       ITEMS,
       items::SITE,
       {},
       {{"HQ", "1 Main St"}, {"Annex", "2 Side St"}}},
      {"rooms of the chosen site, case-blind, without notes",
       ITEMS,
       items::ROOM,
       form(18, {{items::SITE, "hq"}}),
       {{"Lab", ""}, {"Store", ""}}},
      {"every room noted with its site",
       ITEMS,
       items::ROOM,
       {},
       {{"Lab", "HQ"}, {"Hall", "Annex"}, {"Store", "hq"}}},
      {"a form too short to hold the room chooses only the site",
       ITEMS,
       items::LOCATION,
       form(items::ROOM, {{items::SITE, "HQ"}}),
       {{"R1", "Rack"}, {"Shelf 2", "Shelf"}}},
      {"locations of the chosen site and room, noted with their kind",
       ITEMS,
       items::LOCATION,
       form(18, {{items::SITE, "HQ"}, {items::ROOM, "lab"}}),
       {{"R1", "Rack"}, {"Shelf 2", "Shelf"}}},
      {"every location noted with kind and place",
       ITEMS,
       items::LOCATION,
       {},
       {{"R1", "Rack, HQ / Lab"}, {"Shelf 2", "Shelf, HQ / Lab"}, {"R9", "Rack, Annex / Hall"}}},
      {"a room form's site narrows its floors, noted with their notes",
       ROOMS,
       rooms::FLOOR,
       form(4, {{rooms::SITE, "HQ"}}),
       {{"F1", "ground"}}},
      {"every floor noted with its site", ROOMS, rooms::FLOOR, {}, {{"F1", "HQ"}, {"G", "Annex"}}},
      {"a location form's site narrows its rooms",
       LOCATIONS,
       locations::ROOM,
       form(6, {{locations::SITE, "Annex"}}),
       {{"Hall", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ops::column_choices(inv.t, c.table, c.field, c.current, std::nullopt), c.want);
  }
}

// DELL matches both Dell and dell, and each note keeps its own row's spelling. The item's r650
// folds onto the listed R650. With no manufacturer chosen, models known only from items follow the
// list in natural order, Custom 9 before Custom 10; with one chosen, these items, which have no
// manufacturer, add nothing.
TEST(ColumnChoices, ModelsOfTheChosenManufacturer) {
  Inv inv;
  inv.list(ListId::Models, {"Dell", "R650", "Server"});
  inv.list(ListId::Models, {"HPE", "DL380", ""});
  inv.list(ListId::Models, {"dell", "R750"});
  inv.item({.tag = "A1", .model = "r650"});
  inv.item({.tag = "A2", .model = "Custom 10"});
  inv.item({.tag = "A3", .model = "Custom 9"});
  EXPECT_EQ(ops::column_choices(inv.t, ITEMS, items::MODEL,
                                form(18, {{items::MANUFACTURER, "DELL"}}), std::nullopt),
            (Choices{{"R650", "Dell Server"}, {"R750", "dell"}}));
  EXPECT_EQ(ops::column_choices(inv.t, ITEMS, items::MODEL, {}, std::nullopt),
            (Choices{{"R650", "Dell Server"},
                     {"DL380", "HPE"},
                     {"R750", "dell"},
                     {"Custom 9", ""},
                     {"Custom 10", ""}}));
}

// A switch with four ports and cables on some of them.
Inv cabled() {
  Inv inv;
  inv.item({.serial = "SN9", .tag = "SW1", .status = "Deployed"});
  inv.port({.dev = "SW1", .port = "Gi1", .kind = "Network", .type = "SFP+"});
  inv.port({.dev = "sw1", .port = "Gi2", .kind = "Network"});
  inv.port({.dev = "SW1", .port = "PSU1", .kind = "Power in", .type = "C14"});
  inv.port({.dev = "SW1", .port = "Gi3", .kind = "Network"});
  inv.port({.dev = "SW1", .port = "Out1", .kind = "Power out"});
  // Names the port as gi1, which must still mark Gi1 as used.
  inv.conn({.id = "C-0042", .status = "Active", .adev = "srv1", .bdev = "SW1", .bport = "gi1"});
  // Reaches the switch by its serial and has neither id nor status. It still occupies Gi2, and the
  // note falls back to "a cable".
  inv.conn({.id = "", .status = "", .adev = "SN9", .aport = "Gi2"});
  // Spare and Disabled cables leave their ports unmarked, so Gi3 and PSU1 carry no "used by" note
  // below.
  inv.conn({.id = "C-7", .status = "Spare", .adev = "SW1", .aport = "Gi3"});
  inv.conn({.id = "C-8", .status = "Disabled", .adev = "SW1", .aport = "PSU1"});
  return inv;
}

TEST(ColumnChoices, PortsOfTheDeviceWithTheCablesUsingThem) {
  Inv inv = cabled();
  // Passing this row number makes column_choices skip the cable being edited, so its own port Out1
  // is not shown as taken.
  const std::uint64_t editing =
      inv.conn({.id = "C-9", .status = "Active", .adev = "SW1", .aport = "Out1"});
  struct Case {
    std::string name;
    std::size_t field;
    std::vector<std::string> current;
    Choices want;
  };
  // Notes join kind, type and user with two spaces and skip empty parts. The cable's type filters
  // by kind: power keeps PSU1 and Out1, Copper keeps the other three, and no type keeps all five.
  const std::vector<Case> cases = {
      {"A port: every port in table order",
       connections::A_PORT,
       form(18, {{connections::A_DEVICE, "sw1"}}),
       {{"Gi1", "Network  SFP+  (used by C-0042)"},
        {"Gi2", "Network  (used by a cable)"},
        {"PSU1", "Power in  C14"},
        {"Gi3", "Network"},
        {"Out1", "Power out"}}},
      {"B port reads the B device; by serial too",
       connections::B_PORT,
       form(18, {{connections::B_DEVICE, "SN9"}}),
       {{"Gi1", "Network  SFP+  (used by C-0042)"},
        {"Gi2", "Network  (used by a cable)"},
        {"PSU1", "Power in  C14"},
        {"Gi3", "Network"},
        {"Out1", "Power out"}}},
      {"a Power cable: only power ports",
       connections::A_PORT,
       form(18, {{connections::TYPE, "power"}, {connections::A_DEVICE, "SW1"}}),
       {{"PSU1", "Power in  C14"}, {"Out1", "Power out"}}},
      {"a Copper cable: no power ports",
       connections::A_PORT,
       form(18, {{connections::TYPE, "Copper"}, {connections::A_DEVICE, "SW1"}}),
       {{"Gi1", "Network  SFP+  (used by C-0042)"},
        {"Gi2", "Network  (used by a cable)"},
        {"Gi3", "Network"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ops::column_choices(inv.t, CONNS, c.field, c.current, editing), c.want);
  }
  // Without the edited cable passed over, it marks its own port.
  const Choices all = ops::column_choices(inv.t, CONNS, connections::A_PORT,
                                          form(18, {{connections::A_DEVICE, "SW1"}}), std::nullopt);
  // Stops here on a wrong size, since all[4] below is unchecked.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[4], (Choice{"Out1", "Power out  (used by C-9)"}));
}

// No item answers to patch-9, so the A ports stored on cables are offered instead, in natural
// order. Gi1 is absent because only a B end names it.
TEST(ColumnChoices, PortOfAnUnknownDeviceOffersTheStoredPorts) {
  Inv inv = cabled();
  inv.conn({.id = "C-10", .adev = "patch-3", .aport = "12"});
  EXPECT_EQ(ops::column_choices(inv.t, CONNS, connections::A_PORT,
                                form(18, {{connections::A_DEVICE, "patch-9"}}), std::nullopt),
            (Choices{{"12", ""}, {"Gi2", ""}, {"Gi3", ""}, {"PSU1", ""}}));
}

// An item goes by its tag, or by its serial when the tag is a placeholder; the one with neither is
// left out. Cable ends sn1 and a1 both mean the first item, so they add nothing. PATCH-2, an A
// end, beats the earlier cable's B end patch-2, so A ends are gathered first here. A port's device
// field offers items only.
TEST(ColumnChoices, DevicesAreItemsAndTheCablesUnknownEnds) {
  Inv inv;
  inv.item({.serial = "SN1", .type = "Server", .tag = "A1", .maker = "Dell", .model = "R650"});
  inv.item({.serial = "SN2", .tag = "n/a"});
  inv.item({.serial = "-", .tag = ""});
  inv.conn({.id = "C1", .adev = "sn1", .bdev = "patch-2"});
  inv.conn({.id = "C2", .adev = "Patch-10", .bdev = "a1"});
  inv.conn({.id = "C3", .adev = "PATCH-2", .bdev = "wall"});
  EXPECT_EQ(ops::column_choices(inv.t, CONNS, connections::A_DEVICE, {}, std::nullopt),
            (Choices{{"A1", "Server Dell R650"},
                     {"SN2", ""},
                     {"PATCH-2", ""},
                     {"Patch-10", ""},
                     {"wall", ""}}));
  EXPECT_EQ(ops::column_choices(inv.t, PORTS, ports::DEVICE, {}, std::nullopt),
            (Choices{{"A1", "Server Dell R650"}, {"SN2", ""}}));
}

// Cable places from both ends come first in natural order, then supply locations: Bin 4 follows R2
// although it would sort ahead of it. Optics are offered by part number in table order, and the
// fiber patch cable is left out by its category.
TEST(ColumnChoices, PlacesAndOptics) {
  Inv inv;
  inv.conn({.id = "C1", .aplace = "R2", .bplace = "R1"});
  inv.conn({.id = "C2", .aplace = "r1"});
  inv.supply({.item = "SR optic",
              .category = "SFP / SFP+ module",
              .part = "SFP-10G-SR",
              .maker = "Cisco",
              .spec = "10GBASE-SR",
              .location = "Bin 4"});
  inv.supply({.item = "QSFP", .category = "QSFP28", .part = "QSFP-100G"});
  inv.supply({.item = "Patch", .category = "Fiber patch cable", .part = "LC-LC"});
  EXPECT_EQ(ops::column_choices(inv.t, CONNS, connections::A_LOCATION, {}, std::nullopt),
            (Choices{{"r1", ""}, {"R2", ""}, {"Bin 4", ""}}));
  EXPECT_EQ(ops::column_choices(inv.t, CONNS, connections::OPTIC, {}, std::nullopt),
            (Choices{{"SFP-10G-SR", "Cisco 10GBASE-SR"}, {"QSFP-100G", ""}}));
}

}  // namespace
}  // namespace ops_test
