// The in-memory inventory: fifteen tables of text rows with row numbers, the
// version of every row and the highest row number each table has given.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/indexes.h"
#include "model/schema.h"
#include "result.h"

namespace model {

// A row's values, all its texts in one block of memory shared between
// copies of a table: a copy of the whole inventory then costs a pointer per
// row, rows that no copy changed are known without comparing their texts,
// and a row of eighteen short texts is one allocation of about their size
// rather than eighteen strings. The block never changes once made; writing
// a value gives this row a new block. Copies may be made and dropped on any
// thread. (Its own namespace keeps the model's functions out of the lookups
// made for its arguments.)
// A random-access iterator over the texts of a container that it reads
// with operator[].
template <class Container>
class TextIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::string_view;

  TextIterator() = default;
  TextIterator(const Container* c, std::size_t i) : c_(c), i_(i) {}
  std::string_view operator*() const { return (*c_)[i_]; }
  std::string_view operator[](difference_type n) const { return (*c_)[i_ + n]; }
  TextIterator& operator++() {
    ++i_;
    return *this;
  }
  TextIterator operator++(int) {
    TextIterator t = *this;
    ++i_;
    return t;
  }
  TextIterator& operator--() {
    --i_;
    return *this;
  }
  TextIterator operator--(int) {
    TextIterator t = *this;
    --i_;
    return t;
  }
  TextIterator& operator+=(difference_type n) {
    i_ += n;
    return *this;
  }
  TextIterator& operator-=(difference_type n) {
    i_ -= n;
    return *this;
  }
  friend TextIterator operator+(TextIterator a, difference_type n) { return a += n; }
  friend TextIterator operator+(difference_type n, TextIterator a) { return a += n; }
  friend TextIterator operator-(TextIterator a, difference_type n) { return a -= n; }
  friend difference_type operator-(TextIterator a, TextIterator b) {
    return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
  }
  friend bool operator==(TextIterator a, TextIterator b) { return a.i_ == b.i_; }
  friend auto operator<=>(TextIterator a, TextIterator b) { return a.i_ <=> b.i_; }

 private:
  const Container* c_ = nullptr;
  std::size_t i_ = 0;
};

namespace shared {
class SharedValues {
 public:
  using Vector = std::vector<std::string>;
  using value_type = std::string_view;
  using size_type = std::size_t;
  using const_iterator = TextIterator<SharedValues>;
  class Field;

  SharedValues() = default;
  SharedValues(const Vector& v) : SharedValues(v.size(), [&](std::size_t i) { return v[i]; }) {}
  SharedValues(std::initializer_list<std::string_view> v)
      : SharedValues(v.size(), [&](std::size_t i) { return v.begin()[i]; }) {}
  // count texts, text i being text(i).
  template <class Text>
  SharedValues(std::size_t count, Text&& text) {
    if (count == 0) return;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < count; ++i) chars += std::string_view(text(i)).size();
    Builder b(count, chars);
    for (std::size_t i = 0; i < count; ++i) b.add(text(i));
    p_ = b.finish();
  }
  SharedValues(const SharedValues& o) : p_(o.p_) { hold(); }
  SharedValues(SharedValues&& o) noexcept : p_(std::exchange(o.p_, 0)) {}
  SharedValues& operator=(const SharedValues& o) {
    SharedValues copy(o);
    swap(copy);
    return *this;
  }
  SharedValues& operator=(SharedValues&& o) noexcept {
    SharedValues gone(std::move(o));
    swap(gone);
    return *this;
  }
  ~SharedValues() { release(); }
  void swap(SharedValues& o) noexcept { std::swap(p_, o.p_); }

  std::size_t size() const { return p_ ? block()->count : 0; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const {
    const Block* b = block();
    const std::uint32_t from = i == 0 ? 0 : b->end(i - 1);
    return std::string_view(b->chars() + from, b->end(i) - from);
  }
  std::string_view at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("SharedValues::at");
    return (*this)[i];
  }
  const_iterator begin() const;
  const_iterator end() const;
  // The values as strings of their own.
  Vector get() const;
  // A copy of every text: a pass over many rows reads them as above.
  operator Vector() const { return get(); }
  // The block, for prefetching.
  const void* data() const { return block(); }

  // Values that read those of another row without holding them: no count
  // is kept. Only for a copy that is dropped before the row it reads is
  // changed or dropped; writing to it first takes values of its own.
  static SharedValues borrow(const SharedValues& from) {
    SharedValues out;
    if (from.p_) out.p_ = from.p_ | BORROWED;
    return out;
  }

  // Writing: each gives the row a new block.
  void set(std::size_t i, std::string_view text);
  Field operator[](std::size_t i);
  Field at(std::size_t i);
  void resize(std::size_t n);
  void push_back(std::string_view text);
  // The values as strings of their own; this is left empty.
  Vector take() && {
    Vector out = get();
    *this = SharedValues();
    return out;
  }
  // Whether both are the very same values, as a copy leaves them: then they
  // are equal without a look at the texts.
  bool shares(const SharedValues& o) const { return block() == o.block(); }

  friend bool operator==(const SharedValues& a, const SharedValues& b);
  friend bool operator==(const SharedValues& a, const Vector& b);

