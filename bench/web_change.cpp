// Web changes through handle_change as the page sends them, beside the
// session protocol's commit of the same row update and a bare append with
// full sync of the same bytes, all in one run: item saves on inventories of
// 10,000, 100,000 and 1,000,000 items (two ports per item, a connection per
// two items), then, on 100,000 items, a stock change, the data and checks
// answers after a login entry, and a site rename over 50,000 items.
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bare_append.h"
#include "core/clock.h"
#include "core/state.h"
#include "core/transaction.h"
#include "figures.h"
#include "inventory.h"
#include "journal/entry.h"
#include "json/write.h"
#include "model/model.h"
#include "temp_folder.h"
#include "web/answers.h"
#include "web/change_handler.h"
#include "web/http.h"

namespace {

using bench::median;
using bench::print_figure;

using Clock = std::chrono::steady_clock;
using model::ListId;
using model::TableId;

constexpr std::uint64_t ROOMS = 10;
// Racks of one site, spread over its 10 rooms, so 50 to a room.
constexpr std::uint64_t RACKS = 500;
constexpr int REPEATS = 3;
constexpr int SAVES = 100;

// A shorter name for the shared helper. It is given the model alone, so rows added through it go
// past the journal.
constexpr auto add = bench::add_model_row;

std::string room_name(std::uint64_t r) { return "Room " + std::to_string(r + 1); }
std::string rack_name(std::uint64_t k) { return "R" + std::to_string(k + 1); }

// Two sites; half of the items stand at each.
void build_inventory(model::Model& m, std::uint64_t items) {
  using namespace model::fields;
  const TableId sites = TableId::list(ListId::Sites);
  const TableId rooms = TableId::list(ListId::Rooms);
  const TableId racks = TableId::list(ListId::Locations);
  const std::uint64_t connections = items / 2;
  for (const char* site : {"DC1", "DC2"}) {
    add(m, sites, {site, "1 Main Street", ""});
    for (std::uint64_t r = 0; r < ROOMS; ++r) add(m, rooms, {site, room_name(r), "", ""});
    for (std::uint64_t k = 0; k < RACKS; ++k) {
      // Rack k stands in room k % 10: k = 12 is R13 in Room 3.
      add(m, racks, {site, room_name(k % ROOMS), rack_name(k), "42", "", "Rack"});
    }
  }
  for (std::uint64_t i = 0; i < items; ++i) {
    std::vector<std::string> v(18);
    // The connections below build the same tags again from the item's number, so both places must
    // change together. Item 5 has the tag A1000005.
    const std::string tag = "A" + std::to_string(1000000 + i);
    v[items::SERIAL] = "SN" + std::to_string(10000000 + i);
    v[items::TYPE] = "Server";
    v[items::TAG] = tag;
    v[items::MANUFACTURER] = "Dell";
    v[items::HOSTNAME] = "host-" + std::to_string(i) + ".example.net";
    v[items::STATUS] = i % 3 == 0 ? "Stock" : "Deployed";
    // Even items go to DC1 and odd ones to DC2, which gives the 50,000 items per site that the
    // rename of DC1 counts on at 100,000 items.
    v[items::SITE] = i % 2 == 0 ? "DC1" : "DC2";
    v[items::ROOM] = room_name(i % ROOMS);
    add(m, TableId::Items, std::move(v));
    for (std::uint64_t p = 0; p < 2; ++p) {
      add(m, TableId::Ports, {tag, "eth" + std::to_string(p), "Network"});
    }
  }
  // Connection c joins item c to item c + items / 2. With 10,000 items the first one runs from
  // A1000000 to A1005000. Each item's eth0 is used once and eth1 stays free.
  for (std::uint64_t c = 0; c < connections; ++c) {
    std::vector<std::string> v(18);
    v[connections::CABLE_ID] = "C" + std::to_string(c);
    v[connections::STATUS] = "Active";
    v[connections::A_DEVICE] = "A" + std::to_string(1000000 + c);
    v[connections::A_PORT] = "eth0";
    v[connections::B_DEVICE] = "A" + std::to_string(1000000 + c + connections);
    v[connections::B_PORT] = "eth0";
    add(m, TableId::Connections, std::move(v));
  }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's processor time: what a save costs beyond the wait for its
// sync, unmoved by how long the disk takes.
double cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds are both brought to ms. Work done on other threads is not in this
  // figure.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The bytes of the entries from `from` on, as the journal holds them.
std::string lines_from(const core::ServerState& st, std::size_t from) {
  std::string bytes;
  // Callers take the number of entries before a change and pass it here, so the result is what
  // that change appended, or empty if it appended nothing.
  for (std::size_t i = from; i < st.journal.entries.size(); ++i) {
    bytes += journal::format_line(st.journal.entries[i]) + "\n";
  }
  return bytes;
}

std::string item_save(const core::ServerState& st, std::uint64_t row, int n) {
  // The row must exist, as the pointer is used without a test; item_saves() passes numbers from 1
  // to the item count. The cast is there for the lookup, and this function only reads the row.
  const model::Row* r = const_cast<core::ServerState&>(st).model.tables.items.row_by_number(row);
  std::vector<std::string> v = r->values;
  // n differs from save to save, so the note is a new text and the save a real change.
  v[model::fields::items::NOTES] = "note " + std::to_string(n);
  // The body carries the whole row and the version the model holds now, as a page that has just
  // loaded the row would send it. If there is no version, 1 is sent.
  return "{\"op\":\"save\",\"table\":\"items\",\"row\":" + std::to_string(row) +
         ",\"ver\":" + std::to_string(st.model.version_of(TableId::Items, row).value_or(1)) +
         ",\"fields\":" + json::string_array(v) + "}";
}

// The values the session protocol would send for the same save.
std::vector<std::string> noted(const core::ServerState& st, std::uint64_t row, int n) {
  const model::Row* r = const_cast<core::ServerState&>(st).model.tables.items.row_by_number(row);
  std::vector<std::string> v = r->values;
  // Worded unlike the web save's note, so the two kinds of update can be told apart in the
  // journal.
  v[model::fields::items::NOTES] = "session note " + std::to_string(n);
  return v;
}

// The figures of one repetition. They stay 0 if a save is refused, because item_saves() then
// returns before working them out, with ok false.
struct SaveFigures {
  double web_beyond_sync = 0;      // median of one repetition, ms
  double session_beyond_sync = 0;  // the same for the session protocol's commit
  double web = 0, session = 0;     // whole, ms
  // Processor time beyond that of a bare append with its sync, ms.
  double web_cpu = 0, session_cpu = 0;
  bool ok = true;
};

// SAVES item saves through handle_change and as many session commits of the
// same kind of update, taking turns, each beside a bare append of its bytes.
SaveFigures item_saves(core::ServerState& st, const std::string& bare_path, std::uint64_t items,
                       int round) {
  const std::string time = core::now_text();
  std::vector<double> web, web_bare, session, session_bare, web_cpu, session_cpu, bare_cpu;
  SaveFigures out;
  for (int n = 0; n < SAVES; ++n) {
    // Numbers run on over the rounds: rounds 0 to 2 give 0 to 299, and the warm-up, called with
    // round 3, gives 300 to 399. No note text is repeated.
    const int k = round * SAVES + n;
    // Steps of 997 wrap round within 1 to items. With 10,000 items, k = 11 gives 1 + 10967 % 10000
    // = row 968.
    const std::uint64_t row = 1 + static_cast<std::uint64_t>(k) * 997 % items;
    const std::string body = item_save(st, row, k);
    // Taken before the change, to see that entries were added and to find their bytes afterwards.
    std::size_t before = st.journal.entries.size();
    // The processor clock is read outside the wall clock on both sides, so reading it does not
    // count in the elapsed time.
    double c0 = cpu_ms();
    auto t0 = Clock::now();
    const web::HttpResponse r = web::handle_change(st, "bench", body, time);
    auto t1 = Clock::now();
    web_cpu.push_back(cpu_ms() - c0);
    // An answer of 200 without a new entry counts as refused too: nothing was written, so there
    // would be no bytes for the bare append.
    if (r.status != 200 || st.journal.entries.size() == before) {
      std::fprintf(stderr, "item save refused: %s\n", r.body.c_str());
      out.ok = false;
      return out;
    }
    std::string bytes = lines_from(st, before);
    c0 = cpu_ms();
    auto t2 = Clock::now();
    // The append follows its save directly, so both meet the disk in much the same state. A
    // failure is noted in ok, but the loop goes on.
    if (!bare_append(bare_path, bytes)) out.ok = false;
    auto t3 = Clock::now();
    bare_cpu.push_back(cpu_ms() - c0);
    web.push_back(ms(t1 - t0));
    web_bare.push_back(ms(t3 - t2));

    // The session's rows start half the inventory further on and use another stride, so in one
    // turn the two kinds write to different rows. With 10,000 items, k = 0 gives row 5001 beside
    // the web's row 1.
    const std::uint64_t other = 1 + (static_cast<std::uint64_t>(k) * 991 + items / 2) % items;
    // The update is put together before the clocks start, with the version read just now, so the
    // commit is timed without this preparation.
    std::vector<core::Change> update = {
        core::Update{TableId::Items, other, st.model.version_of(TableId::Items, other).value_or(1),
                     noted(st, other, k)}};
    before = st.journal.entries.size();
    c0 = cpu_ms();
    t0 = Clock::now();
    const core::CommitResult c =
        core::apply_transaction(st, std::move(update), "bench", "tui", time);
    t1 = Clock::now();
    session_cpu.push_back(cpu_ms() - c0);
    if (!c.ok()) {
      std::fprintf(stderr, "session commit refused: %s\n",
                   core::commit_error_text(*c.error).c_str());
      out.ok = false;
      return out;
    }
    bytes = lines_from(st, before);
    t2 = Clock::now();
    if (!bare_append(bare_path, bytes)) out.ok = false;
    t3 = Clock::now();
    session.push_back(ms(t1 - t0));
    session_bare.push_back(ms(t3 - t2));
  }
  out.web = median(web);
  // The bare append's processor time is measured beside the web saves and taken off both kinds.
  // These differences are not held at 0, so noise can make them slightly negative.
  out.web_cpu = median(web_cpu) - median(bare_cpu);
  out.session_cpu = median(session_cpu) - median(bare_cpu);
  out.session = median(session);
  // A difference of two medians, held at 0 because a slow disk can make the bare append the longer
  // one. Medians of 5.2 and 4.9 ms give 0.3 ms; 5.2 and 5.4 give 0.
  out.web_beyond_sync = std::max(0.0, out.web - median(web_bare));
  out.session_beyond_sync = std::max(0.0, out.session - median(session_bare));
  return out;
}

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-web_change");
  // Most failures are counted and the run goes on, so the other figures are still printed; the
  // exit status tells at the end.
  int failures = 0;

  // Item saves at three sizes, each in a data folder of its own, measured in
  // turns so that a busier machine weighs on every size alike.
  struct Size {
    std::uint64_t items = 0;
    std::string folder;
    // Optional so that it can be filled once the folder exists and emptied when its size is done
    // with.
    std::optional<core::ServerState> st;
    std::vector<double> web_beyond, session_beyond, web_whole, session_whole, ratio, web_cpu,
        session_cpu;
  };
  std::vector<Size> sizes(3);
  const std::uint64_t counts[] = {10000, 100000, 1000000};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Size& z = sizes[i];
    z.items = counts[i];
    z.folder = temp.path() + "/" + std::to_string(z.items);
    std::filesystem::create_directory(z.folder);
    z.st = bench::open_state("web_change", z.folder);
    // open_state() has already printed the reason.
    if (!z.st) return 1;
    // The inventory goes straight into the model, so the journal does not have to take millions of
    // rows before the first save.
    build_inventory(z.st->model, z.items);
    // The first saves build the model's lookups.
    if (!item_saves(*z.st, z.folder + "/bare.journal", z.items, REPEATS).ok) ++failures;
  }
  // Each round gives one median per size, so a printed figure rests on three values, each from 100
  // saves.
  for (int round = 0; round < REPEATS; ++round) {
    for (Size& z : sizes) {
      const SaveFigures f = item_saves(*z.st, z.folder + "/bare.journal", z.items, round);
      if (!f.ok) ++failures;
      z.web_beyond.push_back(f.web_beyond_sync);
      z.session_beyond.push_back(f.session_beyond_sync);
      z.web_whole.push_back(f.web);
      z.session_whole.push_back(f.session);
      // A refused repetition leaves session at 0; the test avoids dividing by it.
      z.ratio.push_back(f.session > 0 ? f.web / f.session : 0);
      z.web_cpu.push_back(f.web_cpu);
      z.session_cpu.push_back(f.session_cpu);
    }
  }
  std::vector<double> beyond_by_size;
  for (Size& z : sizes) {
    const std::string size = std::to_string(z.items);
    print_figure("web_item_save_beyond_sync_" + size + "_items", z.web_beyond, "ms");
    print_figure("session_commit_beyond_sync_" + size + "_items", z.session_beyond, "ms");
    print_figure("web_item_save_" + size + "_items", z.web_whole, "ms");
    print_figure("session_commit_" + size + "_items", z.session_whole, "ms");
    print_figure("web_save_to_session_commit_" + size + "_items", z.ratio, "x");
    print_figure("web_item_save_cpu_beyond_sync_" + size + "_items", z.web_cpu, "ms");
    print_figure("session_commit_cpu_beyond_sync_" + size + "_items", z.session_cpu, "ms");
    beyond_by_size.push_back(median(z.web_cpu));
  }
  // Highest and lowest of the three medians, whichever inventory they come from. Values of 0.30,
  // 0.33 and 0.36 ms print 1.200, and a ratio near 1 means the cost of a save hardly depends on
  // the size.
  const double lo = *std::min_element(beyond_by_size.begin(), beyond_by_size.end());
  const double hi = *std::max_element(beyond_by_size.begin(), beyond_by_size.end());
  // lo can be 0 or less, as it comes from a subtraction; 0 is printed then.
  std::printf("web_item_save_cpu_beyond_sync_largest_to_smallest: %.3f x\n", lo > 0 ? hi / lo : 0);
  // The smallest and the largest inventory are dropped to free their memory. What follows works on
  // sizes[1], whose state must stay, since st below refers into it.
  sizes[0].st.reset();
  sizes[2].st.reset();

