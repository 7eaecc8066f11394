// The state of one run_checks call: every value the rules compare, folded
// once, and the lookups that several rules share, built once per run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/checks.h"
#include "checks/index_table.h"
#include "model/field_index.h"
#include "model/labels.h"
#include "model/model.h"

namespace checks::detail {

using namespace model::fields;

// Folds texts for one run. The results lie side by side in blocks that never
// move, so every view stays valid for the run and the keys that the lookups
// compare sit close together rather than all over the tables.
class Folder {
 public:
  // For keys that a large table compares: copied, so that they lie together.
  std::string_view fold(std::string_view s);
  // The text itself when folding leaves it unchanged (the tables do not
  // change during the run), else a copy.
  std::string_view fold_view(std::string_view s);
  // Valid only until the next call.
  std::string_view fold_temp(std::string_view s);

 private:
  std::string_view keep(std::string_view s);
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t cap_ = 0;
  std::string scratch_;
};

using Key2 = std::pair<std::string_view, std::string_view>;
using Key3 = std::array<std::string_view, 3>;

// What an item's Status means to the rules.
enum class ItemState : std::uint8_t { Empty, Deployed, Reserved, Stock, Decommissioned, Other };
// What a connection's Status means to the rules.
enum class ConnState : std::uint8_t {
  Empty,
  Active,
  Planned,
  Spare,
  Disabled,
  Decommissioned,
  Other
};
enum class PortKind : std::uint8_t {
  Empty,
  Network,
  PowerIn,
  PowerOut,
  Console,
  Management,
  Other,
  Unknown
};

// A folded text and its hash, worked out once.
struct Text {
  std::string_view fold;
  std::uint64_t hash = 0;
};

struct ItemFacts {
  Text tag;     // the Asset Tag as stored, folded
  Text serial;  // the Serial Number as stored, folded
  bool tag_usable = false;
  bool serial_usable = false;
  ItemState state = ItemState::Empty;
  std::uint32_t tag_first = NO_ROW;   // the first item with this usable tag
  std::uint32_t name_owner = NO_ROW;  // the first item with this name key
  // On the first item with a usable serial: the first later one with the same
  // serial whose row number differs from this one's.
  std::uint32_t serial_other = NO_ROW;

  // The folded usable tag, else the folded usable serial, else empty.
  const Text& name_key() const {
    static const Text none;
    return tag_usable ? tag : serial_usable ? serial : none;
  }
};

struct EndFacts {
  std::uint32_t item = NO_ROW;  // the Inventory row the Device names, by position
  std::string_view fport;
  std::string_view dev_key;    // the item's name key, or the folded Device when no item
  std::uint64_t key_hash = 0;  // of (dev_key, fport)
  bool has_key = false;        // Device and Port both not empty
  Key2 key() const { return Key2{dev_key, fport}; }
};

struct ConnFacts {
  ConnState state = ConnState::Empty;
  EndFacts end[2];
  bool live() const {
    return state != ConnState::Decommissioned && state != ConnState::Spare &&
           state != ConnState::Disabled;
  }
};

struct RackSlot {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint32_t item = 0;  // position in the Inventory
};

struct Run {
  Run(const model::TableSet& tables, std::vector<Finding>& out);

  const model::TableSet& t;
  std::vector<Finding>& out;
  Folder folder;

  Text text(std::string_view s) {
    const std::string_view f = folder.fold(s);
    return Text{f, hash_text(f)};
  }
  Text text_view(std::string_view s) {
    const std::string_view f = folder.fold_view(s);
    return Text{f, hash_text(f)};
  }

  std::vector<ItemFacts> items;
  IndexTable by_tag;     // usable tags
  IndexTable by_serial;  // usable serials
  IndexTable names;      // name keys

  std::vector<ConnFacts> conns;

  // The folded key fields of every list row and their hashes, by ListId.
  std::array<std::vector<Key3>, model::LIST_COUNT> list_keys;
  std::array<std::vector<std::array<std::uint64_t, 3>>, model::LIST_COUNT> list_hashes;
  // Each list by its key fields.
  std::array<IndexTable, model::LIST_COUNT> list_index;
  std::vector<std::optional<std::uint32_t>> location_units;  // parse_whole of Units
  std::vector<char> location_rack;                           // location_kind is "Rack"

