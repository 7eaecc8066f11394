// Row validation at the size users keep: 100,000 items, 200,000 ports and
// 50,000 connections. A site renamed across 50,000 items is tried on the live
// model, every changed row is judged and the trial is rolled back; then one
// row at a time.
#include "model/validate.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/field_index.h"
#include "model/indexes.h"
#include "model/model.h"
#include "text/text.h"

namespace {

using namespace model::fields;

using model::ListId;
using model::Model;
using model::TableId;
using Clock = std::chrono::steady_clock;

// Each site has 10 x 50 = 500 racks of 42 units, so places for 21,000 items one unit high.
constexpr int ITEMS = 100000, SITES = 4, ROOMS_PER_SITE = 10, RACKS_PER_ROOM = 50, UNITS = 42;
// The other three sites share the remaining 50,000 items, about 16,667 each, which fit their
// units; site 0 has more items than units, so items without a place occur too.
constexpr int BIG_SITE_ITEMS = 50000;  // items at site 0, the one renamed
// A fixed day keeps the input of the checks the same whenever the benchmark runs.
const text::Date TODAY{2026, 3, 7};

// The peak resident size so far, in MB.
double peak_mb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
#ifdef __APPLE__
  // macOS gives ru_maxrss in bytes and Linux in kilobytes, hence one division more here.
  return static_cast<double>(u.ru_maxrss) / (1024.0 * 1024.0);
#else
  return static_cast<double>(u.ru_maxrss) / 1024.0;
#endif
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string num(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, n);
  return buf;
}

std::string site(int s) { return "Site " + std::to_string(s); }
std::string room(int r) { return "Room " + std::to_string(r); }
std::string rack(int k) { return "R" + std::to_string(k); }

// Row numbers run on through all tables, so fill() gives no number twice.
std::uint64_t next_row = 1;

// A refused row ends the program at once; otherwise the figures would come from a smaller model
// than stated.
void add(Model& m, TableId t, std::vector<std::string> v) {
  if (!m.insert_row(t, std::move(v), next_row++)) std::abort();
}

Model fill() {
  Model m;
  const TableId sites = TableId::list(ListId::Sites), rooms = TableId::list(ListId::Rooms),
                locations = TableId::list(ListId::Locations);
  for (int s = 0; s < SITES; ++s) {
    add(m, sites, {site(s), "", ""});
    for (int r = 0; r < ROOMS_PER_SITE; ++r) {
      add(m, rooms, {site(s), room(r), "", ""});
      for (int k = 0; k < RACKS_PER_ROOM; ++k)
        add(m, locations, {site(s), room(r), rack(k), "42", "", "Rack"});
    }
  }
  const int racks_per_site = ROOMS_PER_SITE * RACKS_PER_ROOM;
  std::vector<int> at_site(SITES, 0);
  for (int i = 0; i < ITEMS; ++i) {
    const int s = i < BIG_SITE_ITEMS ? 0 : 1 + i % (SITES - 1);
    // k is the item's running number at its site and decides room, rack and unit. At site 0, k =
    // 1233 gives room 1233 / 50 % 10 = 4, rack 1233 % 50 = 33 and slot 1233 / 500 = 2, so position
    // 3. No two items of a site get the same three.
    const int k = at_site[s]++;
    std::vector<std::string> v(18);
    v[items::SERIAL] = num("SN", i);
    v[items::TYPE] = "Server";
    v[items::TAG] = num("T", i);
    v[items::MANUFACTURER] = "Maker " + std::to_string(i % 10);
    v[items::HOSTNAME] = num("host-", i);
    v[items::STATUS] = i % 5 == 4 ? "Stock" : "Deployed";
    v[items::SITE] = site(s);
    v[items::ROOM] = room((k / RACKS_PER_ROOM) % ROOMS_PER_SITE);
    // Racks fill from the bottom; an item beyond the last unit of every rack
    // stands in the room without a place.
    const int slot = k / racks_per_site;
    // Stock items still use up their k, so the unit they would have had stays empty. At site 0 the
    // places end at k = 20999.
    if (slot < UNITS && v[items::STATUS] == "Deployed") {
      v[items::LOCATION] = rack(k % RACKS_PER_ROOM);
      v[items::POSITION] = std::to_string(slot + 1);
      v[items::HEIGHT] = "1";
    }
    add(m, TableId::Items, std::move(v));
  }
  for (int i = 0; i < ITEMS; ++i) {
    for (const char* p : {"eth0", "eth1"})
      add(m, TableId::Ports, {num("T", i), p, "Network", "", "", ""});
  }
  // Connection i joins eth0 of item i to eth1 of item i + 50000, so each item is on one connection
  // and no port is used twice.
  for (int i = 0; i < 50000; ++i) {
    std::vector<std::string> v(18);
    v[connections::CABLE_ID] = num("C", i);
    v[connections::STATUS] = "Active";
    v[connections::TYPE] = "Copper";
    v[connections::A_DEVICE] = num("T", i);
    v[connections::A_PORT] = "eth0";
    v[connections::B_DEVICE] = num("T", i + 50000);
    v[connections::B_PORT] = "eth1";
    add(m, TableId::Connections, std::move(v));
  }
  return m;
}

