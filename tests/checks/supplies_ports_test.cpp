/*
 * Feeds small made-up inventories to the supply and port checks and compares the whole list of
 * findings with literal texts, so a missing, extra or reworded finding fails. Each parameterised
 * case fills a fresh Inv, and messages or run turns inv.t into strings. Expected texts from run
 * carry row numbers such as #5, so the order in which a case adds its rows matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "checks/fixture.h"

namespace checks_test {
namespace {

struct StockCase {
  std::string qty, min;
  std::vector<std::string> want;  // messages about the supply line "Patch"
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of StockCase;
// the quotes make blank amounts visible.
void PrintTo(const StockCase& c, std::ostream* os) { *os << "'" << c.qty << "' '" << c.min << "'"; }

class SupplyRules : public testing::TestWithParam<StockCase> {};

TEST_P(SupplyRules, GiveExactlyTheseMessages) {
  Inv inv;
  inv.supply(Supply{.item = "Patch", .qty = GetParam().qty, .min = GetParam().min});
  // messages gives the text alone, without the "alert 2/12 #1:" front that run gives below, so
  // these cases do not pin the severity.
  EXPECT_EQ(messages(inv.t), GetParam().want);
}

// The minimum is inclusive: 5 against 5 is reported, 6 is not. Zero is out of stock only against a
// minimum, so "0" with a blank minimum is silent. An unreadable quantity counts as 0 but gives its
// own message instead of "out of stock", as "two" against 2 shows. Outer blanks and leading zeros
// are accepted, signs are not. When both amounts are unreadable, the quantity is reported first.
INSTANTIATE_TEST_SUITE_P(
    Supplies, SupplyRules,
    testing::Values(StockCase{"3", "5", {"Patch: 3 on hand, at or below the minimum of 5"}},
                    StockCase{"5", "5", {"Patch: 5 on hand, at or below the minimum of 5"}},
                    StockCase{"6", "5", {}},
                    StockCase{"0", "2", {"Patch: out of stock (minimum 2)"}},
                    StockCase{"0", "", {}},
                    StockCase{"two",
                              "2",
                              {"Patch: the quantity 'two' is not a whole number; it is counted "
                               "as 0"}},
                    StockCase{"", "2", {"Patch: no quantity recorded; it is counted as 0"}},
                    StockCase{" \t", "", {"Patch: no quantity recorded; it is counted as 0"}},
                    StockCase{"1", "0", {}},
                    StockCase{"4", " 4 ", {"Patch: 4 on hand, at or below the minimum of 4"}},
                    StockCase{"-1",
                              "",
                              {"Patch: the quantity '-1' is not a whole number; it is counted "
                               "as 0"}},
                    StockCase{"+1",
                              "",
                              {"Patch: the quantity '+1' is not a whole number; it is counted "
                               "as 0"}},
                    StockCase{"0012", "12", {"Patch: 12 on hand, at or below the minimum of 12"}},
                    StockCase{"1",
                              "lots",
                              {"Patch: the minimum 'lots' is not a whole number; no minimum is "
                               "applied"}},
                    StockCase{"x",
                              "y",
                              {"Patch: the quantity 'x' is not a whole number; it is counted as 0",
                               "Patch: the minimum 'y' is not a whole number; no minimum is "
                               "applied"}}));

TEST(SupplyRules, LabelShowsColorAndLength) {
  Inv inv;
  inv.supply(Supply{.item = "LC-LC", .qty = "0", .min = "1", .color = "Aqua", .length = "3 m"});
  EXPECT_EQ(run(inv.t),
            std::vector<std::string>{"alert 2/12 #1: LC-LC (Aqua, 3 m): out of stock (minimum 1)"});
}

// The name becomes part of the gtest name, so it must be unique and hold only letters, digits and
// underscores.
struct PortCase {
  std::string name;
  std::function<void(Inv&)> setup;
  std::vector<std::string> want;
};
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortRules : public testing::TestWithParam<PortCase> {};

TEST_P(PortRules, GiveExactlyTheseFindings) {
  Inv inv;
  // Added first so that it takes row 1 and the rows from items start at 2.
  inv.site("HQ");
  GetParam().setup(inv);
  EXPECT_EQ(run(inv.t), GetParam().want);
}

// After site HQ (#1): SRV-1 (#2, serial sn-55), an item known only by its
// serial SN-9 (#3) and one with neither name (#4); ports from #5.
void items(Inv& inv) {
  inv.item(Item{.serial = "sn-55", .tag = "SRV-1", .site = "HQ"});
  // The tag "n/a" counts as no tag, which leaves the serial as this item's name.
  inv.item(Item{.serial = "SN-9", .tag = "n/a", .site = "HQ"});
  inv.item(Item{.serial = "--", .tag = "", .model = "R650", .site = "HQ"});
}

const PortCase kPortCases[] = {
    {"device_named_by_its_serial",
     [](Inv& inv) {
       items(inv);
       // Matches serial sn-55 apart from case, but that item has a tag, so the port should have
       // used SRV-1.
       inv.port(Port{"SN-55", "eth0", "Network"});
       // No finding: the item has no usable tag, so its serial is a valid name here.
       inv.port(Port{"sn-9", "eth0", "Network"});
     },
     {"alert 3/13 #5: Port eth0: its device 'SN-55' is the serial number of SRV-1; a port names "
      "its item by the asset tag"}},
    {"device_not_in_the_inventory",
     [](Inv& inv) {
       items(inv);
       inv.port(Port{"ghost", "eth0", "Fibre"});
       // A blank Kind gives no note, unlike 'Fibre' above. The blank device does not match item
       // #4, whose own names are blank.
       inv.port(Port{"", "eth1", ""});
       inv.port(Port{"--", "eth2", "power IN"});
     },
     {"alert 3/13 #5: Port eth0: its device 'ghost' is not in the Inventory",
      "alert 3/13 #6: Port eth1: its device '' is not in the Inventory",
      "alert 3/13 #7: Port eth2: its device '--' is not in the Inventory",
      "note 3/13 #5: ghost eth0: Kind 'Fibre' is not one of the choices"}},
    {"port_named_twice_on_one_device",
     [](Inv& inv) {
       items(inv);
       inv.port(Port{"SRV-1", "eth0", "Network"});
       // Device and port are both compared without regard to case; the error falls on the later
       // row and quotes its spelling.
       inv.port(Port{"srv-1", "ETH0", "Network"});
       inv.port(Port{"SN-9", "eth0", "Network"});
       // Blank port names count as equal, so the next row is a duplicate although its Kind
       // differs, and the expected text ends right after "called ".
       inv.port(Port{"SRV-1", "", "Other"});
       inv.port(Port{"SRV-1", "", "Console"});
     },
     {"error 3/13 #6: srv-1 has two ports called ETH0",
      "error 3/13 #9: SRV-1 has two ports called "}},
    {"kinds_compared_through_folding",
     [](Inv& inv) {
       items(inv);
       inv.port(Port{"SRV-1", "eth0", "NETWORK"});
       inv.port(Port{"SRV-1", "psu1", "power IN"});
       // The Kelvin sign lower-cases to a plain k.
       inv.port(Port{"SRV-1", "eth1", "Networ\u212A"});
       inv.port(Port{"SRV-1", "eth2", "Fibre"});
       // Folding does not remove a space inside the word, so this is no match for Network.
       inv.port(Port{"SRV-1", "eth3", "Net work"});
     },
     {"note 3/13 #8: SRV-1 eth2: Kind 'Fibre' is not one of the choices",
      "note 3/13 #9: SRV-1 eth3: Kind 'Net work' is not one of the choices"}},
};

INSTANTIATE_TEST_SUITE_P(Ports, PortRules, testing::ValuesIn(kPortCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace checks_test
