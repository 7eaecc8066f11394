/*
 * Checks the rules for the Config lists themselves: repeated entries, references from one list to
 * another, and rack units. Each case fills an empty inventory and compares the complete findings
 * in order, errors before notes. Rows are numbered from 1 across all lists in the order they are
 * added, so an expected # counts every earlier row of the setup, whatever its list.
 */
#include <gtest/gtest.h>

#include <functional>

#include "checks/fixture.h"

namespace checks_test {
namespace {

using model::ListId;

struct Case {
  std::string name;
  std::function<void(Inv&)> setup;
  std::vector<std::string> want;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ListRules : public testing::TestWithParam<Case> {};

// There are no base rows here, unlike in the item tests; a case that needs a known site has to add
// it.
TEST_P(ListRules, GiveExactlyTheseFindings) {
  Inv inv;
  GetParam().setup(inv);
  EXPECT_EQ(run(inv.t), GetParam().want);
}

const Case kCases[] = {
    {"sites_differing_in_case",
     [](Inv& inv) {
       inv.site("HQ");
       inv.site("hq");
       inv.site("Branch");
     },
     {"error 7/0 #2: Sites: hq is listed more than once"}},
    {"rooms_keyed_by_site_and_name",
     [](Inv& inv) {
       // A room's key is site and name together, so Lab may exist at both HQ and Branch. hq / LAB
       // folds to the key of row #3 and is reported at #5 in its own spelling.
       inv.site("HQ");
       inv.site("Branch");
       inv.room("HQ", "Lab");
       inv.room("Branch", "Lab");
       inv.room("hq", "LAB");
     },
     {"error 7/1 #5: Rooms: hq / LAB is listed more than once"}},
    {"empty_key_fields_are_left_out_of_the_message",
     [](Inv& inv) {
       // An empty part still belongs to the key, so Dell X1 is a different model from X1 without a
       // maker, but it is dropped from the message. With the only key field empty, as for the
       // manufacturers, nothing is left to print and two spaces stay in the line.
       inv.list(ListId::Models, {"", "X1"});
       inv.list(ListId::Models, {"", "x1"});
       inv.list(ListId::Models, {"Dell", "X1"});
       inv.list(ListId::Manufacturers, {""});
       inv.list(ListId::Manufacturers, {""});
       inv.list(ListId::PortTypes, {"SFP+"});
       inv.list(ListId::PortTypes, {"sfp+"});
     },
     {"error 7/3 #5: Manufacturers:  is listed more than once",
      "error 7/4 #2: Models: x1 is listed more than once",
      "error 7/8 #7: Port types: sfp+ is listed more than once"}},
    {"floors_name_a_site",
     [](Inv& inv) {
       // The site is matched without regard to case, so hq passes. An empty site is looked up as
       // well and fails here because no listed site has an empty name.
       inv.site("HQ");
       inv.floor("hq", "1");
       inv.floor("Annex", "2");
       inv.floor("", "3");
     },
     {"note 7/9 #3: Floor 2: its site 'Annex' is not on the Sites list",
      "note 7/9 #4: Floor 3: its site '' is not on the Sites list"}},
    {"a_site_with_an_empty_name_is_looked_up_like_any",
     [](Inv& inv) {
       // The counterpart of the case above: once a site with an empty name is listed, references
       // to it resolve.
       inv.site("");
       inv.floor("", "3");
       inv.room("", "Lab");
     },
     {}},
    {"rooms_name_a_site_and_a_floor",
     [](Inv& inv) {
       // Row #4 has an unknown site, so its floor 9 is not reported on top; #5 has a known site
       // and gets the floor note. An empty floor, as on #6, counts as not filled in.
       inv.site("HQ");
       inv.floor("HQ", "1");
       inv.room("HQ", "Lab", "1");
       inv.room("Annex", "Store", "9");
       inv.room("HQ", "Attic", "9");
       inv.room("hq", "Cellar", "");
       inv.room("", "Shed", "");
     },
     {"note 7/1 #4: Room Store: its site 'Annex' is not on the Sites list",
      "note 7/1 #5: Room Attic: its floor '9' is not a floor of site 'HQ' on the Floors list",
      "note 7/1 #7: Room Shed: its site '' is not on the Sites list"}},
    {"location_units",
     [](Inv& inv) {
       inv.site("HQ");
       inv.room("HQ", "Lab");
       // The value is made part of the name to keep the locations distinct, otherwise duplicate
       // errors would join the list. Blanks around 42 and an empty value pass; a ten-digit number
       // is refused although it is made of digits only.
       for (std::string u : {"42", " 42 ", "", "0", "4.5", "1234567890", "forty", "000"}) {
         inv.location("HQ", "Lab", "R" + u, u);
       }
     },
     {"note 7/2 #6: Rack R0: Units '0' is not a whole number from 1 up",
      "note 7/2 #7: Rack R4.5: Units '4.5' is not a whole number from 1 up",
      "note 7/2 #8: Rack R1234567890: Units '1234567890' is not a whole number from 1 up",
      "note 7/2 #9: Rack Rforty: Units 'forty' is not a whole number from 1 up",
      "note 7/2 #10: Rack R000: Units '000' is not a whole number from 1 up"}},
    {"location_with_both_faults_whatever_its_kind",
     [](Inv& inv) {
       // One row can give both notes, the room first and then the units. The text says Rack even
       // though the kind is Shelf.
       inv.site("HQ");
       inv.location("HQ", "Nowhere", "Shelf 1", "x", "Shelf");
     },
     {"note 7/2 #2: Rack Shelf 1: its room 'Nowhere' is not a room of site 'HQ' on the Rooms "
      "list",
      "note 7/2 #2: Rack Shelf 1: Units 'x' is not a whole number from 1 up"}},
    {"lists_in_list_order_rows_in_stored_order",
     [](Inv& inv) {
       // Rows are added out of list order on purpose: the floor is #1 but its note comes last,
       // because lists are walked by table number. Location #2 raises nothing, since its room X /
       // R is found although it was added later and its site is unknown.
       inv.floor("X", "F");                  // #1, Floors come last
       inv.location("X", "R", "L");          // #2
       inv.room("X", "R");                   // #3
       inv.room("x", "r");                   // #4
       inv.list(ListId::Types, {"Server"});  // #5
       inv.list(ListId::Types, {"server"});  // #6
     },
     {"error 7/1 #4: Rooms: x / r is listed more than once",
      "error 7/5 #6: Types: server is listed more than once",
      "note 7/1 #3: Room R: its site 'X' is not on the Sites list",
      "note 7/1 #4: Room r: its site 'x' is not on the Sites list",
      "note 7/9 #1: Floor F: its site 'X' is not on the Sites list"}},
};

INSTANTIATE_TEST_SUITE_P(Lists, ListRules, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace checks_test
