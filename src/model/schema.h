// The fixed shape of the fifteen tables: how tables are named inside and
// outside the program, and the static descriptors of tables and fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace model {

enum class ListId : std::uint8_t {
  Sites = 0,
  Rooms = 1,
  Locations = 2,
  Manufacturers = 3,
  Models = 4,
  Types = 5,
  Cpus = 6,
  Memory = 7,
  PortTypes = 8,
  Floors = 9,
};
inline constexpr std::size_t LIST_COUNT = 10;

struct TableSchema;

// Per-table arrays hold one slot for each table's id, 0 to 15 (14 stays
// blank), and are indexed by TableId::index().
inline constexpr std::size_t TABLE_SLOTS = 16;

// One byte naming a table: 0-9 the lists (by ListId), 10-13 the data tables,
// 15 History, 255 no table.
struct TableId {
  std::uint8_t value = 255;

  static const TableId Items;
  static const TableId Connections;
  static const TableId Supplies;
  static const TableId Ports;
  static const TableId History;
  static const TableId None;

  static constexpr TableId list(ListId l) { return TableId{static_cast<std::uint8_t>(l)}; }
  // The fourteen data tables only, byte for byte.
  static std::optional<TableId> from_code(std::string_view code);

  constexpr bool is_list() const { return value < LIST_COUNT; }
  constexpr ListId list_id() const { return static_cast<ListId>(value); }
  constexpr bool is_none() const { return value == 255; }
  // Its place in a per-table array (None falls on History's).
  constexpr std::size_t index() const { return value % TABLE_SLOTS; }
  std::string_view code() const;
  const TableSchema& schema() const;

  friend constexpr bool operator==(TableId, TableId) = default;
  friend constexpr auto operator<=>(TableId, TableId) = default;
};

inline constexpr TableId TableId::Items{10};
inline constexpr TableId TableId::Connections{11};
inline constexpr TableId TableId::Supplies{12};
inline constexpr TableId TableId::Ports{13};
inline constexpr TableId TableId::History{15};
inline constexpr TableId TableId::None{255};
static_assert(TableId::History.value < TABLE_SLOTS);

enum class FieldKind : std::uint8_t { Text = 0, Date = 1, Number = 2, Menu = 3, Suggest = 4 };
std::string_view field_kind_name(FieldKind k);

enum class ChoiceSource : std::uint8_t {
  None = 0,
  Items = 1,
  Places = 2,
  Optics = 3,
  Sites = 4,
  Rooms = 5,
  Locations = 6,
  Floors = 7,
  Manufacturers = 8,
  Models = 9,
  Types = 10,
  Cpus = 11,
  Memory = 12,
  PortTypes = 13,
  Ports = 14,
};

struct FieldSchema {
  std::string_view label;
  std::string_view col;
  std::string_view key;
  std::span<const std::string_view> choices = {};
  std::string_view help;
  std::span<const std::string_view> aliases = {};
  std::uint32_t max_len = 0;
  std::uint32_t width = 0;
  ChoiceSource source = ChoiceSource::None;
  FieldKind kind = FieldKind::Text;
  bool right = false;
};

struct TableSchema {
  std::string_view title;
  std::string_view singular;
  std::string_view plural;
  std::string_view suffix;
  std::span<const FieldSchema> fields;
  std::span<const std::uint8_t> cols;
  std::span<const std::uint8_t> sort_keys;
  std::uint8_t sort = 0;
  TableId id;
};

inline constexpr std::array<TableId, 14> TABLE_ORDER = {
    TableId{10}, TableId{11}, TableId{12}, TableId{13}, TableId{0}, TableId{1}, TableId{2},
    TableId{3},  TableId{4},  TableId{5},  TableId{6},  TableId{7}, TableId{8}, TableId{9},
};

// A field of another table that names a row of a list: the referencing table
// and its fields holding, in order, the values of the list's key fields.
struct ListRef {
  TableId table;
  std::span<const std::uint8_t> fields;
};

std::span<const std::uint8_t> key_fields(ListId l);
std::span<const ListRef> list_refs(ListId l);

}  // namespace model
