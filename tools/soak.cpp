// The crash soak: a real corvaned killed with SIGKILL and started again,
// cycle after cycle, while concurrent clients commit transactions of
// inserts, updates and deletes. After each start every transaction the
// server acknowledged must be in the journal, whole and as sent.
//
//   corvane_soak CYCLES [CLIENTS]
//
// Prints the cycles, the commits acknowledged, found and lost; exits 1
// when a commit was lost or the server misbehaved.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "e2e/client.h"
#include "model/field_index.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t ITEM_TAG = model::fields::items::TAG;
constexpr std::size_t ITEM_NOTES = model::fields::items::NOTES;

// One journal line's parts that the soak looks at.
struct Line {
  std::uint64_t txn = 0;
  std::string op;
  std::string table;
  std::uint64_t row = 0;
  std::uint64_t ver = 0;
  std::string tag;    // of items
  std::string notes;  // of items
};

// What one acknowledged transaction must have left in the journal.
struct Sent {
  std::vector<std::pair<std::string, std::uint64_t>> inserts;     // tag, row
  std::optional<std::pair<std::uint64_t, std::uint64_t>> update;  // row, new ver
  std::string notes;                                              // of the update
  std::optional<std::uint64_t> deleted;
};

struct LiveRow {
  std::uint64_t row = 0;
  std::uint64_t ver = 0;
  std::string tag;
};

// The journal as read so far, from the start of the file up to `offset`,
// which always ends at a commit line: later repairs never cut below it.
class JournalView {
 public:
  // Reads what was appended since the last call; false when the file
  // cannot be read or a line does not parse.
  bool catch_up(const std::string& path) {
    if (!e2e::file_exists(path)) return offset_ == 0;
    // Only what follows the part already read.
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    const std::size_t base = offset_;
    std::vector<Line> open;
    while (at < bytes.size()) {
      std::size_t lf = bytes.find('\n', at);
      if (lf == std::string::npos) break;
      std::vector<std::string> f = e2e::split_tabs(std::string_view(bytes).substr(at, lf - at));
      at = lf + 1;
      if (f.size() < 13 || f[0] != "CV2") return false;
      Line l;
      l.txn = std::stoull(f[2]);
      l.op = f[6];
      l.table = f[7];
      l.row = std::stoull(f[8]);
      l.ver = std::stoull(f[9]);
      if (l.table == "items" && f.size() > 12 + ITEM_NOTES) {
        l.tag = f[12 + ITEM_TAG];
        l.notes = f[12 + ITEM_NOTES];
      }
      open.push_back(std::move(l));
      if (f[11] == "1") {
        for (Line& done : open) take(std::move(done));
        open.clear();
        offset_ = base + at;
      }
    }
    return true;
  }

  // Whether the transaction holding sent's first insert holds exactly what
  // was sent.
  bool holds(const Sent& s) const {
    auto it = txn_of_tag_.find(s.inserts.front().first);
    if (it == txn_of_tag_.end()) return false;
    const std::vector<Line>& lines = txns_.at(it->second);
    std::size_t ins = 0;
    bool upd = !s.update, del = !s.deleted;
    for (const Line& l : lines) {
      if (l.op == "ins") {
        if (ins >= s.inserts.size() || l.tag != s.inserts[ins].first ||
            l.row != s.inserts[ins].second || l.ver != 1) {
          return false;
        }
        ++ins;
      } else if (l.op == "upd") {
        upd = upd || (l.row == s.update->first && l.ver == s.update->second && l.notes == s.notes);
      } else if (l.op == "del") {
        del = del || l.row == *s.deleted;
      }
    }
    return ins == s.inserts.size() && upd && del;
  }

