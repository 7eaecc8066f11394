/*
 * Holds the table schemas to a hand-written description: names, field order, column order, sort
 * keys, menus and the links between lists and the fields that name their rows. Other code
 * addresses fields by number, so moving or inserting a field shifts those numbers and shows up
 * here. Some tests compare against literal facts, others check rules across the tables, such as
 * unique keys or matching connection ends. A deliberate schema change usually needs the facts, the
 * field counts and the cases by field number updated together.
 */
#include "model/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace model {
namespace {

// TABLE_ORDER leaves out the history, so it is added here for the checks that apply to it as well.
std::vector<TableId> all_tables() {
  std::vector<TableId> v(TABLE_ORDER.begin(), TABLE_ORDER.end());
  v.push_back(TableId::History);
  return v;
}

// The labels are in field order, and cols, sort and sort_keys hold field numbers in that order.
// For Rooms, cols {0, 3, 1, 2} puts field 3, Floor, directly after Site although it is stored
// last.
struct TableFacts {
  TableId id;
  std::string_view code, title, singular, plural, suffix;
  std::vector<std::string_view> labels;
  std::vector<std::uint8_t> cols;
  std::uint8_t sort;
  std::vector<std::uint8_t> sort_keys;
};

const std::vector<TableFacts>& facts() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // lists are given by plain number, TableId{0} to TableId{9}, which also fixes the numbering that
  // ListId maps to.
  static const std::vector<TableFacts> f = {
      {TableId::Items,
       "items",
       "Inventory",
       "item",
       "items",
       "",
       {"Serial Number", "Component Type", "Asset Tag", "Manufacturer", "Model", "Notes",
        "Hostname", "Purchase Date", "PO", "Status", "Site", "Room", "Location", "Position (U)",
        "Height (U)", "CPU", "Memory", "Project"},
       {1, 4, 0, 2, 9, 11, 3, 10, 12, 13, 14, 6, 15, 16, 7, 8, 17, 5},
       1,
       {4, 0, 2, 9, 11}},
      {TableId::Connections,
       "connections",
       "Connections",
       "connection",
       "connections",
       "-connections",
       {"Cable ID", "Status", "Type", "Speed", "A Device", "A Port", "A Rack/Location", "A Serial",
        "B Device", "B Port", "B Rack/Location", "B Serial", "Cable", "Color", "Length", "VLAN",
        "Optic / SFP", "Notes"},
       {0, 1, 4, 5, 8, 9, 2, 3, 6, 10, 15, 12, 13, 14, 16, 7, 11, 17},
       0,
       {0, 4, 5}},
      {TableId::Supplies,
       "supplies",
       "Supplies",
       "supply line",
       "supply lines",
       "-supplies",
       {"Item", "Category", "Part / Model No.", "Manufacturer", "Type / Spec", "Connector", "Color",
        "Length", "Speed", "Quantity", "Minimum Qty", "Location", "Notes", "Class"},
       {0, 13, 1, 4, 5, 6, 7, 9, 10, 2, 3, 8, 11, 12},
       0,
       {0, 2}},
      {TableId::Ports,
       "ports",
       "Ports",
       "port",
       "ports",
       "-ports",
       {"Device", "Port", "Kind", "Port Type", "Speed", "Notes"},
       {0, 1, 2, 3, 4, 5},
       0,
       {0, 1}},
      {TableId{0},
       "sites",
       "Sites",
       "site",
       "sites",
       "-sites",
       {"Name", "Address", "Notes"},
       {0, 1, 2},
       0,
       {0}},
      {TableId{1},
       "rooms",
       "Rooms",
       "room",
       "rooms",
       "-rooms",
       {"Site", "Name", "Notes", "Floor"},
       {0, 3, 1, 2},
       0,
       {0, 1}},
      {TableId{2},
       "racks",
       "Locations",
       "location",
       "locations",
       "-racks",
       {"Site", "Room", "Name", "Units", "Notes", "Kind"},
       {0, 1, 2, 5, 3, 4},
       0,
       {0, 1, 2}},
      {TableId{3},
       "manufacturers",
       "Manufacturers",
       "manufacturer",
       "manufacturers",
       "-manufacturers",
       {"Name", "Notes"},
       {0, 1},
       0,
       {0}},
      {TableId{4},
       "models",
       "Models",
       "model",
       "models",
       "-models",
       {"Manufacturer", "Model", "Type", "Height (U)", "Ports", "Power Inputs", "Notes", "Outlets"},
       {0, 1, 2, 3, 4, 5, 7, 6},
       0,
       {0, 1}},
      {TableId{5}, "types", "Types", "type", "types", "-types", {"Name", "Notes"}, {0, 1}, 0, {0}},
      {TableId{6}, "cpus", "CPUs", "CPU", "CPUs", "-cpus", {"Name", "Notes"}, {0, 1}, 0, {0}},
      {TableId{7},
       "memory",
       "Memory",
       "memory size",
       "memory sizes",
       "-memory",
       {"Name", "Notes"},
       {0, 1},
       0,
       {0}},
      {TableId{8},
       "porttypes",
       "Port types",
       "port type",
       "port types",
       "-porttypes",
       {"Name", "Class", "Speed", "Notes"},
       {0, 1, 2, 3},
       0,
       {0}},
      {TableId{9},
       "floors",
       "Floors",
       "floor",
       "floors",
       "-floors",
       {"Site", "Name", "Notes"},
       {0, 1, 2},
       0,
       {0, 1}},
      {TableId::History,
       "history",
       "History",
       "change",
       "changes",
       "-history",
       {"Number", "When", "Who", "Action", "List", "Record", "Details"},
       {0, 1, 2, 3, 4, 5, 6},
       0,
       {0}},
  };
  return f;
}

