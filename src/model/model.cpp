/*
 * Holds the table rows, finds them by number and tracks their versions. An insert, removal or
 * put-back goes from Model to Table, which changes its row vector and then tells its RowIndex;
 * Model passes the same change on to the rule indexes last, since they are given the table as it
 * stands afterwards. A change of values leaves numbers and positions alone, so it skips the
 * RowIndex. Row texts sit in counted blocks that are replaced, not edited, which lets table copies
 * share them.
 */
#include "model/model.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace model {

namespace {
constexpr std::uint64_t MAX_ROW = std::numeric_limits<std::uint64_t>::max();
}

namespace shared {

// One allocation holds the header, the ends and the characters: 3 texts of 10 characters in all
// take 2 * 3 + 10 = 16 bytes after the header. The last end equals chars, so 2-byte ends serve up
// to 65535 characters. The count starts at 1 for the SharedValues that takes the result of
// finish().
SharedValues::Builder::Builder(std::size_t count, std::size_t chars) {
  const bool wide = chars > 0xFFFF;
  const std::size_t bytes = (wide ? 4 : 2) * count + chars;
  void* at = ::operator new(sizeof(Block) + bytes);
  b_ = new (at)
      Block{{1}, static_cast<std::uint32_t>(count), wide, static_cast<std::uint32_t>(bytes)};
  ends_ = reinterpret_cast<unsigned char*>(b_ + 1);
  chars_ = reinterpret_cast<char*>(ends_ + (wide ? 4 : 2) * count);
}

void SharedValues::release() {
  // A borrowed pointer was never counted, so dropping it must not lower the count.
  if (!p_ || (p_ & BORROWED)) return;
  Block* b = reinterpret_cast<Block*>(p_);
  p_ = 0;
  // fetch_sub gives the count before the subtraction, so 1 means this was the last holder. The
  // acquire-release order makes what other threads did with the block happen before it is
  // destroyed.
  if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    b->~Block();
    ::operator delete(b);
  }
}

// Writing past the end grows the row and fills the gap with empty texts: set(4, x) on 2 texts
// gives 5, with 2 and 3 empty.
void SharedValues::set(std::size_t i, std::string_view text) {
  // Reading through a const reference picks the operator[] that returns a text; the other one
  // returns a Field.
  const SharedValues& was = *this;
  // The text may lie in this very block: the new one is made first.
  SharedValues made(std::max(size(), i + 1), [&](std::size_t k) {
    return k == i ? text : k < was.size() ? was[k] : "";
  });
  // The old block leaves with made and is released at the end of the scope, after text has been
  // copied.
  swap(made);
}

// Cuts surplus texts or pads with empty ones. With n of 0 no block is made and the pointer stays
// null.
void SharedValues::resize(std::size_t n) {
  const SharedValues& was = *this;
  SharedValues made(n, [&](std::size_t k) { return k < was.size() ? was[k] : std::string_view(); });
  swap(made);
}

// Copies the whole row for each text added, so a row of many texts is better built in one go.
void SharedValues::push_back(std::string_view text) { set(size(), text); }

bool operator==(const SharedValues& a, const SharedValues& b) {
  if (a.shares(b)) return true;
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  // Equal texts make equal blocks.
  const SharedValues::Block* x = a.block();
  const SharedValues::Block* y = b.block();
  // The ends are compared along with the characters, so "ab", "c" and "a", "bc" differ although
  // their characters run together alike.
  return x->bytes == y->bytes && x->wide == y->wide &&
         std::memcmp(x->ends(), y->ends(), x->bytes) == 0;
}

