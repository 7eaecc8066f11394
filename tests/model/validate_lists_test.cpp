// The rules of the reference lists and of Ports.
#include <gtest/gtest.h>

#include "validate_fixture.h"

namespace model {
namespace {

using namespace model::testing;

// One row to check and the verdict expected of it. An empty want means the row must be accepted,
// and only then does stored matter. It lists just the fields worth comparing, so a field left out
// of it is not checked.
struct ListCase {
  std::string name;
  TableId table;
  Fields fields;
  RowProblem want;
  Fields stored = {};  // fields expected after a pass
  std::optional<std::string> self = std::nullopt;  // check as this stored row (by its name)
};

// Holds the rows that the list tests are judged against. gtest builds a new fixture for each
// TEST_F, so a row added by one test can't reach another, while the cases inside one test share
// the same tables.
class ListRules : public ::testing::Test {
 protected:
  void SetUp() override {
    hq_ = t_.add(SITES, {{"name", "HQ"}});
    t_.add(SITES, {{"name", "Annex"}});
    // Each site has one floor the other lacks. That lets a case ask for "basement" at HQ and show
    // that a floor is looked up within its own site, not in the whole floor list.
    t_.add(FLOORS, {{"site", "HQ"}, {"name", "Ground"}});
    t_.add(FLOORS, {{"site", "Annex"}, {"name", "Basement"}});
    server_room_ = t_.add(ROOMS, {{"site", "HQ"}, {"name", "Server Room"}, {"floor", "Ground"}});
    // The only stored location. The case "a1" in the same room must collide with it, while names
    // such as A2, R12 and D1 stay free.
    t_.add(LOCATIONS, {{"site", "HQ"}, {"room", "Server Room"}, {"name", "A1"}, {"units", "42"}});
    t_.add(MODELS, {{"manufacturer", "Dell"}, {"model", "R650"}});
    t_.add(PORT_TYPES, {{"name", "SFP+"}, {"class", "Network"}});
  }

  // Checks each case against the tables from SetUp and compares the verdict, then the rewritten
  // values. It uses EXPECT, not ASSERT, so one failing case is reported under its name and the
  // rest still run.
  void run(const std::vector<ListCase>& cases) {
    for (const ListCase& c : cases) {
      // Left empty, this means the row is checked as a new one. Only the two names below are
      // known: any other self leaves it empty and the case silently runs as a new row, so a new
      // name needs a line of its own here.
      std::optional<std::uint64_t> row;
      if (c.self == "hq") row = hq_;
      if (c.self == "server room") row = server_room_;
      Checked got = check(t_.set, c.table, c.fields, row);
      EXPECT_EQ(got.problem, c.want) << c.name << ": " << describe(got.problem);
      // Values are compared only when acceptance was both expected and given. After a wrong
      // verdict the line above has already failed, and comparing values would only add noise.
      if (!c.want && !got.problem) {
        for (const auto& [key, value] : c.stored) {
          // The key is turned into the position of that field in this table, because the checked
          // values are a plain list in field order.
          EXPECT_EQ(got.values[field(c.table, key)], value) << c.name << ", " << key;
        }
      }
    }
  }

