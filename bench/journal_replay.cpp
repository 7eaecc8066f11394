// A start on a journal of a million lines: reading and verifying it,
// replaying it and building the row rules' lookups, as the server does
// before it serves, beside the time of merely reading the file and computing
// its CRC, and the memory the started state takes compared with the file's
// size.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "figures.h"
#include "journal/crc32.h"
#include "journal/journal.h"
#include "temp_folder.h"
#include "words.h"

namespace {

using bench::status_kb;

using journal::JournalEntry;
using journal::JournalOp;
using Clock = std::chrono::steady_clock;

// A forked child runs Generator, which keeps the current rows in memory and writes each change to
// them as journal lines until LINES are reached. The parent then times the plain read with its
// CRC, and after that five rounds of read, replay and index build on the same file. Memory is
// taken in the first round only, and the printed ratios set the best times against the plain read
// and the memory against the file's size.
constexpr std::uint64_t LINES = 1000000;
// Rows inserted, before any deletes. With both delete limits used up, 100,000 items and 200,000
// ports remain.
constexpr std::size_t ITEMS = 110000;
constexpr std::size_t PORTS = 230000;
constexpr std::size_t ITEM_DELETES = 10000;
constexpr std::size_t PORT_DELETES = 30000;

// Read at the same index as MEMORY, so an item with i % 4 == 3 has neither processor nor memory
// filled in.
const char* const CPUS[] = {"Xeon Gold 6338", "EPYC 7543", "Xeon Silver 4314", ""};
const char* const MEMORY[] = {"256 GB", "512 GB", "128 GB", ""};
// Seven entries, as in SPEEDS: port_values reads both at one index together with the port names
// and kinds, so these lists must keep the same length and order.
const char* const PORT_TYPES[] = {"RJ45", "SFP+", "RJ45", "C14", "C14", "RJ45", "SFP28"};
const char* const SPEEDS[] = {"1G", "10G", "1G", "", "", "1G", "25G"};

// The generator's view of one table row. Its number in the journal is its place in the vector plus
// one, so a deleted row keeps its place and only loses live and its values.
struct Row {
  std::vector<std::string> values;
  std::uint64_t ver = 0;
  bool live = false;
};

// Builds the journal, writing it as it goes.
class Generator {
 public:
  explicit Generator(const std::string& path) : out_(path, std::ios::binary) {}

  // The inserts outside begin_txn and end_txn each become a transaction of one line. Sites, rooms
  // and racks come first because the items name them, and an item comes before its ports in the
  // same transaction.
  void run() {
    for (int s = 0; s < 10; ++s) {
      insert(sites_, "sites", {"Site " + std::to_string(s), "Street " + std::to_string(s), ""});
    }
    for (int r = 0; r < 50; ++r) {
      insert(rooms_, "rooms",
             {"Site " + std::to_string(r % 10), "Room " + std::to_string(r), "", ""});
    }
    for (int k = 0; k < 500; ++k) {
      insert(racks_, "racks",
             {"Site " + std::to_string(k % 10), "Room " + std::to_string(k % 50),
              "Rack " + std::to_string(k), "42", "", "Rack"});
    }
    // 230000 / 110000 + 1 gives 3 ports per item. The limit in the inner loop then ends them
    // early: items 0 to 76665 get three, item 76666 gets two and the later ones none.
    std::size_t ports_per_item = PORTS / ITEMS + 1;
    std::size_t ports_made = 0;
    for (std::size_t i = 0; i < ITEMS; ++i) {
      begin_txn();
      insert(items_, "items", item_values(i));
      for (std::size_t p = 0; p < ports_per_item && ports_made < PORTS; ++p, ++ports_made) {
        insert(ports_, "ports", port_values(i, p));
      }
      end_txn();
    }
    std::size_t item_deletes = 0, port_deletes = 0;
    // The inserts make 340,560 lines, and this loop adds the rest. An update writes two lines and
    // a delete or audit one, so updates require left >= 2, and the journal ends at exactly LINES.
    while (seq_ < LINES) {
      std::uint64_t left = LINES - seq_;
      // 45 in 100 change an item's status, 43 a port's notes, 3 delete an item and 9 a port. Once
      // a delete limit is reached, its share falls through to the branches below.
      std::uint64_t dice = rng_() % 100;
      begin_txn();
      if (left >= 2 && dice < 45) {
        // Field numbers follow the order in item_values and port_values: 9 is an item's status,
        // and 5 is the notes in both tables.
        update(items_, "items", 9, bench::STATUSES[rng_() % 3]);
      } else if (left >= 2 && dice < 88) {
        update(ports_, "ports", 5, "patched " + std::to_string(rng_() % 100000));
      } else if (dice < 91 && item_deletes < ITEM_DELETES) {
        remove(items_, "items");
        ++item_deletes;
      } else if (port_deletes < PORT_DELETES) {
        remove(ports_, "ports");
        ++port_deletes;
      } else if (left >= 2) {
        update(items_, "items", 5, "moved " + std::to_string(rng_() % 1000));
      } else {
        // Reached only with a single line left and no delete allowed for this throw, where an
        // update would overshoot LINES.
        audit();
      }
      end_txn();
    }
    // end_txn holds back up to 1 MiB of text; without this last call the end of the journal would
    // be missing.
    flush(true);
  }

