// The rules of Connections and Supplies.
#include <gtest/gtest.h>

#include "validate_fixture.h"

namespace model {
namespace {

using namespace model::testing;

// Holds three items with ports and cables in different states. Gi1/0/1 is held by the active C1,
// Gi1/0/2 is named by a spare alone, PSU1 and Outlet 1 by a decommissioned cable alone, and Outlet
// 2 by none. The cases rely on these states, so one more live cable here can turn a passing case
// into a refused one.
class ConnectionRules : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.add(ITEMS, {{"tag", "SW1"}, {"serial", "FOC1"}});
    t_.add(ITEMS, {{"tag", "PDU1"}, {"serial", "PDU-SN"}});
    // NP1 gets no rows in Ports, which leaves its port names unchecked: the port "anything" passes
    // on it, while eth9 on SW1 is refused.
    t_.add(ITEMS, {{"tag", "NP1"}, {"serial", "NP-SN"}});
    t_.add(PORTS, {{"device", "SW1"}, {"port", "Gi1/0/1"}, {"kind", "Network"}});
    t_.add(PORTS, {{"device", "SW1"}, {"port", "Gi1/0/2"}, {"kind", "Network"}});
    t_.add(PORTS, {{"device", "SW1"}, {"port", "PSU1"}, {"kind", "Power in"}});
    t_.add(PORTS, {{"device", "PDU1"}, {"port", "Outlet 1"}, {"kind", "Power out"}});
    t_.add(PORTS, {{"device", "PDU1"}, {"port", "Outlet 2"}, {"kind", "Power out"}});
    // The B end names no stored item, yet its port counts as used: a new cable at P1 on x is
    // refused because of C1.
    c1_ = t_.add(CONNECTIONS, {{"id", "C1"},
                               {"status", "Active"},
                               {"adevice", "SW1"},
                               {"aport", "Gi1/0/1"},
                               {"bdevice", "X"},
                               {"bport", "p1"}});
    // A spare holds no port, so Gi1/0/2 stays open to an active cable and to another spare.
    t_.add(CONNECTIONS,
           {{"id", "C2"}, {"status", "Spare"}, {"adevice", "SW1"}, {"aport", "Gi1/0/2"}});
    // Frees its two ports but keeps its Cable ID: PSU1 to Outlet 1 may be cabled again, while the
    // id "old" is refused, even for a spare.
    t_.add(CONNECTIONS, {{"id", "OLD"},
                         {"status", "Decommissioned"},
                         {"type", "Power"},
                         {"adevice", "SW1"},
                         {"aport", "PSU1"},
                         {"bdevice", "PDU1"},
                         {"bport", "Outlet 1"}});
    // Recorded against the item's serial number.
    t_.add(CONNECTIONS, {{"status", "Active"}, {"adevice", "NP-SN"}, {"aport", "eth1"}});
  }

  Tables t_;
  std::uint64_t c1_ = 0;
};