  Tables t_;
  // Ids returned by add in SetUp. The cases that check a stored row against itself need them, and
  // a test body never sees the 0.
  std::uint64_t hq_ = 0, server_room_ = 0;
};

// A room is known by its site and name together, ignoring case. Typing "hq" and "server room"
// collides with the stored room, but the same name at Annex passes. The refusal shows the site as
// stored (HQ) and the room name as typed. The last case has the same clash and passes only because
// it is checked as the stored room itself.
TEST_F(ListRules, Rooms) {
  run({
      {"no site", ROOMS, {{"name", "Lab"}}, err(rooms::SITE, "Choose the site the room is in")},
      {"site in another case",
       ROOMS,
       {{"site", "hq"}, {"name", "Lab"}},
       std::nullopt,
       {{"site", "HQ"}}},
      {"unknown site",
       ROOMS,
       {{"site", "Mars"}, {"name", "Lab"}},
       err(rooms::SITE, "'Mars' is not in the Sites list. Add it under Config (key 6) first")},
      {"floor of another site",
       ROOMS,
       {{"site", "HQ"}, {"name", "Lab"}, {"floor", "basement"}},
       err(rooms::FLOOR,
           "Floor 'basement' is not a floor of site HQ: add it under Config > Sites > Floors "
           "first")},
      {"floor takes its spelling",
       ROOMS,
       {{"site", "hq"}, {"name", "Lab"}, {"floor", "GROUND"}},
       std::nullopt,
       {{"floor", "Ground"}}},
      {"empty floor", ROOMS, {{"site", "HQ"}, {"name", "Lab"}}, std::nullopt, {{"floor", ""}}},
      {"no name", ROOMS, {{"site", "HQ"}}, err(rooms::NAME, "Enter the name of the room")},
      {"same room",
       ROOMS,
       {{"site", "hq"}, {"name", "server room"}},
       err(rooms::NAME, "The site HQ already has a room called server room")},
      {"same name at another site",
       ROOMS,
       {{"site", "Annex"}, {"name", "Server Room"}},
       std::nullopt},
      {"itself", ROOMS, {{"site", "HQ"}, {"name", "SERVER ROOM"}}, std::nullopt, {}, "server room"},
  });
}

// Several cases fix the order of the rules, so moving a rule can change which message the user
// sees. A desk with units in the room "Nowhere" is refused for its units, so that rule runs before
// the room lookup. With site "Mars" and room "Nowhere" both unknown, the site is the one reported.
TEST_F(ListRules, Locations) {
  // With no kind given, the name decides: "Shelf 3" becomes a Shelf and "R12" a Rack. A typed kind
  // only has to match the list ignoring case, so "closet" is stored as "Closet" and "cage" is
  // refused.
  run({
      {"no site",
       LOCATIONS,
       {{"room", "Server Room"}, {"name", "A2"}},
       err(locations::SITE, "Choose the site the location is in")},
      {"no room",
       LOCATIONS,
       {{"site", "HQ"}, {"name", "A2"}},
       err(locations::ROOM, "Choose the room the location is in")},
      {"kind from a shelf's name",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "Shelf 3"}},
       std::nullopt,
       {{"kind", "Shelf"}}},
      {"kind from another name",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "R12"}},
       std::nullopt,
       {{"kind", "Rack"}}},
      {"kind in another case",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "R12"}, {"kind", "closet"}},
       std::nullopt,
       {{"kind", "Closet"}}},
      {"unknown kind",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "R12"}, {"kind", "cage"}},
       err(locations::KIND, "Kind must be one of: Rack, Shelf, Desk, Bin, Closet")},
      {"desk with units, before its room is looked up",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Nowhere"}, {"name", "D1"}, {"kind", "Desk"}, {"units", "2"}},
       err(locations::UNITS, "Only a rack has units: leave Units empty")},
      {"desk without units",
       LOCATIONS,
       {{"site", "hq"}, {"room", "server room"}, {"name", "D1"}, {"kind", "Desk"}},
       std::nullopt,
       {{"site", "HQ"}, {"room", "Server Room"}}},
      {"unknown room",
       LOCATIONS,
       {{"site", "hq"}, {"room", "Nowhere"}, {"name", "A2"}},
       err(locations::ROOM,
           "'Nowhere' is not a room of site 'HQ'. Add it under Config (key 6) first")},
      {"unknown site",
       LOCATIONS,
       {{"site", "Mars"}, {"room", "Nowhere"}, {"name", "A2"}},
       err(locations::SITE, "'Mars' is not in the Sites list. Add it under Config (key 6) first")},
      {"rack with empty units",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "A2"}},
       std::nullopt},
      {"rack of 101 units",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "A2"}, {"units", "101"}},
       err(locations::UNITS, "Units must be a whole number from 1 to 100")},
      {"no name",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}},
       err(locations::NAME, "Enter the name of the location")},
      {"same location",
       LOCATIONS,
       {{"site", "HQ"}, {"room", "Server Room"}, {"name", "a1"}},
       err(locations::NAME, "That room already has a location called a1")},
  });
}