 private:
  // The count, whether ends take 4 bytes, the end of each text (2 bytes
  // while the characters fit, nearly always), then the characters.
  struct Block {
    mutable std::atomic<std::uint32_t> refs;
    std::uint32_t count;
    std::uint32_t wide;
    std::uint32_t bytes;  // of the ends and characters
    const unsigned char* ends() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    std::uint32_t end(std::size_t i) const {
      if (!wide) {
        std::uint16_t e;
        std::memcpy(&e, ends() + 2 * i, 2);
        return e;
      }
      std::uint32_t e;
      std::memcpy(&e, ends() + 4 * i, 4);
      return e;
    }
    const char* chars() const {
      return reinterpret_cast<const char*>(ends() + (wide ? 4 : 2) * count);
    }
  };
  class Builder {
   public:
    Builder(std::size_t count, std::size_t chars);
    void add(std::string_view s) {
      if (!s.empty()) std::memcpy(chars_ + used_, s.data(), s.size());
      used_ += static_cast<std::uint32_t>(s.size());
      if (b_->wide) {
        std::memcpy(ends_ + 4 * added_++, &used_, 4);
      } else {
        const auto e = static_cast<std::uint16_t>(used_);
        std::memcpy(ends_ + 2 * added_++, &e, 2);
      }
    }
    std::uintptr_t finish() { return reinterpret_cast<std::uintptr_t>(b_); }

   private:
    Block* b_;
    unsigned char* ends_;
    char* chars_;
    std::size_t added_ = 0;
    std::uint32_t used_ = 0;
  };
  static constexpr std::uintptr_t BORROWED = 1;

  const Block* block() const { return reinterpret_cast<const Block*>(p_ & ~BORROWED); }
  void hold() const {
    if (p_ && !(p_ & BORROWED)) block()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release();

  std::uintptr_t p_ = 0;  // the block; BORROWED set when it is not held
};

inline SharedValues::const_iterator SharedValues::begin() const { return const_iterator(this, 0); }
inline SharedValues::const_iterator SharedValues::end() const {
  return const_iterator(this, size());
}
inline SharedValues::Vector SharedValues::get() const { return Vector(begin(), end()); }

// One value of a row that is written through: reads as its text, and an
// assignment gives the row a new block with the text in its place.
class SharedValues::Field {
 public:
  Field(SharedValues& v, std::size_t i) : v_(&v), i_(i) {}
  Field(const Field&) = default;
  Field& operator=(const Field& o) { return *this = o.view(); }
  Field& operator=(std::string_view text) {
    v_->set(i_, text);
    return *this;
  }
  operator std::string_view() const { return std::as_const(*v_)[i_]; }
  std::string_view view() const { return *this; }
  friend bool operator==(const Field& a, std::string_view b) { return a.view() == b; }

 private:
  SharedValues* v_;
  std::size_t i_;
};

inline SharedValues::Field SharedValues::operator[](std::size_t i) { return Field(*this, i); }
inline SharedValues::Field SharedValues::at(std::size_t i) {
  if (i >= size()) throw std::out_of_range("SharedValues::at");
  return Field(*this, i);
}
}  // namespace shared
using shared::SharedValues;

// A row's values to read, wherever they are held: in a row of the model or
// in a list of strings (a change, a row under judgement). A list shorter
// than the table's fields reads as empty texts beyond its end where the
// reader says so (see val()).
class RowValues {
 public:
  using value_type = std::string_view;

  RowValues(const SharedValues& v) : shared_(&v), size_(v.size()) {}
  RowValues(const std::vector<std::string>& v) : strings_(v.data()), size_(v.size()) {}
  RowValues(std::span<const std::string> v) : strings_(v.data()), size_(v.size()) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view operator[](std::size_t i) const {
    return strings_ ? std::string_view(strings_[i]) : (*shared_)[i];
  }
  using iterator = TextIterator<RowValues>;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size_); }

  friend bool operator==(const RowValues& a, const RowValues& b) {
    // Shared values compare whole blocks.
    if (a.shared_ && b.shared_) return *a.shared_ == *b.shared_;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

 private:
  const std::string* strings_ = nullptr;
  const SharedValues* shared_ = nullptr;
  std::size_t size_ = 0;
};

// A value read past the end of a short row is empty.
inline std::string_view val(RowValues v, std::size_t i) {
  return i < v.size() ? v[i] : std::string_view();
}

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
  bool insert_at(SharedValues values, std::uint64_t n);
  // Numbers the row with next_row. Fails only when the 64-bit range is used up.
  Result<std::uint64_t> add_row(SharedValues values,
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

// The version of every row, by table and row number; a version is never 0.
// Row numbers are given one after another, so nearly all stand in one plain
// array per table, indexed by number; a number far past the array goes to a
// map. A key stands in one of the two only.
class RowVersions {
 public:
  std::optional<std::uint64_t> get(RowKey k) const;
  void set(RowKey k, std::uint64_t ver);
  void erase(RowKey k);
  void clear();
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  friend bool operator==(const RowVersions& a, const RowVersions& b);

 private:
  struct Versions {
    std::vector<std::uint64_t> dense;  // by row number; 0 where there is none
    std::unordered_map<std::uint64_t, std::uint64_t> sparse;
  };
  std::array<Versions, TABLE_SLOTS> tables_;
  std::size_t count_ = 0;
};

struct Model {
  TableSet tables;
  RowVersions versions;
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
  bool insert_row(TableId t, SharedValues values, std::uint64_t n);
  // Replaces the values of the row at pos and gives back the ones it had.
  SharedValues update_row(TableId t, std::size_t pos, SharedValues values);
  // As Table::remove_at and Table::put_back.
  Row remove_row(TableId t, std::size_t pos);
  void put_back_row(TableId t, std::size_t pos, Row r);
};

// The earlier layout's free-text Location kept in an item's Notes.
std::string keep_location_in_notes(std::string_view notes, std::string_view place);

}  // namespace model
