#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "journal/apply.h"
#include "journal/crc32.h"
#include "journal/journal.h"
#include "journal/line_format.h"
#include "store/parallel.h"
#include "store/safe_write.h"
#include "store/sys.h"
#include "text/codec.h"
#include "text/text.h"
#include "text/utf8.h"

namespace journal {

namespace {

constexpr int CUT_NAMES = 20;
// The most lines read and parsed as one batch.
constexpr std::size_t BATCH_LINES = 1 << 16;

std::uint64_t load_le64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t TABS = 0x0909090909090909ull;
constexpr std::uint64_t BACKSLASHES = 0x5C5C5C5C5C5C5C5Cull;
constexpr std::uint64_t CRS = 0x0D0D0D0D0D0D0D0Dull;

struct BodyScan {
  std::uint32_t crc = 0;
  bool ascii = true;
  bool backslash = false;  // some field holds an escape
  bool cr = false;         // some field holds a CR, which the writer escapes
};

// The high bit of each byte of w that equals the byte that `ones` repeats.
inline std::uint64_t bytes_equal(std::uint64_t w, std::uint64_t ones) {
  std::uint64_t x = w ^ ones;
  return ~(((x & LOW_SEVEN) + LOW_SEVEN) | x) & HIGH_BITS;
}

// Notes the byte positions (plus `base`) of the high bits in t. Up to four
// are written without a branch, as most words hold fewer; `out` has room
// for eight more.
inline std::uint32_t* note_tabs(std::uint32_t* out, std::uint64_t t, std::uint32_t base) {
  // t holds high bits only: summing its bytes counts them.
  auto count = static_cast<std::size_t>(((t >> 7) * 0x0101010101010101ull) >> 56);
  for (int k = 0; k < 4; ++k) {
    out[k] = base + static_cast<std::uint32_t>(std::countr_zero(t)) / 8;
    t &= t - 1;
  }
  for (std::uint32_t* o = out + 4; t; t &= t - 1) {
    *o++ = base + static_cast<std::uint32_t>(std::countr_zero(t)) / 8;
  }
  return out + count;
}

// One pass over the bytes before the checksum: their CRC, whether they are
// all ASCII, and where the TABs stand. The CRC's chain of table lookups
// leaves the processor time for the rest. `body` is followed by at least 8
// more bytes of the line, and `tabs` has room for body.size() + 8.
BodyScan scan_body(std::string_view body, std::uint32_t* tabs, std::size_t& tab_count) {
  const char* p = body.data();
  std::size_t n = body.size();
  std::uint32_t c = 0xFFFFFFFFu;
  std::uint64_t high = 0;
  std::uint64_t slashes = 0;
  std::uint64_t crs = 0;
  std::uint32_t* out = tabs;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = load_le64(p + i);
    high |= w;
    slashes |= bytes_equal(w, BACKSLASHES);
    crs |= bytes_equal(w, CRS);
    c = crc_detail::step8(c, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(w >> 32));
    out = note_tabs(out, bytes_equal(w, TABS), static_cast<std::uint32_t>(i));
  }
  if (i < n) {
    // The last bytes as one word, what lies past the body masked off.
    std::uint64_t keep = ~std::uint64_t{0} >> (8 * (8 - (n - i)));
    std::uint64_t w = load_le64(p + i) & keep;
    high |= w;
    slashes |= bytes_equal(w, BACKSLASHES) & keep;
    crs |= bytes_equal(w, CRS) & keep;
    out = note_tabs(out, bytes_equal(w, TABS) & keep, static_cast<std::uint32_t>(i));
    for (; i < n; ++i) c = crc_detail::step1(c, static_cast<unsigned char>(p[i]));
  }
  tab_count = static_cast<std::size_t>(out - tabs);
  return BodyScan{~c, (high & HIGH_BITS) == 0, slashes != 0, crs != 0};
}

// The value of each lower-case hex digit; 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> HEX = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 0xFF;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return t;
}();

// A number exactly as the writer puts it: decimal digits without a sign or
// a leading zero, fitting 64 bits. Up to 19 digits cannot overflow.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    auto d = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
    if (d > 9) return std::nullopt;
    v = v * 10 + d;
  }
  if (s.size() == 20) return text::parse_u64(s);
  return v;
}