// A device may be typed by serial number and is rewritten to the tag, as foc1 becomes SW1; a name
// that matches no item stays as typed. The same-port rule works on the resolved device, so port x
// on FOC1 and port X on SW1 are one port and refused.
TEST_F(ConnectionRules, Cases) {
  // stored is compared with the row as check_row rewrote it, and just for cases that pass; as_c1
  // hands over the row number of C1, so that its own id and ports do not count against it.
  struct Case {
    std::string name;
    Fields fields;
    RowProblem want;
    Fields stored = {};
    bool as_c1 = false;
  };
  // Starts with a space because each use puts the port name and kind in front, as in "Gi1/0/2 is a
  // Network".
  const std::string power_join = " port; a Power cable joins a Power in port to a Power out port";
  // A port clash needs two live cables: Active, Planned and an empty status are live; Spare,
  // Disabled and Decommissioned are not. With an empty Type, one end on a recorded power port is
  // enough to set Power. Power typed in another letter case is accepted and kept as typed, while
  // Copper on a power port is refused. Stored connections are judged in order, so a new C2 on
  // Gi1/0/1 fails on the port of C1, which was added first; within one connection the Cable ID
  // comes before the ports.
  const std::vector<Case> cases = {
      {"nothing to name it by",
       {{"status", "Active"}, {"aport", "x"}},
       err(connections::CABLE_ID, "Enter a Cable ID, or the device at one end or both")},
      {"a Cable ID alone", {{"id", "C9"}}, std::nullopt, {{"status", ""}}},
      {"one device alone", {{"bdevice", "ghost"}}, std::nullopt, {{"bdevice", "ghost"}}},
      {"status spelled",
       {{"id", "C9"}, {"status", "planned"}},
       std::nullopt,
       {{"status", "Planned"}}},
      {"device by serial",
       {{"adevice", "foc1"}, {"aport", "gi1/0/2"}, {"bdevice", "Ghost"}},
       std::nullopt,
       {{"adevice", "SW1"}, {"aport", "Gi1/0/2"}, {"bdevice", "Ghost"}}},
      {"same port at both ends",
       {{"adevice", "SW1"}, {"aport", "Gi1/0/9"}, {"bdevice", "sw1"}, {"bport", "gi1/0/9"}},
       err(connections::B_PORT, "Both ends of the cable are the same port")},
      {"same port, one end by serial",
       {{"adevice", "FOC1"}, {"aport", "x"}, {"bdevice", "SW1"}, {"bport", "X"}},
       err(connections::B_PORT, "Both ends of the cable are the same port")},
      {"a port the device does not have",
       {{"adevice", "SW1"}, {"aport", "eth9"}},
       err(connections::A_PORT,
           "SW1 has no port eth9 on record: pick one of its ports (Ctrl-N lists them), or add "
           "it on Connections: Ports")},
      {"the same at the B end",
       {{"bdevice", "pdu1"}, {"bport", "Outlet 9"}},
       err(connections::B_PORT,
           "PDU1 has no port Outlet 9 on record: pick one of its ports (Ctrl-N lists them), "
           "or add it on Connections: Ports")},
      {"a device without ports on record",
       {{"adevice", "np1"}, {"aport", "anything"}},
       std::nullopt,
       {{"adevice", "NP1"}, {"aport", "anything"}}},
      {"type becomes Power",
       {{"adevice", "SW1"}, {"aport", "psu1"}, {"bdevice", "PDU1"}, {"bport", "outlet 2"}},
       std::nullopt,
       {{"type", "Power"}, {"aport", "PSU1"}, {"bport", "Outlet 2"}}},
      {"one power end is enough",
       {{"adevice", "SW1"}, {"aport", "PSU1"}, {"bdevice", "wall"}, {"bport", "socket"}},
       std::nullopt,
       {{"type", "Power"}}},
      {"power typed in small letters stays as typed",
       {{"type", "power"},
        {"adevice", "SW1"},
        {"aport", "PSU1"},
        {"bdevice", "PDU1"},
        {"bport", "Outlet 2"}},
       std::nullopt,
       {{"type", "power"}}},
      {"two outlets",
       {{"adevice", "PDU1"}, {"aport", "Outlet 2"}, {"bdevice", "PDU1"}, {"bport", "Outlet 1"}},
       err(connections::B_PORT,
           "Both ends are Power out ports; a power cable joins a Power in port to a Power out "
           "port")},
      {"power cable to a network port, A end",
       {{"type", "Power"},
        {"adevice", "SW1"},
        {"aport", "Gi1/0/2"},
        {"bdevice", "PDU1"},
        {"bport", "Outlet 2"}},
       err(connections::A_PORT, "Gi1/0/2 is a Network" + power_join)},
      {"power cable to a network port, B end",
       {{"type", "POWER"},
        {"adevice", "PDU1"},
        {"aport", "Outlet 2"},
        {"bdevice", "SW1"},
        {"bport", "Gi1/0/2"}},
       err(connections::B_PORT, "Gi1/0/2 is a Network" + power_join)},
      {"network cable to a power inlet",
       {{"type", "Copper"},
        {"adevice", "SW1"},
        {"aport", "PSU1"},
        {"bdevice", "x"},
        {"bport", "y"}},
       err(connections::TYPE, "PSU1 is a Power in port: set Type to Power")},
      {"network cable to a power outlet at B",
       {{"type", "Copper"},
        {"adevice", "SW1"},
        {"aport", "Gi1/0/2"},
        {"bdevice", "PDU1"},
        {"bport", "Outlet 2"}},
       err(connections::TYPE, "Outlet 2 is a Power out port: set Type to Power")},
      {"cable id taken",
       {{"id", "c1"}},
       err(connections::CABLE_ID, "That Cable ID is already in use by another connection")},
      {"cable id of a decommissioned connection",
       {{"id", "old"}, {"status", "Spare"}},
       err(connections::CABLE_ID, "That Cable ID is already in use by another connection")},
      {"port in use",
       {{"id", "C9"}, {"status", "Planned"}, {"adevice", "SW1"}, {"aport", "Gi1/0/1"}},
       err(connections::A_PORT, "Port Gi1/0/1 on SW1 is already used by C1")},
      {"an empty status is live",
       {{"adevice", "sw1"}, {"aport", "gi1/0/1"}},
       err(connections::A_PORT, "Port Gi1/0/1 on SW1 is already used by C1")},
      {"port in use at the B end",
       {{"adevice", "X9"}, {"aport", "p"}, {"bdevice", "SW1"}, {"bport", "Gi1/0/1"}},
       err(connections::B_PORT, "Port Gi1/0/1 on SW1 is already used by C1")},
      {"the other's B end",
       {{"adevice", "x"}, {"aport", "P1"}},
       err(connections::A_PORT, "Port P1 on x is already used by C1")},
      {"a spare cable does not hold the port",
       {{"status", "Spare"}, {"adevice", "SW1"}, {"aport", "Gi1/0/1"}},
       std::nullopt},
      {"two spares share a port",
       {{"status", "spare"}, {"adevice", "SW1"}, {"aport", "Gi1/0/2"}},
       std::nullopt},
      {"a live cable beside a spare",
       {{"status", "Active"}, {"adevice", "SW1"}, {"aport", "Gi1/0/2"}},
       std::nullopt},
      {"disabled holds no port",
       {{"status", "Disabled"}, {"adevice", "SW1"}, {"aport", "Gi1/0/1"}},
       std::nullopt},
      {"a decommissioned cable never blocks",
       {{"status", "Active"},
        {"adevice", "SW1"},
        {"aport", "PSU1"},
        {"bdevice", "PDU1"},
        {"bport", "Outlet 1"}},
       std::nullopt},
      {"the port of an item named by its serial",
       {{"adevice", "NP1"}, {"aport", "eth1"}},
       err(connections::A_PORT, "Port eth1 on NP1 is already used by NP-SN <-> -")},
      {"the earlier connection decides",
       {{"id", "C2"}, {"status", "Active"}, {"adevice", "SW1"}, {"aport", "Gi1/0/1"}},
       err(connections::A_PORT, "Port Gi1/0/1 on SW1 is already used by C1")},
      {"for one connection the Cable ID counts first",
       {{"id", "C1"}, {"status", "Active"}, {"adevice", "SW1"}, {"aport", "Gi1/0/1"}},
       err(connections::CABLE_ID, "That Cable ID is already in use by another connection")},
      {"itself",
       {{"id", "C1"},
        {"status", "active"},
        {"adevice", "SW1"},
        {"aport", "Gi1/0/1"},
        {"bdevice", "X"},
        {"bport", "p1"}},
       std::nullopt,
       {{"status", "Active"}},
       true},
  };
  for (const Case& c : cases) {
    Checked got = check(t_.set, CONNECTIONS, c.fields, c.as_c1 ? std::optional(c1_) : std::nullopt);
    EXPECT_EQ(got.problem, c.want) << c.name << ": " << describe(got.problem);
    // A row refused against expectation was reported just above, so its values are left alone.
    if (!c.want && !got.problem) {
      for (const auto& [key, value] : c.stored) {
        EXPECT_EQ(got.values[field(CONNECTIONS, key)], value) << c.name << ", " << key;
      }
    }
  }
}

