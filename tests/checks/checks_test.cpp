/*
 * Runs the checks over small inventories built in memory and compares the findings, mostly as
 * rendered lines, with the exact list expected. Because whole lists are compared, an extra,
 * missing or reordered finding fails a test just as a changed message does. One large fixture
 * covers many rules at once and is shared by several tests; the smaller cases pin down ordering,
 * blank values and odd text. The builders and the rendering come from the checks fixture header.
 */
#include "checks/checks.h"

#include <gtest/gtest.h>

#include "checks/fixture.h"

namespace checks_test {
namespace {

using model::ListId;

// One inventory with a little of everything that goes wrong. The row numbers
// in the comments are the ones the golden list names.
Inv fixture() {
  // Row numbers run on across the tables in the order rows are added. A row put in the middle
  // shifts the later numbers, and with them the golden list, so new rows belong at the end.
  Inv inv;
  inv.site("HQ");                                     // #1
  inv.site("hq");                                     // #2 listed twice
  inv.room("HQ", "Lab");                              // #3
  inv.room("Annex", "Store", "F9");                   // #4 unknown site
  inv.floor("HQ", "1");                               // #5
  inv.floor("Nowhere", "2");                          // #6 unknown site
  inv.location("HQ", "Lab", "A1", "12");              // #7
  inv.location("HQ", "Lab", "Shelf 2", "", "Shelf");  // #8
  inv.location("HQ", "Attic", "B1", "x");             // #9 unknown room, bad units
  inv.list(ListId::Manufacturers, {"Dell"});          // #10
  inv.list(ListId::Manufacturers, {"DELL"});          // #11 listed twice

  // Position 10 with height 2 fills units 10 and 11. The host's closing dot does not count: "sw1."
  // clashes with the next item's "SW1".
  inv.item(Item{.serial = "SN-SW",
                .tag = "SW1",
                .host = "sw1.",
                .status = "Deployed",
                .site = "HQ",
                .room = "Lab",
                .location = "A1",
                .pos = "10",
                .height = "2"});  // #12
  // With no height given the item takes one unit, U11, which SW1 already covers. The location "a1"
  // still finds rack A1, as case is ignored.
  inv.item(Item{.serial = "SN-1",
                .tag = "SRV1",
                .host = "SW1",
                .site = "HQ",
                .room = "Lab",
                .location = "a1",
                .pos = "11"});                                          // #13
  // This tag equals the next item's serial, which is the clash the golden list reports here. The
  // missing serial and site and the unknown status draw a note each, and the underscore in the
  // host draws an alert.
  inv.item(Item{.tag = "77", .host = "bad_host", .status = "In use"});  // #14
  // The tag "n/a" is a placeholder, so messages label this item by its serial, 77. It is in Stock
  // yet has a rack, which draws a note.
  inv.item(Item{.serial = "77",
                .tag = "n/a",
                .model = "R650",
                .status = "Stock",
                .site = "HQ",
                .room = "Lab",
                .location = "A1",
                .pos = "1"});  // #15
  // The date has the right shape, but February has no 30th day. The Decommissioned status also
  // matters further down, where an Active power cable starts at this item.
  inv.item(Item{.serial = "SN-P",
                .tag = "PDU1",
                .date = "2025-02-30",
                .status = "Decommissioned",
                .site = "Branch"});  // #16
  // Height 2 from unit 12 needs U13, but rack A1 has 12 units. The tag repeats SRV1 in another
  // case and is reported on this later row.
  inv.item(Item{.serial = "SN-X",
                .tag = "srv1",
                .site = "HQ",
                .room = "Lab",
                .location = "A1",
                .pos = "12",
                .height = "2"});  // #17

  // The recorded A serial differs from the SN-SW that SW1 has in the inventory. The B end occupies
  // eth0 on SRV1, which the next connection reuses.
  inv.conn(Conn{.id = "C1",
                .status = "Active",
                .type = "Copper",
                .adev = "SW1",
                .aport = "Gi1",
                .aserial = "SN-SWX",
                .bdev = "SRV1",
                .bport = "eth0"});  // #18
  // SN-1 is the serial of SRV1, so this A end is the same port as the B end of C1 although both
  // device and port are written differently. The ID repeats C1 in another case. SW1 has ports on
  // record but no Gi2, hence the late note.
  inv.conn(Conn{.id = "c1",
                .status = "Planned",
                .adev = "SN-1",
                .aport = "ETH0",
                .bdev = "SW1",
                .bport = "Gi2"});                                      // #19
  // Without an ID the label is made from the two devices, with a dash for the missing one: "ghost
  // <-> -".
  inv.conn(Conn{.status = "Active", .adev = "ghost", .aport = "p1"});  // #20
  // PDU1 has Out1 on record but no PSU1, which gives the closing note of the list. This cable also
  // takes PSU1 on SRV1 before C5 does.
  inv.conn(Conn{.id = "C4",
                .status = "Active",
                .type = "power",
                .adev = "PDU1",
                .aport = "PSU1",
                .bdev = "SRV1",
                .bport = "PSU1"});  // #21
  // One row, several findings: its ends are the same port, and each end also clashes with C4. With
  // no type it is checked as a data cable, so both Power in ends draw an alert. The unknown status
  // is treated as in service, which is why the port clashes count.
  inv.conn(Conn{.id = "C5",
                .status = "Broken",
                .adev = "SRV1",
                .aport = "PSU1",
                .bdev = "SRV1",
                .bport = "psu1"});  // #22

  // 3 is at or below the minimum of 5. The next supply has an empty quantity, which is reported as
  // such and counted as 0.
  inv.supply(Supply{.item = "Patch", .qty = "3", .min = "5"});  // #23
  inv.supply(Supply{.item = "SFP", .qty = ""});                 // #24

  inv.port(Port{"SRV1", "eth0", "Network"});    // #25
  inv.port(Port{"SRV1", "PSU1", "Power in"});   // #26
  inv.port(Port{"SW1", "Gi1", "Network"});      // #27
  inv.port(Port{"PDU1", "Out1", "Power out"});  // #28
  // The device is given by serial, which a connection may do but a port may not. The empty kind
  // draws no note, unlike "Fibre" two rows on.
  inv.port(Port{"sn-1", "eth1", ""});           // #29
  // The same port as #25 once case is ignored; the error falls on the later row.
  inv.port(Port{"srv1", "ETH0", "Network"});    // #30
  inv.port(Port{"ghost", "x", "Fibre"});        // #31
  return inv;
}

// The order is part of what is tested: errors, then alerts, then notes, and within each the order
// of the check steps, not of the rows. So #11 comes before #30 among the errors, yet #23 comes
// before #17 among the alerts. The shared rack units are filed under #12, the earlier of the two
// items.
const std::vector<std::string> kGolden = {
    "error 3/10 #13: Hostname SW1 is used by more than one item",
    "error 3/10 #14: Asset Tag 77 is also the Serial Number of 77; connections and ports that "
    "name it mean 77",
    "error 3/10 #17: Asset Tag srv1 is used by more than one item",
    "error 4/11 #19: Cable ID c1 is used by more than one connection",
    "error 4/11 #19: Port ETH0 on SN-1 is used by C1 and by c1 (A end)",
    "error 4/11 #22: C5: both ends are the same port",
    "error 4/11 #22: Port PSU1 on SRV1 is used by C4 and by C5 (A end)",
    "error 4/11 #22: Port psu1 on SRV1 is used by C4 and by C5 (B end)",
    "error 7/0 #2: Sites: hq is listed more than once",
    "error 7/3 #11: Manufacturers: DELL is listed more than once",
    "error 3/13 #30: srv1 has two ports called ETH0",
    "alert 3/10 #14: 77: hostname bad_host: A hostname holds letters, digits, hyphens and dots, "
    "not '_'",
    "alert 4/11 #18: C1: A serial SN-SWX differs from SN-SW in the Inventory",
    "alert 4/11 #20: ghost <-> -: A device 'ghost' is not in the Inventory",
    "alert 4/11 #20: ghost <-> - is Active but its B end has no device",
    "alert 4/11 #21: C4 is Active but its A device 'PDU1' is decommissioned, not deployed",
    "alert 2/12 #23: Patch: 3 on hand, at or below the minimum of 5",
    "alert 2/12 #24: SFP: no quantity recorded; it is counted as 0",
    "alert 3/10 #17: srv1: U12-13 does not fit; rack A1 has 12 units",
    "alert 3/10 #12: SW1 (U10-11) and SRV1 (U11) are on the same units of rack HQ / Lab / A1",
    "alert 3/13 #29: Port eth1: its device 'sn-1' is the serial number of SRV1; a port names its "
    "item by the asset tag",
    "alert 3/13 #31: Port x: its device 'ghost' is not in the Inventory",
    "alert 4/11 #22: C5: SRV1 PSU1 is a Power in port on a data cable",
    "alert 4/11 #22: C5: SRV1 psu1 is a Power in port on a data cable",
    "note 3/10 #14: 77 has no serial number recorded",
    "note 3/10 #14: 77 has no site",
    "note 3/10 #14: 77: Status 'In use' is not one of the choices; it is treated as deployed",
    "note 3/10 #16: PDU1: Purchase Date '2025-02-30' is not a date (write it as YYYY-MM-DD)",
    "note 4/11 #22: C5: Status 'Broken' is not one of the choices; it is treated as in service",
    "note 3/10 #15: 77: is in Stock but still has a rack (HQ / Lab / A1)",
    "note 3/10 #16: PDU1: Site 'Branch' is not on the Sites list in Config",
    "note 7/1 #4: Room Store: its site 'Annex' is not on the Sites list",
    "note 7/2 #9: Rack B1: its room 'Attic' is not a room of site 'HQ' on the Rooms list",
    "note 7/2 #9: Rack B1: Units 'x' is not a whole number from 1 up",
    "note 7/9 #6: Floor 2: its site 'Nowhere' is not on the Sites list",
    "note 3/13 #31: ghost x: Kind 'Fibre' is not one of the choices",
    "note 4/11 #19: c1: SW1 has no port Gi2 on record (B end); P on Ports makes the missing ones",
    "note 4/11 #21: C4: PDU1 has no port PSU1 on record (A end); P on Ports makes the missing "
    "ones",
};

TEST(RunChecks, FixtureGivesTheGoldenList) {
  Inv inv = fixture();
  EXPECT_EQ(run(inv.t), kGolden);
}

// Compares the findings themselves, not just their text. A second run must not depend on anything
// left by the first, nor a copy on where the original's rows lie in memory.
TEST(RunChecks, SameTablesGiveTheSameListAgainAndOnACopy) {
  Inv inv = fixture();
  const auto first = checks::run_checks(inv.t);
  EXPECT_EQ(checks::run_checks(inv.t), first);
  const model::TableSet copy = inv.t;
  EXPECT_EQ(checks::run_checks(copy), first);
  EXPECT_EQ(lines(first), kGolden);
}

// Uses the large fixture because its findings come from many different rules; a failure prints the
// message of the finding at fault.
TEST(RunChecks, EveryFindingNamesItsTableAndRow) {
  Inv inv = fixture();
  for (const auto& f : checks::run_checks(inv.t)) {
    EXPECT_FALSE(f.table.is_none()) << f.msg;
    EXPECT_TRUE(f.row.has_value()) << f.msg;
  }
}

TEST(RunChecks, EmptyInventoryGivesNothing) {
  model::TableSet t;
  EXPECT_TRUE(checks::run_checks(t).empty());
}

// The site is #1 and the items are #2 to #4. Each item after the first gets one error, so three
// items give two; ports shared by connections are instead reported for each pair.
TEST(RunChecks, ThreeItemsWithOneHostnameGiveTwoErrorsInRowOrder) {
  Inv inv;
  inv.site("HQ");
  for (std::string tag : {"A", "B", "C"}) {
    inv.item(Item{.serial = "S" + tag, .tag = tag, .host = "web", .site = "HQ"});
  }
  EXPECT_EQ(run(inv.t), (std::vector<std::string>{
                            "error 3/10 #3: Hostname web is used by more than one item",
                            "error 3/10 #4: Hostname web is used by more than one item"}));
}

TEST(RunChecks, SeverityComesBeforeStepAndStepOrderHoldsWithin) {
  // An alert of the first step and an error of the port step: the error
  // first. A note of the first step and a note of the last: in step order.
  Inv inv;
  inv.site("HQ");
  inv.item(Item{.serial = "", .tag = "T1", .host = "a_b", .site = "HQ"});  // #2
  inv.item(Item{.serial = "S2", .tag = "T2", .site = "HQ"});               // #3
  inv.port(Port{"T2", "eth0", "Network"});                                 // #4
  inv.port(Port{"t2", "ETH0", "Network"});                                 // #5
  // T2 has ports on record but no eth9, hence the note. The empty B end draws nothing because the
  // connection is not Active.
  inv.conn(Conn{.id = "C1", .adev = "T2", .aport = "eth9"});               // #6
  EXPECT_EQ(run(inv.t),
            (std::vector<std::string>{
                "error 3/13 #5: t2 has two ports called ETH0",
                "alert 3/10 #2: T1: hostname a_b: A hostname holds letters, digits, hyphens and "
                "dots, not '_'",
                "note 3/10 #2: T1 has no serial number recorded",
                "note 4/11 #6: C1: T2 has no port eth9 on record (A end); P on Ports makes the "
                "missing ones"}));
}

// Blank rows must give readable lines and no false clashes. The blank connection, #2, draws
// nothing, while two blank sites count as the same entry listed twice and are reported on #6.
TEST(RunChecks, RowsOfEmptyValuesAreLabelledBlank) {
  Inv inv;
  inv.item(Item{});
  inv.conn(Conn{});
  inv.supply(Supply{});
  inv.port(Port{});
  inv.site("");
  inv.site("");
  EXPECT_EQ(run(inv.t), (std::vector<std::string>{
                            "error 7/0 #6: Sites:  is listed more than once",
                            "alert 2/12 #3: (blank): no quantity recorded; it is counted as 0",
                            "alert 3/13 #4: Port : its device '' is not in the Inventory",
                            "note 3/10 #1: (blank) has no serial number recorded",
                            "note 3/10 #1: (blank) has no site"}));
}

TEST(RunChecks, SeverityWords) {
  EXPECT_EQ(checks::severity_word(checks::Severity::Error), "error");
  EXPECT_EQ(checks::severity_word(checks::Severity::Alert), "alert");
  EXPECT_EQ(checks::severity_word(checks::Severity::Note), "note");
}

// Braces in the data would be taken for placeholders if a finished message were formatted a second
// time. The serial is filled in so that the site note is the only finding.
TEST(RunChecks, ValuesThatLookLikeTemplatesAreShownAsTheyAre) {
  Inv inv;
  inv.item(Item{.serial = "S", .tag = "{}", .site = "{} {}"});
  EXPECT_EQ(run(inv.t), (std::vector<std::string>{
                            "note 3/10 #1: {}: Site '{} {}' is not on the Sites list in Config"}));
}

}  // namespace
}  // namespace checks_test
