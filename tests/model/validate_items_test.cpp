// The rules of Inventory items and the rack-space test.
#include <gtest/gtest.h>

#include "validate_fixture.h"

namespace model {
namespace {

using namespace model::testing;

// Every test starts from a fresh copy of this inventory, since GoogleTest builds a new fixture
// object and runs SetUp for each one. Expected messages quote the tags, units and spellings stored
// here, so a changed row can break several cases.
class ItemRules : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.add(SITES, {{"name", "HQ"}});
    t_.add(ROOMS, {{"site", "HQ"}, {"name", "Server Room"}});
    // The five locations differ in what they allow: A1 is a rack of 42 units, B2 a rack with no
    // units recorded and C3 one with 0, both of which set no limit. Shelf 3 has no kind and Desk 1
    // is a desk, so neither is treated as a rack.
    t_.add(LOCATIONS,
           {{"site", "HQ"}, {"room", "Server Room"}, {"name", "A1"}, {"kind", "Rack"}, {"units", "42"}});
    t_.add(LOCATIONS, {{"site", "HQ"}, {"room", "Server Room"}, {"name", "Shelf 3"}});
    t_.add(LOCATIONS, {{"site", "HQ"}, {"room", "Server Room"}, {"name", "Desk 1"}, {"kind", "Desk"}});
    t_.add(LOCATIONS, {{"site", "HQ"}, {"room", "Server Room"}, {"name", "B2"}, {"kind", "Rack"}});
    t_.add(LOCATIONS,
           {{"site", "HQ"}, {"room", "Server Room"}, {"name", "C3"}, {"kind", "Rack"}, {"units", "0"}});
    // Fills U10-11, as 10 + 2 - 1 = 11; the overlap cases are placed around that span. The number
    // is kept so that a case can be checked as an edit of this row.
    sw1_ = t_.add(ITEMS, {{"tag", "SW1"},
                          {"serial", "FOC1"},
                          {"manufacturer", "Cisco"},
                          {"hostname", "sw-core-01"},
                          {"status", "Deployed"},
                          {"site", "HQ"},
                          {"room", "Server Room"},
                          {"location", "A1"},
                          {"position", "10"},
                          {"height", "2"}});
    // Decommissioned, so U20 counts as free, but its tag and hostname stay taken. The hostname is
    // stored with a final dot and still has to match OLD-HOST, so the dot must be ignored on the
    // stored side too.
    t_.add(ITEMS, {{"tag", "OLD1"},
                   {"serial", "SN-OLD"},
                   {"hostname", "old-host."},
                   {"status", "Decommissioned"},
                   {"site", "HQ"},
                   {"room", "Server Room"},
                   {"location", "A1"},
                   {"position", "20"}});
    // The placeholder tag must not match another N/A, and messages about this item have to name it
    // by its serial number, SER-9.
    t_.add(ITEMS, {{"tag", "n/a"}, {"serial", "SER-9"}});
    // Stored in other letter cases than the lists spell the place.
    t_.add(ITEMS, {{"tag", "LOW1"},
                   {"site", "hq"},
                   {"room", "SERVER ROOM"},
                   {"location", "b2"},
                   {"position", "5"}});
  }

  Tables t_;
  std::uint64_t sw1_ = 0;
};

// Site and room are in small letters, so every case built here also needs places to match in any
// letter case. An empty height counts as one unit: position 42 fits a rack of 42 units and 43 does
// not. Fields holds views, so the arguments must outlive the result, as string literals do.
Fields in_rack(std::string_view tag, std::string_view location, std::string_view position,
               std::string_view height = "") {
  return {{"tag", tag},       {"site", "hq"},         {"room", "server room"},
          {"location", location}, {"position", position}, {"height", height}};
}

// Appends without looking for repeated keys; vals lets the last value win, so more can also
// override base.
Fields with(Fields base, Fields more) {
  for (auto& m : more) base.push_back(m);
  return base;
}

// An empty want means the row passes. stored then lists the fields to compare with the rewritten
// row; a field left out is not checked. as_sw1 checks the row as an edit of SW1 instead of a new
// item.
struct ItemCase {
  std::string name;
  Fields fields;
  RowProblem want;
  Fields stored = {};
  bool as_sw1 = false;
};