// A model is known by its maker and name together, ignoring case, so R650 may exist under both
// Dell and HPE. Here the refusal repeats both parts as typed ("dell", "r650"), unlike the room
// message, which shows the stored site. The maker may be empty, and the type takes free text.
TEST_F(ListRules, Models) {
  // Accepted numbers lose their leading zeros ("02" becomes "2", "048" becomes "48") and an empty
  // one stays empty. Height starts at 1 while the other three counts start at 0. When both height
  // and outlets are bad, height is reported.
  run({
      {"same model, other maker",
       MODELS,
       {{"manufacturer", "HPE"}, {"model", "R650"}},
       std::nullopt},
      {"same model, maker in another case",
       MODELS,
       {{"manufacturer", "dell"}, {"model", "r650"}},
       err(models::MODEL, "dell already has a model called r650")},
      {"no maker is fine", MODELS, {{"model", "Generic"}, {"type", "anything"}}, std::nullopt},
      {"no model",
       MODELS,
       {{"manufacturer", "Dell"}},
       err(models::MODEL, "Enter the name of the model")},
      {"numbers in canonical form",
       MODELS,
       {{"model", "X"}, {"height", "02"}, {"ports", "048"}, {"powerinputs", "0"}, {"outlets", ""}},
       std::nullopt,
       {{"height", "2"}, {"ports", "48"}, {"powerinputs", "0"}, {"outlets", ""}}},
      {"height 0 before bad outlets",
       MODELS,
       {{"model", "X"}, {"height", "0"}, {"outlets", "x"}},
       err(models::HEIGHT, "Height must be a whole number from 1 to 100")},
      {"ports",
       MODELS,
       {{"model", "X"}, {"ports", "1000"}},
       err(models::PORTS, "Ports must be a whole number from 0 to 999")},
      {"power inputs",
       MODELS,
       {{"model", "X"}, {"powerinputs", "100"}},
       err(models::POWER_INPUTS, "Power Inputs must be a whole number from 0 to 99")},
      {"outlets",
       MODELS,
       {{"model", "X"}, {"outlets", "-1"}},
       err(models::OUTLETS, "Outlets must be a whole number from 0 to 999")},
  });
}

// Covers the lists whose key is a name alone, and floors, whose key is site and name. A stored row
// is left out of its own duplicate search: HQ may be saved again as "HQ", but renaming it to
// "annex" hits the other site. The same "HQ" typed for a new row is refused.
TEST_F(ListRules, NamesAndKeysOfTheOtherLists) {
  run({
      {"site renamed to another's name",
       SITES,
       {{"name", "annex"}},
       err(sites::NAME, "There is already a site with that name"),
       {},
       "hq"},
      {"site saved under its own name",
       SITES,
       {{"name", "HQ"}, {"address", "1 Main St"}},
       std::nullopt,
       {},
       "hq"},
      {"new site with a taken name",
       SITES,
       {{"name", "HQ"}},
       err(sites::NAME, "There is already a site with that name")},
      {"no name",
       TableId::list(ListId::Memory),
       {{"notes", "x"}},
       err(memory::NAME, "Enter the name of the memory size")},
      {"no cpu name",
       TableId::list(ListId::Cpus),
       {},
       err(cpus::NAME, "Enter the name of the CPU")},
      {"port type taken",
       PORT_TYPES,
       {{"name", "sfp+"}},
       err(port_types::NAME, "There is already a port type with that name")},
      {"floor without site",
       FLOORS,
       {{"name", "1"}},
       err(floors::SITE, "Choose the site the floor is in")},
      {"floor of an unknown site",
       FLOORS,
       {{"site", "Mars"}, {"name", "1"}},
       err(floors::SITE, "'Mars' is not in the Sites list. Add it under Config (key 6) first")},
      {"floor taken",
       FLOORS,
       {{"site", "hq"}, {"name", "ground"}},
       err(floors::NAME, "The site HQ already has a floor called ground")},
      {"floor takes the site's spelling",
       FLOORS,
       {{"site", "annex"}, {"name", "Ground"}},
       std::nullopt,
       {{"site", "Annex"}}},
  });
}