 private:
  std::vector<std::string> item_values(std::size_t i) {
    std::string n = std::to_string(i);
    std::size_t t = i % 6;
    // i is a std::size_t, so where that has 64 bits the sum does not wrap: the last item gets
    // 4871082081, which is more than 32 bits hold.
    return {"SN" + std::to_string(4000000000u + i * 7919u),
            bench::TYPES[t],
            "AT-" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n,
            bench::MAKERS[t],
            bench::MODELS[t],
            i % 4 == 0 ? "bought with the 2023 refresh" : "",
            i % 3 == 0 ? "" : "host-" + n + ".dc1.example.net",
            "2023-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10),
            i % 2 ? "PO-" + std::to_string(10000 + i % 5000) : "",
            bench::STATUSES[i % 3],
            "Site " + std::to_string(i % 10),
            "Room " + std::to_string(i % 50),
            "Rack " + std::to_string(i % 500),
            std::to_string(1 + (i * 2) % 40),
            t < 2 ? "1" : "2",
            CPUS[i % 4],
            MEMORY[i % 4],
            i % 5 == 0 ? "migration" : ""};
  }

  // Builds the tag just as item_values does, so the port names its item. The kinds go round by
  // item and port: item 6 gets entries 6, 0 and 1, so an item's three ports differ.
  std::vector<std::string> port_values(std::size_t item, std::size_t p) {
    std::string n = std::to_string(item);
    std::size_t k = (item + p) % 7;
    return {"AT-" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n,
            bench::PORT_NAMES[k],
            bench::PORT_KINDS[k],
            PORT_TYPES[k],
            SPEEDS[k],
            ""};
  }

  void begin_txn() {
    ++txn_;
    open_ = true;
  }
  void end_txn() {
    // Only the last line of a transaction carries the commit mark, which is why lines wait in
    // pending_ until the transaction ends.
    if (!pending_.empty()) pending_.back().commit = true;
    for (const JournalEntry& e : pending_) {
      buf_ += journal::format_line(e);
      buf_ += '\n';
    }
    pending_.clear();
    open_ = false;
    flush(false);
  }