TEST(Schema, TableFactsAndFieldLabelsInOrder) {
  // Loops over the facts and not over the schemas, so a new table has to be given an entry here
  // before it is compared.
  for (const TableFacts& f : facts()) {
    SCOPED_TRACE(f.title);
    const TableSchema& s = f.id.schema();
    EXPECT_EQ(s.id, f.id);
    EXPECT_EQ(f.id.code(), f.code);
    EXPECT_EQ(s.title, f.title);
    EXPECT_EQ(s.singular, f.singular);
    EXPECT_EQ(s.plural, f.plural);
    EXPECT_EQ(s.suffix, f.suffix);
    // Labels and field numbers are gathered into vectors so that each list is compared whole, with
    // its order and length, and is printed when it differs.
    std::vector<std::string_view> labels;
    for (const FieldSchema& fs : s.fields) labels.push_back(fs.label);
    EXPECT_EQ(labels, f.labels);
    EXPECT_EQ(std::vector<std::uint8_t>(s.cols.begin(), s.cols.end()), f.cols);
    EXPECT_EQ(s.sort, f.sort);
    EXPECT_EQ(std::vector<std::uint8_t>(s.sort_keys.begin(), s.sort_keys.end()), f.sort_keys);
  }
}

TEST(Schema, FieldCountsAreTheRowShapes) {
  // A row holds one text per field, so these counts are the widths that row literals elsewhere
  // must have.
  const std::vector<std::pair<TableId, std::size_t>> counts = {
      {TableId::Items, 18},    {TableId::Connections, 18},
      {TableId::Supplies, 14}, {TableId::Ports, 6},
      {TableId{0}, 3},         {TableId{1}, 4},
      {TableId{2}, 6},         {TableId{3}, 2},
      {TableId{4}, 8},         {TableId{5}, 2},
      {TableId{6}, 2},         {TableId{7}, 2},
      {TableId{8}, 4},         {TableId{9}, 3},
      {TableId::History, 7},
  };
  std::size_t total = 0;
  for (auto [id, n] : counts) {
    EXPECT_EQ(id.schema().fields.size(), n) << id.schema().title;
    total += id.schema().fields.size();
  }
  // The total is 56 for the four main tables, 36 for the ten lists and 7 for the history. It
  // guards the counts above against an entry being dropped from them.
  EXPECT_EQ(total, 99u);
}

