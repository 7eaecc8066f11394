// How rows are named for people and found again from such names: row labels,
// item names, ports, places and racks, with indexes built once per pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/model.h"

namespace model {

// ---------------------------------------------------------------- labels

// The display name of a row, also the key of its journal entries.
std::string row_label(TableId table, RowValues values);

// Neither empty nor a placeholder.
bool is_usable_name(std::string_view s);

// An item's Asset Tag when usable, else its Serial Number when usable, else
// its Asset Tag as it is.
std::string item_name(RowValues item);

// fold(a) U+0001 fold(b); none when either text is empty.
std::optional<std::string> pair_key(std::string_view a, std::string_view b);

// "Site / Name", "Site / Room / Name", "Manufacturer Model": the non-empty
// parts joined.
std::string place_text2(std::string_view a, std::string_view b);
std::string place_text3(std::string_view a, std::string_view b, std::string_view c);
std::string join_words(std::string_view a, std::string_view b);

// One of "Rack", "Shelf", "Desk", "Bin", "Closet": a Locations row's valid
// Kind, else what its Name suggests.
std::string_view location_kind(RowValues location);
// The kind the first word names, else "Rack" (also for an empty text).
std::string_view location_kind_from_name(std::string_view name);

// The rack units an item fills, first and last, both counted from 1.
struct RackSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const RackSpan&, const RackSpan&) = default;
};
// None unless Position (U) is a whole number of at least 1; a Height that is
// not a whole number of at least 1 counts as 1.
std::optional<RackSpan> rack_span(RowValues item);
// The first item has a Location, both stand at the same Site, Room and
// Location, and neither is out of service (Stock, Reserved, Decommissioned).
bool occupies_rack(RowValues a, RowValues b);
// An item whose Status is Stock, Reserved or Decommissioned fills no rack.
bool out_of_service(std::string_view status);
// A connection whose Status is Decommissioned, Spare or Disabled holds no port.
bool idle_connection(std::string_view status);

// ------------------------------------------------- lookups without an index
// Each scans a whole table: for one row at a time only. Passes over many rows
// use the indexes below, which give the same answers.

// By Asset Tag over all items first (a placeholder tag counts as empty), then
// by usable Serial Number; the first row in table order. None for an empty or
// placeholder name.
const Row* find_item(const TableSet& tables, std::string_view name);
// The Ports rows whose Device equals the item's usable tag, else its usable
// serial, in table order; empty without either.
std::vector<const Row*> ports_of_item(const TableSet& tables, RowValues item);
// The first port of the item that device names whose Port equals port.
const Row* find_port(const TableSet& tables, std::string_view device, std::string_view port);
// Whether the first Locations row with this Site, Room and Name is a rack; an
// unknown place is a rack unless its first word names another kind; an empty
// location never is.
bool is_rack(const TableSet& tables, std::string_view site, std::string_view room,
             std::string_view location);
// Whether the port (device, port) at end `end` (0 A, 1 B) of a connection is
// the port (device2, port2) of another end. items holds the item rows
// already resolved for the ends A and B (nullptr for none); only items[end]
// is read.
bool same_port(const TableSet& tables, std::array<const Row*, 2> items, int end,
               std::string_view device, std::string_view port, std::string_view device2,
               std::string_view port2);

// -------------------------------------------------------------- indexes
// Built over a TableSet for one pass and used only while the tables it was
// built over stay unchanged: they hold row positions. Every key is folded, and
// where several rows share a key the first row in table order is the one
// found, as the scanning lookups find it.

// The key of several names: each part folded, the parts kept apart exactly
// (no text of the parts can make two different lists meet). One part gives
// fold of it alone.
std::string compose_key(std::span<const std::string_view> parts);
std::string compose_key(std::initializer_list<std::string_view> parts);

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