  {
    const std::string folder = sizes[1].folder;
    core::ServerState& st = *sizes[1].st;

    // Stock: one supply line.
    {
      std::vector<std::string> v(14);
      v[0] = "Cable";
      v[9] = "50000";
      add(st.model, TableId::Supplies, std::move(v));
      // The line was just appended, so the last row is the one whose number the requests need.
      const std::uint64_t line = st.model.tables.supplies.rows.back().row;
      std::vector<double> stock_ms;
      const std::string time = core::now_text();
      for (int n = 0; n < SAVES; ++n) {
        // The version is read anew for each request, so it matches what the change before has
        // left. Building the body is not timed.
        const std::string body = "{\"op\":\"stock\",\"row\":" + std::to_string(line) + ",\"ver\":" +
                                 std::to_string(*st.model.version_of(TableId::Supplies, line)) +
                                 ",\"delta\":-1}";
        const auto t0 = Clock::now();
        const web::HttpResponse r = web::handle_change(st, "bench", body, time);
        stock_ms.push_back(ms(Clock::now() - t0));
        if (r.status != 200) {
          std::fprintf(stderr, "stock refused: %s\n", r.body.c_str());
          ++failures;
          // After a refusal the remaining changes are skipped, and the loop adds one failure, not
          // a hundred.
          break;
        }
      }
      std::printf("web_stock_median: %.3f ms\n", median(stock_ms));
    }

    // The data and checks answers: built once, then asked again after each
    // login entry.
    {
      // New caches, so the first call on each has to build. The data cache goes on being used in
      // the loops below, up to the count of its builds.
      web::AnswerCache data, checks;
      auto t0 = Clock::now();
      (void)web::data_json(data, st);
      std::printf("data_first_build: %.1f ms\n", ms(Clock::now() - t0));
      t0 = Clock::now();
      (void)web::checks_json(checks, st);
      std::printf("checks_first_build: %.1f ms\n", ms(Clock::now() - t0));
      std::vector<double> data_ms, checks_ms;
      for (int n = 0; n < 5 * REPEATS; ++n) {
        const std::vector<core::Change> login = {core::Audit{"", "login", {"web", "editor"}}};
        // The commit lies outside both clocks; what is timed is how an answer is brought up to
        // date after it.
        if (!core::commit_changes(st, login, "bench", "web", core::now_text()).ok()) ++failures;
        t0 = Clock::now();
        // body is let go at the end of each turn. Kept any longer, it would turn the next call
        // into the copying case measured further down.
        const auto body = web::data_json(data, st);
        data_ms.push_back(ms(Clock::now() - t0));
        t0 = Clock::now();
        (void)web::checks_json(checks, st);
        checks_ms.push_back(ms(Clock::now() - t0));
        // The cached text is compared with one built afresh. Once is enough to catch a difference,
        // and a whole build in each turn would be slow.
        if (n == 0 && *body != web::data_body(st)) {
          std::fprintf(stderr, "the data answer after a login differs from a build\n");
          ++failures;
        }
      }
      print_figure("data_after_login", data_ms, "ms");
      // The same while an earlier answer is still on its way out: the text is
      // then copied rather than put right in place.
      std::vector<double> held_ms;
      for (int n = 0; n < REPEATS; ++n) {
        // This call takes in the entries so far, and held keeps that text in use while the next
        // login is committed and answered.
        const auto held = web::data_json(data, st);
        const std::vector<core::Change> login = {core::Audit{"", "login", {"web", "editor"}}};
        if (!core::commit_changes(st, login, "bench", "web", core::now_text()).ok()) ++failures;
        t0 = Clock::now();
        (void)web::data_json(data, st);
        held_ms.push_back(ms(Clock::now() - t0));
      }
      print_figure("data_after_login_while_an_answer_is_held", held_ms, "ms");
      print_figure("checks_after_login", checks_ms, "ms");
      // The first build is taken off, so 0 means that no login led to another build.
      std::printf("data_builds_after_logins: %llu builds\n",
                  static_cast<unsigned long long>(data.builds() - 1));
    }

    // A site that 50,000 items, 10 rooms and 500 racks name gets a new name,
    // and back again.
    {
      std::vector<double> rename_ms, beyond_ms;
      std::size_t entries = 0;
      const std::string bare_path_rename = folder + "/bare-rename.journal";
      const std::string time = core::now_text();
      for (int n = 0; n < REPEATS; ++n) {
        // The names alternate, so each save changes something: DC One, DC1, DC One.
        const std::string name = n % 2 == 0 ? "DC One" : "DC1";
        // The save sends the whole row, so the address and the empty last field are repeated as
        // build_inventory() wrote them and the name is all that changes.
        const std::string body =
            "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":" +
            std::to_string(*st.model.version_of(TableId::list(ListId::Sites), 1)) +
            ",\"fields\":[\"" + name + "\",\"1 Main Street\",\"\"]}";
        const std::size_t before = st.journal.entries.size();
        const auto t0 = Clock::now();
        const web::HttpResponse r = web::handle_change(st, "bench", body, time);
        const double rename = ms(Clock::now() - t0);
        if (r.status != 200) {
          std::fprintf(stderr, "rename refused: %s\n", r.body.c_str());
          ++failures;
          break;
        }
        // Overwritten in each round; the count printed is that of the last rename that was
        // accepted.
        entries = st.journal.entries.size() - before;
        const std::string bytes = lines_from(st, before);
        const auto t1 = Clock::now();
        if (!bare_append(bare_path_rename, bytes)) ++failures;
        const double bare = ms(Clock::now() - t1);
        rename_ms.push_back(rename);
        // Here each rename is set against its own bare append, and the difference is not held at
        // 0.
        beyond_ms.push_back(rename - bare);
      }
      print_figure("web_site_rename_50k_items", rename_ms, "ms");
      print_figure("web_site_rename_beyond_sync", beyond_ms, "ms");
      std::printf("web_site_rename_journal_entries: %zu entries\n", entries);
    }
  }
  return failures == 0 ? 0 : 1;
}
