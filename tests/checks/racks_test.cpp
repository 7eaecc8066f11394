/*
 * Tests which items of a rack are reported as standing on the same units, and in what order. Each
 * case adds items to a fixed set of places and compares all findings, so notes about bad heights
 * or positions show up beside the overlaps. An overlap is reported once per pair, on the row of
 * the item that comes first when sorted by first unit, then last unit, then row. A final test
 * counts findings in a crowded rack instead of comparing text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "checks/fixture.h"

namespace checks_test {
namespace {

Inv base() {
  // Five rows, so the first item of a case is #6. S1 has no units and therefore no size that an
  // item could fail to fit.
  Inv inv;
  inv.site("HQ");
  inv.room("HQ", "Lab");
  inv.location("HQ", "Lab", "A1", "42");
  inv.location("HQ", "Lab", "B1", "42");
  inv.location("HQ", "Lab", "S1", "", "Shelf");
  return inv;
}

// An item in service in rack A1 at pos with height.
Item at(std::string tag, std::string pos, std::string height = "", std::string rack = "A1") {
  // The status is left empty, which counts as in service; a case that wants otherwise sets it
  // afterwards.
  return Item{.serial = "S-" + tag,
              .tag = tag,
              .site = "HQ",
              .room = "Lab",
              .location = rack,
              .pos = pos,
              .height = height};
}

struct Case {
  std::string name;
  std::function<void(Inv&)> setup;
  std::vector<std::string> want;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RackOverlaps : public testing::TestWithParam<Case> {};

TEST_P(RackOverlaps, GiveExactlyTheseFindings) {
  Inv inv = base();
  GetParam().setup(inv);
  EXPECT_EQ(run(inv.t), GetParam().want);
}

const Case kCases[] = {
    {"one_unit_shared",
     [](Inv& inv) {
       // A covers 10 to 10 + 2 - 1 = 11, and B covers 11 alone, so they share one unit.
       inv.item(at("A", "10", "2"));
       inv.item(at("B", "11"));
     },
     {"alert 3/10 #6: A (U10-11) and B (U11) are on the same units of rack HQ / Lab / A1"}},
    {"touching_items_do_not_overlap",
     [](Inv& inv) {
       // A ends at 11 and B starts at 12. Both ends of a span are inclusive, so neighbours share
       // nothing.
       inv.item(at("A", "10", "2"));
       inv.item(at("B", "12", "2"));
     },
     {}},
    {"three_on_one_unit_give_three_pairs_in_row_order",
     [](Inv& inv) {
       // An empty height, 1 and junk all come to one unit here. Three items on one unit make 3 * 2
       // / 2 = 3 pairs, and since their spans are equal the row order decides who is named first.
       inv.item(at("X", "5"));
       inv.item(at("Y", "5", "1"));
       inv.item(at("Z", "5", "junk"));
     },
     {"alert 3/10 #6: X (U5) and Y (U5) are on the same units of rack HQ / Lab / A1",
      "alert 3/10 #6: X (U5) and Z (U5) are on the same units of rack HQ / Lab / A1",
      "alert 3/10 #7: Y (U5) and Z (U5) are on the same units of rack HQ / Lab / A1",
      "note 3/10 #8: Z: Height 'junk' is not a whole number from 1 up"}},
    {"rack_written_in_another_case_is_the_same_rack",
     [](Inv& inv) {
       // Q is stored second but starts at 7, below P at 8, so Q leads the pair. The finding takes
       // both its row number and its spelling of the rack from Q.
       inv.item(at("P", "8"));
       Item q = at("Q", "7", "2");
       q.site = "hq";
       q.room = "lab";
       q.location = "a1";
       inv.item(q);
     },
     {"alert 3/10 #7: Q (U7-8) and P (U8) are on the same units of rack hq / lab / a1"}},
    {"racks_in_order_of_their_first_row_number",
     [](Inv& inv) {
       // B1 is stored first, but A1 holds the lowest row number, 30, and is reported first. The
       // same holds inside A1: X3 precedes X9 although it was stored last.
       inv.item_numbered(50, at("Y5", "1", "", "B1"));
       inv.item_numbered(90, at("X9", "1"));
       inv.item_numbered(70, at("Y7", "1", "", "B1"));
       inv.item_numbered(30, at("X3", "1"));
     },
     {"alert 3/10 #30: X3 (U1) and X9 (U1) are on the same units of rack HQ / Lab / A1",
      "alert 3/10 #50: Y5 (U1) and Y7 (U1) are on the same units of rack HQ / Lab / B1"}},
    {"slots_sort_by_first_then_last_unit",
     [](Inv& inv) {
       // Sorted, the slots are Low 1-1, Big 1-10, Small2, Small5, Small11. Low and Big start
       // together, so the lower last unit puts Low first, which is why #10 comes before #7. Big
       // ends at 10 and misses Small11.
       inv.item(at("Small11", "11"));
       inv.item(at("Big", "1", "10"));
       inv.item(at("Small5", "5"));
       inv.item(at("Small2", "2"));
       inv.item(at("Low", "1"));
     },
     {"alert 3/10 #10: Low (U1) and Big (U1-10) are on the same units of rack HQ / Lab / A1",
      "alert 3/10 #7: Big (U1-10) and Small2 (U2) are on the same units of rack HQ / Lab / A1",
      "alert 3/10 #7: Big (U1-10) and Small5 (U5) are on the same units of rack HQ / Lab / A1"}},
    {"height_zero_counts_as_one_unit",
     [](Inv& inv) {
       // A is noted for its height yet still holds unit 41, so it meets C there and does not reach
       // B at 42.
       inv.item(at("A", "41", "0"));
       inv.item(at("B", "42"));
       inv.item(at("C", "41"));
     },
     {"alert 3/10 #6: A (U41) and C (U41) are on the same units of rack HQ / Lab / A1",
      "note 3/10 #6: A: Height '0' is not a whole number from 1 up"}},
    {"items_without_a_position_take_no_units",
     [](Inv& inv) {
       inv.item(at("A", "3"));
       inv.item(at("B", ""));
       inv.item(at("C", "0"));
     },
     {"note 3/10 #8: C: Position '0' is not a whole number from 1 up"}},
    {"shelves_are_measured_too",
     [](Inv& inv) {
       // Overlap needs no rack size: S1 is a shelf without units and its items are still compared.
       inv.item(at("A", "1", "", "S1"));
       inv.item(at("B", "1", "", "S1"));
     },
     {"alert 3/10 #6: A (U1) and B (U1) are on the same units of rack HQ / Lab / S1"}},
    {"out_of_service_items_take_no_units",
     [](Inv& inv) {
       inv.item(at("A", "1"));
       Item b = at("B", "1");
       b.status = "Reserved";
       inv.item(b);
     },
     {"note 3/10 #7: B: is in Stock but still has a rack (HQ / Lab / A1)"}},
};

INSTANTIATE_TEST_SUITE_P(Racks, RackOverlaps, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(RackOverlaps, CostFollowsThePairsFound) {
  // A rack with many items one above the other and one item across all of
  // them: only the pairs with that item are found.
  Inv inv = base();
  // Covers units 1 to 999 of a 42-unit rack, so it overlaps every item added next and also
  // accounts for one fit alert.
  inv.item(at("All", "1", "999"));
  for (int u = 1; u <= 999; ++u) inv.item(at("U" + std::to_string(u), std::to_string(u)));
  auto found = checks::run_checks(inv.t);
  std::size_t overlaps = 0, fits = 0;
  for (const auto& f : found) {
    // Only these two messages are counted; other findings would not disturb the test.
    if (f.msg.find("are on the same units") != std::string::npos) ++overlaps;
    if (f.msg.find("does not fit") != std::string::npos) ++fits;
  }
  // The single-unit items do not meet one another, so the pairs are the tall item with each of the
  // 999. Comparing everything with everything would look at 1000 * 999 / 2 = 499500 pairs to find
  // them.
  EXPECT_EQ(overlaps, 999u);
  // One for the tall item, plus the items on units 43 to 999, which are 957, so 958 in total.
  EXPECT_EQ(fits, 1u + (999 - 42));
}

}  // namespace
}  // namespace checks_test