// check takes the tables as const and adds nothing, so no case affects a later one. A status of
// Stock or Reserved takes an item out of its rack by emptying Location and Position, so the
// unknown Z9 passes as Reserved though it is refused without a status.
TEST_F(ItemRules, Cases) {
  // Where a row breaks several rules, order decides the message. Among stored items the earlier
  // one wins: FOC1 with old-host clashes with SW1 by serial and with OLD1 by hostname, and SW1 was
  // added first. Within one item the hostname comes before the tag. For spans, the last unit is
  // position + height - 1: 39 with 4 ends at 42 and fits, 40 with 4 ends at 43 and does not; 8
  // with 3 ends at 10 and meets SW1, 8 with 2 ends at 9 and clears it.
  const std::vector<ItemCase> cases = {
      {"no tag and no serial",
       {{"hostname", "h1"}},
       err(items::TAG, "Enter an Asset Tag or a Serial Number (or both)")},
      {"only a serial", {{"serial", "S-NEW"}}, std::nullopt, {{"status", "Deployed"}}},
      {"a placeholder tag counts as given and is never compared", {{"tag", "N/A"}}, std::nullopt},
      {"stock leaves the rack",
       with(in_rack("T1", "a1", "30"), {{"status", "stock"}}),
       std::nullopt,
       {{"status", "Stock"},
        {"location", ""},
        {"position", ""},
        {"site", "HQ"},
        {"room", "Server Room"}}},
      {"stock keeps a shelf",
       with(in_rack("T1", "shelf 3", ""), {{"status", "STOCK"}}),
       std::nullopt,
       {{"status", "Stock"}, {"location", "Shelf 3"}}},
      {"an unknown place that reads as a rack is left too",
       with(in_rack("T1", "Z9", "4"), {{"status", "reserved"}}),
       std::nullopt,
       {{"status", "Reserved"}, {"location", ""}, {"position", ""}}},
      {"unknown site",
       {{"tag", "T1"}, {"site", "Mars"}},
       err(items::SITE, "'Mars' is not in the Sites list. Add it under Config (key 6) first")},
      {"unknown room",
       {{"tag", "T1"}, {"site", "HQ"}, {"room", "Lab"}},
       err(items::ROOM, "'Lab' is not a room of site 'HQ'. Add it under Config (key 6) first")},
      {"unknown location", in_rack("T1", "Z9", ""),
       err(items::LOCATION,
           "'Z9' is not a rack of room 'Server Room'. Add it under Config (key 6) first")},
      {"place takes its spelling",
       in_rack("T1", "a1", "030"),
       std::nullopt,
       {{"site", "HQ"}, {"room", "Server Room"}, {"location", "A1"}, {"position", "30"}}},
      {"position 0", in_rack("T1", "A1", "0"),
       err(items::POSITION, "Position must be a whole number from 1 to 9999")},
      {"position without a location",
       {{"tag", "T1"}, {"position", "3"}},
       err(items::POSITION, "A Position needs a rack as its Location")},
      {"position on a desk", in_rack("T1", "desk 1", "3"),
       err(items::POSITION,
           "Only a rack has units: Desk 1 is not a rack, so leave Position empty")},
      {"height 101", in_rack("T1", "A1", "1", "101"),
       err(items::HEIGHT, "Height must be a whole number from 1 to 100")},
      {"beyond the top unit", in_rack("T1", "A1", "40", "4"),
       err(items::POSITION, "U40-43 does not fit: rack A1 has 42 units")},
      {"up to the top unit", in_rack("T1", "A1", "39", "4"), std::nullopt},
      {"the top unit alone", in_rack("T1", "A1", "42"), std::nullopt},
      {"one past the top", in_rack("T1", "A1", "43"),
       err(items::POSITION, "U43 does not fit: rack A1 has 42 units")},
      {"a rack without units sets no limit", in_rack("T1", "B2", "9999", "100"), std::nullopt},
      {"units of 0 set no limit", in_rack("T1", "C3", "60"), std::nullopt},
      {"overlap", in_rack("T1", "A1", "11"),
       err(items::POSITION, "U11 is already filled by SW1 (U10-11)")},
      {"overlap from below", in_rack("T1", "A1", "8", "3"),
       err(items::POSITION, "U8-10 is already filled by SW1 (U10-11)")},
      {"just below", in_rack("T1", "A1", "8", "2"), std::nullopt},
      {"overlap with a place stored in another case", in_rack("T1", "B2", "5"),
       err(items::POSITION, "U5 is already filled by LOW1 (U5)")},
      {"in stock, no overlap", with(in_rack("T1", "A1", "11"), {{"status", "Stock"}}),
       std::nullopt},
      {"a decommissioned item holds no units", in_rack("T1", "A1", "20"), std::nullopt},
      {"hostname lowered",
       {{"tag", "T1"}, {"hostname", "SW-Core-02"}},
       std::nullopt,
       {{"hostname", "sw-core-02"}}},
      {"hostname with a final dot",
       {{"tag", "T1"}, {"hostname", "SW-CORE-01."}},
       err(items::HOSTNAME, "SW1 already has that hostname")},
      {"hostname refused",
       {{"tag", "T1"}, {"hostname", "bad_host"}},
       err(items::HOSTNAME, "A hostname holds letters, digits, hyphens and dots, not '_'")},
      {"a decommissioned item's hostname still counts",
       {{"tag", "T1"}, {"hostname", "OLD-HOST"}},
       err(items::HOSTNAME, "OLD1 already has that hostname")},
      {"tag in use",
       {{"tag", "sw1"}},
       err(items::TAG, "That Asset Tag is already in use by another item")},
      {"a decommissioned item's tag still counts",
       {{"tag", "old1"}},
       err(items::TAG, "That Asset Tag is already in use by another item")},
      {"tag is another's serial",
       {{"tag", "foc1"}},
       err(items::TAG,
           "That Asset Tag is the Serial Number of SW1; a tag may not be another item's "
           "serial number")},
      {"tag is the serial of an item without a tag",
       {{"tag", "ser-9"}},
       err(items::TAG,
           "That Asset Tag is the Serial Number of SER-9; a tag may not be another item's "
           "serial number")},
      {"serial is another's tag",
       {{"serial", "Sw1"}},
       err(items::SERIAL,
           "That Serial Number is the Asset Tag of SW1; a serial number may not be another "
           "item's tag")},
      {"serial and maker taken",
       {{"serial", "foc1"}, {"manufacturer", "CISCO"}},
       err(items::SERIAL, "An item with this Serial Number and Manufacturer already exists")},
      {"serial taken with no maker on either",
       {{"serial", "ser-9"}},
       err(items::SERIAL, "An item with this Serial Number and Manufacturer already exists")},
      {"same serial, other maker", {{"serial", "FOC1"}, {"manufacturer", "Juniper"}}, std::nullopt},
      {"the earlier item decides",
       {{"serial", "FOC1"}, {"manufacturer", "Cisco"}, {"hostname", "old-host"}},
       err(items::SERIAL, "An item with this Serial Number and Manufacturer already exists")},
      {"for one item the hostname counts first",
       {{"tag", "SW1"}, {"hostname", "sw-core-01"}},
       err(items::HOSTNAME, "SW1 already has that hostname")},
      {"an item never collides with itself",
       with(in_rack("sw1", "A1", "10", "2"),
            {{"serial", "FOC1"}, {"manufacturer", "Cisco"}, {"hostname", "SW-CORE-01"}}),
       std::nullopt,
       {{"hostname", "sw-core-01"}, {"location", "A1"}},
       true},
  };
  for (const ItemCase& c : cases) {
    Checked got = check(t_.set, ITEMS, c.fields, c.as_sw1 ? std::optional(sw1_) : std::nullopt);
    EXPECT_EQ(got.problem, c.want) << c.name << ": " << describe(got.problem);
    // The values of a refused row are not compared. If a row that should pass was refused, the
    // check above has already reported it.
    if (!c.want && !got.problem) {
      for (const auto& [key, value] : c.stored) {
        EXPECT_EQ(got.values[field(ITEMS, key)], value) << c.name << ", " << key;
      }
    }
  }
}