TEST(Schema, KeysUniqueColsPermutationSortInRange) {
  for (TableId id : all_tables()) {
    const TableSchema& s = id.schema();
    SCOPED_TRACE(s.title);
    std::set<std::string_view> keys;
    for (const FieldSchema& f : s.fields) {
      // The insert reports false for a key that is already in the set, which is how a repeated key
      // within one table is caught. The same key in two tables is fine, as the set starts anew for
      // each.
      EXPECT_TRUE(keys.insert(f.key).second) << f.key;
      EXPECT_FALSE(f.label.empty());
      EXPECT_FALSE(f.col.empty());
      EXPECT_FALSE(f.help.empty());
      EXPECT_GT(f.max_len, 0u);
      EXPECT_GT(f.width, 0u);
    }
    std::vector<std::uint8_t> cols(s.cols.begin(), s.cols.end());
    // Once sorted, a complete column order reads 0, 1, 2 and so on. A field listed twice shows up
    // as a mismatch: {0, 1, 1, 2} has 1 where 2 is expected. The size is asserted first so that a
    // field left out is caught too.
    std::sort(cols.begin(), cols.end());
    ASSERT_EQ(cols.size(), s.fields.size());
    for (std::size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(cols[i], i);
    EXPECT_LT(s.sort, s.fields.size());
    for (auto k : s.sort_keys) EXPECT_LT(k, s.fields.size());
  }
}

TEST(Schema, TableIdCodes) {
  for (TableId id : TABLE_ORDER) {
    auto back = TableId::from_code(id.code());
    ASSERT_TRUE(back.has_value()) << id.code();
    EXPECT_EQ(*back, id);
  }
  struct Case {
    std::string_view code;
    std::optional<TableId> want;
  };
  // Codes have to match exactly: neither case nor a trailing space is forgiven. The locations list
  // goes by the code "racks", so "locations" is unknown. The history has a code but cannot be
  // reached by it, which keeps it out of whatever selects a table by code.
  const std::vector<Case> cases = {
      {"items", TableId::Items},   {"Items", std::nullopt},
      {"items ", std::nullopt},    {"history", std::nullopt},
      {"", std::nullopt},          {"racks", TableId::list(ListId::Locations)},
      {"locations", std::nullopt}, {"porttypes", TableId::list(ListId::PortTypes)},
      {"floors", TableId{9}},
  };
  for (const Case& c : cases) EXPECT_EQ(TableId::from_code(c.code), c.want) << c.code;
  EXPECT_EQ(TableId::list(ListId::Locations).code(), "racks");
  EXPECT_EQ(TableId::History.code(), "history");
  EXPECT_EQ(TableId::Items.schema().suffix, "");
  for (TableId id : all_tables()) {
    // Items are the exception with an empty suffix. For the others the suffix is a dash and the
    // code, so a changed code has to change both.
    if (id == TableId::Items) continue;
    EXPECT_EQ(id.schema().suffix, "-" + std::string(id.code()));
  }
}

TEST(Schema, UnknownIdsReadAsAnEmptyTable) {
  // Numbers without a table give a schema with no fields and an empty code, so a loop over the
  // fields does nothing. 14 is the first number after Ports, which is 13.
  for (TableId id : {TableId{14}, TableId::None, TableId{200}}) {
    EXPECT_TRUE(id.schema().fields.empty());
    EXPECT_EQ(id.code(), "");
  }
}

TEST(Schema, FieldKindNames) {
  EXPECT_EQ(field_kind_name(FieldKind::Text), "Text");
  EXPECT_EQ(field_kind_name(FieldKind::Date), "Date");
  EXPECT_EQ(field_kind_name(FieldKind::Number), "Number");
  EXPECT_EQ(field_kind_name(FieldKind::Menu), "Menu");
  EXPECT_EQ(field_kind_name(FieldKind::Suggest), "Suggest");
}

TEST(Schema, KeyFieldsAndListRefs) {
  struct Case {
    ListId list;
    std::vector<std::uint8_t> keys;
    std::vector<std::pair<TableId, std::vector<std::uint8_t>>> refs;
  };
  // The keys are field numbers in the list itself, and each reference gives another table and the
  // fields there that hold the same key parts in the same order. A floor is known by Site and
  // Name, fields 0 and 1, and a room names it in its Site and Floor, fields 0 and 3.
  // Manufacturers, models and the other lists without references are offered as choices but are
  // not tied to the rows that use them.
  const std::vector<Case> cases = {
      {ListId::Sites,
       {0},
       {{TableId{9}, {0}}, {TableId{1}, {0}}, {TableId{2}, {0}}, {TableId::Items, {10}}}},
      {ListId::Rooms, {0, 1}, {{TableId{2}, {0, 1}}, {TableId::Items, {10, 11}}}},
      {ListId::Locations, {0, 1, 2}, {{TableId::Items, {10, 11, 12}}}},
      {ListId::Manufacturers, {0}, {}},
      {ListId::Models, {0, 1}, {}},
      {ListId::Types, {0}, {}},
      {ListId::Cpus, {0}, {}},
      {ListId::Memory, {0}, {}},
      {ListId::PortTypes, {0}, {}},
      {ListId::Floors, {0, 1}, {{TableId{1}, {0, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TableId::list(c.list).code());
    auto k = key_fields(c.list);
    EXPECT_EQ(std::vector<std::uint8_t>(k.begin(), k.end()), c.keys);
    auto refs = list_refs(c.list);
    // Asserted and not just expected, because the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(refs.size(), c.refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
      EXPECT_EQ(refs[i].table, c.refs[i].first);
      EXPECT_EQ(std::vector<std::uint8_t>(refs[i].fields.begin(), refs[i].fields.end()),
                c.refs[i].second);
    }
  }
}

// The source that names rows of a list, by ListId.
ChoiceSource source_of(ListId l) {
  // Only the lists that other tables refer to need a source here. For the rest the caller's loop
  // over references has no turns, so the default is not used to judge a field.
  switch (l) {
    case ListId::Sites:
      return ChoiceSource::Sites;
    case ListId::Rooms:
      return ChoiceSource::Rooms;
    case ListId::Locations:
      return ChoiceSource::Locations;
    case ListId::Floors:
      return ChoiceSource::Floors;
    default:
      return ChoiceSource::None;
  }
}

TEST(Schema, EveryListRefFieldCarriesTheSourceOfItsKeyPart) {
  for (std::size_t i = 0; i < LIST_COUNT; ++i) {
    const auto l = static_cast<ListId>(i);
    const TableSchema& list = TableId::list(l).schema();
    auto keys = key_fields(l);
    for (const ListRef& ref : list_refs(l)) {
      ASSERT_EQ(ref.fields.size(), keys.size());
      const TableSchema& s = ref.table.schema();
      // For the locations referred to by items, the parts are fields 10, 11 and 12. The first two
      // take their sources from the Site and Room fields of the locations list, giving Sites and
      // Rooms, and the last is the location's own name, giving Locations.
      for (std::size_t k = 0; k < keys.size(); ++k) {
        ASSERT_LT(ref.fields[k], s.fields.size());
        const FieldSchema& f = s.fields[ref.fields[k]];
        // The name part names this list; the parts before it name the lists
        // that this list's own key fields name.
        const ChoiceSource want = k + 1 == keys.size() ? source_of(l) : list.fields[keys[k]].source;
        EXPECT_EQ(f.source, want) << s.title << " " << f.label;
        EXPECT_EQ(f.kind, FieldKind::Menu) << s.title << " " << f.label;
      }
    }
  }
}

TEST(Schema, ChoiceSourcesAreCarriedByExactlyTheseFields) {
  using C = ChoiceSource;
  // Each entry is a source, a table number and a label. Lists are numbered below 10, then come
  // Items as 10, Connections as 11, Supplies as 12 and Ports as 13. As whole sets are compared, a
  // field that gains a source fails the test just as one that loses it does.
  std::set<std::tuple<C, std::uint8_t, std::string_view>> want = {
      {C::Items, 11, "A Device"},
      {C::Items, 11, "B Device"},
      {C::Items, 13, "Device"},
      {C::Places, 11, "A Rack/Location"},
      {C::Places, 11, "B Rack/Location"},
      {C::Places, 12, "Location"},
      {C::Optics, 11, "Optic / SFP"},
      {C::Sites, 1, "Site"},
      {C::Sites, 2, "Site"},
      {C::Sites, 9, "Site"},
      {C::Sites, 10, "Site"},
      {C::Rooms, 2, "Room"},
      {C::Rooms, 10, "Room"},
      {C::Locations, 10, "Location"},
      {C::Floors, 1, "Floor"},
      {C::Manufacturers, 4, "Manufacturer"},
      {C::Manufacturers, 10, "Manufacturer"},
      {C::Manufacturers, 12, "Manufacturer"},
      {C::Models, 10, "Model"},
      {C::Types, 4, "Type"},
      {C::Types, 10, "Component Type"},
      {C::Cpus, 10, "CPU"},
      {C::Memory, 10, "Memory"},
      {C::PortTypes, 13, "Port Type"},
      {C::Ports, 11, "A Port"},
      {C::Ports, 11, "B Port"},
  };
  std::set<std::tuple<C, std::uint8_t, std::string_view>> got;
  for (TableId id : all_tables()) {
    for (const FieldSchema& f : id.schema().fields) {
      if (f.source != C::None) got.insert({f.source, id.value, f.label});
    }
  }
  EXPECT_EQ(got, want);
}

// The field number is not checked, so a caller has to stay below the table's field count.
const FieldSchema& field(TableId t, std::size_t i) { return t.schema().fields[i]; }

std::vector<std::string_view> aliases(const FieldSchema& f) {
  return {f.aliases.begin(), f.aliases.end()};
}

bool has_alias(const FieldSchema& f, std::string_view a) {
  return std::find(f.aliases.begin(), f.aliases.end(), a) != f.aliases.end();
}

TEST(Schema, FieldDetails) {
  const FieldSchema& serial = field(TableId::Items, 0);
  // The column heading is held apart from the label. They agree for the serial number, but
  // Position (U) is headed "Pos" and Minimum Qty "Min".
  EXPECT_EQ(serial.col, "Serial Number");
  EXPECT_EQ(serial.key, "serial");
  EXPECT_EQ(serial.max_len, 64u);
  EXPECT_EQ(serial.width, 24u);
  // The aliases are written in lower case without spaces and are compared in order, so moving one
  // fails as much as dropping it.
  EXPECT_EQ(aliases(serial), (std::vector<std::string_view>{"serialnumber", "serial", "sn",
                                                            "serialno", "serialnum"}));
  EXPECT_EQ(serial.help,
            "The manufacturer's serial number. An Asset Tag or a Serial Number is required.");

  const FieldSchema& pos = field(TableId::Items, 13);
  EXPECT_EQ(pos.col, "Pos");
  EXPECT_EQ(pos.kind, FieldKind::Number);
  EXPECT_TRUE(pos.right);
  EXPECT_EQ(pos.max_len, 4u);

  EXPECT_EQ(field(TableId::Items, 7).kind, FieldKind::Date);
  EXPECT_EQ(field(TableId::Items, 6).max_len, 253u);
  EXPECT_EQ(field(TableId::Items, 5).max_len, 1000u);
  EXPECT_EQ(field(TableId::Items, 9).kind, FieldKind::Menu);

  // Only the Supplies Location takes the header "location".
  EXPECT_EQ(field(TableId::Items, 12).label, "Location");
  EXPECT_FALSE(has_alias(field(TableId::Items, 12), "location"));
  EXPECT_TRUE(has_alias(field(TableId::Supplies, 11), "location"));

  // Shared header keys within one table.
  EXPECT_TRUE(has_alias(field(TableId::Connections, 0), "cable"));
  EXPECT_EQ(field(TableId::Connections, 12).label, "Cable");
  // Category and Type / Spec both answer to "type", so that header alone does not settle which
  // supplies field is meant.
  EXPECT_TRUE(has_alias(field(TableId::Supplies, 1), "type"));
  EXPECT_TRUE(has_alias(field(TableId::Supplies, 4), "type"));

  EXPECT_EQ(field(TableId::Supplies, 9).max_len, 9u);
  EXPECT_EQ(field(TableId::Supplies, 10).max_len, 9u);
  EXPECT_EQ(field(TableId::Supplies, 10).col, "Min");
  EXPECT_EQ(field(TableId::Supplies, 13).max_len, 10u);
  EXPECT_EQ(field(TableId::Ports, 4).max_len, 12u);
  EXPECT_EQ(field(TableId::History, 6).max_len, 4000u);
  EXPECT_EQ(field(TableId::History, 0).col, "No.");
  EXPECT_TRUE(field(TableId::History, 0).right);
  EXPECT_EQ(field(TableId::Connections, 15).help,
            "The VLAN or network the link carries, or 'trunk'.");
}

TEST(Schema, ConnectionEndsMatchSideForSide) {
  // Fields 4 to 7 describe end A and 8 to 11 end B in the same order, so adding 4 leads from one
  // end to the other. The first letter is cut off before the labels are compared, which turns "A
  // Port" and "B Port" both into " Port". Code that swaps or compares ends by this offset depends
  // on the match.
  for (std::size_t i = 4; i < 8; ++i) {
    const FieldSchema& a = field(TableId::Connections, i);
    const FieldSchema& b = field(TableId::Connections, i + 4);
    SCOPED_TRACE(a.label);
    EXPECT_EQ(a.label.substr(1), b.label.substr(1));
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.max_len, b.max_len);
    EXPECT_EQ(a.width, b.width);
  }
}

TEST(Schema, ListShapes) {
  for (std::size_t i = 0; i < LIST_COUNT; ++i) {
    // The list number is used directly as the table number here, which holds because the lists
    // come first.
    const TableSchema& s = TableId{static_cast<std::uint8_t>(i)}.schema();
    bool notes = false;
    for (const FieldSchema& f : s.fields) {
      if (f.label == "Notes") {
        notes = true;
        EXPECT_EQ(f.max_len, 1000u) << s.title;
      }
    }
    EXPECT_TRUE(notes) << s.title;
  }
  // These are the lists known by a name alone. The others start with the site or manufacturer that
  // their key begins with, so field 0 is not their name.
  for (ListId l : {ListId::Sites, ListId::Manufacturers, ListId::Types, ListId::Cpus,
                   ListId::Memory, ListId::PortTypes}) {
    EXPECT_EQ(TableId::list(l).schema().fields[0].label, "Name");
  }
  const TableSchema& locations = TableId::list(ListId::Locations).schema();
  EXPECT_EQ(locations.fields[5].label, "Kind");
  // Kind is stored last, as field 5, but stands fourth in the column order, between Name and
  // Units. The stored place and the column place are independent, so a field can be appended
  // without changing the numbers of the older ones.
  EXPECT_EQ(locations.cols[3], 5);
  const TableSchema& models = TableId::list(ListId::Models).schema();
  EXPECT_EQ(models.fields[6].label, "Notes");
  EXPECT_EQ(models.fields[7].label, "Outlets");
  // Outlets is stored after Notes but comes before it in the column order, which keeps Notes as
  // the last column.
  EXPECT_EQ(models.cols[6], 7);
  EXPECT_EQ(models.cols[7], 6);
  for (const FieldSchema& f : TableId::History.schema().fields) EXPECT_TRUE(f.aliases.empty());
}

TEST(Schema, FixedChoices) {
  struct Case {
    TableId table;
    std::size_t field;
    std::size_t count;
    std::string_view first, last;
  };
  // Each case gives the number of choices and the two at the ends, so a choice added, removed or
  // moved to an end is noticed, while a swap in the middle is not. Menus that occur in several
  // tables, such as the twelve speeds from 10M to 400G, are listed for each field that offers
  // them.
  const std::vector<Case> cases = {
      {TableId::Items, 1, 17, "Server", "Other"},
      {TableId::Items, 9, 4, "Deployed", "Decommissioned"},
      {TableId::Connections, 1, 5, "Active", "Decommissioned"},
      {TableId::Connections, 2, 9, "Copper", "Other"},
      {TableId::Connections, 3, 12, "10M", "400G"},
      {TableId::Connections, 12, 14, "Cat5e", "Coax"},
      {TableId::Connections, 13, 13, "Blue", "Violet"},
      {TableId::Connections, 14, 19, "0.5 m", "25 ft"},
      {TableId::Supplies, 1, 13, "Fiber patch cable", "Other"},
      {TableId::Supplies, 4, 18, "OM3 duplex", "100GBASE-LR4"},
      {TableId::Supplies, 5, 13, "LC/LC", "Bare / pigtail"},
      {TableId::Supplies, 6, 13, "Blue", "Violet"},
      {TableId::Supplies, 7, 19, "0.5 m", "25 ft"},
      {TableId::Supplies, 8, 12, "10M", "400G"},
      {TableId::Supplies, 13, 3, "Supply", "Cable"},
      {TableId::Ports, 2, 6, "Network", "Other"},
      {TableId::Ports, 4, 12, "10M", "400G"},
      {TableId{2}, 5, 5, "Rack", "Closet"},
      {TableId{4}, 2, 17, "Server", "Other"},
      {TableId{8}, 1, 6, "Network", "Other"},
      {TableId{8}, 2, 12, "10M", "400G"},
  };
  std::size_t with_choices = 0;
  for (TableId id : all_tables()) {
    // Each field with choices adds one, so the total has to equal the number of cases. A field
    // that gains a menu fails here until it has a case of its own.
    for (const FieldSchema& f : id.schema().fields) with_choices += !f.choices.empty();
  }
  EXPECT_EQ(with_choices, cases.size());
  for (const Case& c : cases) {
    const FieldSchema& f = field(c.table, c.field);
    SCOPED_TRACE(f.label);
    // Asserted because reading the first or last choice of an empty list is undefined. No case
    // expects a count of zero.
    ASSERT_EQ(f.choices.size(), c.count);
    EXPECT_EQ(f.choices.front(), c.first);
    EXPECT_EQ(f.choices.back(), c.last);
  }
  // The port kinds are the one menu checked in full, so here the order in the middle counts as
  // well.
  const FieldSchema& kind = field(TableId::Ports, 2);
  EXPECT_EQ(std::vector<std::string_view>(kind.choices.begin(), kind.choices.end()),
            (std::vector<std::string_view>{"Network", "Power in", "Power out", "Console",
                                           "Management", "Other"}));
}

}  // namespace
}  // namespace model
