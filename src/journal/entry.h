// Journal entries as the program holds them, the journal as the server holds
// it, and their one text form, the journal line.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace journal {

enum class JournalOp : std::uint8_t { Ins = 0, Old = 1, Upd = 2, Del = 3, Aud = 4 };

// "ins", "old", "upd", "del" or "aud".
std::string_view op_word(JournalOp op);
// Exactly one of the five words, case-sensitive.
std::optional<JournalOp> op_from_name(std::string_view word);

// A random-access iterator over the positions of a container that it reads
// with operator[], which gives a Reference.
template <class Container, class Reference>
class IndexIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::remove_cvref_t<Reference>;
  using difference_type = std::ptrdiff_t;
  using pointer =
      std::conditional_t<std::is_reference_v<Reference>, std::remove_reference_t<Reference>*, void>;
  using reference = Reference;

  IndexIterator() = default;
  IndexIterator(Container* c, std::size_t i) : c_(c), i_(i) {}
  Reference operator*() const { return (*c_)[i_]; }
  pointer operator->() const requires std::is_reference_v<Reference> { return &(*c_)[i_]; }
  Reference operator[](difference_type n) const { return (*c_)[i_ + n]; }
  IndexIterator& operator++() {
    ++i_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator t = *this;
    ++i_;
    return t;
  }
  IndexIterator& operator--() {
    --i_;
    return *this;
  }
  IndexIterator operator--(int) {
    IndexIterator t = *this;
    --i_;
    return t;
  }
  IndexIterator& operator+=(difference_type n) {
    i_ += n;
    return *this;
  }
  IndexIterator& operator-=(difference_type n) {
    i_ -= n;
    return *this;
  }
  friend IndexIterator operator+(IndexIterator a, difference_type n) { return a += n; }
  friend IndexIterator operator+(difference_type n, IndexIterator a) { return a += n; }
  friend IndexIterator operator-(IndexIterator a, difference_type n) { return a -= n; }
  friend difference_type operator-(IndexIterator a, IndexIterator b) {
    return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
  }
  friend bool operator==(IndexIterator a, IndexIterator b) { return a.i_ == b.i_; }
  friend auto operator<=>(IndexIterator a, IndexIterator b) { return a.i_ <=> b.i_; }
  std::size_t index() const { return i_; }

 private:
  Container* c_ = nullptr;
  std::size_t i_ = 0;
};