bool operator==(const SharedValues& a, const SharedValues::Vector& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace shared

// A constant-time fingerprint. It does not see a change that leaves the count, storage and both
// end rows as they were, which is why find() checks its hit against the row itself.
RowIndex::Stamp RowIndex::stamp_of(const std::vector<Row>& rows) {
  Stamp s;
  s.count = rows.size();
  s.storage = rows.data();
  if (!rows.empty()) {
    s.first = rows.front().row;
    s.last = rows.back().row;
  }
  return s;
}

bool RowIndex::is_current(const std::vector<Row>& rows) const {
  return valid_ && stamp_ == stamp_of(rows);
}

// Equal neighbours count as sorted: 3, 5, 5, 9 needs no map, while 3, 9, 5 does.
void RowIndex::rebuild(const std::vector<Row>& rows) {
  positions_.clear();
  sorted_ = true;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].row < rows[i - 1].row) {
      sorted_ = false;
      break;
    }
  }
  if (!sorted_) {
    positions_.reserve(rows.size());
    // emplace keeps the first position of a repeated number, the same one lower_bound finds in a
    // sorted table.
    for (std::size_t i = 0; i < rows.size(); ++i) positions_.emplace(rows[i].row, i);
  }
  stamp_ = stamp_of(rows);
  valid_ = true;
}

// Relies on sorted_ and positions_ describing these rows, so find() brings the index up to date
// first.
std::optional<std::size_t> RowIndex::lookup(const std::vector<Row>& rows, std::uint64_t n) const {
  if (sorted_) {
    auto it = std::lower_bound(rows.begin(), rows.end(), n,
                               [](const Row& r, std::uint64_t v) { return r.row < v; });
    if (it != rows.end() && it->row == n) return static_cast<std::size_t>(it - rows.begin());
    return std::nullopt;
  }
  auto it = positions_.find(n);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> RowIndex::find(const std::vector<Row>& rows, std::uint64_t n) {
  if (!is_current(rows)) rebuild(rows);
  auto p = lookup(rows, n);
  if (!p) return std::nullopt;
  if (*p < rows.size() && rows[*p].row == n) return p;
  // The rows changed behind the index although its stamp matched.
  rebuild(rows);
  p = lookup(rows, n);
  if (p && *p < rows.size() && rows[*p].row == n) return p;
  return std::nullopt;
}

void RowIndex::after_push(const std::vector<Row>& rows, bool was_current) {
  if (!was_current) {
    valid_ = false;
    return;
  }
  std::size_t pos = rows.size() - 1;
  if (sorted_) {
    // A number below its predecessor ends the sorted form. The map is empty until then, so it has
    // to be filled from all rows.
    if (pos > 0 && rows[pos].row < rows[pos - 1].row) {
      rebuild(rows);
      return;
    }
  } else {
    positions_.emplace(rows[pos].row, pos);
  }
  // The stamp is taken anew even for a row in order, as the push changed the count and may have
  // moved the storage.
  stamp_ = stamp_of(rows);
}

void RowIndex::after_erase(const std::vector<Row>& rows, bool was_current) {
  // Removing a row keeps a sorted table sorted; only the hash form shifts.
  if (was_current && sorted_) {
    stamp_ = stamp_of(rows);
  } else {
    valid_ = false;
  }
}

void RowIndex::after_insert(const std::vector<Row>& rows, std::size_t pos, bool was_current) {
  // In a sorted table only the new row's two neighbours can break the order, so no full scan is
  // needed.
  bool still_sorted = sorted_ && (pos == 0 || rows[pos - 1].row <= rows[pos].row) &&
                      (pos + 1 >= rows.size() || rows[pos].row <= rows[pos + 1].row);
  if (was_current && still_sorted) {
    stamp_ = stamp_of(rows);
  } else {
    valid_ = false;
  }
}

std::optional<std::size_t> Table::find_row(std::uint64_t n) { return index.find(rows, n); }

// The pointer holds only until rows are next added or removed, which may move them.
Row* Table::row_by_number(std::uint64_t n) {
  auto p = find_row(n);
  return p ? &rows[*p] : nullptr;
}

void Table::push_row(Row r) {
  // Must be asked before the push: afterwards the count differs and the stamp could not match.
  bool cur = index.is_current(rows);
  rows.push_back(std::move(r));
  index.after_push(rows, cur);
}

bool Table::insert_at(SharedValues values, std::uint64_t n) {
  if (find_row(n)) return false;
  Row r;
  r.values = std::move(values);
  r.extra.assign(extra_columns.size(), std::string());
  r.row = n;
  push_row(std::move(r));
  // n + 1 would wrap to 0 here, so the flag marks the end of the range instead.
  if (n == MAX_ROW) {
    next_row = MAX_ROW;
    rows_used_up = true;
  } else {
    // With next_row at 5, inserting 9 makes it 10, while inserting 3 leaves it at 5.
    next_row = std::max(next_row, n + 1);
  }
  return true;
}

Result<std::uint64_t> Table::add_row(SharedValues values, const std::vector<std::string>* extra) {
  if (rows_used_up) {
    return fail("the " + std::string(schema->plural) + " have used up every row number");
  }
  std::uint64_t n = next_row;
  if (n == MAX_ROW) {
    rows_used_up = true;
  } else {
    ++next_row;
  }
  Row r;
  r.values = std::move(values);
  if (extra) r.extra = *extra;
  // Pads or cuts the extra texts to one per extra column, also when none were given.
  r.extra.resize(extra_columns.size());
  r.row = n;
  push_row(std::move(r));
  return n;
}

// pos must be below rows.size(); it is not checked here.
Row Table::remove_at(std::size_t pos) {
  bool cur = index.is_current(rows);
  Row r = std::move(rows[pos]);
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(pos));
  index.after_erase(rows, cur);
  return r;
}