std::string not_a_number(std::string_view field) {
  std::string s = "'";
  s += field;
  s += "' is not a number";
  return s;
}

std::string too_long(std::size_t longest) {
  return "a line longer than " + std::to_string(longest) + " bytes";
}

std::string out_of_order(std::uint64_t txn) {
  return "transaction " + std::to_string(txn) + " out of order";
}

// Verifies one line at a time, on its own: any number of lines, each with a
// checker of its own, may be parsed side by side.
class LineParser {
 public:
  // Fills `e` from the line, or gives false with the reason.
  bool parse(std::string_view line, JournalEntry& e, std::string& reason) {
    std::size_t sep = std::string_view::npos;
    for (std::size_t i = line.size(); i >= 2; --i) {
      if (line[i - 1] == '#' && line[i - 2] == '\t') {
        sep = i - 2;
        break;
      }
    }
    if (sep == std::string_view::npos) {
      reason = text::is_valid_utf8(line) ? "no checksum" : "not UTF-8";
      return false;
    }
    std::string_view body = line.substr(0, sep);
    std::string_view digits = line.substr(sep + line::CHECKSUM_SEPARATOR.size());
    if (tab_room_ < body.size() + 8) {
      tab_room_ = std::max(body.size() + 8, 2 * tab_room_);
      tabs_.reset(new std::uint32_t[tab_room_]);
    }
    std::size_t tab_count = 0;
    BodyScan scan = scan_body(body, tabs_.get(), tab_count);
    if (!(scan.ascii ? text::is_valid_utf8(digits) : text::is_valid_utf8(line))) {
      reason = "not UTF-8";
      return false;
    }
    if (digits.size() != line::CHECKSUM_DIGITS) {
      reason = "a bad checksum";
      return false;
    }
    std::uint32_t want = 0;
    std::uint8_t bad = 0;
    for (char c : digits) {
      std::uint8_t h = HEX[static_cast<unsigned char>(c)];
      bad |= h;
      want = want << 4 | (h & 0xF);
    }
    // Only a byte that is no digit has the high bit.
    if (bad & 0x80) {
      reason = "a bad checksum";
      return false;
    }
    if (scan.crc != want) {
      reason = "the checksum does not match";
      return false;
    }

    // Field k runs from just after TAB k-1 to TAB k; the last one to the
    // end of the body.
    const std::uint32_t* tabs = tabs_.get();
    const std::size_t field_count = tab_count + 1;
    auto field = [&](std::size_t k) __attribute__((always_inline)) {
      std::size_t from = k == 0 ? 0 : tabs[k - 1] + 1;
      std::size_t to = k < tab_count ? tabs[k] : body.size();
      return std::string_view(body.data() + from, to - from);
    };
    std::string_view mark = field(0);
    bool rows;
    if (mark == line::MARK_ROWS && field_count >= line::MIN_FIELDS_CV2) {
      rows = true;
    } else if (mark == line::MARK_NO_ROWS && field_count >= line::MIN_FIELDS_CV1) {
      rows = false;
    } else {
      reason = "not a journal line";
      return false;
    }
    // Where the fields after the table stand once row and ver are taken out.
    const std::size_t shift = rows ? 2 : 0;
    // CV2 lines, the ones this writer makes, are read only in the writer's
    // own forms, so that SINCE sends exactly the line stored. CV1 lines come
    // from older files and keep the lenient reading those may rely on.
    const bool strict = rows;
    if (strict && scan.cr) {
      reason = "a CR that is not escaped";
      return false;
    }

    // A number field, or the line's reason for not being one.
    auto number = [&](std::string_view text, std::uint64_t& out) {
      auto n = strict ? parse_number(text) : text::parse_u64(text);
      if (!n) {
        reason = not_a_number(text);
        return false;
      }
      out = *n;
      return true;
    };
    std::uint64_t row = 0, ver = 0;
    // The bytes of the texts: the body less its TABs and the fields that are
    // not texts.
    std::size_t chars = body.size() - tab_count;
    if (rows) {
      std::string_view r_text = field(line::ROW_CV2);
      std::string_view v_text = field(line::VER_CV2);
      chars -= r_text.size() + v_text.size();
      if (!number(r_text, row) || !number(v_text, ver)) return false;
    }
    std::string_view flag = field(line::COMMIT + shift);
    // "0" or "1", told apart from the rest in one test: commits follow no
    // pattern that would make a branch between them cheap.
    if (flag.size() != 1 || (flag[0] | 1) != '1') {
      reason = "a bad commit flag";
      return false;
    }
    std::string_view seq_text = field(line::SEQ);
    std::string_view txn_text = field(line::TXN);
    std::string_view op_text = field(line::OP);
    std::uint64_t seq = 0, txn = 0;
    if (!number(seq_text, seq) || !number(txn_text, txn)) return false;

    const std::size_t first_value = line::FIRST_VALUE + shift;
    std::size_t values = field_count - first_value;
    chars -= mark.size() + seq_text.size() + txn_text.size() + op_text.size() + flag.size();
    TextList::Builder texts(JournalEntry::HEAD + values, chars);
    escapes_ = scan.backslash;
    for (std::size_t k : {line::TIME, line::ACTOR, line::ORIGIN}) {
      if (!add_unescaped(texts, field(k), reason)) return false;
    }
    std::optional<JournalOp> op = op_from_name(op_text);
    if (!op) {
      reason = "unknown operation '" + std::string(op_text) + "'";
      return false;
    }
    if (!add_unescaped(texts, field(line::TABLE), reason)) return false;
    if (!add_unescaped(texts, field(line::KEY + shift), reason)) return false;
    for (std::size_t k = first_value; k < field_count; ++k) {
      if (!add_unescaped(texts, field(k), reason)) return false;
    }

    e.seq = seq;
    e.txn = txn;
    e.row = row;
    e.ver = ver;
    e.op = *op;
    e.commit = flag[0] == '1';
    e.has_rows = rows;
    e.texts = texts.finish();
    return true;
  }