  // The live items whose tags start with prefix.
  std::vector<LiveRow> live_with_prefix(const std::string& prefix) const {
    std::vector<LiveRow> out;
    for (const auto& [row, r] : live_) {
      if (r.tag.rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
  }

 private:
  void take(Line l) {
    if (l.table == "items") {
      if (l.op == "ins") {
        live_[l.row] = LiveRow{l.row, l.ver, l.tag};
        txn_of_tag_[l.tag] = l.txn;
      } else if (l.op == "upd") {
        live_[l.row].ver = l.ver;
      } else if (l.op == "del") {
        live_.erase(l.row);
      }
    }
    if (l.table == "items") txns_[l.txn].push_back(std::move(l));
  }

  std::size_t offset_ = 0;
  std::map<std::uint64_t, LiveRow> live_;
  std::unordered_map<std::string, std::uint64_t> txn_of_tag_;
  std::unordered_map<std::uint64_t, std::vector<Line>> txns_;
};

struct Shared {
  std::mutex mu;
  std::vector<Sent> acked;     // all cycles
  std::size_t unanswered = 0;  // sent, then the server was killed
  std::vector<std::string> faults;
};

// Commits until the connection ends: each transaction inserts one or two
// items and, once the client has a few, updates one and deletes another.
void run_client(const std::string& socket, int cycle, int client, std::vector<LiveRow> live,
                Shared& shared, std::atomic<int>& greeted, std::uint32_t seed) {
  auto c = e2e::Connection::open(socket, 2s);
  if (!c || !e2e::say_hello(*c, "soak" + std::to_string(client))) return;
  ++greeted;
  std::mt19937 rng(seed);
  for (int n = 0;; ++n) {
    Sent s;
    std::vector<std::vector<std::string>> lines;
    int inserts = 1 + static_cast<int>(rng() % 2);
    for (int k = 0; k < inserts; ++k) {
      std::string tag = "c" + std::to_string(client) + "-" + std::to_string(cycle) + "-" +
                        std::to_string(n) + "-" + std::to_string(k);
      lines.push_back(e2e::insert_item(tag));
      s.inserts.emplace_back(tag, 0);
    }
    std::size_t upd_at = 0, del_at = 0;
    if (live.size() >= 3) {
      upd_at = rng() % live.size();
      del_at = (upd_at + 1 + rng() % (live.size() - 1)) % live.size();
      const LiveRow& u = live[upd_at];
      std::vector<std::string> values = e2e::item_values(u.tag);
      s.notes = "n" + std::to_string(cycle) + "-" + std::to_string(n);
      values[ITEM_NOTES] = s.notes;
      std::vector<std::string> upd = {"UPD", "items", std::to_string(u.row), std::to_string(u.ver)};
      upd.insert(upd.end(), values.begin(), values.end());
      lines.push_back(std::move(upd));
      s.update = {u.row, u.ver + 1};
      const LiveRow& d = live[del_at];
      lines.push_back({"DEL", "items", std::to_string(d.row), std::to_string(d.ver)});
      s.deleted = d.row;
    }
    auto r = e2e::commit(*c, lines);
    if (!r) {
      std::lock_guard<std::mutex> g(shared.mu);
      ++shared.unanswered;
      return;
    }
    if (r->size() != 2 + s.inserts.size() || (*r)[0] != "OK") {
      std::lock_guard<std::mutex> g(shared.mu);
      std::string reply;
      for (const std::string& f : *r) reply += f + " ";
      shared.faults.push_back("client " + std::to_string(client) + ": " + reply);
      return;
    }
    for (std::size_t k = 0; k < s.inserts.size(); ++k) {
      s.inserts[k].second = std::stoull((*r)[2 + k]);
      live.push_back(LiveRow{s.inserts[k].second, 1, s.inserts[k].first});
    }
    if (s.update) {
      live[upd_at].ver = s.update->second;
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(del_at));
    }
    std::lock_guard<std::mutex> g(shared.mu);
    shared.acked.push_back(std::move(s));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvane_soak CYCLES [CLIENTS]\n");
    return 2;
  }
  const int cycles = std::atoi(argv[1]);
  const int clients = argc > 2 ? std::atoi(argv[2]) : 16;
  e2e::TempFolder dir;
  const std::string socket = dir.file("corvaned.sock");
  const std::string journal = dir.file("corvane.journal");
  std::mt19937 rng(std::random_device{}());
  Shared shared;
  JournalView view;
  std::size_t checked = 0;  // acked commits already found once
  std::size_t lost = 0;
  e2e::ServerProcess server;
  int cycle = 0;
  for (;; ++cycle) {
    if (!server.start_serving(dir.path())) {
      std::fprintf(stderr, "soak: corvaned did not start in cycle %d:\n%s\n", cycle,
                   server.err().c_str());
      return 1;
    }
    if (!view.catch_up(journal)) {
      std::fprintf(stderr, "soak: the journal does not read in cycle %d\n", cycle);
      return 1;
    }
    for (; checked < shared.acked.size(); ++checked) {
      if (!view.holds(shared.acked[checked])) {
        ++lost;
        std::fprintf(stderr, "soak: acknowledged but lost: %s\n",
                     shared.acked[checked].inserts.front().first.c_str());
      }
    }
    if (cycle == cycles) break;

    std::vector<std::thread> threads;
    std::atomic<int> greeted{0};
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back(run_client, socket, cycle, c,
                           view.live_with_prefix("c" + std::to_string(c) + "-"), std::ref(shared),
                           std::ref(greeted), static_cast<std::uint32_t>(rng()));
    }
    // Kill while the clients commit, not before they began.
    for (int i = 0; i < 2000 && greeted < clients; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 80));
    server.stop(SIGKILL);
    for (std::thread& t : threads) t.join();
    if (!shared.faults.empty()) break;
  }
  // The whole journal once more: nothing found earlier went missing later.
  JournalView whole;
  std::size_t kept = 0;
  if (whole.catch_up(journal)) {
    for (const Sent& s : shared.acked) kept += whole.holds(s);
  }
  std::printf("cycles: %d\n", cycle);
  std::printf("commits acknowledged: %zu\n", shared.acked.size());
  std::printf("commits found: %zu\n", kept);
  std::printf("commits lost: %zu\n", shared.acked.size() - kept);
  std::size_t changing = 0;
  for (const Sent& s : shared.acked) changing += s.update.has_value();
  std::printf("commits with an update and a delete: %zu\n", changing);
  std::printf("commits sent without an answer: %zu\n", shared.unanswered);
  for (const std::string& f : shared.faults)
    std::fprintf(stderr, "soak: unexpected reply: %s\n", f.c_str());
  return lost == 0 && kept == shared.acked.size() && shared.faults.empty() ? 0 : 1;
}
