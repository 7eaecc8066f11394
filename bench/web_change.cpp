// Web changes on an inventory of 100,000 items, 200,000 ports and 50,000
// connections, through handle_change as the page sends them, beside a bare
// append and full sync of the same bytes; and the first build of the data
// and checks answers.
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
#include "inventory.h"
#include "journal/entry.h"
#include "json/write.h"
#include "model/model.h"
#include "temp_folder.h"
#include "web/answers.h"
#include "web/change.h"
#include "web/http.h"

namespace {

using Clock = std::chrono::steady_clock;
using model::ListId;
using model::TableId;

constexpr std::uint64_t ITEMS = 100000;
constexpr std::uint64_t PORTS_PER_ITEM = 2;
constexpr std::uint64_t CONNECTIONS = 50000;
constexpr std::uint64_t ROOMS = 10;
constexpr std::uint64_t RACKS = 500;
constexpr int RUNS = 40;

constexpr auto add = bench::add_model_row;

std::string room_name(std::uint64_t r) { return "Room " + std::to_string(r + 1); }
std::string rack_name(std::uint64_t k) { return "R" + std::to_string(k + 1); }

// Two sites; half of the items stand at each, the first ones in racks.
void build_inventory(model::Model& m) {
  using namespace model::fields;
  const TableId sites = TableId::list(ListId::Sites);
  const TableId rooms = TableId::list(ListId::Rooms);
  const TableId racks = TableId::list(ListId::Locations);
  for (const char* site : {"DC1", "DC2"}) {
    add(m, sites, {site, "1 Main Street", ""});
    for (std::uint64_t r = 0; r < ROOMS; ++r) add(m, rooms, {site, room_name(r), "", ""});
    for (std::uint64_t k = 0; k < RACKS; ++k) {
      add(m, racks, {site, room_name(k % ROOMS), rack_name(k), "42", "", "Rack"});
    }
  }
  for (std::uint64_t i = 0; i < ITEMS; ++i) {
    std::vector<std::string> v(18);
    const std::string tag = "A" + std::to_string(100000 + i);
    v[items::SERIAL] = "SN" + std::to_string(1000000 + i);
    v[items::TYPE] = "Server";
    v[items::TAG] = tag;
    v[items::MANUFACTURER] = "Dell";
    v[items::HOSTNAME] = "host-" + std::to_string(i) + ".example.net";
    v[items::STATUS] = i % 3 == 0 ? "Stock" : "Deployed";
    v[items::SITE] = i % 2 == 0 ? "DC1" : "DC2";
    v[items::ROOM] = room_name(i % ROOMS);
    add(m, TableId::Items, std::move(v));
    for (std::uint64_t p = 0; p < PORTS_PER_ITEM; ++p) {
      add(m, TableId::Ports, {tag, "eth" + std::to_string(p), "Network"});
    }
  }
  for (std::uint64_t c = 0; c < CONNECTIONS; ++c) {
    std::vector<std::string> v(18);
    v[connections::CABLE_ID] = "C" + std::to_string(c);
    v[connections::STATUS] = "Active";
    v[connections::A_DEVICE] = "A" + std::to_string(100000 + c);
    v[connections::A_PORT] = "eth0";
    v[connections::B_DEVICE] = "A" + std::to_string(100000 + c + CONNECTIONS);
    v[connections::B_PORT] = "eth0";
    add(m, TableId::Connections, std::move(v));
  }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string item_save(const core::ServerState& st, std::uint64_t row, int n) {
  const model::Row* r = const_cast<core::ServerState&>(st).model.tables.items.row_by_number(row);
  std::vector<std::string> v = r->values;
  v[model::fields::items::NOTES] = "note " + std::to_string(n);
  return "{\"op\":\"save\",\"table\":\"items\",\"row\":" + std::to_string(row) +
         ",\"ver\":" + std::to_string(st.model.version_of(TableId::Items, row).value_or(1)) +
         ",\"fields\":" + json::string_array(v) + "}";
}

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-web_change");
  auto opened = bench::open_state("web_change", temp.path());
  if (!opened) return 1;
  core::ServerState st = std::move(*opened);
  const std::string& folder = temp.path();
  build_inventory(st.model);
  const std::string bare_path = folder + "/bare.journal";
  const std::string time = core::now_text();
  int failures = 0;

  auto start = Clock::now();
  const std::string data = web::data_body(st);
  std::printf("data_first_build: %.1f ms\n", ms(Clock::now() - start));
  std::printf("data_bytes: %zu bytes\n", data.size());
  start = Clock::now();
  const std::string checks = web::checks_body(st);
  std::printf("checks_first_build: %.1f ms\n", ms(Clock::now() - start));

  // One item saved with a new comment, over and over on different rows.
  std::vector<double> change_ms, bare_ms;
  for (int n = 0; n < RUNS; ++n) {
    const std::uint64_t row = 1 + static_cast<std::uint64_t>(n) * 997 % ITEMS;
    const std::string body = item_save(st, row, n);
    const std::size_t before = st.journal.entries.size();
    const auto t0 = Clock::now();
    const web::HttpResponse r = web::handle_change(st, "bench", body, time);
    const auto t1 = Clock::now();
    if (r.status != 200 || st.journal.entries.size() == before) {
      std::fprintf(stderr, "item save refused: %s\n", r.body.c_str());
      ++failures;
      break;
    }
    std::string bytes;
    for (std::size_t i = before; i < st.journal.entries.size(); ++i) {
      bytes += journal::format_line(st.journal.entries[i]) + "\n";
    }
    const auto t2 = Clock::now();
    if (!bare_append(bare_path, bytes)) {
      ++failures;
      break;
    }
    const auto t3 = Clock::now();
    if (n < 3) continue;  // the first ones build the model's lookups
    change_ms.push_back(ms(t1 - t0));
    bare_ms.push_back(ms(t3 - t2));
  }
  const double change = median(change_ms), bare = median(bare_ms);
  std::printf("web_item_save_median: %.2f ms\n", change);
  std::printf("bare_append_full_sync_median: %.2f ms\n", bare);
  std::printf("web_item_save_beyond_sync: %.2f ms\n", change - bare);

  // Stock: one supply line.
  {
    std::vector<std::string> v(14);
    v[0] = "Cable";
    v[9] = "500";
    add(st.model, TableId::Supplies, std::move(v));
    std::vector<double> stock_ms;
    for (int n = 0; n < RUNS; ++n) {
      const std::string body = "{\"op\":\"stock\",\"row\":1,\"ver\":" +
                               std::to_string(*st.model.version_of(TableId::Supplies, 1)) +
                               ",\"delta\":-1}";
      const auto t0 = Clock::now();
      const web::HttpResponse r = web::handle_change(st, "bench", body, time);
      stock_ms.push_back(ms(Clock::now() - t0));
      if (r.status != 200) {
        std::fprintf(stderr, "stock refused: %s\n", r.body.c_str());
        ++failures;
        break;
      }
    }
    std::printf("web_stock_median: %.2f ms\n", median(stock_ms));
  }

  // A site that 50,000 items, 10 rooms and 500 racks name gets a new name.
  {
    const std::string body =
        "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":1,\"fields\":[\"DC One\",\"1 Main "
        "Street\",\"\"]}";
    const std::size_t before = st.journal.entries.size();
    const auto t0 = Clock::now();
    const web::HttpResponse r = web::handle_change(st, "bench", body, time);
    const double rename = ms(Clock::now() - t0);
    if (r.status != 200) {
      std::fprintf(stderr, "rename refused: %s\n", r.body.c_str());
      ++failures;
    }
    std::string bytes;
    for (std::size_t i = before; i < st.journal.entries.size(); ++i) {
      bytes += journal::format_line(st.journal.entries[i]) + "\n";
    }
    const auto t1 = Clock::now();
    if (!bare_append(bare_path, bytes)) ++failures;
    const double bare = ms(Clock::now() - t1);
    std::printf("web_site_rename_50k_items: %.1f ms\n", rename);
    std::printf("web_site_rename_journal_entries: %zu entries\n",
                st.journal.entries.size() - before);
    std::printf("bare_append_full_sync_of_rename: %.1f ms\n", bare);
    std::printf("web_site_rename_beyond_sync: %.1f ms\n", rename - bare);
  }
  return failures == 0 ? 0 : 1;
}
