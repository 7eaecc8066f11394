// The latency of a one-row transaction through apply_transaction on an
// inventory of 100,000 items, beside a bare append and full sync of the same
// bytes to a file in the same folder, measured alternately in one run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_append.h"
#include "core/clock.h"
#include "core/state.h"
#include "core/transaction.h"
#include "inventory.h"
#include "journal/entry.h"
#include "model/field_index.h"
#include "model/model.h"
#include "temp_folder.h"
#include "words.h"

namespace {

using namespace model::fields;

using Clock = std::chrono::steady_clock;
using model::ListId;
using model::TableId;

constexpr std::uint64_t ITEMS = 100000;
constexpr std::uint64_t RACKS = 500;      // full racks of 40 one-unit items
constexpr std::uint64_t FREE_RACKS = 20;  // empty racks the measured inserts go to
constexpr std::uint64_t ROOMS = 10;
constexpr int WARM_UP = 20;
constexpr int RUNS = 400;

using bench::MAKERS;
using bench::TYPES;
// Another order than the other benchmarks': these figures stay comparable
// with their own earlier runs.
const char* const STATUSES[] = {"Deployed", "Stock", "Reserved"};

constexpr auto add = bench::add_model_row;

std::string room_name(std::uint64_t r) { return "Room " + std::to_string(r + 1); }
std::string rack_name(std::uint64_t k) { return "R" + std::to_string(k + 1); }

// One site, its rooms and racks, and the items: the first ones fill the
// racks unit by unit, the rest stand in the rooms or in stock.
void build_inventory(model::Model& m) {
  const TableId sites = TableId::list(ListId::Sites);
  const TableId rooms = TableId::list(ListId::Rooms);
  const TableId racks = TableId::list(ListId::Locations);
  add(m, sites, {"DC1", "1 Main Street", ""});
  for (std::uint64_t r = 0; r < ROOMS; ++r) add(m, rooms, {"DC1", room_name(r), "", ""});
  for (std::uint64_t k = 0; k < RACKS + FREE_RACKS; ++k) {
    add(m, racks, {"DC1", room_name(k % ROOMS), rack_name(k), "42", "", "Rack"});
  }
  for (std::uint64_t i = 0; i < ITEMS; ++i) {
    std::vector<std::string> v(18);
    v[items::SERIAL] = "SN" + std::to_string(1000000 + i);
    v[items::TYPE] = TYPES[i % 6];
    v[items::TAG] = "A" + std::to_string(100000 + i);
    v[items::MANUFACTURER] = MAKERS[i % 6];
    v[items::HOSTNAME] = "host-" + std::to_string(i) + ".example.net";
    v[items::STATUS] = i < RACKS * 40 ? "Deployed" : STATUSES[i % 3];
    v[items::SITE] = "DC1";
    if (i < RACKS * 40) {
      const std::uint64_t k = i / 40;
      v[items::ROOM] = room_name(k % ROOMS);
      v[items::LOCATION] = rack_name(k);
      v[items::POSITION] = std::to_string(i % 40 + 1);
      v[items::HEIGHT] = "1";
    } else {
      v[items::ROOM] = room_name(i % ROOMS);
    }
    add(m, TableId::Items, std::move(v));
  }
}

// The measured insert: a deployed one-unit item in a free rack unit.
std::vector<std::string> new_item(int n) {
  std::vector<std::string> v(18);
  const std::uint64_t k = RACKS + static_cast<std::uint64_t>(n) / 42;
  v[items::SERIAL] = "NEW-SN" + std::to_string(n);
  v[items::TYPE] = "Server";
  v[items::TAG] = "NEW" + std::to_string(n);
  v[items::MANUFACTURER] = "Dell";
  v[items::HOSTNAME] = "new-" + std::to_string(n) + ".example.net";
  v[items::STATUS] = "Deployed";
  v[items::SITE] = "DC1";
  v[items::ROOM] = room_name(k % ROOMS);
  v[items::LOCATION] = rack_name(k);
  v[items::POSITION] = std::to_string(n % 42 + 1);
  v[items::HEIGHT] = "1";
  return v;
}

double median_us(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-commit_latency");
  auto opened = bench::open_state("commit_latency", temp.path());
  if (!opened) return 1;
  core::ServerState st = std::move(*opened);
  const std::string& folder = temp.path();
  build_inventory(st.model);
  const std::string bare_path = folder + "/bare.journal";
  const std::string time = core::now_text();

  std::vector<double> commit_us;
  std::vector<double> bare_us;
  int failures = 0;
  for (int n = 0; n < WARM_UP + RUNS; ++n) {
    const std::vector<core::Change> changes = {core::Insert{TableId::Items, new_item(n)}};
    const auto t0 = Clock::now();
    const core::CommitResult r = core::apply_transaction(st, changes, "bench", "tui", time);
    const auto t1 = Clock::now();
    if (!r.ok()) {
      std::fprintf(stderr, "commit %d refused: %s\n", n, core::commit_error_text(*r.error).c_str());
      ++failures;
      break;
    }
    // The very bytes the commit appended.
    const std::string bytes = journal::format_line(st.journal.entries.back()) + "\n";
    const auto t2 = Clock::now();
    if (!bare_append(bare_path, bytes)) {
      std::perror("bare append");
      ++failures;
      break;
    }
    const auto t3 = Clock::now();
    if (n == 0) std::printf("commit_first_with_index_build: %.1f us\n", micros(t1 - t0));
    if (n < WARM_UP) continue;
    commit_us.push_back(micros(t1 - t0));
    bare_us.push_back(micros(t3 - t2));
  }
  if (failures > 0 || commit_us.empty()) return 1;

  const double commit_median = median_us(commit_us);
  const double bare_median = median_us(bare_us);
  std::printf("commit_latency_median_100k_items: %.1f us\n", commit_median);
  std::printf("bare_append_full_sync_median: %.1f us\n", bare_median);
  std::printf("commit_to_bare_ratio: %.3f x\n", commit_median / bare_median);
  return 0;
}
