/*
 * Pins down how rows are named and found: the label shown for a row, the rack a place describes,
 * and the lookups that go from a name to an item, port or list row. Small builders make rows of
 * the right width, and add puts them into tables with running row numbers. The lookups come in two
 * forms, one that reads the tables and one that reads an index built from them, and shared case
 * tables hold both to the same answers. An index is built after its rows are in place, so tests
 * fill the tables first.
 */
#include "model/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/field_index.h"

namespace model {
namespace {

using namespace fields;

using Strings = std::vector<std::string>;

// Makes one empty text per schema field, so a caller can set values by field number without
// growing the row. Adding a field to a schema widens these rows by itself, unlike those written
// out as literals.
Strings blank_row(TableId t) { return Strings(t.schema().fields.size()); }

// The parameters run serial, tag, model, so item("SN1", "T-1") has the serial first although the
// tag is what names the item. The remaining fields stay empty.
Strings item(std::string serial, std::string tag, std::string model = "") {
  Strings v = blank_row(TableId::Items);
  v[items::SERIAL] = std::move(serial);
  v[items::TAG] = std::move(tag);
  v[items::MODEL] = std::move(model);
  return v;
}

// Builds on item with an empty serial, so the tag alone names the row. The status is the last
// parameter because most callers leave it out, and an empty status is itself a case that the rack
// tests rely on.
Strings placed(std::string tag, std::string site, std::string room, std::string location,
               std::string position = "", std::string height = "", std::string status = "") {
  Strings v = item("", std::move(tag));
  v[items::STATUS] = std::move(status);
  v[items::SITE] = std::move(site);
  v[items::ROOM] = std::move(room);
  v[items::LOCATION] = std::move(location);
  v[items::POSITION] = std::move(position);
  v[items::HEIGHT] = std::move(height);
  return v;
}

// The literal has to keep the six fields of the Ports schema in order: Device, Port, Kind, Port
// Type, Speed, Notes.
Strings port(std::string device, std::string name, std::string kind = "") {
  return {std::move(device), std::move(name), std::move(kind), "", "", ""};
}

// The kind lands in field 5, behind Units and Notes, which stay empty here.
Strings location(std::string site, std::string room, std::string name, std::string kind = "") {
  return {std::move(site), std::move(room), std::move(name), "", "", std::move(kind)};
}

// Numbers rows from 1 by going one past the last row, so in tables filled this way the row number
// is the position plus one. The cases below mix both: some expect row numbers, others positions.
void add(Table& t, Strings values) {
  std::uint64_t n = t.rows.empty() ? 1 : t.rows.back().row + 1;
  t.push_row(Row{std::move(values), {}, n});
}

// ---------------------------------------------------------------- labels

TEST(RowLabel, ByTable) {
  struct Case {
    TableId table;
    Strings values;
    std::string want;
  };
  // Sets fields by number on a blank row. In Connections, 0 is the Cable ID, 4 the A Device and 8
  // the B Device, so {{4, "a"}, {8, "b"}} becomes "a <-> b".
  auto with = [](TableId t, std::vector<std::pair<std::size_t, std::string>> set) {
    Strings v = blank_row(t);
    for (auto& [i, s] : set) v[i] = s;
    return v;
  };
  const TableId sites = TableId::list(ListId::Sites), rooms = TableId::list(ListId::Rooms),
                locs = TableId::list(ListId::Locations), models = TableId::list(ListId::Models),
                floors = TableId::list(ListId::Floors);
  // An item falls from tag to serial to model, passing over placeholders such as "n/a" and "-". If
  // nothing usable is left, the placeholder itself is shown, the tag's before the serial's, and
  // "(blank)" appears only when there is no text to show. Rooms, floors, locations and models need
  // their own name: a site or manufacturer alone still gives "(blank)".
  const std::vector<Case> cases = {
      {TableId::Items, item("SN1", "T-1", "R650"), "T-1"},
      {TableId::Items, item("SN1", "n/a", "R650"), "SN1"},
      {TableId::Items, item("", "n/a", "R650"), "R650"},
      {TableId::Items, item("-", "n/a", "R650"), "R650"},
      {TableId::Items, item("-", "n/a", ""), "n/a"},
      {TableId::Items, item("-", "", ""), "-"},
      {TableId::Items, item("", "", ""), "(blank)"},
      {TableId::Connections, with(TableId::Connections, {{0, "C-1"}, {4, "sw1"}}), "C-1"},
      {TableId::Connections, with(TableId::Connections, {{4, "sw1"}}), "sw1 <-> -"},
      {TableId::Connections, with(TableId::Connections, {{8, "sw2"}}), "- <-> sw2"},
      {TableId::Connections, with(TableId::Connections, {{4, "a"}, {8, "b"}}), "a <-> b"},
      {TableId::Connections, with(TableId::Connections, {{17, "note"}}), "(blank)"},
      {TableId::Supplies, with(TableId::Supplies, {{0, "Patch"}, {6, "Aqua"}}), "Patch (Aqua)"},
      {TableId::Supplies, with(TableId::Supplies, {{0, "Patch"}}), "Patch"},
      {TableId::Supplies, with(TableId::Supplies, {{0, "Patch"}, {6, "Aqua"}, {7, "3 m"}}),
       "Patch (Aqua, 3 m)"},
      {TableId::Supplies, with(TableId::Supplies, {{2, "P-7"}, {7, "3 m"}}), "P-7 (3 m)"},
      {TableId::Supplies, with(TableId::Supplies, {{0, "Patch"}, {2, "P-7"}}), "Patch"},
      {TableId::Supplies, with(TableId::Supplies, {}), "(blank)"},
      {TableId::Ports, port("sw1", "Gi1/0/1"), "sw1 Gi1/0/1"},
      {TableId::Ports, port("", "Gi1/0/1"), "Gi1/0/1"},
      {TableId::Ports, port("sw1", ""), "(blank)"},
      {sites, {"HQ", "Main St", ""}, "HQ"},
      {sites, {"", "Main St", ""}, "(blank)"},
      {TableId::list(ListId::Cpus), {"Xeon", ""}, "Xeon"},
      {rooms, {"", "Lab", "", ""}, "Lab"},
      {rooms, {"HQ", "Lab", "", ""}, "HQ / Lab"},
      {rooms, {"HQ", "", "", ""}, "(blank)"},
      {floors, {"HQ", "1", ""}, "HQ / 1"},
      {locs, location("S1", "", "A1"), "S1 / A1"},
      {locs, location("S1", "Lab", "A1"), "S1 / Lab / A1"},
      {locs, location("S1", "Lab", ""), "(blank)"},
      {models, with(models, {{0, "Dell"}, {1, "R650"}}), "Dell R650"},
      {models, with(models, {{1, "R650"}}), "R650"},
      {models, with(models, {{0, "Dell"}}), "(blank)"},
      {TableId::History, with(TableId::History, {{5, "sw1"}}), "sw1"},
      {TableId::History, with(TableId::History, {}), "(blank)"},
      // A short list of values reads as empty texts.
      {TableId::Items, {}, "(blank)"},
      {locs, {"S1"}, "(blank)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_label(c.table, c.values), c.want) << c.table.code() << " " << c.want;
  }
}

// Unlike the row label, this name never falls back to the model. With no usable name it returns
// the tag as it stands, so "--" with tag "n/a" gives "n/a", while "-" with no tag gives an empty
// text and not the serial.
TEST(ItemName, TagThenSerialNeverAPlaceholderSerial) {
  EXPECT_EQ(item_name(item("SN1", "T-1")), "T-1");
  EXPECT_EQ(item_name(item("SN1", "N/A")), "SN1");
  EXPECT_EQ(item_name(item("SN1", "")), "SN1");
  EXPECT_EQ(item_name(item("--", "n/a")), "n/a");
  EXPECT_EQ(item_name(item("-", "")), "");
}

TEST(Names, SmallTexts) {
  // Both parts are folded to lower case and joined by a byte of value 1. The escape ends at the
  // "g" because that is not a hex digit; a port name starting with a to f would be read into the
  // escape and need a split literal.
  EXPECT_EQ(pair_key("SW1", "Gi1/0/1"), std::optional<std::string>("sw1\x01gi1/0/1"));
  EXPECT_EQ(pair_key("", "Gi1"), std::nullopt);
  EXPECT_EQ(pair_key("sw1", ""), std::nullopt);
  // Empty parts vanish together with their separator, so a room without a site does not start with
  // " / ".
  EXPECT_EQ(place_text2("", "Lab"), "Lab");
  EXPECT_EQ(place_text3("", "Room 1", "A1"), "Room 1 / A1");
  EXPECT_EQ(join_words("Dell", "R650"), "Dell R650");
  EXPECT_EQ(join_words("", ""), "");
  EXPECT_TRUE(is_usable_name("T-1"));
  EXPECT_FALSE(is_usable_name(""));
  // Case and surrounding spaces are ignored when a text is compared with the placeholders.
  EXPECT_FALSE(is_usable_name(" N/A "));
}

TEST(LocationKind, FromNameAndKind) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  // The first word decides, in any case, and has to match whole: "Shelving" is not "shelf" and
  // falls back to Rack, as unknown and empty names do. Words may be parted by a tab, a no-break
  // space or an ideographic space. The last literal is split so that the digit 2 is not read as
  // part of the hex escape before it.
  const std::vector<Case> from_name = {
      {"shelf 3", "Shelf"},
      {"A1", "Rack"},
      {"", "Rack"},
      {"  Desk 12", "Desk"},
      {"BIN", "Bin"},
      {"Shelving", "Rack"},
      {"closet\tA", "Closet"},
      {"rack 9", "Rack"},
      {"\xC2\xA0shelf\xE3\x80\x80"
       "2",
       "Shelf"},
  };
  for (const Case& c : from_name) EXPECT_EQ(location_kind_from_name(c.name), c.want) << c.name;
  // A known Kind wins over the name once trimmed and folded, so "desk " beats "Shelf 3". An
  // unknown one such as "box" is passed over and the name decides.
  EXPECT_EQ(location_kind(location("S", "R", "Shelf 3", "desk ")), "Desk");
  EXPECT_EQ(location_kind(location("S", "R", "Bin 4", "box")), "Bin");
  EXPECT_EQ(location_kind(location("S", "R", "R12", "")), "Rack");
}

TEST(RackSpan, PositionAndHeight) {
  struct Case {
    std::string position, height;
    std::optional<RackSpan> want;
  };
  // The span runs from the position to position + height - 1, so 12 with height 2 covers 12 to 13.
  // A height that is empty, zero or not a number counts as one unit, whereas such a position gives
  // no span. The largest pair ends at 1999999997, which still fits a signed 32-bit integer.
  const std::vector<Case> cases = {
      {"12", "", RackSpan{12, 12}}, {"12", "2", RackSpan{12, 13}},
      {" 7 ", "0", RackSpan{7, 7}}, {"1", "x", RackSpan{1, 1}},
      {"0", "2", std::nullopt},     {"abc", "", std::nullopt},
      {"", "2", std::nullopt},      {"999999999", "999999999", RackSpan{999999999, 1999999997}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rack_span(placed("T", "S", "R", "A1", c.position, c.height)), c.want)
        << c.position << "/" << c.height;
  }
}

TEST(OccupiesRack, SamePlaceBothInService) {
  struct Case {
    Strings a, b;
    bool want;
  };
  // Site, room and location must agree in any case, and the location must not be empty, or two
  // unplaced items would seem to share a rack. Stock, reserved and decommissioned items take no
  // space. An empty status counts as in service, and so does "Planned".
  const std::vector<Case> cases = {
      {placed("a", "S", "R", "A1"), placed("b", "s", "r", "a1", "", "", "Deployed"), true},
      {placed("a", "S", "R", ""), placed("b", "S", "R", ""), false},
      {placed("a", "S", "R", "A1"), placed("b", "S", "R", "A2"), false},
      {placed("a", "S", "R", "A1"), placed("b", "S", "R2", "A1"), false},
      {placed("a", "S", "R", "A1", "", "", "stock"), placed("b", "S", "R", "A1"), false},
      {placed("a", "S", "R", "A1"), placed("b", "S", "R", "A1", "", "", "Reserved"), false},
      {placed("a", "S", "R", "A1"), placed("b", "S", "R", "A1", "", "", "DECOMMISSIONED"), false},
      {placed("a", "S", "R", "A1", "", "", "Planned"), placed("b", "S", "R", "A1"), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(occupies_rack(cases[i].a, cases[i].b), cases[i].want) << "case " << i;
  }
}

// ------------------------------------------------------------- lookups

class Lookups : public ::testing::Test {
 protected:
  // Port rows are numbered on their own from 1, so port row 2 has nothing to do with item row 2.
  // The item rows overlap on purpose: "SN1" is both a serial and a tag, and "T-1" occurs twice in
  // different case.
  void SetUp() override {
    add(t.items, item("SN1", "T-1"));  // row 1
    add(t.items, item("SN2", "SN1"));  // row 2: tagged with row 1's serial
    add(t.items, item("SN3", "n/a"));  // row 3: named by serial only
    add(t.items, item("n/a", "-"));    // row 4: no usable name
    add(t.items, item("SN5", "t-1"));  // row 5: a second T-1
    add(t.ports, port("T-1", "Gi1/0/1", "Network"));
    add(t.ports, port("SN2", "eth0"));  // names row 2 by its serial
    add(t.ports, port("t-1", "PSU1", "Power in"));
    add(t.ports, port("SN3", "eth0"));
    add(t.ports, port("T-1", "gi1/0/1"));  // a later spelling of the first port
    add(t.ports, port("n/a", "eth0"));
    // Both indexes are built after the last add, so they cover the rows above. The tests of this
    // fixture add no more.
    ix = ItemIndex::build(t);
    ports = PortIndex::build(t);
  }

  // Turns a missing row into an empty optional, so hits and misses compare in one column and a
  // failure prints a row number instead of an address.
  std::optional<std::uint64_t> row_of(const Row* r) {
    return r ? std::optional<std::uint64_t>(r->row) : std::nullopt;
  }

  TableSet t;
  ItemIndex ix;
  PortIndex ports;
};

TEST_F(Lookups, FindItemByTagBeforeSerial) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> want;
  };
  // Tags are searched across the whole table before serials, and the first of several equal tags
  // wins, so "T-1" is row 1 and never row 5. Case is ignored but spaces are not: " T-1" finds
  // nothing. Placeholders find nothing although row 4 holds them.
  const std::vector<Case> cases = {
      {"T-1", 1},
      {"t-1", 1},
      {"SN1", 2},  // the tag of row 2 wins over row 1's serial
      {"sn2", 2},
      {"SN3", 3},
      {"SN5", 5},
      {"n/a", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"nope", std::nullopt},
      {" T-1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_of(find_item(t, c.name)), c.want) << c.name;
    EXPECT_EQ(row_of(ix.find(c.name)), c.want) << c.name;
  }
}

// A name that finds an item becomes the folded name of that item, so its tag and its serial give
// the same key. A name that finds none is only folded, which still lets two spellings of an
// unknown device compare equal.
TEST_F(Lookups, ItemNameKeyJoinsTagAndSerial) {
  EXPECT_EQ(item_name_key(ix, "T-1"), "t-1");
  EXPECT_EQ(item_name_key(ix, "SN2"), "sn1");  // row 2, named by its tag
  EXPECT_EQ(item_name_key(ix, "sn3"), "sn3");
  EXPECT_EQ(item_name_key(ix, "Unknown"), "unknown");
  EXPECT_EQ(item_name_key(ix, "N/A"), "n/a");
}

TEST_F(Lookups, PortsOfItemByItsOwnName) {
  auto rows_of = [&](std::vector<const Row*> v) {
    std::vector<std::uint64_t> out;
    for (const Row* r : v) out.push_back(r->row);
    return out;
  };
  // The index hands back positions in the ports table where the plain lookup hands back row
  // pointers. Both are turned into row numbers so one expected list serves the two.
  auto rows_at = [&](std::span<const std::uint32_t> v) {
    std::vector<std::uint64_t> out;
    for (auto p : v) out.push_back(ports.at(p).row);
    return out;
  };
  struct Case {
    std::size_t item_pos;
    std::vector<std::uint64_t> want;
  };
  const std::vector<Case> cases = {
      {0, {1, 3, 5}},  // T-1 in any case
      {1, {}},         // its port names it by serial while it has a tag
      {2, {4}},        // no tag: its serial
      {3, {}},         // no usable name at all
  };
  for (const Case& c : cases) {
    const Strings& v = t.items.rows[c.item_pos].values;
    EXPECT_EQ(rows_of(ports_of_item(t, v)), c.want) << c.item_pos;
    EXPECT_EQ(rows_at(ports.ports_of_item(v)), c.want) << c.item_pos;
  }
}

TEST_F(Lookups, FindPort) {
  struct Case {
    std::string_view device, port;
    std::optional<std::uint64_t> want;
  };
  // The device is first resolved to its item's own name and the port is then looked up under that
  // name. This is why "SN2" with "eth0" misses although a port row holds exactly those texts: the
  // name becomes "sn1", and no port is listed under it.
  const std::vector<Case> cases = {
      {"T-1", "GI1/0/1", 1},           {"t-1", "psu1", 3},         {"SN3", "eth0", 4},
      {"SN2", "eth0", std::nullopt},  // row 2 is "SN1"; its port is under the serial
      {"T-1", "", std::nullopt},       {"", "eth0", std::nullopt}, {"n/a", "eth0", std::nullopt},
      {"ghost", "eth0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_of(find_port(t, c.device, c.port)), c.want) << c.device << " " << c.port;
    EXPECT_EQ(row_of(ports.find_port(ix, c.device, c.port)), c.want) << c.device << " " << c.port;
  }
  // The result is a position, while the optional third argument is a row number to pass over. The
  // pair sits at positions 0 and 4, as rows 1 and 5: passing over row 1 gives 4, passing over row
  // 5 gives 0. PSU1 occurs once, so passing over row 3 leaves nothing.
  EXPECT_EQ(ports.find_pair("T-1", "Gi1/0/1"), std::optional<std::size_t>(0));
  EXPECT_EQ(ports.find_pair("T-1", "Gi1/0/1", 1), std::optional<std::size_t>(4));
  EXPECT_EQ(ports.find_pair("T-1", "Gi1/0/1", 5), std::optional<std::size_t>(0));
  EXPECT_EQ(ports.find_pair("t-1", "psu1", 3), std::nullopt);
  // Here the device text is taken as the port row has it, without going through the item, so "SN2"
  // does find its port.
  EXPECT_EQ(ports.by_device("SN2").size(), 1u);
  EXPECT_TRUE(ports.by_device("nothing").empty());
}

TEST_F(Lookups, SamePort) {
  const Row* t1 = find_item(t, "T-1");
  const Row* sn3 = find_item(t, "SN3");
  const Row* r2 = find_item(t, "SN1");  // tag SN1, serial SN2
  struct Case {
    std::array<const Row*, 2> items;
    int end;
    std::string_view d, p, d2, p2;
    bool want;
  };
  // The number after the pair of items says which of them belongs to the first device and port: 0
  // for end A, 1 for end B. With 2 there is no item to consult and only the texts are compared. An
  // empty port is never the same port, not even as another empty one.
  const std::vector<Case> cases = {
      {{nullptr, nullptr}, 0, "sw1", "Gi1", "SW1", "gi1", true},
      {{nullptr, nullptr}, 0, "sw1", "Gi1", "sw1", "Gi2", false},
      {{nullptr, nullptr}, 0, "sw1", "", "sw1", "", false},
      // The other end names the item by its serial.
      {{r2, nullptr}, 0, "SN1", "eth0", "SN2", "ETH0", true},
      {{nullptr, r2}, 1, "SN1", "eth0", "sn2", "eth0", true},
      {{nullptr, r2}, 0, "SN1", "eth0", "SN2", "eth0", false},  // end A has no item
      // SN1 is row 1's serial, but as a name it finds row 2 by tag.
      {{t1, nullptr}, 0, "T-1", "eth0", "SN1", "eth0", false},
      {{sn3, nullptr}, 0, "SN3", "p", "other", "p", false},
      {{sn3, nullptr}, 0, "SN3", "p", "SN3", "q", false},
      {{sn3, nullptr}, 2, "x", "p", "SN3", "p", false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(same_port(t, c.items, c.end, c.d, c.p, c.d2, c.p2), c.want) << "case " << i;
    EXPECT_EQ(same_port(ix, c.items, c.end, c.d, c.p, c.d2, c.p2), c.want) << "case " << i;
  }
}

// The item's serial and the other device name are the same text, "n/a", yet they must not match.
// Otherwise any two devices without a serial would appear to share their ports.
TEST(SamePortSerial, PlaceholderSerialNeverMatches) {
  TableSet t;
  add(t.items, item("n/a", "T-9"));
  add(t.items, item("", "n/a"));
  const ItemIndex ix = ItemIndex::build(t);
  const Row* it = &t.items.rows[0];
  EXPECT_FALSE(same_port(t, {it, nullptr}, 0, "T-9", "p", "n/a", "p"));
  EXPECT_FALSE(same_port(ix, {it, nullptr}, 0, "T-9", "p", "n/a", "p"));
}

TEST(IsRack, KnownAndUnknownPlaces) {
  TableSet t;
  Table& locs = t.list(ListId::Locations);
  add(locs, location("HQ", "Lab", "Shelf A", "Shelf"));
  add(locs, location("HQ", "Lab", "R1", ""));
  add(locs, location("HQ", "Lab", "Desk 1", "Rack"));  // a valid Kind wins over the name
  add(locs, location("HQ", "Lab", "dup", "Bin"));
  add(locs, location("hq", "LAB", "DUP", "Rack"));  // the first row decides
  const ListIndex ix = ListIndex::build(t, ListId::Locations);
  struct Case {
    std::string_view site, room, location;
    bool want;
  };
  // A listed place goes by its row, while an unlisted one is judged by its name alone, so "Shelf
  // A" is no rack in the room Other either and "X9" is one. An empty location is never a rack,
  // although an empty name on its own reads as the kind Rack.
  const std::vector<Case> cases = {
      {"HQ", "Lab", "", false},         {"hq", "lab", "shelf a", false},
      {"HQ", "Lab", "r1", true},        {"HQ", "Lab", "Desk 1", true},
      {"HQ", "Lab", "Dup", false},      {"HQ", "Other", "Shelf 9", false},
      {"HQ", "Other", "X9", true},      {"HQ", "Other", "Shelf A", false},
      {"Elsewhere", "Lab", "R1", true}, {"", "", "bin 2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_rack(t, c.site, c.room, c.location), c.want) << c.location;
    EXPECT_EQ(is_rack(ix, c.site, c.room, c.location), c.want) << c.location;
  }
}

TEST(ListIndex, KeysOfEachListAndOwnRowPassedOver) {
  TableSet t;
  Table& rooms = t.list(ListId::Rooms);
  add(rooms, {"HQ", "Lab", "", ""});     // row 1
  add(rooms, {"hq", "LAB", "", "1"});    // row 2, same key
  add(rooms, {"Annex", "Lab", "", ""});  // row 3
  const ListIndex ix = ListIndex::build(t, ListId::Rooms);
  // The result points into the table itself, not to a copy, and with equal keys it is the first
  // row.
  EXPECT_EQ(ix.find({"Hq", "lab"}), &rooms.rows[0]);
  EXPECT_EQ(ix.find({"annex", "LAB"}), &rooms.rows[2]);
  EXPECT_EQ(ix.find({"HQ"}), nullptr);  // too few key parts
  EXPECT_EQ(ix.find({"HQ", "Store"}), nullptr);
  const std::string_view key[] = {"HQ", "Lab"};
  // The second argument is the number of the row being checked, so that a row does not count as
  // its own duplicate. Passing over row 1 finds its twin at position 1, passing over row 2 finds
  // position 0, and Annex, with a single row, finds nothing.
  EXPECT_EQ(ix.find_other(key, std::nullopt), std::optional<std::size_t>(0));
  EXPECT_EQ(ix.find_other(key, 1), std::optional<std::size_t>(1));
  EXPECT_EQ(ix.find_other(key, 2), std::optional<std::size_t>(0));
  const std::string_view annex[] = {"Annex", "Lab"};
  EXPECT_EQ(ix.find_other(annex, 3), std::nullopt);

  Table& sites = t.list(ListId::Sites);
  add(sites, {"Straße", "", ""});
  add(sites, {"HQ", "", ""});
  const ListIndex s = ListIndex::build(t, ListId::Sites);
  EXPECT_EQ(s.find({"hq"}), &sites.rows[1]);
  EXPECT_EQ(s.find({"STRASSE"}), nullptr);  // folding keeps the sharp s
  EXPECT_EQ(s.find({"straße"}), &sites.rows[0]);
}

TEST(ComposeKey, PartsNeverRunTogether) {
  EXPECT_EQ(compose_key({"AbC"}), "abc");
  EXPECT_NE(compose_key({"ab", "c"}), compose_key({"a", "bc"}));
  // An empty part still keeps its place in the key, so a blank in the middle differs from one at
  // the end.
  EXPECT_NE(compose_key({"a", "", "b"}), compose_key({"a", "b", ""}));
  EXPECT_EQ(compose_key({"A", "B"}), compose_key({"a", "b"}));
}

// Each entry holds a key, a position and a row number. Passing over a row number skips every entry
// that carries it: for 10 both positions 0 and 1 are skipped and the answer is 2.
TEST(KeyIndex, FirstAndFirstOther) {
  KeyIndex k;
  k.add("x", 0, 10);
  k.add("x", 1, 10);  // the same row number twice, as a copy may hold
  k.add("x", 2, 11);
  k.add("x", 3, 12);
  EXPECT_EQ(k.first("x"), std::optional<std::size_t>(0));
  EXPECT_EQ(k.first_other("x", 10), std::optional<std::size_t>(2));
  EXPECT_EQ(k.first_other("x", 11), std::optional<std::size_t>(0));
  EXPECT_EQ(k.first("y"), std::nullopt);
  k.add("y", 4, 20);
  EXPECT_EQ(k.first_other("y", 20), std::nullopt);
}

}  // namespace
}  // namespace model
