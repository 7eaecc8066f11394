/*
 * Holds the static descriptors of the tables and answers questions about them without keeping any
 * changing state. The column, key and reference arrays contain field numbers, and SCHEMAS,
 * KEY_FIELDS and the ListRef arrays are built as spans over them. A TableId reaches its descriptor
 * through slot(), which code() and schema() share, while from_code() goes the other way by
 * comparing a string with the code() of each table in TABLE_ORDER. key_fields() and list_refs()
 * belong together: the first tells which fields identify a row of a list, the second where other
 * tables hold those same values.
 */
#include "model/schema.h"

#include <array>

#include "model/field_index.h"

namespace model {

namespace detail {
// Defined with the field catalogue; the sizes are the tables' value counts.
extern const std::array<FieldSchema, 18> ITEM_FIELDS;
// SCHEMAS can be constexpr although these values are not visible here, because a span needs only
// the array's address and the size given in its type. A count changed in the catalogue must
// therefore be changed here too.
extern const std::array<FieldSchema, 18> CONNECTION_FIELDS;
extern const std::array<FieldSchema, 14> SUPPLY_FIELDS;
extern const std::array<FieldSchema, 6> PORT_FIELDS;
extern const std::array<FieldSchema, 3> SITE_FIELDS;
extern const std::array<FieldSchema, 4> ROOM_FIELDS;
extern const std::array<FieldSchema, 6> LOCATION_FIELDS;
extern const std::array<FieldSchema, 2> MANUFACTURER_FIELDS;
extern const std::array<FieldSchema, 8> MODEL_FIELDS;
extern const std::array<FieldSchema, 2> TYPE_FIELDS;
extern const std::array<FieldSchema, 2> CPU_FIELDS;
extern const std::array<FieldSchema, 2> MEMORY_FIELDS;
extern const std::array<FieldSchema, 4> PORT_TYPE_FIELDS;
extern const std::array<FieldSchema, 3> FLOOR_FIELDS;
extern const std::array<FieldSchema, 7> HISTORY_FIELDS;
}  // namespace detail

namespace {

using U8 = std::uint8_t;

using namespace fields;

// clang-format off
constexpr U8 ITEM_COLS[] = {
    items::TYPE, items::MODEL, items::SERIAL, items::TAG, items::STATUS, items::ROOM,
    items::MANUFACTURER, items::SITE, items::LOCATION, items::POSITION, items::HEIGHT,
    items::HOSTNAME, items::CPU, items::MEMORY, items::DATE, items::PO, items::PROJECT,
    items::NOTES,
};
constexpr U8 ITEM_SORT_KEYS[] = {items::MODEL, items::SERIAL, items::TAG, items::STATUS, items::ROOM};
// The numbers are fields of the table, and their order is the column order. The 18 entries cover
// the 18 fields of CONNECTION_FIELDS, so a new field needs an entry here as well.
constexpr U8 CONNECTION_COLS[] = {
    connections::CABLE_ID, connections::STATUS, connections::A_DEVICE, connections::A_PORT,
    connections::B_DEVICE, connections::B_PORT, connections::TYPE, connections::SPEED,
    connections::A_LOCATION, connections::B_LOCATION, connections::VLAN, connections::CABLE,
    connections::COLOR, connections::LENGTH, connections::OPTIC, connections::A_SERIAL,
    connections::B_SERIAL, connections::NOTES,
};
constexpr U8 CONNECTION_SORT_KEYS[] = {connections::CABLE_ID, connections::A_DEVICE, connections::A_PORT};
constexpr U8 SUPPLY_COLS[] = {
    supplies::ITEM, supplies::CLASS, supplies::CATEGORY, supplies::SPEC, supplies::CONNECTOR,
    supplies::COLOR, supplies::LENGTH, supplies::QUANTITY, supplies::MINIMUM, supplies::PART,
    supplies::MANUFACTURER, supplies::SPEED, supplies::LOCATION, supplies::NOTES,
};
constexpr U8 SUPPLY_SORT_KEYS[] = {supplies::ITEM, supplies::PART};
// Ports is not one of the lists, so this serves only as its sort keys and has no entry in
// KEY_FIELDS.
constexpr U8 PORT_KEY[] = {ports::DEVICE, ports::PORT};
constexpr U8 ROOM_COLS[] = {rooms::SITE, rooms::FLOOR, rooms::NAME, rooms::NOTES};
constexpr U8 LOCATION_COLS[] = {
    locations::SITE, locations::ROOM, locations::NAME, locations::KIND, locations::UNITS,
    locations::NOTES,
};
constexpr U8 MODEL_COLS[] = {
    models::MANUFACTURER, models::MODEL, models::TYPE, models::HEIGHT, models::PORTS,
    models::POWER_INPUTS, models::OUTLETS, models::NOTES,
};
// Every field in catalogue order.
constexpr U8 COLS_2[] = {0, 1};
// Shared by tables with the same number of fields, here Sites and Floors. A fourth field in one of
// them calls for a different array for that table, not a longer one here.
constexpr U8 COLS_3[] = {0, 1, 2};
constexpr U8 COLS_4[] = {0, 1, 2, 3};
constexpr U8 COLS_6[] = {0, 1, 2, 3, 4, 5};
constexpr U8 COLS_7[] = {0, 1, 2, 3, 4, 5, 6};
// Used twice, as the sort keys of Rooms and as the identity of a room in KEY_FIELDS, so a change
// affects both. The site comes first because a room is identified within its site, and the name
// must stay last.
constexpr U8 ROOM_KEY[] = {rooms::SITE, rooms::NAME};
constexpr U8 LOCATION_KEY[] = {locations::SITE, locations::ROOM, locations::NAME};
constexpr U8 MODEL_KEY[] = {models::MANUFACTURER, models::MODEL};
constexpr U8 FLOOR_KEY[] = {floors::SITE, floors::NAME};
// The tables named by their first field alone.
static_assert(sites::NAME == 0 && manufacturers::NAME == 0 && types::NAME == 0 && cpus::NAME == 0 &&
              memory::NAME == 0 && port_types::NAME == 0 && history::NUMBER == 0);
constexpr U8 NAME_KEY[] = {0};

using namespace detail;

// Indexed by TableId value; 14 is never a table and stays a blank slot.
constexpr std::array<TableSchema, TABLE_SLOTS> SCHEMAS = {{
    {"Sites", "site", "sites", "-sites", SITE_FIELDS, COLS_3, NAME_KEY, 0, TableId{0}},
    {"Rooms", "room", "rooms", "-rooms", ROOM_FIELDS, ROOM_COLS, ROOM_KEY, 0, TableId{1}},
    {"Locations", "location", "locations", "-racks", LOCATION_FIELDS, LOCATION_COLS, LOCATION_KEY, 0, TableId{2}},
    {"Manufacturers", "manufacturer", "manufacturers", "-manufacturers", MANUFACTURER_FIELDS, COLS_2, NAME_KEY, 0, TableId{3}},
    {"Models", "model", "models", "-models", MODEL_FIELDS, MODEL_COLS, MODEL_KEY, 0, TableId{4}},
    {"Types", "type", "types", "-types", TYPE_FIELDS, COLS_2, NAME_KEY, 0, TableId{5}},
    {"CPUs", "CPU", "CPUs", "-cpus", CPU_FIELDS, COLS_2, NAME_KEY, 0, TableId{6}},
    {"Memory", "memory size", "memory sizes", "-memory", MEMORY_FIELDS, COLS_2, NAME_KEY, 0, TableId{7}},
    {"Port types", "port type", "port types", "-porttypes", PORT_TYPE_FIELDS, COLS_4, NAME_KEY, 0, TableId{8}},
    {"Floors", "floor", "floors", "-floors", FLOOR_FIELDS, COLS_3, FLOOR_KEY, 0, TableId{9}},
    {"Inventory", "item", "items", "", ITEM_FIELDS, ITEM_COLS, ITEM_SORT_KEYS, 1, TableId{10}},
    {"Connections", "connection", "connections", "-connections", CONNECTION_FIELDS, CONNECTION_COLS, CONNECTION_SORT_KEYS, 0, TableId{11}},
    {"Supplies", "supply line", "supply lines", "-supplies", SUPPLY_FIELDS, SUPPLY_COLS, SUPPLY_SORT_KEYS, 0, TableId{12}},
    {"Ports", "port", "ports", "-ports", PORT_FIELDS, COLS_6, PORT_KEY, 0, TableId{13}},
    {},
    {"History", "change", "changes", "-history", HISTORY_FIELDS, COLS_7, NAME_KEY, 0, TableId{15}},
}};
// clang-format on

// What a list is identified by; the last key field is its name field.
constexpr std::array<std::span<const U8>, LIST_COUNT> KEY_FIELDS = {
    NAME_KEY,      // Sites
    ROOM_KEY,      // Rooms
    LOCATION_KEY,  // Locations
    NAME_KEY,      // Manufacturers
    MODEL_KEY,     // Models
    NAME_KEY,      // Types
    NAME_KEY,      // CPUs
    NAME_KEY,      // Memory
    NAME_KEY,      // Port types
    FLOOR_KEY,     // Floors
};

// These arrays are named because a ListRef holds only a span, which does not own its elements;
// static storage keeps the spans handed out by list_refs() valid for the whole run.
constexpr U8 FLOOR_SITE[] = {floors::SITE};
constexpr U8 ROOM_SITE[] = {rooms::SITE};
constexpr U8 ROOM_FLOOR[] = {rooms::SITE, rooms::FLOOR};
constexpr U8 LOCATION_SITE[] = {locations::SITE};
constexpr U8 LOCATION_ROOM[] = {locations::SITE, locations::ROOM};
constexpr U8 ITEM_SITE[] = {items::SITE};
constexpr U8 ITEM_SITE_ROOM[] = {items::SITE, items::ROOM};
constexpr U8 ITEM_PLACE[] = {items::SITE, items::ROOM, items::LOCATION};

constexpr ListRef SITE_REFS[] = {
    {TableId::list(ListId::Floors), FLOOR_SITE},
    {TableId::list(ListId::Rooms), ROOM_SITE},
    {TableId::list(ListId::Locations), LOCATION_SITE},
    {TableId::Items, ITEM_SITE},
};
// The fields pair by position with ROOM_KEY, {SITE, NAME}. A location with SITE "North" and ROOM
// "B2" thus names the room whose SITE is "North" and NAME is "B2"; swapping the two fields in
// LOCATION_ROOM would compare a site with a room name.
constexpr ListRef ROOM_REFS[] = {
    {TableId::list(ListId::Locations), LOCATION_ROOM},
    {TableId::Items, ITEM_SITE_ROOM},
};
constexpr ListRef LOCATION_REFS[] = {
    {TableId::Items, ITEM_PLACE},
};
// The room's SITE and FLOOR pair with the floor's SITE and NAME, in the order of FLOOR_KEY.
constexpr ListRef FLOOR_REFS[] = {
    {TableId::list(ListId::Rooms), ROOM_FLOOR},
};

// An out-of-range id is a caller's fault; answering with an empty slot keeps
// it from reading past the tables.
constexpr std::size_t slot(TableId id) {
  // None (255) ends up at 14, the blank slot, and 15 stays History. This differs from
  // TableId::index(), where 255 % 16 gives 15, so the two must not be exchanged: None would then
  // get History's descriptor.
  return id.value < SCHEMAS.size() ? id.value : std::size_t{14};
}

}  // namespace

// Tries the tables of TABLE_ORDER in turn and compares exactly, case included. History is not in
// that order, so "history" gives nullopt although History has that code; an empty string also
// gives nullopt, since no table in the order has an empty code.
std::optional<TableId> TableId::from_code(std::string_view code) {
  for (TableId id : TABLE_ORDER) {
    if (id.code() == code) return id;
  }
  return std::nullopt;
}

std::string_view TableId::code() const {
  // Items has an empty suffix, so without this case its code would be empty, the same as that of
  // None, and from_code("") would find Items.
  if (*this == Items) return "items";
  // The code comes from the suffix and not from the title: Locations has "-racks" and so the code
  // "racks". The view points into a string literal, so dropping the leading hyphen copies nothing
  // and the result stays valid.
  std::string_view s = SCHEMAS[slot(*this)].suffix;
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return s;
}

// Never fails: None and other ids without a table get the blank slot, whose spans are empty and
// whose id is the default 255, that is None. The reference is to static data and may be kept.
const TableSchema& TableId::schema() const { return SCHEMAS[slot(*this)]; }

std::string_view field_kind_name(FieldKind k) {
  switch (k) {
    case FieldKind::Text:
      return "Text";
    case FieldKind::Date:
      return "Date";
    case FieldKind::Number:
      return "Number";
    case FieldKind::Menu:
      return "Menu";
    case FieldKind::Suggest:
      return "Suggest";
  }
  // Reached only by a value that matches no enumerator; it gets the name of FieldKind::Text, the
  // default kind of a FieldSchema.
  return "Text";
}

std::span<const std::uint8_t> key_fields(ListId l) {
  auto i = static_cast<std::size_t>(l);
  // A ListId can carry any byte, for example when list_id() is called on Items, which yields 10.
  // That is no index into the ten entries of KEY_FIELDS, so the answer is an empty span.
  if (i >= LIST_COUNT) return {};
  return KEY_FIELDS[i];
}

// Each returned ListRef has as many fields as key_fields() gives for the same list, in the same
// order: one for Sites, two for Rooms and Floors, three for Locations.
std::span<const ListRef> list_refs(ListId l) {
  switch (l) {
    case ListId::Sites:
      return SITE_REFS;
    case ListId::Rooms:
      return ROOM_REFS;
    case ListId::Locations:
      return LOCATION_REFS;
    case ListId::Floors:
      return FLOOR_REFS;
    // Manufacturers, Models, Types, Cpus, Memory and PortTypes come here, as does a value outside
    // the enumeration, and callers get an empty span.
    default:
      return {};
  }
}

}  // namespace model
