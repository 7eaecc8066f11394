/*
 * Keeps hash lookups from field values to row numbers, so that matching rows and overlapping rack
 * units are found without scanning a table. build() fills everything from a TableSet; after that
 * row_added, row_removed and row_changed must be told of each edit, or the lookups drift from the
 * tables. One walk over a row's fields decides which entries it has, and enter and leave both go
 * through it. Keys are hashes of folded text, so a set found under a key may also hold rows whose
 * text merely collides, and the fields still have to be compared.
 */
#include "model/indexes.h"

#include <algorithm>

#include "model/field_index.h"
#include "model/labels.h"
#include "model/model.h"
#include "store/parallel.h"
#include "text/text.h"

namespace model {

namespace {

using namespace fields;

// Table ids that fail this test are passed over by the row_ methods, and serves() answers false
// for them.
bool is_data_table(TableId t) { return t.is_list() || (t.value >= 10 && t.value <= 13); }

const Indexes::Only everything = [](std::initializer_list<std::size_t>) { return true; };

// Returns a view into the caller's text, which must outlive it. A text of dots alone comes back
// empty.
std::string_view without_trailing_dots(std::string_view s) {
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- RowSet

RowSet::RowSet(const RowSet& o) : has_one_(o.has_one_), one_(o.one_) {
  // The set is copied deeply, as each RowSet owns its own.
  if (o.more_) more_ = std::make_unique<std::set<std::uint64_t>>(*o.more_);
}

RowSet& RowSet::operator=(const RowSet& o) {
  if (this != &o) {
    // Copying first means that a failed allocation leaves the target as it was. The next line
    // needs the move assignment: a copy there would call this operator again without end.
    RowSet copy(o);
    *this = std::move(copy);
  }
  return *this;
}

// A RowSet has three states: empty, one number held in place in one_, or a heap set in more_ with
// at least two numbers. A second distinct number moves both into the set; a duplicate changes
// nothing.
void RowSet::insert(std::uint64_t n) {
  if (more_) {
    more_->insert(n);
  } else if (!has_one_) {
    has_one_ = true;
    one_ = n;
  } else if (one_ != n) {
    more_ = std::make_unique<std::set<std::uint64_t>>();
    more_->insert(one_);
    more_->insert(n);
    has_one_ = false;
  }
}

void RowSet::erase(std::uint64_t n) {
  if (more_) {
    more_->erase(n);
    // Falling back to one_ keeps the rule that more_ holds two or more, so {4, 9} without 9 is
    // stored just like a set that only ever got 4. operator== relies on this.
    if (more_->size() == 1) {
      one_ = *more_->begin();
      has_one_ = true;
      more_.reset();
    } else if (more_->empty()) {
      more_.reset();
    }
  } else if (has_one_ && one_ == n) {
    has_one_ = false;
  }
}

bool operator==(const RowSet& a, const RowSet& b) {
  if (a.size() != b.size()) return false;
  // Equal sizes with a.more_ set mean at least two numbers on both sides, so b.more_ is set too
  // and can be dereferenced.
  if (a.more_) return *a.more_ == *b.more_;
  return !a.has_one_ || a.one_ == b.one_;
}

std::size_t RowSet::size() const {
  if (more_) return more_->size();
  return has_one_ ? 1 : 0;
}

// ------------------------------------------------------------- RackGroup

void RackGroup::insert(std::uint64_t first, std::uint64_t last, std::uint64_t row) {
  // The row is part of the key, so several rows may start at the same unit. The same start and row
  // again replaces the end. last must not be below first, or the length on the next line wraps
  // around.
  spans_[{first, row}] = last;
  longest_ = std::max(longest_, last - first + 1);
}

void RackGroup::erase(std::uint64_t first, std::uint64_t row) {
  spans_.erase({first, row});
  // While spans remain, longest_ is not lowered, even when the longest one has gone. It is then
  // only an upper bound: overlapping() may scan more than it needs but misses nothing.
  if (spans_.empty()) longest_ = 1;
}

// Gives the rows whose spans share a unit with first..last, both ends included. With longest_ 4
// and a query for 10..12 the scan starts at 7: a span 7..10 is reported, 7..9 is met but dropped,
// and one starting at 6 ends at 9 at the latest.
std::vector<std::uint64_t> RackGroup::overlapping(std::uint64_t first, std::uint64_t last) const {
  std::vector<std::uint64_t> out;
  // A span that reaches first starts at most longest_ - 1 units below it.
  const std::uint64_t low = first >= longest_ ? first - (longest_ - 1) : 0;
  for (auto it = spans_.lower_bound({low, 0}); it != spans_.end() && it->first.first <= last;
       ++it) {
    if (it->second >= first) out.push_back(it->first.second);
  }
  // The map yields rows by starting unit; callers get them by row number.
  std::sort(out.begin(), out.end());
  return out;
}

// --------------------------------------------------------------- Indexes

std::uint64_t Indexes::key(std::span<const std::string_view> parts) {
  // Each part is folded and written after its length, so that no choice of
  // texts makes two different lists of parts meet except by a hash collision.
  thread_local std::string joined, folded;
  // A single part needs no length before it, since there is no boundary to mark. The buffers are
  // per thread, so parts built in parallel do not share them. std::hash promises equal results
  // only within one run, so keys are not for storing.
  if (parts.size() == 1) {
    text::fold_into(parts[0], folded);
    return std::hash<std::string_view>{}(folded);
  }
  joined.clear();
  for (std::string_view p : parts) {
    text::fold_into(p, folded);
    const auto n = static_cast<std::uint32_t>(folded.size());
    // The length goes in as four bytes, lowest first. Without it {"ab", "c"} and {"a", "bc"} would
    // both join to "abc".
    for (int shift = 0; shift < 32; shift += 8) {
      joined.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    joined += folded;
  }
  return std::hash<std::string_view>{}(joined);
}

// "srv1." and "srv1" get the same key. Lookups by hostname must come through here, as key() alone
// keeps the dots.
std::uint64_t Indexes::host_key(std::string_view hostname) {
  return key({without_trailing_dots(hostname)});
}

std::uint64_t Indexes::place_key(std::string_view site, std::string_view room,
                                 std::string_view location) {
  // Order and empty parts count: site "A" with an empty room and location "R1" differs from room
  // "R1" with an empty location.
  return key({site, room, location});
}

Indexes Indexes::build(const TableSet& tables) {
  // A few thousand rows are filled sooner than threads are started.
  constexpr std::size_t ROWS_WORTH_THREADS = 8192;
  std::size_t rows = 0;
  for (TableId t : TABLE_ORDER) rows += tables.table_of(t).rows.size();
  // 8191 rows are filled on the calling thread, 8192 on as many threads as there are cores.
  return build(tables, rows < ROWS_WORTH_THREADS ? 1 : static_cast<unsigned>(store::core_count()));
}

// Gives the same entries for any thread count. Row counts and sort flags are set before the fill,
// because neither enter nor enter_part touches them.
Indexes Indexes::build(const TableSet& tables, unsigned threads) {
  Indexes ix;
  ix.built_ = true;
  ix.maps_[ItemTag].reserve(tables.items.rows.size());
  ix.maps_[ItemSerial].reserve(tables.items.rows.size());
  ix.maps_[ItemSerialMaker].reserve(tables.items.rows.size());
  ix.maps_[PortPair].reserve(tables.ports.rows.size());
  ix.port_devices_.reserve(tables.ports.rows.size() / 2);
  ix.maps_[ItemHost].reserve(tables.items.rows.size());
  ix.racks_.reserve(tables.list(ListId::Locations).rows.size());
  ix.maps_[CableId].reserve(tables.connections.rows.size());
  ix.maps_[LiveEnd].reserve(tables.connections.rows.size() * 2);
  ix.maps_[SupplyLine].reserve(tables.supplies.rows.size());
  for (std::size_t l = 0; l < LIST_COUNT; ++l) {
    ix.maps_[ListKey + l].reserve(tables.lists[l].rows.size());
  }
  for (TableId t : TABLE_ORDER) {
    const Table& table = tables.table_of(t);
    PerTable& p = ix.per(t);
    p.count = table.rows.size();
    for (std::size_t pos = 1; pos < table.rows.size(); ++pos) {
      // Row numbers must rise strictly, so a duplicate clears the flag as well.
      if (table.rows[pos - 1].row >= table.rows[pos].row) p.sorted = false;
    }
  }
  if (threads <= 1) {
    // One pass over each table fills all its maps, reading each row once.
    for (TableId t : TABLE_ORDER) {
      for (const Row& r : tables.table_of(t).rows) ix.enter(t, r.values, r.row, everything);
    }
    return ix;
  }
  // Each part fills one map from one table, apart from every other part;
  // the largest first, so that no long part starts last.
  struct Part {
    const Table* table;
    int part;
  };
  // This list has to name every store that walk_entries fills. One left out would stay empty in a
  // threaded build, yet be filled by the single pass above.
  std::vector<Part> parts = {
      {&tables.ports, PortPair},      {&tables.ports, DEVICES},
      {&tables.items, RACKS},         {&tables.items, ItemSerialMaker},
      {&tables.items, ItemHost},      {&tables.items, ItemTag},
      {&tables.items, ItemSerial},    {&tables.connections, LiveEnd},
      {&tables.connections, CableId}, {&tables.supplies, SupplyLine},
  };
  for (std::size_t l = 0; l < LIST_COUNT; ++l) {
    parts.push_back({&tables.lists[l], static_cast<int>(ListKey + l)});
  }
  // No locking is needed because each part writes a container of its own and the tables are only
  // read.
  store::for_each_part(parts.size(), threads,
                       [&](std::size_t k) { ix.enter_part(*parts[k].table, parts[k].part); });
  return ix;
}

void Indexes::clear() { *this = Indexes(); }

bool operator==(const Indexes& a, const Indexes& b) {
  return a.built_ == b.built_ && a.per_ == b.per_ && a.maps_ == b.maps_ &&
         a.port_devices_ == b.port_devices_ && a.racks_ == b.racks_;
}

bool Indexes::serves(TableId t) const { return built_ && is_data_table(t) && per(t).sorted; }

// Compares row counts only: a value edited without a call to row_changed goes unnoticed here.
bool Indexes::matches(const TableSet& tables) const {
  if (!built_) return false;
  for (TableId t : TABLE_ORDER) {
    if (per(t).count != tables.table_of(t).rows.size()) return false;
  }
  return true;
}

// Call this after the row has been put into the table, with pos as its place there.
void Indexes::row_added(const Table& table, std::size_t pos) {
  const TableId t = table.id();
  if (!built_ || !is_data_table(t) || pos >= table.rows.size()) return;
  PerTable& p = per(t);
  const std::uint64_t n = table.rows[pos].row;
  // Only the two neighbours can break the order. Nothing sets the flag back to true, not even
  // removing the offending row; that takes a new build.
  if (pos > 0 && table.rows[pos - 1].row >= n) p.sorted = false;
  if (pos + 1 < table.rows.size() && table.rows[pos + 1].row <= n) p.sorted = false;
  ++p.count;
  enter(t, table.rows[pos].values, n, everything);
}

// Uses the table only for its id, so the values to take out come from removed, which must hold
// them as they were entered.
void Indexes::row_removed(const Table& table, const Row& removed) {
  const TableId t = table.id();
  if (!built_ || !is_data_table(t)) return;
  PerTable& p = per(t);
  if (p.count > 0) --p.count;
  leave(t, removed.values, removed.row, everything);
}

// before must still hold the values the row was entered with, since its old keys are computed from
// them again.
void Indexes::row_changed(TableId t, std::uint64_t row, RowValues before, RowValues after) {
  if (!built_ || !is_data_table(t) || before == after) return;
  // Only the entries whose fields differ are moved: renaming a site across
  // its items touches their rack entries alone.
  const Only moved = [&](std::initializer_list<std::size_t> fields) {
    for (std::size_t f : fields) {
      if (val(before, f) != val(after, f)) return true;
    }
    return false;
  };
  // Leaving comes first. If only an item's height changes, the old and new spans share the key
  // {first, row}, and leaving last would delete the new one.
  leave(t, before, row, moved);
  enter(t, after, row, moved);
}

// Null means that no row has this key. The pointer leads into the index itself and dies when the
// last row under the key leaves.
const RowSet* Indexes::rows(Map m, std::uint64_t key) const {
  auto it = maps_[m].find(key);
  return it == maps_[m].end() ? nullptr : &it->second;
}

// Counts port rows of a device by its folded name rather than a hash, so two devices never share a
// count.
std::uint64_t Indexes::ports_of(std::string_view device) const {
  thread_local std::string folded;
  text::fold_into(device, folded);
  auto it = port_devices_.find(std::string_view(folded));
  return it == port_devices_.end() ? 0 : it->second;
}

const RackGroup* Indexes::rack(std::uint64_t place_key) const {
  auto it = racks_.find(place_key);
  return it == racks_.end() ? nullptr : &it->second;
}

namespace {

// Calls put(map, key) for every map entry of a row, device(folded) for its
// port device and rack(key, span) for its rack units, each with a function
// that gives the key (or text, or span) only when it is asked for: a pass
// that fills one map computes no other map's keys. The same walk serves
// entering and leaving, so that a row always leaves exactly what it entered.
// only(fields) says whether the entries made from these fields are wanted.
template <class Put, class Device, class Rack>
void walk_entries(TableId t, RowValues v, const Indexes::Only& only, Put&& put, Device&& device,
                  Rack&& rack) {
  if (t == TableId::Items) {
    const std::string_view tag = val(v, items::TAG), serial = val(v, items::SERIAL);
    if (only({items::TAG}) && is_usable_name(tag)) {
      put(Indexes::ItemTag, [&] { return Indexes::key({tag}); });
    }
    if (is_usable_name(serial)) {
      if (only({items::SERIAL})) put(Indexes::ItemSerial, [&] { return Indexes::key({serial}); });
      if (only({items::SERIAL, items::MANUFACTURER})) {
        put(Indexes::ItemSerialMaker, [&] {
          return Indexes::key({serial, val(v, items::MANUFACTURER)});
        });
      }
    }
    if (only({items::HOSTNAME}) && !without_trailing_dots(val(v, items::HOSTNAME)).empty()) {
      put(Indexes::ItemHost, [&] { return Indexes::host_key(val(v, items::HOSTNAME)); });
    }
    // STATUS is no part of the key but decides whether there is an entry: an item going out of
    // service leaves its rack though its place is unchanged.
    if (only({items::STATUS, items::SITE, items::ROOM, items::LOCATION, items::POSITION,
              items::HEIGHT}) &&
        !val(v, items::LOCATION).empty() && !out_of_service(val(v, items::STATUS))) {
      rack(
          [&] {
            return Indexes::place_key(val(v, items::SITE), val(v, items::ROOM),
                                      val(v, items::LOCATION));
          },
          [&] { return rack_span(v); });
    }
  } else if (t == TableId::Connections) {
    if (only({connections::CABLE_ID}) && !val(v, connections::CABLE_ID).empty()) {
      put(Indexes::CableId, [&] { return Indexes::key({val(v, connections::CABLE_ID)}); });
    }
    if (only({connections::STATUS, connections::A_DEVICE, connections::A_PORT,
              connections::B_DEVICE, connections::B_PORT}) &&
        !idle_connection(val(v, connections::STATUS))) {
      const std::string_view ad = val(v, connections::A_DEVICE), ap = val(v, connections::A_PORT);
      const std::string_view bd = val(v, connections::B_DEVICE), bp = val(v, connections::B_PORT);
      // Both ends enter one map: a cable from a port to itself enters its
      // row once, and leaves it once, as its ends change together.
      if (!ad.empty() && !ap.empty()) put(Indexes::LiveEnd, [&] { return Indexes::key({ad, ap}); });
      if (!bd.empty() && !bp.empty()) put(Indexes::LiveEnd, [&] { return Indexes::key({bd, bp}); });
    }
  } else if (t == TableId::Ports) {
    const std::string_view d = val(v, ports::DEVICE), p = val(v, ports::PORT);
    if (!d.empty()) {
      // A port row with a device but no port name still counts for the device, though it gets no
      // PortPair entry.
      if (only({ports::DEVICE})) device([&] { return text::fold(d); });
      if (only({ports::DEVICE, ports::PORT}) && !p.empty()) {
        put(Indexes::PortPair, [&] { return Indexes::key({d, p}); });
      }
    }
  } else if (t == TableId::Supplies) {
    if (!only({supplies::ITEM, supplies::PART, supplies::SPEC, supplies::CONNECTOR, supplies::COLOR,
               supplies::LENGTH})) {
      return;
    }
    put(Indexes::SupplyLine, [&] {
      return Indexes::key({val(v, supplies::ITEM), val(v, supplies::PART), val(v, supplies::SPEC),
                           val(v, supplies::CONNECTOR), val(v, supplies::COLOR),
                           val(v, supplies::LENGTH)});
    });
  } else if (t.is_list()) {
    const auto fields = key_fields(t.list_id());
    std::array<std::string_view, 3> parts{};
    bool wanted = false;
    // At most three key fields are used; one changed field is enough to move the entry.
    for (std::size_t k = 0; k < fields.size() && k < parts.size(); ++k) {
      parts[k] = val(v, fields[k]);
      wanted = wanted || only({fields[k]});
    }
    if (!wanted) return;
    // t.value must equal the list's place in tables.lists, because build() numbers the parts and
    // reserves the maps by that place.
    put(static_cast<Indexes::Map>(Indexes::ListKey + t.value), [&] {
      return Indexes::key(
          std::span<const std::string_view>(parts.data(), std::min(fields.size(), parts.size())));
    });
  }
}

}  // namespace

void Indexes::enter(TableId t, RowValues v, std::uint64_t row, const Only& only) {
  walk_entries(
      t, v, only, [&](Map m, auto key) { maps_[m][key()].insert(row); },
      [&](auto device) { ++port_devices_[device()]; },
      [&](auto key, auto span) {
        // The span is asked for first, so an item without one creates no empty rack group.
        if (auto s = span()) racks_[key()].insert(s->first, s->last, row);
      });
}

// Walks the whole table but stores only what belongs to one part. part is an int because DEVICES
// and RACKS stand for stores outside maps_; their values must differ from those of every Map.
void Indexes::enter_part(const Table& table, int part) {
  const Only& only = everything;
  const TableId t = table.id();
  for (const Row& r : table.rows) {
    const std::uint64_t row = r.row;
    walk_entries(
        t, r.values, only,
        [&](Map m, auto key) {
          if (m == part) maps_[m][key()].insert(row);
        },
        [&](auto device) {
          if (part == DEVICES) ++port_devices_[device()];
        },
        [&](auto key, auto span) {
          if (part != RACKS) return;
          if (auto s = span()) racks_[key()].insert(s->first, s->last, row);
        });
  }
}

void Indexes::leave(TableId t, RowValues v, std::uint64_t row, const Only& only) {
  walk_entries(
      t, v, only,
      [&](Map m, auto key) {
        auto it = maps_[m].find(key());
        // A cable from a port to itself gets here twice: the first call erases the row and perhaps
        // the set, and the second finds nothing left to do.
        if (it == maps_[m].end()) return;
        it->second.erase(row);
        // Emptied sets are dropped, so rows() gives null instead of an empty set and old keys do
        // not pile up.
        if (it->second.empty()) maps_[m].erase(it);
      },
      [&](auto device) {
        auto it = port_devices_.find(device());
        if (it == port_devices_.end()) return;
        if (--it->second == 0) port_devices_.erase(it);
      },
      [&](auto key, auto span) {
        const std::optional<RackSpan> s = span();
        if (!s) return;
        auto it = racks_.find(key());
        if (it == racks_.end()) return;
        // The span is found again by its first unit, so before-values that give another span would
        // leave the old one in place.
        it->second.erase(s->first, row);
        if (it->second.empty()) racks_.erase(it);
      });
}

}  // namespace model