  // Outside an open transaction it opens and closes one around its single line. Inside one, the
  // line takes the current txn_ and waits for end_txn.
  void emit(JournalOp op, const char* table, std::uint64_t row, std::uint64_t ver,
            const std::vector<std::string>& values) {
    bool alone = !open_;
    if (alone) begin_txn();
    JournalEntry e;
    e.seq = ++seq_;
    e.txn = txn_;
    e.row = row;
    e.ver = ver;
    e.op = op;
    e.has_rows = true;
    // A new second every few transactions, as a busy server writes them.
    std::uint64_t t = 1700000000 + txn_ / 4;
    char when[32];
    std::time_t tt = static_cast<std::time_t>(t);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&tt));
    e.set_texts(when, txn_ % 7 ? "ann" : "importer", txn_ % 3 ? "tui" : "web", table,
                values.empty() ? std::string() : values[0], values);
    pending_.push_back(std::move(e));
    if (alone) end_txn();
  }

  void insert(std::vector<Row>& rows, const char* table, std::vector<std::string> values) {
    Row r;
    r.values = std::move(values);
    r.ver = 1;
    r.live = true;
    rows.push_back(std::move(r));
    // After the push_back, size() is the new row's number, counted from 1.
    emit(JournalOp::Ins, table, rows.size(), 1, rows.back().values);
  }

  // Draws until it meets a live row, so it would not return if there were none. The delete limits
  // leave most items and ports live, which keeps repeated draws few.
  std::size_t pick_live(std::vector<Row>& rows) {
    for (;;) {
      std::size_t i = rng_() % rows.size();
      if (rows[i].live) return i;
    }
  }

  void update(std::vector<Row>& rows, const char* table, std::size_t field, std::string value) {
    std::size_t i = pick_live(rows);
    Row& r = rows[i];
    // Logged before the change, with the old values and version. A row at version 3 gives an Old
    // line with 3 and then an Upd line with 4, both in the caller's transaction.
    emit(JournalOp::Old, table, i + 1, r.ver, r.values);
    r.values[field] = std::move(value);
    ++r.ver;
    emit(JournalOp::Upd, table, i + 1, r.ver, r.values);
  }

  void remove(std::vector<Row>& rows, const char* table) {
    std::size_t i = pick_live(rows);
    Row& r = rows[i];
    emit(JournalOp::Del, table, i + 1, r.ver, r.values);
    r.live = false;
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<std::string>().swap(r.values);
  }

  void audit() { emit(JournalOp::Aud, "", 0, 0, {"open"}); }

  void flush(bool all) {
    if (all || buf_.size() > (1u << 20)) {
      out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
      buf_.clear();
    }
  }

  std::ofstream out_;
  std::string buf_;
  std::vector<JournalEntry> pending_;
  // A fixed seed, so each run draws the same changes.
  std::mt19937_64 rng_{12345};
  std::uint64_t seq_ = 0;
  std::uint64_t txn_ = 0;
  bool open_ = false;
  std::vector<Row> sites_, rooms_, racks_, items_, ports_;
};

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// In kilobytes. Without a /proc status it falls back on getrusage, whose figure is in bytes on
// macOS and in kilobytes on Linux.
long peak_kb() {
  long hwm = status_kb("VmHWM");
  if (hwm >= 0) return hwm;
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
#ifdef __APPLE__
  return ru.ru_maxrss / 1024;
#else
  return ru.ru_maxrss;
#endif
}

