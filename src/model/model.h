// The in-memory inventory: fifteen tables of text rows with row numbers, the
// version of every row and the highest row number each table has given.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/indexes.h"
#include "model/schema.h"
#include "result.h"

namespace model {

// A row's values, shared between copies of a table until one of them is
// written: a copy of the whole inventory then costs a pointer per row, and
// rows that no copy changed are known without comparing their texts. Reads
// never copy; the writing members (and edit()) first give this row its own
// values when another copy holds them too. Copies are made and dropped under
// the one lock that guards the model. (Its own namespace keeps the model's
// functions out of the lookups made for its arguments.)
namespace shared {
class SharedValues {
 public:
  using Vector = std::vector<std::string>;
  using value_type = std::string;
  using size_type = std::size_t;
  using const_iterator = Vector::const_iterator;

  SharedValues() = default;
  SharedValues(Vector v) : p_(v.empty() ? nullptr : std::make_shared<Vector>(std::move(v))) {}
  SharedValues(std::initializer_list<std::string> v) : SharedValues(Vector(v)) {}

  const Vector& get() const { return p_ ? *p_ : empty_vector(); }
  operator const Vector&() const { return get(); }
  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const std::string* data() const { return get().data(); }
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  const std::string& operator[](std::size_t i) const { return (*p_)[i]; }
  const std::string& at(std::size_t i) const { return get().at(i); }
  const std::string& front() const { return p_->front(); }
  const std::string& back() const { return p_->back(); }

  // Values that read those of another row without holding them: no count
  // is kept, so a copy of a large table costs no more than its row
  // records. Only for a copy that is dropped before the rows it reads
  // change; writing to it first takes values of its own.
  static SharedValues borrow(const SharedValues& from) {
    SharedValues out;
    if (from.p_) out.p_ = std::shared_ptr<Vector>(std::shared_ptr<Vector>(), from.p_.get());
    return out;
  }

  // The values to write, this row's own.
  Vector& edit() {
    if (!p_) {
      p_ = std::make_shared<Vector>();
    } else if (p_.use_count() != 1) {
      // Shared with a copy, or borrowed.
      p_ = std::make_shared<Vector>(*p_);
    }
    return *p_;
  }
  std::string& operator[](std::size_t i) { return edit()[i]; }
  std::string& at(std::size_t i) { return edit().at(i); }
  void resize(std::size_t n) { edit().resize(n); }
  void push_back(std::string s) { edit().push_back(std::move(s)); }
  // The values as a vector of their own: moved out when no copy shares
  // them, copied otherwise.
  Vector take() && {
    if (!p_) return {};
    Vector out = p_.use_count() == 1 ? std::move(*p_) : *p_;
    p_.reset();
    return out;
  }
  // Whether both are the very same values, as a copy leaves them: then they
  // are equal without a look at the texts.
  bool shares(const SharedValues& o) const { return p_.get() == o.p_.get(); }

  friend bool operator==(const SharedValues& a, const SharedValues& b) {
    return a.shares(b) || a.get() == b.get();
  }
  friend bool operator==(const SharedValues& a, const Vector& b) { return a.get() == b; }

 private:
  static const Vector& empty_vector() {
    static const Vector none;
    return none;
  }
  std::shared_ptr<Vector> p_;
};
}  // namespace shared
using shared::SharedValues;

struct Row {
  SharedValues values;             // one per schema field, in field order
  std::vector<std::string> extra;  // one per extra column (CSV tables only)
  std::uint64_t row = 0;

  friend bool operator==(const Row&, const Row&) = default;
};

// Row number -> position. While the rows stand in non-decreasing row-number
// order (always so in the model, whose numbers are given in rising order) a
// binary search serves and removals cost no rebuild; otherwise a hash map,
// rebuilt when its stamp shows the rows changed behind it.
class RowIndex {
 public:
  std::optional<std::size_t> find(const std::vector<Row>& rows, std::uint64_t n);
  // Whether the index was built for exactly these rows.
  bool is_current(const std::vector<Row>& rows) const;
  // Keep the index usable after the table changed which rows stand where;
  // was_current is is_current() taken just before the change.
  void after_push(const std::vector<Row>& rows, bool was_current);
  void after_erase(const std::vector<Row>& rows, bool was_current);
  void after_insert(const std::vector<Row>& rows, std::size_t pos, bool was_current);
  void invalidate() { valid_ = false; }
  void rebuild(const std::vector<Row>& rows);

