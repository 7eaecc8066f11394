// Renames a site that half of a 100,000-item inventory names, through
// put_row on a copy of the tables, as the web page's save does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "figures.h"
#include "model/field_index.h"
#include "model/model.h"
#include "ops/choices.h"
#include "ops/ops.h"

namespace {

using bench::median;

using namespace model::fields;

using Clock = std::chrono::steady_clock;
using model::ListId;
using model::TableId;

// Times four steps over one generated inventory: copying all the tables, renaming a site,
// decommissioning an item and listing a column's choices. The tables are built once; each run
// copies them afresh and applies the steps to that copy in turn, so later steps see what earlier
// ones changed. An unexpected result ends the program with status 1 before any figure is printed;
// otherwise the median of each step's runs is printed.
constexpr std::size_t ITEMS = 100000;
constexpr std::size_t PORTS_PER_ITEM = 2;
// Connection c joins item c to item c + 50,000, so twice this count must not exceed ITEMS. At
// 50,000 the last one joins A49999 to A99999, and each item's eth0 is used exactly once.
constexpr std::size_t CONNECTIONS = 50000;
constexpr int RUNS = 5;

void add(model::Table& t, std::vector<std::string> v) {
  // Pads a short row with empty strings, or cuts a longer one, to the schema's width, so callers
  // need give only the leading fields.
  v.resize(t.schema->fields.size());
  const std::uint64_t n = t.next_row++;
  t.push_row(model::Row{std::move(v), {}, n});
}

model::TableSet inventory() {
  model::TableSet t;
  add(t.list(ListId::Sites), {"HQ"});
  add(t.list(ListId::Sites), {"Annex"});
  for (const char* site : {"HQ", "Annex"}) {
    add(t.list(ListId::Floors), {site, "F1"});
    for (int r = 0; r < 10; ++r) {
      const std::string room = "Room " + std::to_string(r);
      add(t.list(ListId::Rooms), {site, room, "", "F1"});
      for (int l = 0; l < 20; ++l) {
        add(t.list(ListId::Locations), {site, room, "R" + std::to_string(l), "42", "", "Rack"});
      }
    }
  }
  for (std::size_t i = 0; i < ITEMS; ++i) {
    const std::string tag = "A" + std::to_string(i);
    std::vector<std::string> v(18);
    v[items::SERIAL] = "SN" + std::to_string(i);
    v[items::TAG] = tag;
    v[items::STATUS] = "Deployed";
    // Even items go to HQ and odd ones to Annex, 50,000 each, which is the count main expects
    // after the rename. Places match the lists built above: item 37 is in Annex, Room 7, R17.
    v[items::SITE] = i % 2 == 0 ? "HQ" : "Annex";
    v[items::ROOM] = "Room " + std::to_string(i % 10);
    v[items::LOCATION] = "R" + std::to_string(i % 20);
    add(t.items, std::move(v));
    for (std::size_t p = 0; p < PORTS_PER_ITEM; ++p) {
      add(t.ports, {tag, "eth" + std::to_string(p), "Network"});
    }
  }
  for (std::size_t c = 0; c < CONNECTIONS; ++c) {
    std::vector<std::string> v(18);
    v[connections::CABLE_ID] = "C" + std::to_string(c);
    v[connections::STATUS] = "Active";
    v[connections::A_DEVICE] = "A" + std::to_string(c);
    v[connections::A_PORT] = "eth0";
    v[connections::B_DEVICE] = "A" + std::to_string(c + CONNECTIONS);
    v[connections::B_PORT] = "eth0";
    add(t.connections, std::move(v));
  }
  return t;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const model::TableSet live = inventory();
  const text::Date today{2026, 3, 9};
  std::vector<double> clone_ms, rename_ms, decommission_ms, choices_ms;
  for (int run = 0; run < RUNS; ++run) {
    auto start = Clock::now();
    // Taken from the unchanged tables, so each run finds HQ still there to rename.
    model::TableSet copy = live;
    clone_ms.push_back(ms_since(start));

    start = Clock::now();
    auto out = ops::put_row(copy, TableId::list(ListId::Sites), 0, {"Head office", "", ""}, today);
    rename_ms.push_back(ms_since(start));
    const auto* done = std::get_if<ops::PutResult>(&out);
    // The order matters: get_if gives null for any other alternative, and back() needs a non-empty
    // list.
    if (!done || done->updated.empty() || done->updated.back().count != ITEMS / 2) {
      std::fprintf(stderr, "rename: unexpected result\n");
      return 1;
    }

    start = Clock::now();
    auto dec = ops::decommission(copy, TableId::Items, 0);
    decommission_ms.push_back(ms_since(start));
    if (!std::holds_alternative<ops::DecommissionResult>(dec)) {
      std::fprintf(stderr, "decommission: unexpected result\n");
      return 1;
    }

    start = Clock::now();
    const auto choices = ops::column_choices(copy, TableId::Connections, 4, {}, std::nullopt);
    choices_ms.push_back(ms_since(start));
    if (choices.size() < ITEMS) {
      std::fprintf(stderr, "choices: unexpected result\n");
      return 1;
    }
  }
  std::printf("clone_tables: %.1f ms\n", median(clone_ms));
  std::printf("rename_site_put_row: %.1f ms\n", median(rename_ms));
  std::printf("decommission_item: %.1f ms\n", median(decommission_ms));
  std::printf("column_choices_a_device: %.1f ms\n", median(choices_ms));
  return 0;
}