  std::vector<PortKind> port_kinds;
  std::vector<Key2> port_keys;            // (folded Device, folded Port) of each Ports row
  std::vector<std::uint32_t> port_first;  // the first port with the same key
  std::vector<std::uint32_t> port_owner;  // the item whose name is the Device, if any
  IndexTable port_index;                  // by (folded Device, folded Port)
  std::vector<char> has_ports;            // by name owner: some Ports row names the item

  // Filled by step 5, read by step 6: each rack's slots in filing order.
  std::vector<std::vector<RackSlot>> rack_groups;

  // The item a name stands for (an ItemIndex lookup), by position.
  std::uint32_t find_item(std::string_view name, const Text& folded) const;
  // The same for a name known to be usable.
  std::uint32_t find_named(const Text& folded) const;
  // The first row of a list with these folded key fields, or NO_ROW.
  std::uint32_t list_row(model::ListId l, const Key3& key, std::uint64_t hash) const;
  // The first Ports row with this (folded Device, folded Port), or NO_ROW.
  std::uint32_t port_row(const Key2& key, std::uint64_t hash) const;

  void add(Severity sev, model::TableId table, const model::Row& row, std::string msg);
};

// The text rules that every row goes through, answered without decoding the
// text when its ends show that trimming would leave it as it is (a first and
// a last byte that are ASCII and not white space), which is nearly always.
bool plain_ends(std::string_view s);
// text::is_placeholder
bool is_placeholder(std::string_view s);
// Neither empty nor a placeholder.
bool usable(std::string_view s);
// text::parse_whole
std::optional<std::uint32_t> parse_whole(std::string_view s);
// A whole number from 1 up.
bool whole_from_one(std::string_view s);
// Nothing is left after trimming.
bool blank(std::string_view s);
// model::rack_span: the units from Position (U) and Height (U).
std::optional<model::RackSpan> rack_span(model::RowValues item);
// Whether text::check_hostname accepts the hostname; its message otherwise.
Status check_hostname(std::string_view s);
// Whether text::parse_date accepts the text.
bool is_date(std::string_view s);

// A pass over rows asks for the values it is going to read a few rows ahead:
// the rows lie all over the heap, and waiting for each in turn costs more
// than the rules themselves. Twice as far ahead the row's block, once as far
// the texts wanted, which a long row keeps apart.
inline void prefetch_fields(const std::vector<model::Row>& rows, std::size_t i,
                            std::initializer_list<std::size_t> fields) {
  if (i + 2 * AHEAD < rows.size()) prefetch(rows[i + 2 * AHEAD].values.data());
  if (i + AHEAD < rows.size()) {
    const model::SharedValues& v = rows[i + AHEAD].values;
    for (auto f : fields) prefetch(v[f].data());
  }
}

// The template with each "{}" replaced by the next value, in order.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values);
std::string num(std::uint64_t n);
std::string label_of(model::TableId table, const model::Row& row);
// A row's label, made the first time a message needs it.
class LazyLabel {
 public:
  LazyLabel(model::TableId table, const model::Row& row) : table_(table), row_(row) {}
  const std::string& operator()() {
    if (!made_) {
      text_ = label_of(table_, row_);
      made_ = true;
    }
    return text_;
  }

 private:
  model::TableId table_;
  const model::Row& row_;
  bool made_ = false;
  std::string text_;
};

// "U{}" for one unit, "U{}-{}" for a span.
std::string units_text(std::uint64_t first, std::uint64_t last);

void check_items_first(Run& r);         // step 1
void check_connections_first(Run& r);   // step 2
void check_connection_devices(Run& r);  // step 3
void check_supplies(Run& r);            // step 4
void check_items_places(Run& r);        // step 5
void check_rack_overlaps(Run& r);       // step 6
void check_lists(Run& r);               // step 7
void check_ports(Run& r);               // step 8
void check_connection_ports(Run& r);    // step 9

}  // namespace checks::detail