// An immutable list of texts in one block of memory: a journal of millions
// of entries stays close to the size of its file.
class TextList {
 public:
  class View;

  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts);
  explicit TextList(std::span<const std::string> texts);
  explicit TextList(std::span<const std::string_view> texts);
  TextList(const TextList& o);
  TextList& operator=(const TextList& o);
  TextList(TextList&&) noexcept = default;
  TextList& operator=(TextList&&) noexcept = default;

  std::size_t size() const { return block_ ? header() & COUNT : 0; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const {
    std::uint32_t h = header();
    std::size_t width = h & WIDE_ENDS ? 4 : 2;
    const unsigned char* ends = block_.get() + HEADER;
    std::uint32_t from = i == 0 ? 0 : end_at(ends, width, i - 1);
    const char* chars = reinterpret_cast<const char*>(ends + width * (h & COUNT));
    return std::string_view(chars + from, end_at(ends, width, i) - from);
  }
  View view(std::size_t first, std::size_t count) const;
  // Whether the texts from `first` on equal those of `o` from `o_first` on,
  // the shorter run padded with empty texts.
  bool same_padded(std::size_t first, const TextList& o, std::size_t o_first) const;
  // The list's one block of memory, for prefetching.
  const void* data() const { return block_.get(); }

  friend bool operator==(const TextList& a, const TextList& b);

  // Fills a list text by text. The texts added may not total more than
  // max_chars, nor number more than count.
  class Builder {
   public:
    Builder(std::size_t count, std::size_t max_chars);
    void add(std::string_view s) {
      if (!s.empty()) std::memcpy(chars_ + used_, s.data(), s.size());
      noted(s.size());
    }
    // The same for a text that has at least WIDE readable bytes after its
    // end: copied in steps of WIDE bytes, without a call per text.
    static constexpr std::size_t WIDE = 16;
    void add_wide(std::string_view s) {
      char* to = chars_ + used_;
      const char* from = s.data();
      for (std::size_t k = 0; k < s.size(); k += WIDE) std::memcpy(to + k, from + k, WIDE);
      noted(s.size());
    }
    TextList finish();

   private:
    void noted(std::size_t size) {
      used_ += static_cast<std::uint32_t>(size);
      unsigned char* at = block_.get() + HEADER + width_ * added_++;
      if (width_ == 2) {
        auto end = static_cast<std::uint16_t>(used_);
        std::memcpy(at, &end, 2);
      } else {
        std::memcpy(at, &used_, 4);
      }
    }

    std::unique_ptr<unsigned char[]> block_;
    char* chars_;
    std::size_t width_;  // of each end
    std::size_t count_;
    std::size_t added_ = 0;
    std::uint32_t used_ = 0;
  };

 private:
  // The block: a header of the count and whether the ends take 4 bytes;
  // the end offset of each text, 2 bytes each while the characters fit
  // (nearly always), else 4; then the characters of all texts back to back.
  static constexpr std::size_t HEADER = 4;
  static constexpr std::uint32_t WIDE_ENDS = std::uint32_t{1} << 31;
  static constexpr std::uint32_t COUNT = WIDE_ENDS - 1;
  static constexpr std::size_t NARROW_LIMIT = 0xFFFF;

  std::uint32_t header() const {
    std::uint32_t h;
    std::memcpy(&h, block_.get(), HEADER);
    return h;
  }
  static std::uint32_t end_at(const unsigned char* ends, std::size_t width, std::size_t i) {
    if (width == 2) {
      std::uint16_t e;
      std::memcpy(&e, ends + 2 * i, 2);
      return e;
    }
    std::uint32_t e;
    std::memcpy(&e, ends + 4 * i, 4);
    return e;
  }
  // The end of text i.
  std::uint32_t end(std::size_t i) const {
    return end_at(block_.get() + HEADER, header() & WIDE_ENDS ? 4 : 2, i);
  }
  const char* chars() const {
    std::uint32_t h = header();
    return reinterpret_cast<const char*>(block_.get() + HEADER +
                                         (h & WIDE_ENDS ? 4 : 2) * (h & COUNT));
  }
  std::size_t bytes() const;
  template <class It>
  void assign(It first, It last, std::size_t count);

  std::unique_ptr<unsigned char[]> block_;
};

// A run of texts of a TextList.
class TextList::View {
 public:
  using iterator = IndexIterator<const TextList, std::string_view>;

  View() = default;
  View(const TextList* l, std::size_t first, std::size_t count)
      : l_(l), first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t i) const { return (*l_)[first_ + i]; }
  iterator begin() const { return iterator(l_, first_); }
  iterator end() const { return iterator(l_, first_ + count_); }
  std::vector<std::string> to_vector() const;

 private:
  const TextList* l_ = nullptr;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// One journal line in memory.
struct JournalEntry {
  std::uint64_t seq = 0;  // the line's number in the file, from 1
  std::uint64_t txn = 0;  // the same on every line of one transaction
  std::uint64_t row = 0;  // 0 for aud entries and lines without row numbers
  std::uint64_t ver = 0;  // the row's version after this entry
  JournalOp op = JournalOp::Aud;
  bool commit = false;   // set on the last line of its transaction only
  bool has_rows = true;  // the line carries row and ver (CV2)
  // time, actor, origin, table, key, then the values.
  TextList texts;

  static constexpr std::size_t HEAD = 5;

  std::string_view time() const { return head(0); }
  std::string_view actor() const { return head(1); }
  std::string_view origin() const { return head(2); }
  std::string_view table() const { return head(3); }
  std::string_view key() const { return head(4); }
  // The values, one per schema field of the table (an audit's values for aud).
  TextList::View fields() const {
    return texts.view(HEAD, texts.size() > HEAD ? texts.size() - HEAD : 0);
  }

