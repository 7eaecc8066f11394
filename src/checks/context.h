// The state of one run_checks call: every value the rules compare, folded
// once, and the lookups that several rules share, built once per run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "checks/checks.h"
#include "model/model.h"

namespace checks::detail {

// Field indexes of the rows the rules read.
namespace inv {
inline constexpr std::size_t SERIAL = 0, TAG = 2, MODEL = 4, HOSTNAME = 6, DATE = 7, STATUS = 9,
                             SITE = 10, ROOM = 11, LOCATION = 12, POSITION = 13, HEIGHT = 14;
}
namespace con {
inline constexpr std::size_t CABLE_ID = 0, STATUS = 1, TYPE = 2;
// Device, Port and Serial of end A (0) and end B (1).
inline constexpr std::size_t DEVICE[2] = {4, 8}, PORT[2] = {5, 9}, SERIAL[2] = {7, 11};
}  // namespace con
namespace sup {
inline constexpr std::size_t QUANTITY = 9, MINIMUM = 10;
}
namespace prt {
inline constexpr std::size_t DEVICE = 0, PORT = 1, KIND = 2;
}
namespace loc {
inline constexpr std::size_t SITE = 0, ROOM = 1, NAME = 2, UNITS = 3;
}
namespace room {
inline constexpr std::size_t SITE = 0, NAME = 1, FLOOR = 3;
}
namespace floor_ {
inline constexpr std::size_t SITE = 0, NAME = 1;
}

inline constexpr std::uint32_t NO_ROW = UINT32_MAX;

// Folds texts for one run. A text that folding leaves unchanged is given back
// as a view of itself (the tables do not change during the run); any other
// result lives in blocks that never move, so every view stays valid.
class Folder {
 public:
  std::string_view fold(std::string_view s);

 private:
  std::string_view keep(std::string_view s);
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t cap_ = 0;
  std::string scratch_;
};

struct SvHash {
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};
using Key2 = std::pair<std::string_view, std::string_view>;
struct Key2Hash {
  std::size_t operator()(const Key2& k) const noexcept {
    std::size_t h = SvHash{}(k.first);
    return h ^ (SvHash{}(k.second) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  }
};
using Key3 = std::array<std::string_view, 3>;
struct Key3Hash {
  std::size_t operator()(const Key3& k) const noexcept {
    std::size_t h = 0;
    for (auto s : k) h ^= SvHash{}(s) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  }
};

// What an item's Status means to the rules.
enum class ItemState : std::uint8_t { Empty, Deployed, Reserved, Stock, Decommissioned, Other };
// What a connection's Status means to the rules.
enum class ConnState : std::uint8_t {
  Empty, Active, Planned, Spare, Disabled, Decommissioned, Other
};
enum class PortKind : std::uint8_t {
  Empty, Network, PowerIn, PowerOut, Console, Management, Other, Unknown
};

struct ItemFacts {
  std::string_view ftag;      // fold of the Asset Tag as stored
  std::string_view fserial;   // fold of the Serial Number as stored
  std::string_view name_key;  // folded usable tag, else folded usable serial, else empty
  bool tag_usable = false;
  bool serial_usable = false;
  ItemState state = ItemState::Empty;
};

struct EndFacts {
  std::uint32_t item = NO_ROW;  // the Inventory row the Device names, by position
  std::string_view fport;
  std::string_view dev_key;  // the item's name key, or the folded Device when no item
  bool has_key = false;      // Device and Port both not empty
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

  std::vector<ItemFacts> items;
  std::unordered_map<std::string_view, std::uint32_t, SvHash> by_tag;
  // Folded usable Serial Number -> its first row, and the first later row
  // whose row number differs from that one's.
  std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>, SvHash> by_serial;

  std::vector<ConnFacts> conns;

  // The folded key fields of every list row, by ListId.
  std::array<std::vector<Key3>, model::LIST_COUNT> list_keys;
  // Reference lists, each key mapped to its first row.
  std::unordered_map<std::string_view, std::uint32_t, SvHash> sites;
  std::unordered_map<Key2, std::uint32_t, Key2Hash> rooms;
  std::unordered_map<Key2, std::uint32_t, Key2Hash> floors;
  std::unordered_map<Key3, std::uint32_t, Key3Hash> locations;
  std::vector<std::optional<std::uint32_t>> location_units;  // parse_whole of Units

  std::vector<PortKind> port_kinds;
  std::vector<Key2> port_keys;  // (folded Device, folded Port) of each Ports row
  std::unordered_map<Key2, std::uint32_t, Key2Hash> port_by_pair;
  std::unordered_set<std::string_view, SvHash> port_devices;

  // Filled by step 5, read by step 6: each rack's slots in filing order.
  std::vector<std::vector<RackSlot>> rack_groups;

  // The item a name stands for (an ItemIndex lookup), by position.
  std::uint32_t find_item(std::string_view name, std::string_view folded) const;

  void add(Severity sev, model::TableId table, const model::Row& row, std::string msg);
};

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

void check_items_first(Run& r);       // step 1
void check_connections_first(Run& r); // step 2
void check_connection_devices(Run& r);  // step 3
void check_supplies(Run& r);          // step 4
void check_items_places(Run& r);      // step 5
void check_rack_overlaps(Run& r);     // step 6
void check_lists(Run& r);             // step 7
void check_ports(Run& r);             // step 8
void check_connection_ports(Run& r);  // step 9

}  // namespace checks::detail
