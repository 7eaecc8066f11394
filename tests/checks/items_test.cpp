/*
 * Runs the complete set of checks over small inventories and compares the whole list of findings,
 * so an extra, missing or reordered line fails a case. Each case starts from the same four place
 * rows, lets its setup add items or locations, and has the findings turned into text lines. Errors
 * come first, then alerts, then notes; within one severity the lines keep the order in which the
 * rules report them, which need not be row order. Items made by quiet raise nothing by themselves,
 * so what a case expects comes from the fields it changes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "checks/fixture.h"

namespace checks_test {
namespace {

// An item that no rule minds: a serial number and a known site.
Item quiet(std::string tag) { return Item{.serial = "S-" + tag, .tag = tag, .site = "HQ"}; }

// The place every case starts from: site HQ, room Lab, a 12-unit rack A1 and
// a shelf.
Inv base() {
  // These rows take numbers 1 to 4 in the order they are added, so the first item of a case is #5
  // unless its setup adds locations first. A row added here shifts the numbers in every expected
  // line.
  Inv inv;
  inv.site("HQ");
  inv.room("HQ", "Lab");
  inv.location("HQ", "Lab", "A1", "12");
  inv.location("HQ", "Lab", "S1", "", "Shelf");
  return inv;
}

// An empty want is a real expectation: the setup must produce no finding of any kind.
struct Case {
  std::string name;
  std::function<void(Inv&)> setup;
  std::vector<std::string> want;  // lines, after the sort by severity
};
// GoogleTest finds this overload by the argument's type and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ItemRules : public testing::TestWithParam<Case> {};

// The inventory is built anew for each case, so no rows leak from one to the next.
TEST_P(ItemRules, GiveExactlyTheseFindings) {
  Inv inv = base();
  GetParam().setup(inv);
  EXPECT_EQ(run(inv.t), GetParam().want);
}

// Takes the item by value and returns the changed copy, so a temporary from quiet can be altered
// inside a call. f has finished before this returns, which is why callers may pass lambdas that
// capture locals by reference.
Item with(Item i, std::function<void(Item&)> f) {
  f(i);
  return i;
}

// The names become test names, so they must be unique and hold only letters, digits and
// underscores.
const Case kCases[] = {
    {"hostnames_with_trailing_dots_are_one_name",
     [](Inv& inv) {
       // The three spellings meet once trailing dots and case are set aside. The first row to use
       // the name is spared and later ones are reported, each in its own spelling without the
       // dots: sw1.. is shown as sw1.
       inv.item(with(quiet("T1"), [](Item& i) { i.host = "sw1."; }));
       inv.item(with(quiet("T2"), [](Item& i) { i.host = "SW1"; }));
       inv.item(with(quiet("T3"), [](Item& i) { i.host = "sw1.."; }));
     },
     {"error 3/10 #6: Hostname SW1 is used by more than one item",
      "error 3/10 #7: Hostname sw1 is used by more than one item"}},
    {"hostname_of_dots_only_is_no_hostname",
     [](Inv& inv) { inv.item(with(quiet("T1"), [](Item& i) { i.host = "..."; })); },
     {}},
    {"placeholder_hostname_is_tested_and_counted",
     [](Inv& inv) {
       // Unlike an asset tag, a placeholder hostname is treated as a real name: it counts as a
       // duplicate and is tested for bad characters. The alert appears once, on the first row with
       // the name.
       inv.item(with(quiet("T1"), [](Item& i) { i.host = "n/a"; }));
       inv.item(with(quiet("T2"), [](Item& i) { i.host = "N/A"; }));
     },
     {"error 3/10 #6: Hostname N/A is used by more than one item",
      "alert 3/10 #5: T1: hostname n/a: A hostname holds letters, digits, hyphens and dots, not "
      "'/'"}},
    {"bad_hostname_part",
     [](Inv& inv) { inv.item(with(quiet("T1"), [](Item& i) { i.host = "-sw.lab."; })); },
     {"alert 3/10 #5: T1: hostname -sw.lab: '-sw' starts or ends with a hyphen; hostnames may "
      "not"}},
    {"placeholder_asset_tags_are_not_duplicates",
     [](Inv& inv) {
       inv.item(with(quiet("n/a"), [](Item& i) { i.serial = "SN1"; }));
       inv.item(with(quiet("N/A"), [](Item& i) { i.serial = "SN2"; }));
     },
     {}},
    {"asset_tags_differing_in_case_are_one_tag",
     [](Inv& inv) {
       // The serials S-A1, S-a1 and S-A1 repeat as well, and that adds no finding; the two errors
       // concern the tag alone.
       inv.item(quiet("A1"));
       inv.item(quiet("a1"));
       inv.item(quiet("A1"));
     },
     {"error 3/10 #6: Asset Tag a1 is used by more than one item",
      "error 3/10 #7: Asset Tag A1 is used by more than one item"}},
    {"asset_tag_that_is_another_items_serial",
     [](Inv& inv) {
       // The error belongs to the row that holds the tag, #5, and names the item that holds the
       // serial.
       inv.item(with(quiet("77"), [](Item& i) { i.serial = "SX"; }));
       inv.item(with(quiet("Y"), [](Item& i) { i.serial = "77"; }));
     },
     {"error 3/10 #5: Asset Tag 77 is also the Serial Number of Y; connections and ports that "
      "name it mean 77"}},
    {"asset_tag_equal_to_its_own_serial_only",
     [](Inv& inv) { inv.item(with(quiet("77"), [](Item& i) { i.serial = "77"; })); },
     {}},
    {"own_serial_is_skipped_for_the_next_item_with_it",
     [](Inv& inv) {
       // The first item with serial 77 is the tagged item itself. The search has to go past it to
       // reach Z; stopping at the first match would lose this error.
       inv.item(with(quiet("77"), [](Item& i) { i.serial = "77"; }));
       inv.item(with(quiet("Z"), [](Item& i) { i.serial = "77"; }));
     },
     {"error 3/10 #5: Asset Tag 77 is also the Serial Number of Z; connections and ports that "
      "name it mean 77"}},
    {"duplicate_tag_is_also_tested_against_serials",
     [](Inv& inv) {
       // Being a duplicate does not end the tests for a row: #7 gets the duplicate error and then
       // the serial error, both in its own spelling k9.
       inv.item(with(quiet("Q"), [](Item& i) { i.serial = "K9"; }));
       inv.item(quiet("K9"));
       inv.item(quiet("k9"));
     },
     {"error 3/10 #6: Asset Tag K9 is also the Serial Number of Q; connections and ports that "
      "name it mean K9",
      "error 3/10 #7: Asset Tag k9 is used by more than one item",
      "error 3/10 #7: Asset Tag k9 is also the Serial Number of Q; connections and ports that "
      "name it mean k9"}},
    {"no_serial_and_no_site",
     [](Inv& inv) {
       // Only T1, whose serial is empty, gets the serial note; the n/a on T2 raises none.
       inv.item(Item{.tag = "T1"});
       inv.item(Item{.serial = "n/a", .tag = "T2", .site = "HQ"});
     },
     {"note 3/10 #5: T1 has no serial number recorded", "note 3/10 #5: T1 has no site"}},
    {"status_words",
     [](Inv& inv) {
       // Status words match in any case, so DEPLOYED and stock pass. An unknown word is reported
       // with the status used in its place.
       inv.item(with(quiet("T1"), [](Item& i) { i.status = "DEPLOYED"; }));
       inv.item(with(quiet("T2"), [](Item& i) { i.status = "In use"; }));
       inv.item(with(quiet("T3"), [](Item& i) { i.status = "stock"; }));
       // The Kelvin sign lower-cases to a plain k: the word is Stock.
       inv.item(with(quiet("T4"), [](Item& i) { i.status = "STOC\u212A"; }));
     },
     {"note 3/10 #6: T2: Status 'In use' is not one of the choices; it is treated as deployed"}},
    {"purchase_dates",
     [](Inv& inv) {
       // 2025-02-30 has the right shape but names no real day. 2025/3/9 raises nothing, so slashes
       // and single digits are accepted even though the message asks for YYYY-MM-DD.
       inv.item(with(quiet("T1"), [](Item& i) { i.date = "2025-02-30"; }));
       inv.item(with(quiet("T2"), [](Item& i) { i.date = "2025/3/9"; }));
       inv.item(with(quiet("T3"), [](Item& i) { i.date = "today"; }));
     },
     {"note 3/10 #5: T1: Purchase Date '2025-02-30' is not a date (write it as YYYY-MM-DD)",
      "note 3/10 #7: T3: Purchase Date 'today' is not a date (write it as YYYY-MM-DD)"}},
    {"unknown_site_hides_room_and_location",
     [](Inv& inv) {
       // Room and location are wrong too, yet one note comes out: without a known site there is
       // nothing to look them up under.
       inv.item(with(quiet("T1"), [](Item& i) {
         i.site = "Branch";
         i.room = "Nope";
         i.location = "Z9";
       }));
     },
     {"note 3/10 #5: T1: Site 'Branch' is not on the Sites list in Config"}},
    {"place_chain",
     [](Inv& inv) {
       // The chain runs site, room, location, and a row reports the first break that applies. T1
       // lacks a room for its location, T2 has a room but no site, and T5 passes its room and
       // fails on Z9. T6 differs from Config only in case and stays quiet. The missing-site notes
       // for both rows come before the place notes.
       inv.item(with(quiet("T1"), [](Item& i) {
         i.site = "";
         i.location = "A1";
       }));
       inv.item(with(quiet("T2"), [](Item& i) {
         i.site = "";
         i.room = "Lab";
         i.location = "A1";
       }));
       inv.item(with(quiet("T3"), [](Item& i) { i.room = "Attic"; }));
       inv.item(with(quiet("T4"), [](Item& i) { i.location = "A1"; }));
       inv.item(with(quiet("T5"), [](Item& i) {
         i.room = "lab";
         i.location = "Z9";
       }));
       inv.item(with(quiet("T6"), [](Item& i) {
         i.site = "hq";
         i.room = "LAB";
         i.location = "a1";
       }));
     },
     {"note 3/10 #5: T1 has no site", "note 3/10 #6: T2 has no site",
      "note 3/10 #5: T1: it has a Location (A1) but no Room",
      "note 3/10 #6: T2: it has a Room (Lab) but no Site",
      "note 3/10 #7: T3: Room 'Attic' is not a room of site 'HQ' in Config",
      "note 3/10 #8: T4: it has a Location (A1) but no Room",
      "note 3/10 #9: T5: Location 'Z9' is not a location of room 'lab' in Config"}},
    {"position_and_height_values",
     [](Inv& inv) {
       // Puts an item in rack A1 with the position and height exactly as written, so blanks and
       // signs reach the rule untouched.
       auto in_rack = [](std::string tag, std::string pos, std::string height) {
         return with(quiet(tag), [&](Item& i) {
           i.room = "Lab";
           i.location = "A1";
           i.pos = pos;
           i.height = height;
         });
       };
       // Zero, words and signed numbers are refused, while blanks count as not filled in, so T4
       // raises nothing. T6 shows that a bad position does not hide a bad height.
       inv.item(in_rack("T1", "0", ""));
       inv.item(in_rack("T2", "x", "1"));
       inv.item(in_rack("T3", "3", "0"));
       inv.item(in_rack("T4", "  ", " "));
       inv.item(with(quiet("T5"), [](Item& i) { i.pos = "5"; }));
       inv.item(in_rack("T6", "+1", "-1"));
     },
     {"note 3/10 #5: T1: Position '0' is not a whole number from 1 up",
      "note 3/10 #6: T2: Position 'x' is not a whole number from 1 up",
      "note 3/10 #7: T3: Height '0' is not a whole number from 1 up",
      "note 3/10 #9: T5: has a Position (5) but no rack as its Location",
      "note 3/10 #10: T6: Position '+1' is not a whole number from 1 up",
      "note 3/10 #10: T6: Height '-1' is not a whole number from 1 up"}},
    {"item_that_does_not_fit_its_rack",
     [](Inv& inv) {
       auto at = [](std::string tag, std::string rack, std::string pos, std::string height) {
         return with(quiet(tag), [&](Item& i) {
           i.room = "Lab";
           i.location = rack;
           i.pos = pos;
           i.height = height;
         });
       };
       // Each item gets a rack of its own so that overlap alerts cannot mix with the fit alerts.
       // The three extra racks take #5 to #7, which makes T1 #8.
       inv.location("HQ", "Lab", "A2", "12");
       inv.location("HQ", "Lab", "A3", "12");
       inv.location("HQ", "Lab", "A4", "12");
       // The last unit is position + height - 1. T1 ends at 12 + 2 - 1 = 13, one too many for 12
       // units; T3 ends at 11 + 2 - 1 = 12 and just fits. T2's empty height counts as one unit,
       // and 0012 on T4 reads as 12, filling the rack exactly.
       inv.item(at("T1", "A1", " 12 ", "2"));
       inv.item(at("T2", "A2", "13", ""));
       inv.item(at("T3", "A3", "11", "2"));
       inv.item(at("T4", "A4", "1", "0012"));
     },
     {"alert 3/10 #8: T1: U12-13 does not fit; rack A1 has 12 units",
      "alert 3/10 #9: T2: U13 does not fit; rack A2 has 12 units"}},
    {"fit_needs_a_location_row_with_units",
     [](Inv& inv) {
       // Units of 0 or many give no size to measure against, so position 40 passes in B1 and B2
       // and only the list rows are reported. Shelf 9 has a usable size and is measured despite
       // its name.
       inv.location("HQ", "Lab", "B1", "0");
       inv.location("HQ", "Lab", "B2", "many");
       inv.location("HQ", "Lab", "Shelf 9", "2");
       for (std::string rack : {"B1", "B2", "Shelf 9"}) {
         inv.item(with(quiet("T-" + rack), [&](Item& i) {
           i.room = "Lab";
           i.location = rack;
           i.pos = "40";
         }));
       }
     },
     {"alert 3/10 #10: T-Shelf 9: U40 does not fit; rack Shelf 9 has 2 units",
      "note 7/2 #5: Rack B1: Units '0' is not a whole number from 1 up",
      "note 7/2 #6: Rack B2: Units 'many' is not a whole number from 1 up"}},
    {"out_of_service_items_in_a_rack",
     [](Inv& inv) {
       // Position 50 lies far outside A1's 12 units, and several items share it. No fit or overlap
       // alert is expected, because items out of service take up no units.
       auto at = [](std::string tag, std::string status, std::string location) {
         return with(quiet(tag), [&](Item& i) {
           i.room = "Lab";
           i.location = location;
           i.status = status;
           i.pos = "50";
         });
       };
       inv.location("HQ", "Lab", "Shelf 3", "");
       // A location without a kind is judged by its name: A1 and even the unlisted B7 count as
       // racks, while Shelf 3 and Bin 4 do not. S1 is excused by its kind, Shelf. Reserved is
       // reported as being in Stock, whereas Decommissioned keeps its own word.
       inv.item(at("T1", "Stock", "A1"));
       inv.item(at("T2", "reserved", "a1"));
       inv.item(at("T3", "Decommissioned", "A1"));
       inv.item(at("T4", "Stock", "S1"));
       inv.item(at("T5", "Stock", "Shelf 3"));
       inv.item(at("T6", "Stock", "Bin 4"));
       inv.item(at("T7", "Stock", "B7"));
     },
     {"note 3/10 #6: T1: is in Stock but still has a rack (HQ / Lab / A1)",
      "note 3/10 #7: T2: is in Stock but still has a rack (HQ / Lab / a1)",
      "note 3/10 #8: T3: is Decommissioned but still has a rack (HQ / Lab / A1)",
      "note 3/10 #11: T6: Location 'Bin 4' is not a location of room 'Lab' in Config",
      "note 3/10 #12: T7: Location 'B7' is not a location of room 'Lab' in Config",
      "note 3/10 #12: T7: is in Stock but still has a rack (HQ / Lab / B7)"}},
};

INSTANTIATE_TEST_SUITE_P(Items, ItemRules, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace checks_test