 private:
  bool add_unescaped(TextList::Builder& b, std::string_view raw, std::string& reason) const {
    // Every field stands before the checksum suffix, and the line source
    // pads its bytes, so that WIDE bytes past a field's end can be read.
    if (!escapes_ || std::memchr(raw.data(), '\\', raw.size()) == nullptr) {
      b.add_wide(raw);
      return true;
    }
    Result<std::string> u = text::unescape_field(raw);
    if (!u) {
      reason = u.error();
      return false;
    }
    b.add(*u);
    return true;
  }

  std::unique_ptr<std::uint32_t[]> tabs_;
  std::size_t tab_room_ = 0;
  bool escapes_ = false;  // the current line holds a backslash
};

// The checks between lines, made in file order on lines that each passed
// their own: line numbers and transactions.
class LineOrder {
 public:
  bool check(const JournalEntry& e, bool pending_open, std::string& reason) {
    const std::uint64_t seq = e.seq, txn = e.txn;
    if (seq != expected_seq_) {
      reason = "line number " + std::to_string(seq) + " where " + std::to_string(expected_seq_) +
               " was expected";
      return false;
    }
    // The writer numbers transactions from 1 (lines with rows are the
    // writer's own, read strictly).
    if ((e.has_rows && txn == 0) || txn < prev_txn_) {
      reason = out_of_order(txn);
      return false;
    }
    if (!pending_open && txn == prev_txn_ && prev_txn_ != 0) {
      reason = out_of_order(txn);
      return false;
    }
    if (pending_open && txn != prev_txn_) {
      reason = "transaction " + std::to_string(txn) + " started before " +
               std::to_string(prev_txn_) + " was finished";
      return false;
    }
    expected_seq_ = seq + 1;
    prev_txn_ = txn;
    return true;
  }

 private:
  std::uint64_t expected_seq_ = 1;
  // The txn of the previous accepted line; while pending entries are open,
  // also theirs.
  std::uint64_t prev_txn_ = 0;
};

// Gives the file's lines in order, a batch at a time, reading it in chunks
// into one buffer: one that stays in the processor's cache for a single
// thread, a larger one for batches worth parsing side by side. The whole
// file is never held, only the bytes from the mark on (see read()).
class LineSource {
 public:
  LineSource(int fd, std::size_t longest, bool side_by_side)
      : fd_(fd),
        buf_(new char[side_by_side ? WIDE_CHUNK : CHUNK]),
        cap_(side_by_side ? WIDE_CHUNK : CHUNK),
        longest_(longest) {}