void Table::put_back(std::size_t pos, Row r) {
  bool cur = index.is_current(rows);
  pos = std::min(pos, rows.size());
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos), std::move(r));
  index.after_insert(rows, pos, cur);
}

// The lists must stand in the order of the ListId values, because list() uses the value as the
// position.
TableSet::TableSet()
    : items(TableId::Items.schema()),
      connections(TableId::Connections.schema()),
      supplies(TableId::Supplies.schema()),
      ports(TableId::Ports.schema()),
      lists{Table(TableId::list(ListId::Sites).schema()),
            Table(TableId::list(ListId::Rooms).schema()),
            Table(TableId::list(ListId::Locations).schema()),
            Table(TableId::list(ListId::Manufacturers).schema()),
            Table(TableId::list(ListId::Models).schema()),
            Table(TableId::list(ListId::Types).schema()),
            Table(TableId::list(ListId::Cpus).schema()),
            Table(TableId::list(ListId::Memory).schema()),
            Table(TableId::list(ListId::PortTypes).schema()),
            Table(TableId::list(ListId::Floors).schema())},
      history(TableId::History.schema()) {}

Table& TableSet::table_of(TableId id) {
  return const_cast<Table&>(static_cast<const TableSet*>(this)->table_of(id));
}

const Table& TableSet::table_of(TableId id) const {
  if (id.is_list()) return lists[id.value];
  if (id == TableId::Items) return items;
  if (id == TableId::Connections) return connections;
  if (id == TableId::Supplies) return supplies;
  if (id == TableId::Ports) return ports;
  // An id that passes none of the tests above ends here.
  return history;
}

// A 0 in the array means no version there, and the key may still stand in the map.
std::optional<std::uint64_t> RowVersions::get(RowKey k) const {
  const Versions& v = tables_[k.table.index()];
  if (k.row < v.dense.size() && v.dense[k.row] != 0) return v.dense[k.row];
  if (v.sparse.empty()) return std::nullopt;
  auto it = v.sparse.find(k.row);
  if (it == v.sparse.end()) return std::nullopt;
  return it->second;
}