// Holds items that can be found by tag, by serial or by both, so the tests can tell which of the
// two a device name was matched on.
class PortRules : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.add(ITEMS, {{"tag", "SW1"}, {"serial", "FOC123"}});
    // The tag "n/a" is a placeholder and doesn't identify the item. It can be reached only by its
    // serial, and a port on it then stores "SN-ONLY" as its device.
    t_.add(ITEMS, {{"tag", "n/a"}, {"serial", "SN-ONLY"}});
    // This row and the next clash on purpose: "X1" is the serial of the first and, ignoring case,
    // the tag of the second. The serial row comes first, so a search that stopped at the first
    // match of either kind would pick the wrong item. The expected device is "x1".
    t_.add(ITEMS, {{"serial", "X1"}});
    t_.add(ITEMS, {{"tag", "x1"}});
    // The stored port that the duplicate cases collide with. Its id is kept so that one case can
    // check the port against itself.
    gi1_ = t_.add(PORTS, {{"device", "SW1"}, {"port", "Gi1/0/1"}, {"kind", "Network"}});
  }
  Tables t_;
  std::uint64_t gi1_ = 0;
};

// A port's device is first resolved to an item and rewritten to the stored tag, and only then
// compared with other ports. So "foc123" with "gi1/0/1" becomes SW1 and collides with the stored
// Gi1/0/1, though neither text was typed as stored.
TEST_F(PortRules, Cases) {
  struct Case {
    std::string name;
    Fields fields;
    RowProblem want;
    // Expected values of an accepted row. Refused cases leave them empty because they are not
    // compared. An accepted case must give both, and a kind that was not typed is expected to come
    // out as "Network".
    std::string device = "", kind = "";
    bool self = false;
  };
  const std::vector<Case> cases = {
      {"no device",
       {{"port", "eth0"}},
       err(ports::DEVICE, "Enter the item the port is on (its asset tag)")},
      {"unknown device",
       {{"device", "ghost"}, {"port", "eth0"}},
       err(ports::DEVICE, "'ghost' is not in the Inventory: add the item first")},
      {"a placeholder names no item",
       {{"device", "N/A"}, {"port", "eth0"}},
       err(ports::DEVICE, "'N/A' is not in the Inventory: add the item first")},
      {"tag in another case",
       {{"device", "sw1"}, {"port", "eth0"}},
       std::nullopt,
       "SW1",
       "Network"},
      {"serial rewritten to the tag",
       {{"device", "foc123"}, {"port", "eth0"}},
       std::nullopt,
       "SW1",
       "Network"},
      {"serial of an item without a usable tag",
       {{"device", "sn-only"}, {"port", "eth0"}},
       std::nullopt,
       "SN-ONLY",
       "Network"},
      {"a tag anywhere wins over a serial",
       {{"device", "X1"}, {"port", "eth0"}},
       std::nullopt,
       "x1",
       "Network"},
      {"no port name",
       {{"device", "SW1"}},
       err(ports::PORT, "Enter the port's name, for example Gi1/0/1 or PSU1")},
      {"kind in another case",
       {{"device", "SW1"}, {"port", "PSU1"}, {"kind", "power in"}},
       std::nullopt,
       "SW1",
       "Power in"},
      {"unknown kind",
       {{"device", "SW1"}, {"port", "PSU1"}, {"kind", "mains"}},
       err(ports::KIND,
           "Kind must be one of: Network, Power in, Power out, Console, Management, Other")},
      {"second port of that name",
       {{"device", "foc123"}, {"port", "gi1/0/1"}},
       err(ports::PORT, "SW1 already has a port called gi1/0/1")},
      {"same name on another device",
       {{"device", "x1"}, {"port", "Gi1/0/1"}},
       std::nullopt,
       "x1",
       "Network"},
      {"itself", {{"device", "SW1"}, {"port", "GI1/0/1"}}, std::nullopt, "SW1", "Network", true},
  };
  for (const Case& c : cases) {
    // The id is wrapped in std::optional so that both branches of the conditional share a type. A
    // bare integer and std::nullopt have none, and the line would not compile.
    Checked got = check(t_.set, PORTS, c.fields, c.self ? std::optional(gi1_) : std::nullopt);
    EXPECT_EQ(got.problem, c.want) << c.name << ": " << describe(got.problem);
    if (!c.want && !got.problem) {
      EXPECT_EQ(got.values[ports::DEVICE], c.device) << c.name;
      EXPECT_EQ(got.values[ports::KIND], c.kind) << c.name;
    }
  }
}

}  // namespace
}  // namespace model