TEST_F(ItemRules, RackFitAlone) {
  const Indexes ix = Indexes::build(t_.set);
  // The null pointer selects the scan and &ix the prepared lookup; both must give the same
  // answers. The cast is needed because a braced list of nullptr and an Indexes pointer has no
  // single element type to deduce.
  for (const Indexes* prepared : {static_cast<const Indexes*>(nullptr), &ix}) {
    // Values as stored: the test reads them as they are.
    EXPECT_EQ(check_rack_fit(t_.set, vals(ITEMS, {{"tag", "T"}, {"site", "HQ"}, {"room", "Server Room"},
                                                   {"location", "A1"}, {"position", "11"}}),
                             std::nullopt, prepared)
                  .error(),
              "U11 is already filled by SW1 (U10-11)");
    // Its own row is passed over.
    EXPECT_TRUE(check_rack_fit(t_.set, t_.values(ITEMS, sw1_), sw1_, prepared).ok());
    // No span, or no Location: nothing to test.
    EXPECT_TRUE(check_rack_fit(t_.set, vals(ITEMS, {{"location", "A1"}, {"position", "x"}}),
                               std::nullopt, prepared)
                    .ok());
    // Position 11 would clash with SW1 in rack A1, but with no place given there is no rack to
    // look in, so the row passes.
    EXPECT_TRUE(check_rack_fit(t_.set, vals(ITEMS, {{"position", "11"}}), std::nullopt, prepared).ok());
  }
}

}  // namespace
}  // namespace model