// Reads the file whole and computes its CRC: the floor for reading.
double read_and_crc(const std::string& path, std::uint32_t& crc) {
  auto t0 = Clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st;
  ::fstat(fd, &st);
  std::size_t size = static_cast<std::size_t>(st.st_size);
  // Left uninitialised, so no time goes into zeroing it. The extra byte gives the read at the end
  // of the file something to ask for, and that read returns 0 and ends the loop.
  std::unique_ptr<char[]> buf(new char[size + 1]);
  std::size_t got = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf.get() + got, size + 1 - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  crc = journal::crc32(std::string_view(buf.get(), got));
  return ms_since(t0);
}

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-journal_replay");
  const std::string path = temp.path() + "/corvane.journal";

  // Generated in a child process, so that the generator's memory does not
  // count in the peak measured here.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The temporary Generator is destroyed at the end of this statement, which closes its stream.
    // _exit then leaves without running destructors, so the child does not destroy temp, which the
    // parent still needs.
    Generator(path).run();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "journal_replay: generating the journal failed\n");
    return 1;
  }
  double size_mib = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

  std::uint32_t crc = 0;
  double base = 1e18;
  // The best of five, so a slow first read from disk does not set the floor.
  for (int i = 0; i < 5; ++i) base = std::min(base, read_and_crc(path, crc));

  // Each best is taken on its own, but the sums are added within one round. Rounds of 300 + 500
  // and 280 + 540 ms give 280 for reading, 500 for replay and 800, not 780, for both.
  double best_read = 1e18, best_replay = 1e18, best_indexes = 1e18, best_total = 1e18;
  double best_start = 1e18;
  std::vector<double> starts;
  long rss_after = 0;
  long peak = 0;
  std::size_t entries = 0, items = 0, ports = 0;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    journal::Journal j = journal::read(path, false);
    double t_read = ms_since(t0);
    if (j.problem) {
      std::fprintf(stderr, "journal_replay: %s\n", j.problem->c_str());
      return 1;
    }
    auto t1 = Clock::now();
    Result<model::Model> m = journal::replay(j.entries);
    double t_replay = ms_since(t1);
    if (!m) {
      std::fprintf(stderr, "journal_replay: %s\n", m.error().c_str());
      return 1;
    }
    auto t2 = Clock::now();
    (void)m->rule_indexes();
    // The lookups themselves are not used here; only the time of the call counts.
    double t_indexes = ms_since(t2);
    best_read = std::min(best_read, t_read);
    best_replay = std::min(best_replay, t_replay);
    best_indexes = std::min(best_indexes, t_indexes);
    best_total = std::min(best_total, t_read + t_replay);
    best_start = std::min(best_start, t_read + t_replay + t_indexes);
    starts.push_back(t_read + t_replay + t_indexes);
    // Later rounds would also count memory the allocator kept from earlier ones. The entries and
    // the model are both alive at this point, and the peak covers the process so far, including
    // the file buffers of read_and_crc.
    if (round == 0) {
      rss_after = status_kb("VmRSS");
      peak = peak_kb();
      entries = j.entries.size();
      items = m->tables.items.rows.size();
      ports = m->tables.ports.rows.size();
    }
  }

  std::printf("journal_lines: %zu lines\n", entries);
  std::printf("journal_size: %.1f MiB\n", size_mib);
  std::printf("items_after_replay: %zu rows\n", items);
  std::printf("ports_after_replay: %zu rows\n", ports);
  std::printf("read_and_crc: %.1f ms\n", base);
  std::printf("read_and_verify: %.1f ms\n", best_read);
  std::printf("replay: %.1f ms\n", best_replay);
  std::printf("read_verify_replay: %.1f ms\n", best_total);
  std::printf("replay_vs_read_and_crc: %.2f x\n", best_total / base);
  std::sort(starts.begin(), starts.end());
  std::printf("index_build: %.1f ms\n", best_indexes);
  std::printf("start_up: %.1f ms\n", best_start);
  // The third of the five sorted times.
  std::printf("start_up_median: %.1f ms\n", starts[starts.size() / 2]);
  std::printf("start_up_vs_read_and_crc: %.2f x\n", best_start / base);
  // Where /proc gives no VmRSS the value is -1 and both lines are left out; the peak is still
  // printed, as peak_kb has a second source.
  if (rss_after >= 0) {
    std::printf("rss_after_start: %.1f MiB\n", rss_after / 1024.0);
    std::printf("rss_after_start_vs_journal: %.2f x\n", rss_after / 1024.0 / size_mib);
  }
  std::printf("peak_rss: %.1f MiB\n", peak / 1024.0);
  std::printf("peak_rss_vs_journal: %.2f x\n", peak / 1024.0 / size_mib);
  std::printf("crc_of_file: %08x hex\n", crc);

  return 0;
}
