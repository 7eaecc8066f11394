#include "model/schema.h"

#include <array>

namespace model {

namespace detail {
// Defined with the field catalogue; the sizes are the tables' value counts.
extern const std::array<FieldSchema, 18> ITEM_FIELDS;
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

// clang-format off
constexpr U8 ITEM_COLS[] = {1, 4, 0, 2, 9, 11, 3, 10, 12, 13, 14, 6, 15, 16, 7, 8, 17, 5};
constexpr U8 ITEM_SORT_KEYS[] = {4, 0, 2, 9, 11};
constexpr U8 CONNECTION_COLS[] = {0, 1, 4, 5, 8, 9, 2, 3, 6, 10, 15, 12, 13, 14, 16, 7, 11, 17};
constexpr U8 CONNECTION_SORT_KEYS[] = {0, 4, 5};
constexpr U8 SUPPLY_COLS[] = {0, 13, 1, 4, 5, 6, 7, 9, 10, 2, 3, 8, 11, 12};
constexpr U8 SUPPLY_SORT_KEYS[] = {0, 2};
constexpr U8 PORT_COLS[] = {0, 1, 2, 3, 4, 5};
constexpr U8 ROOM_COLS[] = {0, 3, 1, 2};
constexpr U8 LOCATION_COLS[] = {0, 1, 2, 5, 3, 4};
constexpr U8 MODEL_COLS[] = {0, 1, 2, 3, 4, 5, 7, 6};
constexpr U8 HISTORY_COLS[] = {0, 1, 2, 3, 4, 5, 6};
constexpr U8 COLS_2[] = {0, 1};
constexpr U8 COLS_3[] = {0, 1, 2};
constexpr U8 COLS_4[] = {0, 1, 2, 3};
constexpr U8 KEY_0[] = {0};
constexpr U8 KEY_01[] = {0, 1};
constexpr U8 KEY_012[] = {0, 1, 2};

using namespace detail;

// Indexed by TableId value; 14 is never a table and stays a blank slot.
constexpr std::array<TableSchema, 16> SCHEMAS = {{
    {"Sites", "site", "sites", "-sites", SITE_FIELDS, COLS_3, KEY_0, 0, TableId{0}},
    {"Rooms", "room", "rooms", "-rooms", ROOM_FIELDS, ROOM_COLS, KEY_01, 0, TableId{1}},
    {"Locations", "location", "locations", "-racks", LOCATION_FIELDS, LOCATION_COLS, KEY_012, 0, TableId{2}},
    {"Manufacturers", "manufacturer", "manufacturers", "-manufacturers", MANUFACTURER_FIELDS, COLS_2, KEY_0, 0, TableId{3}},
    {"Models", "model", "models", "-models", MODEL_FIELDS, MODEL_COLS, KEY_01, 0, TableId{4}},
    {"Types", "type", "types", "-types", TYPE_FIELDS, COLS_2, KEY_0, 0, TableId{5}},
    {"CPUs", "CPU", "CPUs", "-cpus", CPU_FIELDS, COLS_2, KEY_0, 0, TableId{6}},
    {"Memory", "memory size", "memory sizes", "-memory", MEMORY_FIELDS, COLS_2, KEY_0, 0, TableId{7}},
    {"Port types", "port type", "port types", "-porttypes", PORT_TYPE_FIELDS, COLS_4, KEY_0, 0, TableId{8}},
    {"Floors", "floor", "floors", "-floors", FLOOR_FIELDS, COLS_3, KEY_01, 0, TableId{9}},
    {"Inventory", "item", "items", "", ITEM_FIELDS, ITEM_COLS, ITEM_SORT_KEYS, 1, TableId{10}},
    {"Connections", "connection", "connections", "-connections", CONNECTION_FIELDS, CONNECTION_COLS, CONNECTION_SORT_KEYS, 0, TableId{11}},
    {"Supplies", "supply line", "supply lines", "-supplies", SUPPLY_FIELDS, SUPPLY_COLS, SUPPLY_SORT_KEYS, 0, TableId{12}},
    {"Ports", "port", "ports", "-ports", PORT_FIELDS, PORT_COLS, KEY_01, 0, TableId{13}},
    {},
    {"History", "change", "changes", "-history", HISTORY_FIELDS, HISTORY_COLS, KEY_0, 0, TableId{15}},
}};
// clang-format on

// What a list is identified by; the last key field is its name field.
constexpr std::array<std::span<const U8>, LIST_COUNT> KEY_FIELDS = {
    KEY_0,    // Sites: Name
    KEY_01,   // Rooms: Site, Name
    KEY_012,  // Locations: Site, Room, Name
    KEY_0,    // Manufacturers
    KEY_01,   // Models: Manufacturer, Model
    KEY_0,    // Types
    KEY_0,    // CPUs
    KEY_0,    // Memory
    KEY_0,    // Port types
    KEY_01,   // Floors: Site, Name
};

constexpr U8 REF_0[] = {0};
constexpr U8 REF_01[] = {0, 1};
constexpr U8 REF_03[] = {0, 3};
constexpr U8 ITEM_SITE[] = {10};
constexpr U8 ITEM_SITE_ROOM[] = {10, 11};
constexpr U8 ITEM_PLACE[] = {10, 11, 12};

constexpr ListRef SITE_REFS[] = {
    {TableId::list(ListId::Floors), REF_0},
    {TableId::list(ListId::Rooms), REF_0},
    {TableId::list(ListId::Locations), REF_0},
    {TableId::Items, ITEM_SITE},
};
constexpr ListRef ROOM_REFS[] = {
    {TableId::list(ListId::Locations), REF_01},
    {TableId::Items, ITEM_SITE_ROOM},
};
constexpr ListRef LOCATION_REFS[] = {
    {TableId::Items, ITEM_PLACE},
};
constexpr ListRef FLOOR_REFS[] = {
    {TableId::list(ListId::Rooms), REF_03},
};

// An out-of-range id is a caller's fault; answering with an empty slot keeps
// it from reading past the tables.
constexpr std::size_t slot(TableId id) {
  return id.value < SCHEMAS.size() ? id.value : std::size_t{14};
}

}  // namespace

std::optional<TableId> TableId::from_code(std::string_view code) {
  for (TableId id : TABLE_ORDER) {
    if (id.code() == code) return id;
  }
  return std::nullopt;
}

std::string_view TableId::code() const {
  if (*this == Items) return "items";
  std::string_view s = SCHEMAS[slot(*this)].suffix;
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return s;
}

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
  return "Text";
}

std::span<const std::uint8_t> key_fields(ListId l) {
  auto i = static_cast<std::size_t>(l);
  if (i >= LIST_COUNT) return {};
  return KEY_FIELDS[i];
}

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
    default:
      return {};
  }
}

}  // namespace model