  struct Line {
    std::string_view text;  // without its LF
    std::size_t end;        // where the next line starts in the buffer
    bool had_lf;
  };
  enum class Next { lines, end, error, too_long };
  // The next lines, as many of those the buffer holds whole as `most`
  // allows and at least one, valid until the next call. A line longer than
  // `longest` is never given: its bytes are not read further than that, and
  // too_long comes once the lines before it were given.
  Next next(std::vector<Line>& out, std::size_t most) {
    out.clear();
    for (;;) {
      while (begin_ < have_ && out.size() < most) {
        const std::size_t look = std::min(have_ - begin_, longest_ + 1);
        const void* lf = std::memchr(buf_.get() + begin_, '\n', look);
        if (!lf) {
          if (look > longest_ && out.empty()) return Next::too_long;
          break;
        }
        auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.get());
        out.push_back(Line{std::string_view(buf_.get() + begin_, at - begin_), at + 1, true});
        begin_ = at + 1;
      }
      if (!out.empty()) return Next::lines;
      if (eof_) {
        if (begin_ == have_) return Next::end;
        out.push_back(Line{std::string_view(buf_.get() + begin_, have_ - begin_), have_, false});
        begin_ = have_;
        return Next::lines;
      }
      if (!fill()) return Next::error;
    }
  }

  // Takes back the lines given after the one that ends at `end`.
  void back_to(std::size_t end) { begin_ = end; }

  // Whether any byte follows the last line given; nullopt on a read error.
  std::optional<bool> more() {
    while (begin_ == have_ && !eof_) {
      if (!fill()) return std::nullopt;
    }
    return begin_ < have_;
  }

  // Keeps the bytes from `end` (a line's, of the last lines given) on,
  // until the next mark, however many lines they span.
  void mark(std::size_t end) { mark_ = end; }
  // The bytes from the mark to the end of the last line given.
  std::string_view marked() const { return std::string_view(buf_.get() + mark_, begin_ - mark_); }

  int error() const { return err_; }

 private:
#ifdef CV_FUZZ_CHUNK
  // Fuzz builds read in small chunks, so that short inputs cross their ends.
  static constexpr std::size_t CHUNK = CV_FUZZ_CHUNK;
  static constexpr std::size_t WIDE_CHUNK = CV_FUZZ_CHUNK;
#else
  static constexpr std::size_t CHUNK = std::size_t{1} << 20;
  static constexpr std::size_t WIDE_CHUNK = std::size_t{1} << 23;
#endif
  // Zeroed room past the bytes read, so that a line at the very end may be
  // read in whole words.
  static constexpr std::size_t PAD = 2 * TextList::Builder::WIDE;

  // Keeps the marked rest at the front and reads more after it.
  bool fill() {
    if (mark_ > 0) {
      std::memmove(buf_.get(), buf_.get() + mark_, have_ - mark_);
      have_ -= mark_;
      begin_ -= mark_;
      mark_ = 0;
    }
    if (have_ + PAD >= cap_) {
      // More marked bytes than the buffer holds, or one long line.
      std::unique_ptr<char[]> bigger(new char[cap_ * 2]);
      std::memcpy(bigger.get(), buf_.get(), have_);
      buf_ = std::move(bigger);
      cap_ *= 2;
    }
    ssize_t n = store::sys_read(fd_, buf_.get() + have_, cap_ - PAD - have_);
    if (n < 0) {
      err_ = errno;
      return false;
    }
    if (n == 0) eof_ = true;
    have_ += static_cast<std::size_t>(n);
    std::memset(buf_.get() + have_, 0, PAD);
    return true;
  }

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  std::size_t longest_;
  std::size_t mark_ = 0;
  std::size_t begin_ = 0;
  std::size_t have_ = 0;
  bool eof_ = false;
  int err_ = 0;
};

// Parses a batch of lines in parts side by side: the calling thread takes
// the first part, helper threads, started when a batch first has enough
// lines for them, the others. Every line of a part is parsed until one
// fails; the lines after a failure are never looked at.
class ParsePool {
 public:
  explicit ParsePool(unsigned threads) : parsers_(std::max(1u, threads)) {}
  ~ParsePool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  ParsePool(const ParsePool&) = delete;
  ParsePool& operator=(const ParsePool&) = delete;

  struct Failure {
    std::size_t at = SIZE_MAX;  // the first line that failed, if any
    std::string reason;
  };