// Fills its own tables, because an item tagged foc1 in the ConnectionRules inventory would change
// the case where foc1 resolves to SW1. Compare the NP-SN cable there: no item has that tag, so the
// serial leads to NP1 and its port counts as used.
TEST(ConnectionRulesOfOneItem, SerialNamesTheItemOnlyWhenNoTagTakesIt) {
  // FOC1 is the serial of SW1 and the tag of another item: a cable recorded
  // against FOC1 then holds the other item's port, not SW1's.
  Tables t;
  t.add(ITEMS, {{"tag", "SW1"}, {"serial", "FOC1"}});
  // The small letters matter: this tag still has to take the name FOC1, since tags match in any
  // letter case.
  t.add(ITEMS, {{"tag", "foc1"}});
  t.add(CONNECTIONS, {{"status", "Active"}, {"adevice", "FOC1"}, {"aport", "eth1"}});
  // Neither item has recorded ports, so eth1 is accepted as a port name and the result depends on
  // the use of the port alone.
  Checked got = check(t.set, CONNECTIONS, {{"adevice", "SW1"}, {"aport", "eth1"}});
  EXPECT_FALSE(got.problem) << describe(got.problem);
}

class SupplyRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // All six fields that describe the article are filled, so a case can change one and leave the
    // others equal. Quantity 5 and Shelf A are there to differ from the typed rows.
    line_ = t_.add(SUPPLIES, {{"item", "LC-LC patch"},
                              {"part", "P-1"},
                              {"spec", "OM4 duplex"},
                              {"connector", "LC/LC"},
                              {"color", "Aqua"},
                              {"length", "3 m"},
                              {"qty", "5"},
                              {"location", "Shelf A"}});
  }
  Tables t_;
  std::uint64_t line_ = 0;
};