// An empty problem means the row passed. A refused row ends the run with status 1, so figures
// printed later rest on accepted rows.
void must_pass(const model::RowProblem& p, const char* what) {
  if (!p) return;
  std::fprintf(stderr, "%s: field %zu: %s\n", what, p->field, p->message.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  auto t0 = Clock::now();
  Model m = fill();
  std::printf("fill_model: %.1f ms\n", ms_since(t0));

  // The peak is a high-water mark that does not fall, so the model's own share has to be read
  // before the indexes are built.
  const double before_mb = peak_mb();
  t0 = Clock::now();
  (void)m.rule_indexes();
  std::printf("build_rule_indexes: %.1f ms\n", ms_since(t0));
  std::printf("peak_memory_model: %.0f MB\n", before_mb);
  std::printf("peak_memory_with_rule_indexes: %.0f MB\n", peak_mb());

  // The trial of renaming site 0: its list row, rooms, locations and items.
  struct Undo {
    TableId table;
    // An index into the table's rows. The roll-back can use it because rows are updated in
    // between, not added or removed.
    std::size_t pos;
    model::SharedValues before;
  };
  std::vector<Undo> undo;
  std::vector<std::pair<TableId, std::uint64_t>> touched;
  const std::string old_name = site(0), new_name = "Head Office";
  t0 = Clock::now();
  for (TableId t : {TableId::list(ListId::Sites), TableId::list(ListId::Rooms),
                    TableId::list(ListId::Locations), TableId::Items}) {
    // Where the site's name stands: first in the three lists, as fill() writes them, and field 10
    // in an items row.
    const std::size_t field = t == TableId::Items ? 10 : 0;
    model::Table& table = m.tables.table_of(t);
    for (std::size_t pos = 0; pos < table.rows.size(); ++pos) {
      // What gets past this line is 1 site, 10 rooms, 500 racks and 50,000 items, 50,511 rows
      // together.
      if (table.rows[pos].values[field] != old_name) continue;
      std::vector<std::string> v = table.rows[pos].values;
      v[field] = new_name;
      undo.push_back({t, pos, m.update_row(t, pos, std::move(v))});
      touched.emplace_back(t, table.rows[pos].row);
    }
  }
  const double trial_ms = ms_since(t0);

  // The checks start after the last table is changed, so a room or an item is judged against the
  // finished rename and not a half-done one.
  t0 = Clock::now();
  std::size_t items_checked = 0;
  for (const auto& [t, n] : touched) {
    model::Table& table = m.tables.table_of(t);
    std::vector<std::string> v = table.rows[*table.find_row(n)].values;
    must_pass(model::check_row(m, t, v, n, TODAY), "renamed row");
    if (t == TableId::Items) ++items_checked;
  }
  const double check_ms = ms_since(t0);

  t0 = Clock::now();
  // Newest change first, the order that would restore the oldest values even if a row had been
  // changed twice.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it)
    m.update_row(it->table, it->pos, it->before);
  const double undo_ms = ms_since(t0);
  std::printf("rename_trial_%zu_row_updates: %.1f ms\n", undo.size(), trial_ms);
  std::printf("validate_%zu_changed_items_%zu_rows: %.1f ms\n", items_checked, touched.size(),
              check_ms);
  std::printf("roll_back_trial: %.1f ms\n", undo_ms);
  std::printf("rename_trial_validate_roll_back: %.1f ms\n", trial_ms + check_ms + undo_ms);

  t0 = Clock::now();
  for (std::size_t pos = 0; pos < m.tables.connections.rows.size(); ++pos) {
    std::vector<std::string> v = m.tables.connections.rows[pos].values;
    must_pass(
        model::check_row(m, TableId::Connections, v, m.tables.connections.rows[pos].row, TODAY),
        "connection");
  }
  std::printf("validate_50000_connections: %.1f ms\n", ms_since(t0));

  // One row at a time, as a one-row commit judges it: items spread over the
  // table, each checked as an update of itself.
  constexpr int SINGLE = 2000;
  std::vector<double> us;
  us.reserve(SINGLE);
  for (int k = 0; k < SINGLE; ++k) {
    // The stride shares no factor with 100,000, so the 2,000 positions all differ: 0, 49999,
    // 99998, 49997 and so on.
    const std::size_t pos = static_cast<std::size_t>(k) * 49999 % m.tables.items.rows.size();
    const model::Row& r = m.tables.items.rows[pos];
    std::vector<std::string> v = r.values;
    // The changed copy is judged under the stored row's number while the model stays as it is.
    // Copying is done before the clock starts.
    v[items::NOTES] = "checked";
    auto s = Clock::now();
    must_pass(model::check_row(m, TableId::Items, v, r.row, TODAY), "single item");
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
  }
  std::sort(us.begin(), us.end());
  std::printf("single_item_check_median: %.2f us\n", us[us.size() / 2]);
  std::printf("single_item_check_p99: %.2f us\n", us[us.size() * 99 / 100]);

  // One row trial through the hooks: update, check, roll back.
  t0 = Clock::now();
  for (int k = 0; k < SINGLE; ++k) {
    const std::size_t pos = static_cast<std::size_t>(k) * 49999 % m.tables.items.rows.size();
    std::vector<std::string> v = m.tables.items.rows[pos].values;
    v[items::SITE] = "Site 1";
    // Sites use the same room and rack names, so a kept place could be a unit another item already
    // fills at Site 1. The room can stay, since Site 1 has one of that name.
    v[items::LOCATION].clear();
    v[items::POSITION].clear();
    model::SharedValues before = m.update_row(TableId::Items, pos, v);
    must_pass(model::check_row(m, TableId::Items, v, m.tables.items.rows[pos].row, TODAY),
              "single move");
    // Put back before the next turn, so each trial starts from the same values.
    m.update_row(TableId::Items, pos, std::move(before));
  }
  // This is a mean over the 2,000 trials, with the copying of the row included.
  std::printf("single_update_check_roll_back: %.2f us\n", ms_since(t0) * 1000 / SINGLE);

  // The web change handler's way: one check on a copy, scanning the tables.
  model::TableSet copy = m.tables;
  t0 = Clock::now();
  constexpr int SCANS = 20;
  for (int k = 0; k < SCANS; ++k) {
    // The highest position is 19 x 4999 = 94981, within the 100,000 items.
    const model::Row& r = copy.items.rows[static_cast<std::size_t>(k) * 4999];
    std::vector<std::string> v = r.values;
    must_pass(model::check_row(copy, TableId::Items, v, r.row, TODAY), "scanned item");
  }
  std::printf("single_item_check_by_scan: %.2f ms\n", ms_since(t0) / SCANS);
  return 0;
}