  // Parses lines[k] into out[k], which has room for them all.
  Failure parse(const std::vector<LineSource::Line>& lines, std::vector<JournalEntry>& out) {
    std::size_t parts = std::min(parsers_.size(), std::max<std::size_t>(1, lines.size() / PART));
    while (helpers_.size() + 1 < parts) {
      try {
        helpers_.emplace_back([this, k = helpers_.size() + 1] { help(k); });
      } catch (const std::system_error&) {
        parts = helpers_.size() + 1;  // no more threads to be had
      }
    }
    lines_ = &lines;
    out_ = &out;
    failures_.assign(parts, Failure{});
    if (parts > 1) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        parts_ = parts;
        pending_ = parts - 1;
        ++round_;
      }
      start_.notify_all();
    }
    run(0, parts);
    if (parts > 1) {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return pending_ == 0; });
    }
    for (Failure& f : failures_) {
      if (f.at != SIZE_MAX) return std::move(f);
    }
    return Failure{};
  }

 private:
  // Fewer lines than this per part are not worth waking a thread for.
  static constexpr std::size_t PART = 1024;

  void run(std::size_t k, std::size_t parts) {
    const std::size_t n = lines_->size();
    const std::size_t to = n * (k + 1) / parts;
    for (std::size_t i = n * k / parts; i < to; ++i) {
      Failure& f = failures_[k];
      if (!parsers_[k].parse((*lines_)[i].text, (*out_)[i], f.reason)) {
        f.at = i;
        return;
      }
    }
  }

  void help(std::size_t k) {
    std::uint64_t seen = 0;
    for (;;) {
      std::size_t parts;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        parts = parts_;
      }
      if (k >= parts) continue;
      run(k, parts);
      bool last;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last = --pending_ == 0;
      }
      if (last) done_.notify_one();
    }
  }

  std::vector<LineParser> parsers_;  // one per part
  std::vector<std::thread> helpers_;
  // The batch: set before a round starts, read by its parts.
  const std::vector<LineSource::Line>* lines_ = nullptr;
  std::vector<JournalEntry>* out_ = nullptr;
  std::vector<Failure> failures_;  // one per part
  std::mutex mutex_;
  std::condition_variable start_, done_;
  std::uint64_t round_ = 0;
  std::size_t parts_ = 0;
  std::size_t pending_ = 0;  // parts of this round not done yet, the first not counted
  bool stopping_ = false;
};

// Saves the unfinished end to a new cut file beside the journal.
Status keep_unfinished_end(const std::string& path, std::string_view tail, std::time_t now) {
  std::string stamp = cut_stamp(now);
  int fd = -1;
  int err = 0;
  std::string name;
  for (int n = 1; n <= CUT_NAMES; ++n) {
    name = path + ".cut-" + stamp;
    if (n >= 2) {
      name += '-';
      name += std::to_string(n);
    }
    fd = store::sys_open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) break;
    err = errno;
    if (err != EEXIST) break;
  }
  if (fd < 0) return fail(store::os_error_text(err));
  std::string error;
  if (!store::sys_write_all(fd, tail)) {
    error = store::os_error_text(errno);
  } else if (Status s = store::full_sync(fd); !s) {
    error = s.error();
  }
  if (!error.empty()) {
    store::sys_unlink(name);
    store::sys_close(fd);
    return fail(error);
  }
  store::sync_path(store::folder_of(name));
  store::sys_close(fd);
  return Status::success();
}

Status cut_to(const std::string& path, std::size_t length) {
  int fd = store::sys_open(path, O_WRONLY);
  if (fd < 0) return fail(store::os_error_text(errno));
  if (store::sys_ftruncate(fd, static_cast<off_t>(length)) != 0) {
    int err = errno;
    store::sys_close(fd);
    return fail(store::os_error_text(err));
  }
  Status s = store::full_sync(fd);
  if (store::sys_close(fd) != 0 && s) return fail(store::os_error_text(errno));
  return s;
}

Status end_last_line(const std::string& path) {
  int fd = store::sys_open(path, O_WRONLY | O_APPEND);
  if (fd < 0) return fail(store::os_error_text(errno));
  if (!store::sys_write_all(fd, "\n")) {
    int err = errno;
    store::sys_close(fd);
    return fail(store::os_error_text(err));
  }
  Status s = store::full_sync(fd);
  if (store::sys_close(fd) != 0 && s) return fail(store::os_error_text(errno));
  return s;
}