TEST_F(SupplyRules, Cases) {
  struct Case {
    std::string name;
    Fields fields;
    RowProblem want;
    Fields stored = {};
    bool self = false;
  };
  // Equals the stored line apart from letter case, quantity and location, and is still refused as
  // a duplicate: neither the spelling in capitals nor the count nor the place makes a new article.
  const Fields same = {{"item", "lc-lc PATCH"}, {"part", "p-1"},   {"spec", "om4 duplex"},
                       {"connector", "lc/lc"},  {"color", "AQUA"}, {"length", "3 M"},
                       {"qty", "1"},            {"location", "Shelf B"}};
  // Works on a copy, so same stays intact for the other cases. A key that same lacks changes
  // nothing, and the result is then still the duplicate row.
  auto but = [&](std::string_view key, std::string_view value) {
    Fields f = same;
    for (auto& kv : f) {
      if (kv.first == key) kv.second = value;
    }
    return f;
  };
  // Numbers are stored without leading zeros: 0012 becomes 12 and 03 becomes 3. Length is judged
  // on the typed text, so 099999999 fits in 9 characters and becomes 99999999, while 1000000000
  // has 10 and is refused for its length. An empty Quantity is refused but an empty Minimum is
  // allowed. An empty class is filled from the category, as Power cable gives Cable. One changed
  // field, Blue for Aqua or 5 m for 3 m, is enough to make another article.
  const std::vector<Case> cases = {
      {"no item", {{"qty", "1"}}, err(supplies::ITEM, "Enter what the supply is")},
      {"class from a cable's category",
       {{"item", "x"}, {"category", "Power cable"}, {"qty", "1"}},
       std::nullopt,
       {{"class", "Cable"}}},
      {"quantity in canonical form",
       {{"item", "x"}, {"qty", "0012"}},
       std::nullopt,
       {{"qty", "12"}, {"min", ""}}},
      {"quantity 0", {{"item", "x"}, {"qty", "0"}}, std::nullopt, {{"qty", "0"}}},
      {"no quantity",
       {{"item", "x"}},
       err(supplies::QUANTITY,
           "Quantity must be a whole number, like 12 (use 0 if you have none)")},
      // Ten digits are longer than the field, which is judged before the rules.
      {"ten digits",
       {{"item", "x"}, {"qty", "1000000000"}},
       err(supplies::QUANTITY, "Quantity is longer than 9 characters (10)")},
      {"nine digits with a zero in front",
       {{"item", "x"}, {"qty", "099999999"}},
       std::nullopt,
       {{"qty", "99999999"}}},
      {"not a number",
       {{"item", "x"}, {"qty", "7 pieces"}},
       err(supplies::QUANTITY,
           "Quantity must be a whole number, like 12 (use 0 if you have none)")},
      {"minimum in canonical form",
       {{"item", "x"}, {"qty", "1"}, {"min", "03"}},
       std::nullopt,
       {{"min", "3"}}},
      {"minimum not a number",
       {{"item", "x"}, {"qty", "1"}, {"min", "-1"}},
       err(supplies::MINIMUM, "Minimum Qty must be a whole number, or empty")},
      {"the same article elsewhere", same,
       err(supplies::ITEM, "A supply line like this already exists: change its quantity instead")},
      {"another color", but("color", "Blue"), std::nullopt},
      {"another length", but("length", "5 m"), std::nullopt},
      {"itself", same, std::nullopt, {{"item", "lc-lc PATCH"}}, true},
  };
  for (const Case& c : cases) {
    // The row number is what lets the last case pass: without it the same values are refused as a
    // duplicate of the stored line.
    Checked got = check(t_.set, SUPPLIES, c.fields, c.self ? std::optional(line_) : std::nullopt);
    EXPECT_EQ(got.problem, c.want) << c.name << ": " << describe(got.problem);
    if (!c.want && !got.problem) {
      // For the last case this also shows that lc-lc PATCH is kept as typed and not turned into
      // the stored spelling.
      for (const auto& [key, value] : c.stored) {
        EXPECT_EQ(got.values[field(SUPPLIES, key)], value) << c.name << ", " << key;
      }
    }
  }
}

}  // namespace
}  // namespace model
