/*
 * Packs the texts of an entry into one allocation, keeps entries in fixed-size blocks, and writes
 * an entry as a tab-separated line with a checksum. Texts enter a list through a Builder: its
 * constructor sizes the block from a count and a character bound, each add appends characters and
 * records where they end, and finish() hands the block over. Comparison and copying then work on
 * those recorded ends. set_texts() stores five head texts before the values, and append_line()
 * reads them back by position.
 */
#include "journal/entry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "journal/crc32.h"
#include "journal/line_format.h"
#include "text/codec.h"

namespace journal {

namespace {

// Stands in the order of JournalOp's values, since the index is cast to and from the enum. Each
// word must have three bytes, because op_from_name() packs exactly three.
constexpr std::array<std::string_view, 5> OP_WORDS = {"ins", "old", "upd", "del", "aud"};

void append_number(std::string& out, std::uint64_t n) {
  // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and its
  // error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// A raw tab would split a field and a raw line feed would end the line early.
bool needs_escape(std::string_view s) {
  for (char c : s) {
    if (c == '\\' || c == '\t' || c == '\n' || c == '\r') return true;
  }
  return false;
}

void append_escaped(std::string& out, std::string_view s) {
  if (needs_escape(s)) {
    out += text::escape_field(s);
  } else {
    out += s;
  }
}

}  // namespace

std::string_view op_word(JournalOp op) { return OP_WORDS[static_cast<std::size_t>(op)]; }

std::optional<JournalOp> op_from_name(std::string_view word) {
  // Read for every journal line, whose operations follow no pattern: the
  // three bytes are matched against every word at once, without a branch
  // per word.
  if (word.size() != 3) return std::nullopt;
  // The first byte goes lowest, so "ins" becomes 0x736E69. The casts to unsigned char keep bytes
  // above 0x7F from spreading their sign over the others.
  auto packed = [](std::string_view w) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(w[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(w[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(w[2])) << 16;
  };
  std::uint32_t given = packed(word);
  std::size_t found = 0;
  for (std::size_t i = 0; i < OP_WORDS.size(); ++i) {
    // The words differ, so at most one term is nonzero and the OR is its index plus one: "upd"
    // gives 3, which becomes operation 2. Zero is left to mean no match.
    found |= (given == packed(OP_WORDS[i])) * (i + 1);
  }
  if (found == 0) return std::nullopt;
  return static_cast<JournalOp>(found - 1);
}

// ---- TextList

// Room past the characters, so that add_wide() may store whole steps.
constexpr std::size_t SLACK = TextList::Builder::WIDE;

// The width of the ends follows the bound, not what is added later: 65535 characters take 2-byte
// ends, 65536 take 4-byte ones. Three texts of at most 10 characters need 4 + 6 + 10 + 16 = 36
// bytes.
TextList::Builder::Builder(std::size_t count, std::size_t max_chars)
    : width_(max_chars <= NARROW_LIMIT ? 2 : 4), count_(count) {
  block_.reset(new unsigned char[HEADER + width_ * count + max_chars + SLACK]);
  chars_ = reinterpret_cast<char*>(block_.get() + HEADER + width_ * count);
  std::uint32_t h = static_cast<std::uint32_t>(count) | (width_ == 4 ? WIDE_ENDS : 0);
  std::memcpy(block_.get(), &h, HEADER);
}

TextList TextList::Builder::finish() {
  if (added_ < count_) {
    // Fewer texts than announced: close the gap between ends and characters.
    char* to = reinterpret_cast<char*>(block_.get() + HEADER + width_ * added_);
    // The two ranges can overlap, hence memmove. With 10 texts announced, 8 added and 2-byte ends,
    // the characters move down 4 bytes. The header must then get the new count, since readers find
    // the characters from it.
    std::memmove(to, chars_, used_);
    std::uint32_t h = static_cast<std::uint32_t>(added_) | (width_ == 4 ? WIDE_ENDS : 0);
    std::memcpy(block_.get(), &h, HEADER);
  }
  TextList l;
  // A list of no texts holds no block, just like a default-constructed one.
  if (added_ > 0) l.block_ = std::move(block_);
  return l;
}

template <class It>
void TextList::assign(It first, It last, std::size_t count) {
  std::size_t total = 0;
  for (It it = first; it != last; ++it) total += std::string_view(*it).size();
  Builder b(count, total);
  for (It it = first; it != last; ++it) b.add(std::string_view(*it));
  *this = b.finish();
}

TextList::TextList(std::initializer_list<std::string_view> texts) {
  assign(texts.begin(), texts.end(), texts.size());
}

TextList::TextList(std::span<const std::string> texts) {
  assign(texts.begin(), texts.end(), texts.size());
}

TextList::TextList(std::span<const std::string_view> texts) {
  assign(texts.begin(), texts.end(), texts.size());
}

// Counts header, ends and used characters but not the Builder's slack, so a copy is no larger than
// its contents.
std::size_t TextList::bytes() const {
  if (!block_) return 0;
  std::size_t n = size();
  return static_cast<std::size_t>(chars() - reinterpret_cast<const char*>(block_.get())) +
         (n ? end(n - 1) : 0);
}

TextList::TextList(const TextList& o) {
  if (!o.block_) return;
  std::size_t b = o.bytes();
  block_.reset(new unsigned char[b]);
  std::memcpy(block_.get(), o.block_.get(), b);
}

TextList& TextList::operator=(const TextList& o) {
  if (this != &o) *this = TextList(o);
  return *this;
}

// Goes text by text because equal lists can differ in their blocks: the width of the ends depends
// on the bound given to the Builder.
bool operator==(const TextList& a, const TextList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// For example, {"h", "ab"} from 1 equals {"ab", ""} from 0: one common text of length 2, the same
// two characters, and nothing but an empty text left over. A start past the end counts as an empty
// run.
bool TextList::same_padded(std::size_t first, const TextList& o, std::size_t o_first) const {
  std::size_t n = size();
  std::size_t on = o.size();
  first = std::min(first, n);
  o_first = std::min(o_first, on);
  // Each text's length follows from the ends; both runs are measured from
  // where their first text starts.
  std::uint32_t a_from = first == 0 ? 0 : end(first - 1);
  std::uint32_t b_from = o_first == 0 ? 0 : o.end(o_first - 1);
  std::size_t common = std::min(n - first, on - o_first);
  bool same = true;
  for (std::size_t k = 0; k < common; ++k) {
    // When all relative ends agree, all lengths agree, and one memcmp over the adjoining
    // characters can stand for a comparison per text.
    same &= end(first + k) - a_from == o.end(o_first + k) - b_from;
  }
  if (!same) return false;
  std::uint32_t a_common = common ? end(first + common - 1) : a_from;
  std::uint32_t b_common = common ? o.end(o_first + common - 1) : b_from;
  // The length test also keeps chars() from reading the header of a list that has no block.
  if (a_common != a_from &&
      std::memcmp(chars() + a_from, o.chars() + b_from, a_common - a_from) != 0) {
    return false;
  }
  // What the longer run has beyond the other must be empty texts.
  std::uint32_t a_end = n ? end(n - 1) : 0;
  std::uint32_t b_end = on ? o.end(on - 1) : 0;
  return a_end == a_common && b_end == b_common;
}

TextList::View TextList::view(std::size_t first, std::size_t count) const {
  return View(this, first, count);
}

std::vector<std::string> TextList::View::to_vector() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.emplace_back((*l_)[first_ + i]);
  return out;
}

// ---- EntryList

EntryList::EntryList(std::initializer_list<JournalEntry> es) {
  for (const JournalEntry& e : es) push_back(e);
}

// Copies the entries themselves; copying the block pointers would leave both lists sharing them.
EntryList::EntryList(const EntryList& o) {
  for (const JournalEntry& e : o) push_back(e);
}

EntryList& EntryList::operator=(const EntryList& o) {
  if (this != &o) *this = EntryList(o);
  return *this;
}

// Adds a block only when all are full, as at 4096 entries in one block. Growing the vector moves
// block pointers, so references to entries stay valid.
JournalEntry& EntryList::emplace_back() {
  if (size_ == blocks_.size() * BLOCK) blocks_.emplace_back(new JournalEntry[BLOCK]);
  return (*this)[size_++];
}

void EntryList::truncate(std::size_t n) {
  while (size_ > n) pop_back();
  // Rounds up to whole blocks: 4096 entries keep one, 4097 keep two, none keep none.
  blocks_.resize((size_ + IN_BLOCK) >> BLOCK_SHIFT);
}

EntryList::Range EntryList::range(std::size_t first) const {
  Range r;
  if (first >= size_) return r;
  // With 9000 entries and first = 5000, the range starts at 904 in block 1, counts 4000 and shares
  // blocks 1 and 2. Its own block pointers keep them alive whatever happens to the list's vector.
  r.first_ = first & IN_BLOCK;
  r.count_ = size_ - first;
  r.blocks_.assign(blocks_.begin() + static_cast<std::ptrdiff_t>(first >> BLOCK_SHIFT),
                   blocks_.begin() + static_cast<std::ptrdiff_t>(((size_ - 1) >> BLOCK_SHIFT) + 1));
  return r;
}

bool operator==(const EntryList& a, const EntryList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const EntryList& a, const std::vector<JournalEntry>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// ---- JournalEntry

namespace {

// The order of the adds must match the positions that JournalEntry's accessors read. The new list
// is complete before set_texts() replaces the old one, so the arguments may view the entry's
// present texts.
template <class Fields>
TextList texts_of(std::string_view time, std::string_view actor, std::string_view origin,
                  std::string_view table, std::string_view key, const Fields& fields) {
  std::size_t total = time.size() + actor.size() + origin.size() + table.size() + key.size();
  for (std::string_view f : fields) total += f.size();
  TextList::Builder b(JournalEntry::HEAD + fields.size(), total);
  b.add(time);
  b.add(actor);
  b.add(origin);
  b.add(table);
  b.add(key);
  for (std::string_view f : fields) b.add(f);
  return b.finish();
}

}  // namespace

void JournalEntry::set_texts(std::string_view time, std::string_view actor, std::string_view origin,
                             std::string_view table, std::string_view key,
                             std::span<const std::string> fields) {
  texts = texts_of(time, actor, origin, table, key, fields);
}

void JournalEntry::set_texts(std::string_view time, std::string_view actor, std::string_view origin,
                             std::string_view table, std::string_view key,
                             std::span<const std::string_view> fields) {
  texts = texts_of(time, actor, origin, table, key, fields);
}

void JournalEntry::set_texts(std::string_view time, std::string_view actor, std::string_view origin,
                             std::string_view table, std::string_view key,
                             std::initializer_list<std::string_view> fields) {
  texts = texts_of(time, actor, origin, table, key, fields);
}

std::string format_line(const JournalEntry& e) {
  std::string out;
  std::size_t guess = 64;
  // Only a reservation: escaping can make the line longer, and the string then grows.
  for (std::size_t i = 0; i < e.texts.size(); ++i) guess += e.texts[i].size() + 1;
  out.reserve(guess + 16);
  append_line(out, e);
  return out;
}

void append_line(std::string& out, const JournalEntry& e) {
  const std::size_t start = out.size();
  out += e.has_rows ? line::MARK_ROWS : line::MARK_NO_ROWS;
  out += '\t';
  append_number(out, e.seq);
  out += '\t';
  append_number(out, e.txn);
  out += '\t';
  append_escaped(out, e.time());
  out += '\t';
  append_escaped(out, e.actor());
  out += '\t';
  append_escaped(out, e.origin());
  out += '\t';
  out += op_word(e.op);
  out += '\t';
  append_escaped(out, e.table());
  // The same flag chose the mark at the start of the line, so the mark and the presence of these
  // two columns agree.
  if (e.has_rows) {
    out += '\t';
    append_number(out, e.row);
    out += '\t';
    append_number(out, e.ver);
  }
  out += '\t';
  append_escaped(out, e.key());
  out += '\t';
  out += e.commit ? '1' : '0';
  for (std::string_view f : e.fields()) {
    out += '\t';
    append_escaped(out, f);
  }

  static constexpr char HEX[] = "0123456789abcdef";
  // Taken before the separator is added and from this line's start, so it covers neither the
  // checksum's own characters nor earlier text in the string.
  std::uint32_t crc = crc32(std::string_view(out).substr(start));
  out += line::CHECKSUM_SEPARATOR;
  // Writes the highest four bits first and keeps leading zeros, so there are always eight digits:
  // 0x1a2b becomes "00001a2b".
  for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(crc >> shift) & 0xF];
}

}  // namespace journal