 private:
  struct Stamp {
    std::size_t count = 0;
    const void* storage = nullptr;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp stamp_of(const std::vector<Row>& rows);
  std::optional<std::size_t> lookup(const std::vector<Row>& rows, std::uint64_t n) const;

  bool valid_ = false;
  bool sorted_ = true;
  Stamp stamp_;
  std::unordered_map<std::uint64_t, std::size_t> positions_;  // only while !sorted_
};

struct Table {
  explicit Table(const TableSchema& s) : schema(&s) {}

  // Rows in the order they were added. Change which rows stand where only
  // through the member functions below, so that the index stays right.
  std::vector<Row> rows;
  std::vector<std::string> extra_columns;
  const TableSchema* schema;
  std::uint64_t next_row = 0;
  // Set once the largest row number has been given: add_row then refuses
  // rather than give a number twice.
  bool rows_used_up = false;
  RowIndex index;

  TableId id() const { return schema->id; }
  std::optional<std::size_t> find_row(std::uint64_t n);
  Row* row_by_number(std::uint64_t n);
  void push_row(Row r);
  // Adds a row with exactly this number unless the table holds one already.
  bool insert_at(std::vector<std::string> values, std::uint64_t n);
  // Numbers the row with next_row. Fails only when the 64-bit range is used up.
  Result<std::uint64_t> add_row(std::vector<std::string> values,
                                const std::vector<std::string>* extra = nullptr);
  // Removes the row at pos (closing the gap) and gives it back.
  Row remove_at(std::size_t pos);
  // Puts a row back at pos, as a roll-back does.
  void put_back(std::size_t pos, Row r);
};

struct TableSet {
  TableSet();

  Table items;
  Table connections;
  Table supplies;
  Table ports;
  std::array<Table, LIST_COUNT> lists;
  Table history;

  // Defined for the fourteen data tables.
  Table& table_of(TableId id);
  const Table& table_of(TableId id) const;
  Table& list(ListId l) { return lists[static_cast<std::size_t>(l)]; }
  const Table& list(ListId l) const { return lists[static_cast<std::size_t>(l)]; }
};

struct RowKey {
  TableId table;
  std::uint64_t row = 0;
  friend bool operator==(const RowKey&, const RowKey&) = default;
};

struct RowKeyHash {
  std::size_t operator()(const RowKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.row * 31u + k.table.value);
  }
};

struct Model {
  TableSet tables;
  std::unordered_map<RowKey, std::uint64_t, RowKeyHash> versions;
  // Highest row number ever inserted per table through a journal entry;
  // never lowered. Indexed by TableId value; absent = none given yet.
  std::array<std::optional<std::uint64_t>, TABLE_SLOTS> last_row;

  std::optional<std::uint64_t> version_of(TableId t, std::uint64_t row) const;

  // The lookups of the row rules. Once built they are kept current by the
  // row changes below, so every change of a table's rows after start-up (a
  // committed entry, a transaction's trial and its roll-back) goes through
  // them. Changes straight to `tables` leave the indexes behind.
  Indexes indexes;
  // Built on first use, and again whenever the row counts show that rows
  // were added or removed around the changes below.
  const Indexes& rule_indexes();
  // As Table::insert_at.
  bool insert_row(TableId t, std::vector<std::string> values, std::uint64_t n);
  // Replaces the values of the row at pos and gives back the ones it had.
  std::vector<std::string> update_row(TableId t, std::size_t pos, std::vector<std::string> values);
  // As Table::remove_at and Table::put_back.
  Row remove_row(TableId t, std::size_t pos);
  void put_back_row(TableId t, std::size_t pos, Row r);
};

// The earlier layout's free-text Location kept in an item's Notes.
std::string keep_location_in_notes(std::string_view notes, std::string_view place);

}  // namespace model
