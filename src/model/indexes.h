// The lookups that the row rules compare a row with: items by tag, serial and
// hostname, ports by device, live cable ends, in-service rack spans and list
// rows by key. Built over a TableSet and then kept current change by change,
// so that neither a large transaction nor a one-row commit scans a table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/schema.h"

namespace model {

struct Row;
struct Table;
struct TableSet;
class RowValues;

// Row numbers in rising order. Nearly every key names one row, which is kept
// without an allocation; a key shared by many rows still changes in log time.
class RowSet {
 public:
  RowSet() = default;
  RowSet(const RowSet& o);
  RowSet& operator=(const RowSet& o);
  RowSet(RowSet&&) noexcept = default;
  RowSet& operator=(RowSet&&) noexcept = default;

  void insert(std::uint64_t n);
  void erase(std::uint64_t n);
  bool empty() const { return !has_one_ && !more_; }
  std::size_t size() const;
  // Calls f(n) on each number in rising order until it returns true; gives
  // that number.
  friend bool operator==(const RowSet& a, const RowSet& b);

  template <class F>
  std::optional<std::uint64_t> first_where(F&& f) const {
    if (has_one_) return f(one_) ? std::optional<std::uint64_t>(one_) : std::nullopt;
    if (more_) {
      for (std::uint64_t n : *more_) {
        if (f(n)) return n;
      }
    }
    return std::nullopt;
  }

 private:
  bool has_one_ = false;
  std::uint64_t one_ = 0;
  std::unique_ptr<std::set<std::uint64_t>> more_;  // all of them, once two or more
};

// The in-service items that stand at one Site, Room and Location and fill
// rack units, by first unit.
class RackGroup {
 public:
  void insert(std::uint64_t first, std::uint64_t last, std::uint64_t row);
  void erase(std::uint64_t first, std::uint64_t row);
  bool empty() const { return spans_.empty(); }
  // The rows whose span overlaps first..last, in rising row order.
  std::vector<std::uint64_t> overlapping(std::uint64_t first, std::uint64_t last) const;
  // The same spans (however long the longest ever was).
  friend bool operator==(const RackGroup& a, const RackGroup& b) { return a.spans_ == b.spans_; }

 private:
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> spans_;  // (first, row) -> last
  // No span of the group was ever longer: bounds how far below `first` an
  // overlapping span can start.
  std::uint64_t longest_ = 1;
};

class Indexes {
 public:
  // The maps, each from a key of folded values to the rows that carry them.
  // Only rows that a rule can match are entered.
  enum Map : std::uint8_t {
    ItemTag,          // usable Asset Tag
    ItemSerial,       // usable Serial Number
    ItemSerialMaker,  // usable Serial Number with the Manufacturer
    ItemHost,         // Hostname without trailing dots, when anything is left
    PortPair,         // Device and Port, both not empty
    CableId,          // Cable ID, not empty
    LiveEnd,          // Device and Port of either end of a live connection, both not empty
    SupplyLine,       // Item, Part, Spec, Connector, Color, Length
    ListKey,          // the first of ten: list l uses ListKey + l
    MAP_COUNT = ListKey + LIST_COUNT,
  };

  // Lookups over these tables as they stand now, the maps filled side by
  // side on the processors the process may use.
  static Indexes build(const TableSet& tables);
  // The same on at most this many threads; 1 fills every map in one pass.
  static Indexes build(const TableSet& tables, unsigned threads);

  bool built() const { return built_; }
  // Back to not built; every lookup then scans.
  void clear();

  // Whether lookups in this table may be used: built, and the table's rows
  // stand in rising row-number order, so that the lowest row number is the
  // first row in table order.
  bool serves(TableId t) const;
  // Whether the row counts agree with the tables: a cheap sign that no row
  // was added or removed around the hooks below.
  bool matches(const TableSet& tables) const;

  // Hooks for every change of which rows a table holds or what they hold,
  // called right after the change. Nothing happens while not built.
  void row_added(const Table& table, std::size_t pos);
  void row_removed(const Table& table, const Row& removed);
  void row_changed(TableId t, std::uint64_t row, RowValues before, RowValues after);

  // The same lookups: what a fresh build over the same tables would hold.
  friend bool operator==(const Indexes& a, const Indexes& b);

  const RowSet* rows(Map m, std::uint64_t key) const;
  // The number of Ports rows whose Device folds as device does.
  std::uint64_t ports_of(std::string_view device) const;
  const RackGroup* rack(std::uint64_t place_key) const;

  // Whether the entries made from these fields are wanted.
  using Only = std::function<bool(std::initializer_list<std::size_t>)>;

  // Keys of the maps: a hash of the folded values, kept apart from each
  // other. Different values may share a key; every row under a key is
  // therefore tested by the lookup that asks, so that a shared key costs a
  // test and never a wrong answer.
  static std::uint64_t key(std::span<const std::string_view> parts);
  static std::uint64_t key(std::initializer_list<std::string_view> parts) {
    return key(std::span<const std::string_view>(parts.begin(), parts.size()));
  }
  static std::uint64_t host_key(std::string_view hostname);
  static std::uint64_t place_key(std::string_view site, std::string_view room,
                                 std::string_view location);

 private:
  struct PerTable {
    bool sorted = true;
    std::size_t count = 0;
    friend bool operator==(const PerTable&, const PerTable&) = default;
  };
  // The keys are hashes already.
  struct KeyHash {
    std::size_t operator()(std::uint64_t k) const noexcept { return static_cast<std::size_t>(k); }
  };
  template <class V>
  using KeyMap = std::unordered_map<std::uint64_t, V, KeyHash>;
  // Not noexcept on purpose: the standard library then keeps each key's hash
  // in its node instead of hashing keys again while it walks a bucket.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // What build fills apart from the maps: the two parts of enter_part's
  // numbering that are no Map.
  static constexpr int DEVICES = MAP_COUNT, RACKS = MAP_COUNT + 1;

  void enter(TableId t, RowValues values, std::uint64_t row, const Only& only);
  // Enters every row of the table into one part only: a Map, DEVICES or
  // RACKS. Parts of one Indexes may be filled on different threads at once.
  void enter_part(const Table& table, int part);
  void leave(TableId t, RowValues values, std::uint64_t row, const Only& only);
  PerTable& per(TableId t) { return per_[t.index()]; }
  const PerTable& per(TableId t) const { return per_[t.index()]; }

  bool built_ = false;
  std::array<PerTable, TABLE_SLOTS> per_{};
  std::array<KeyMap<RowSet>, MAP_COUNT> maps_;
  // Counts cannot be tested row by row, so devices are kept by their whole
  // folded text.
  std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> port_devices_;
  KeyMap<RackGroup> racks_;
};

}  // namespace model