void RowVersions::set(RowKey k, std::uint64_t ver) {
  Versions& v = tables_[k.table.index()];
  // The map is asked first because the array may since have grown past a number stored there;
  // writing to the array as well would put the key in both and count it twice.
  if (!v.sparse.empty()) {
    if (auto it = v.sparse.find(k.row); it != v.sparse.end()) {
      it->second = ver;
      return;
    }
  }
  // Numbers up to twice the array (and a little) extend it; farther ones,
  // as a hand-made journal may hold, would leave it mostly empty.
  if (k.row >= v.dense.size() && k.row <= 2 * v.dense.size() + 4096) {
    // Doubling the capacity keeps rising row numbers from copying the array at each new row.
    if (k.row >= v.dense.capacity())
      v.dense.reserve(std::max<std::size_t>(k.row + 1, 2 * v.dense.capacity()));
    v.dense.resize(k.row + 1, 0);
  }
  if (k.row < v.dense.size()) {
    if (v.dense[k.row] == 0) ++count_;
    v.dense[k.row] = ver;
    return;
  }
  v.sparse.emplace(k.row, ver);
  ++count_;
}

void RowVersions::erase(RowKey k) {
  Versions& v = tables_[k.table.index()];
  if (k.row < v.dense.size() && v.dense[k.row] != 0) {
    v.dense[k.row] = 0;
    --count_;
  } else if (v.sparse.erase(k.row) != 0) {
    --count_;
  }
}

void RowVersions::clear() {
  for (Versions& v : tables_) {
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<std::uint64_t>().swap(v.dense);
    v.sparse.clear();
  }
  count_ = 0;
}

// With equal counts, finding each entry of a in b is enough. Going through get() makes it
// irrelevant whether a key stands in the array or the map on either side.
bool operator==(const RowVersions& a, const RowVersions& b) {
  if (a.count_ != b.count_) return false;
  for (std::size_t t = 0; t < TABLE_SLOTS; ++t) {
    const TableId id{static_cast<std::uint8_t>(t)};
    const RowVersions::Versions& v = a.tables_[t];
    for (std::size_t row = 0; row < v.dense.size(); ++row) {
      if (v.dense[row] != 0 && b.get(RowKey{id, row}) != v.dense[row]) return false;
    }
    for (const auto& [row, ver] : v.sparse) {
      if (b.get(RowKey{id, row}) != ver) return false;
    }
  }
  return true;
}

std::optional<std::uint64_t> Model::version_of(TableId t, std::uint64_t row) const {
  return versions.get(RowKey{t, row});
}

const Indexes& Model::rule_indexes() {
  if (!indexes.matches(tables)) indexes = Indexes::build(tables);
  return indexes;
}

bool Model::insert_row(TableId t, SharedValues values, std::uint64_t n) {
  Table& table = tables.table_of(t);
  if (!table.insert_at(std::move(values), n)) return false;
  // insert_at appends, so the new row is the last one.
  indexes.row_added(table, table.rows.size() - 1);
  return true;
}

SharedValues Model::update_row(TableId t, std::size_t pos, SharedValues values) {
  Table& table = tables.table_of(t);
  // at() throws for a position past the end, before anything has changed.
  Row& r = table.rows.at(pos);
  SharedValues before = std::exchange(r.values, std::move(values));
  // Takes both the old and the new values, so the old ones are kept until after this call.
  indexes.row_changed(t, r.row, before, r.values);
  return before;
}

Row Model::remove_row(TableId t, std::size_t pos) {
  Table& table = tables.table_of(t);
  Row r = table.remove_at(pos);
  indexes.row_removed(table, r);
  return r;
}

void Model::put_back_row(TableId t, std::size_t pos, Row r) {
  Table& table = tables.table_of(t);
  // Table::put_back clamps its own copy of pos; the same is done here so that row_added gets the
  // position the row really took.
  pos = std::min(pos, table.rows.size());
  table.put_back(pos, std::move(r));
  indexes.row_added(table, pos);
}

}  // namespace model
