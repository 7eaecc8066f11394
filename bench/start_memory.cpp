// The memory a started server holds for the inventory of the size users keep
// (100,000 items, 200,000 ports, 50,000 connections): resident in all after
// a start as the server makes it, and how that grows over a long run of
// one-row changes; then the heap of each part (the journal's entries, the
// model's rows, the row rules' lookups).
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "core/commit.h"
#include "core/transaction.h"
#include "figures.h"
#include "inventory.h"
#include "journal/journal.h"
#include "model/field_index.h"
#include "temp_folder.h"

namespace {

using bench::status_kb;

using model::TableId;

constexpr std::size_t ROWS_PER_COMMIT = 5000;
constexpr int CHANGE_STEPS = 4;
constexpr int CHANGES_PER_STEP = 2500;

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// Bytes handed out by malloc and not yet freed, large blocks mapped on
// their own included.
double heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The inventory committed as the import commits it, in large transactions.
bool write_journal(const std::string& folder) {
  auto opened = core::open_data_folder(folder, false);
  if (!opened) return false;
  core::ServerState st = std::move(opened.value());
  const model::TableSet tables = bench::build_inventory();
  std::vector<core::Change> changes;
  auto flush = [&] {
    if (changes.empty()) return true;
    const core::CommitResult r =
        core::commit_changes(st, changes, "bench", "import", "2026-01-01T00:00:00Z");
    changes.clear();
    if (!r.ok())
      std::fprintf(stderr, "start_memory: %s\n", core::commit_error_text(*r.error).c_str());
    return r.ok();
  };
  for (TableId t : model::TABLE_ORDER) {
    if (t == TableId::History) continue;
    for (const model::Row& r : tables.table_of(t).rows) {
      auto& ins = std::get<core::Insert>(changes.emplace_back(std::in_place_type<core::Insert>));
      ins.table = t;
      ins.values = r.values.get();
      if (changes.size() == ROWS_PER_COMMIT && !flush()) return false;
    }
  }
  return flush();
}

// Starts on the folder as the server does, then makes one-row changes as a
// session makes them, each a transaction of its own: an item's Notes
// rewritten, the rules run, the line appended and synced.
int start_and_change(const std::string& folder, double journal_mib) {
  auto opened = core::open_data_folder(folder, false);
  if (!opened) {
    std::fprintf(stderr, "start_memory: %s\n", opened.error().c_str());
    return 1;
  }
  core::ServerState st = std::move(opened.value());
  (void)st.model.rule_indexes();
  const long rss_start = status_kb("VmRSS");
  std::printf("start_memory_journal: %.1f MiB\n", journal_mib);
  std::printf("rss_after_start_100k: %.1f MiB\n", rss_start / 1024.0);
  std::printf("rss_after_start_vs_journal: %.2f x\n", rss_start / 1024.0 / journal_mib);

  const model::Table& items = st.model.tables.items;
  bench::Lcg rng;
  long rss_prev = rss_start;
  double heap_prev = heap_in_use();
  for (int step = 1; step <= CHANGE_STEPS; ++step) {
    for (int c = 0; c < CHANGES_PER_STEP; ++c) {
      const model::Row& r = items.rows[rng.next() % items.rows.size()];
      std::vector<std::string> v = r.values.get();
      v[model::fields::items::NOTES] = "moved " + std::to_string(rng.next() % 100000);
      const std::uint64_t ver = st.model.version_of(TableId::Items, r.row).value_or(0);
      std::vector<core::Change> change;
      auto& upd = std::get<core::Update>(change.emplace_back(std::in_place_type<core::Update>));
      upd.table = TableId::Items;
      upd.row = r.row;
      upd.ver = ver;
      upd.values = std::move(v);
      const core::CommitResult res =
          core::apply_transaction(st, std::move(change), "bench", "tui", "2026-01-02T00:00:00Z");
      if (!res.ok()) {
        std::fprintf(stderr, "start_memory: %s\n", core::commit_error_text(*res.error).c_str());
        return 1;
      }
    }
    const long rss = status_kb("VmRSS");
    const double heap = heap_in_use();
    const int done = step * CHANGES_PER_STEP;
    std::printf("rss_after_%d_changes: %.1f MiB\n", done, rss / 1024.0);
    std::printf("heap_per_change_%d: %.0f bytes\n", done,
                (heap - heap_prev) / static_cast<double>(CHANGES_PER_STEP));
    rss_prev = rss;
    heap_prev = heap;
  }
  std::printf("rss_growth_over_changes: %.1f MiB\n", (rss_prev - rss_start) / 1024.0);
  return 0;
}

// The heap of each part, step by step as open_data_folder and the server
// take them.
int heap_by_part(const std::string& path) {
  const double h0 = heap_in_use();
  journal::Journal j = journal::read(path, false);
  if (j.problem) {
    std::fprintf(stderr, "start_memory: %s\n", j.problem->c_str());
    return 1;
  }
  const double h1 = heap_in_use();
  auto m = journal::replay(j.entries);
  if (!m) {
    std::fprintf(stderr, "start_memory: %s\n", m.error().c_str());
    return 1;
  }
  const double h2 = heap_in_use();
  (void)m->rule_indexes();
  const double h3 = heap_in_use();
  const std::size_t entries = j.entries.size();
  std::printf("start_memory_entries: %zu entries\n", entries);
  std::printf("heap_journal_entries: %.1f MiB\n", mib(h1 - h0));
  std::printf("heap_per_journal_entry: %.0f bytes\n", (h1 - h0) / static_cast<double>(entries));
  std::printf("heap_model: %.1f MiB\n", mib(h2 - h1));
  std::printf("heap_rule_indexes: %.1f MiB\n", mib(h3 - h2));
  return 0;
}

// Runs `part` in a child process of its own, so that no other part's memory
// is counted with it; whether it ended with status 0.
template <class Part>
bool in_child(Part&& part) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int rc = part();
    std::fflush(stdout);
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-start_memory");
  // Written in a child, so that none of the writing's memory is counted.
  if (!in_child([&] { return write_journal(temp.path()) ? 0 : 1; })) return 1;
  const std::string path = temp.path() + "/" + core::JOURNAL_NAME;
  const double journal_mib = mib(static_cast<double>(std::filesystem::file_size(path)));

  // The heap of each part, then the start as the server makes it and a long
  // run of one-row changes.
  if (!in_child([&] { return heap_by_part(path); })) return 1;
  if (!in_child([&] { return start_and_change(temp.path(), journal_mib); })) return 1;
  return 0;
}