// Key -> the first row carrying it and, for the uniqueness tests that pass
// over the row under check, the first later row whose number differs.
class KeyIndex {
 public:
  void reserve(std::size_t n) { map_.reserve(n); }
  // Rows must be added in table order.
  void add(std::string key, std::size_t pos, std::uint64_t row_number);
  std::optional<std::size_t> first(std::string_view key) const;
  // The first row under key whose row number is not skip; with no skip, the
  // first row.
  std::optional<std::size_t> first_other(std::string_view key,
                                         std::optional<std::uint64_t> skip) const;
  std::size_t size() const { return map_.size(); }

 private:
  static constexpr std::uint32_t NONE = UINT32_MAX;
  struct Entry {
    std::uint32_t first = NONE;
    std::uint32_t other = NONE;
    std::uint64_t first_row = 0;
  };
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> map_;
};

// The Inventory by folded usable Asset Tag and by folded usable Serial Number
// (the values as stored, not trimmed).
struct ItemIndex {
  static ItemIndex build(const TableSet& tables);

  // As find_item: none for an empty or placeholder name; else by tag, then
  // by serial.
  const Row* find(std::string_view name) const;
  std::optional<std::size_t> find_pos(std::string_view name) const;
  const Row& at(std::size_t pos) const { return (*rows)[pos]; }

  const std::vector<Row>* rows = nullptr;
  KeyIndex by_tag;
  KeyIndex by_serial;
};

// The key under which two names of one item meet: for a found item its
// folded usable tag, else its folded usable serial (else empty); for a name
// that finds no item, fold of the name.
std::string item_name_key(const ItemIndex& items, std::string_view name);

// As same_port, with find_item answered by the index.
bool same_port(const ItemIndex& items, std::array<const Row*, 2> ends, int end,
               std::string_view device, std::string_view port, std::string_view device2,
               std::string_view port2);

// The Ports rows by folded Device and by folded (Device, Port).
class PortIndex {
 public:
  static PortIndex build(const TableSet& tables);

  // Positions of the Ports rows whose Device folds to fold(device), in table
  // order.
  std::span<const std::uint32_t> by_device(std::string_view device) const;
  // As ports_of_item, as positions in the Ports table.
  std::span<const std::uint32_t> ports_of_item(RowValues item) const;
  // The first Ports row whose Device and Port equal these; with skip, the
  // first whose row number is not skip.
  std::optional<std::size_t> find_pair(std::string_view device, std::string_view port,
                                       std::optional<std::uint64_t> skip = std::nullopt) const;
  // As find_port.
  const Row* find_port(const ItemIndex& items, std::string_view device,
                       std::string_view port) const;
  const Row& at(std::size_t pos) const { return (*rows_)[pos]; }

 private:
  const std::vector<Row>* rows_ = nullptr;
  std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>> groups_;
  std::vector<std::uint32_t> starts_;  // group g holds flat_[starts_[g], starts_[g + 1])
  std::vector<std::uint32_t> flat_;
  KeyIndex pairs_;
};

// One reference list by its key fields (key_fields), e.g. Locations by Site,
// Room and Name. Serves place resolution, key uniqueness and is_rack.
class ListIndex {
 public:
  static ListIndex build(const TableSet& tables, ListId list);

  // parts are the values of the list's key fields, in key order.
  const Row* find(std::span<const std::string_view> parts) const;
  const Row* find(std::initializer_list<std::string_view> parts) const;
  std::optional<std::size_t> find_pos(std::span<const std::string_view> parts) const;
  // The first row with this key whose row number is not skip.
  std::optional<std::size_t> find_other(std::span<const std::string_view> parts,
                                        std::optional<std::uint64_t> skip) const;
  const Row& at(std::size_t pos) const { return (*rows_)[pos]; }
  ListId list() const { return list_; }

 private:
  ListId list_ = ListId::Sites;
  const std::vector<Row>* rows_ = nullptr;
  KeyIndex keys_;
};

// As is_rack, with the Locations row found through locations (built for
// ListId::Locations).
bool is_rack(const ListIndex& locations, std::string_view site, std::string_view room,
             std::string_view location);

}  // namespace model