std::time_t system_now() { return std::time(nullptr); }

}  // namespace

std::string cut_stamp(std::time_t t) {
  if (t < 0) t = 0;
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

Journal read(const std::string& path, bool read_only) { return read(path, read_only, system_now); }

Journal read(const std::string& path, bool read_only, std::time_t (*now)(),
             std::size_t longest_line, unsigned threads) {
  Journal j;
  j.path = path;
  int fd = store::sys_open(path, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return j;
    j.problem = "cannot open " + path + ": " + store::os_error_text(errno);
    return j;
  }

  // Lines of an open transaction stand at the end of `entries`, after the
  // first `committed` ones, and their bytes after the line source's mark:
  // they become the cut file when no commit line closes them.
  std::size_t committed = 0;
  std::uint64_t offset = 0;         // of the next line in the file
  std::uint64_t committed_end = 0;  // just after the last commit line
  bool last_had_lf = true;
  LineOrder order;
  if (threads == 0) threads = static_cast<unsigned>(store::core_count());
  ParsePool pool(threads);
  LineSource lines(fd, std::min(longest_line, line::LONGEST), threads > 1);
  std::vector<LineSource::Line> batch;
  std::vector<JournalEntry> parsed;
  std::string reason;
  std::uint64_t number = 0;
  bool read_failed = false;
  bool stop = false;
  while (!stop) {
    LineSource::Next got = lines.next(batch, BATCH_LINES);
    if (got == LineSource::Next::error) {
      read_failed = true;
      break;
    }
    if (got == LineSource::Next::end) break;
    if (got == LineSource::Next::too_long) {
      // Never the end of an unfinished write: no writer makes such a line.
      j.problem = path + " is damaged at line " + std::to_string(number + 1) + " (" +
                  too_long(std::min(longest_line, line::LONGEST)) +
                  "); it is left as it is and new changes are not recorded in it";
      break;
    }
    if (parsed.size() < batch.size()) parsed.resize(batch.size());
    const ParsePool::Failure bad = pool.parse(batch, parsed);
    for (std::size_t k = 0; k < batch.size(); ++k) {
      const LineSource::Line& l = batch[k];
      ++number;
      last_had_lf = l.had_lf;
      JournalEntry& e = parsed[k];
      bool ok;
      if (k == bad.at) {
        ok = false;
        reason = bad.reason;
      } else {
        ok = order.check(e, j.entries.size() > committed, reason);
      }
      if (!ok) {
        lines.back_to(l.end);
        std::optional<bool> more = l.had_lf ? lines.more() : std::optional<bool>(false);
        if (!more) {
          read_failed = true;
        } else if (*more) {
          j.problem = path + " is damaged at line " + std::to_string(number) + " (" + reason +
                      "); it is left as it is and new changes are not recorded in it";
        }
        stop = true;
        break;
      }
      offset += l.text.size() + (l.had_lf ? 1 : 0);
      const bool commit = e.commit;
      j.entries.push_back(std::move(e));
      if (commit) {
        committed = j.entries.size();
        committed_end = offset;
        lines.mark(l.end);
      }
    }
  }
  std::string_view open_bytes = lines.marked();
  int read_err = lines.error();
  store::sys_close(fd);
  if (read_failed) {
    j.entries.clear();
    j.problem = "cannot read " + path + ": " + store::os_error_text(read_err);
    return j;
  }
  j.entries.truncate(committed);

  if (read_only || j.problem) return j;
  if (open_bytes.empty() && !last_had_lf) {
    if (Status s = end_last_line(path); !s) {
      j.problem = "cannot end the last line of " + path + ": " + s.error();
    }
    return j;
  }
  if (!open_bytes.empty()) {
    if (Status s = keep_unfinished_end(path, open_bytes, now()); !s) {
      j.problem = "cannot keep the unfinished end of " + path + ": " + s.error();
      return j;
    }
    if (Status s = cut_to(path, committed_end); !s) {
      j.problem = "cannot cut the unfinished end of " + path + ": " + s.error();
    }
  }
  return j;
}

Result<model::Model> replay(EntrySpan entries) {
  detail::ReplayState state(entries);
  if (Status s = state.apply_all(); !s) return s.failure();
  model::Model m;
  state.finish(m);
  return m;
}

}  // namespace journal