  void set_texts(std::string_view time, std::string_view actor, std::string_view origin,
                 std::string_view table, std::string_view key, std::span<const std::string> fields);
  void set_texts(std::string_view time, std::string_view actor, std::string_view origin,
                 std::string_view table, std::string_view key,
                 std::span<const std::string_view> fields);
  void set_texts(std::string_view time, std::string_view actor, std::string_view origin,
                 std::string_view table, std::string_view key,
                 std::initializer_list<std::string_view> fields = {});

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;

 private:
  std::string_view head(std::size_t i) const {
    return i < texts.size() ? texts[i] : std::string_view();
  }
};

// The entries of a journal in blocks of a fixed size that never move once
// made: appending never moves an entry, so a Range taken under the state's
// lock can be read after it is released while commits append meanwhile.
class EntryList {
  using Block = std::shared_ptr<JournalEntry[]>;

 public:
  static constexpr std::size_t BLOCK_SHIFT = 12;
  static constexpr std::size_t BLOCK = std::size_t{1} << BLOCK_SHIFT;
  static constexpr std::size_t IN_BLOCK = BLOCK - 1;

  using iterator = IndexIterator<EntryList, JournalEntry&>;
  using const_iterator = IndexIterator<const EntryList, const JournalEntry&>;
  using value_type = JournalEntry;

  // A run of entries that stays readable, without the lock, while entries
  // are appended after it; no entry of it may be changed or removed
  // meanwhile, which the server never does.
  class Range {
   public:
    Range() = default;
    std::size_t size() const { return count_; }
    const JournalEntry& operator[](std::size_t i) const {
      std::size_t at = first_ + i;
      return blocks_[at >> BLOCK_SHIFT][at & IN_BLOCK];
    }

   private:
    friend class EntryList;
    std::vector<Block> blocks_;
    std::size_t first_ = 0;  // within the first block
    std::size_t count_ = 0;
  };

  EntryList() = default;
  EntryList(std::initializer_list<JournalEntry> es);
  EntryList(const EntryList& o);
  EntryList& operator=(const EntryList& o);
  EntryList(EntryList&&) noexcept = default;
  EntryList& operator=(EntryList&&) noexcept = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  JournalEntry& operator[](std::size_t i) { return blocks_[i >> BLOCK_SHIFT][i & IN_BLOCK]; }
  const JournalEntry& operator[](std::size_t i) const {
    return blocks_[i >> BLOCK_SHIFT][i & IN_BLOCK];
  }
  JournalEntry& back() { return (*this)[size_ - 1]; }
  const JournalEntry& back() const { return (*this)[size_ - 1]; }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  JournalEntry& emplace_back();
  void push_back(JournalEntry e) { emplace_back() = std::move(e); }
  void pop_back() { (*this)[--size_] = JournalEntry{}; }
  // Keeps the first n entries.
  void truncate(std::size_t n);
  void clear() { truncate(0); }

  // The entries from `first` to the end as they stand now.
  Range range(std::size_t first) const;

  friend bool operator==(const EntryList& a, const EntryList& b);
  friend bool operator==(const EntryList& a, const std::vector<JournalEntry>& b);

 private:
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

// Entries to read in order, from an entry list or side by side in memory,
// without a copy of either.
class EntrySpan {
 public:
  EntrySpan() = default;
  EntrySpan(const EntryList& l) : list_(&l), size_(l.size()) {}
  EntrySpan(const std::vector<JournalEntry>& v) : data_(v.data()), size_(v.size()) {}
  EntrySpan(std::span<const JournalEntry> s) : data_(s.data()), size_(s.size()) {}
  std::size_t size() const { return size_; }
  const JournalEntry& operator[](std::size_t i) const { return list_ ? (*list_)[i] : data_[i]; }

 private:
  const EntryList* list_ = nullptr;
  const JournalEntry* data_ = nullptr;
  std::size_t size_ = 0;
};

// The journal as the server holds it.
struct Journal {
  EntryList entries;  // the committed entries, in file order
  std::string path;
  // Why the journal could not be opened, read, verified or repaired.
  std::optional<std::string> problem;
};

// The entry's journal line, checksum included, without the final LF.
std::string format_line(const JournalEntry& e);
// The same line added to the end of `out`.
void append_line(std::string& out, const JournalEntry& e);

}  // namespace journal
