// Saves per second from 1, 16 and 64 savers at once, each saving a new
// comment on an item row of its own: through the web socket as nginx
// forwards the page's requests, and as session-protocol commits of the same
// row update on the owner's connection. Both are served in this process on
// one server state of 100,000 items, for three rounds. In each round every
// count has ten turns of 100 ms on each side, one side after the other: the
// disk's sync time drifts over seconds, and turns that short let each side
// meet it as the other does.
// What differs between the two sides is what the protocols differ in: a web
// save opens a connection of its own (accepted, given a thread), sends an
// HTTP head and a JSON body, and reads the answer to its end; a session
// commit is three lines and a reply line on a connection kept open.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/read_to_end.h"
#include "core/clock.h"
#include "figures.h"
#include "inventory.h"
#include "json/write.h"
#include "model/field_index.h"
#include "model/validate.h"
#include "server/session.h"
#include "store/sys.h"
#include "temp_folder.h"
#include "text/codec.h"
#include "text/text.h"
#include "web/http.h"
#include "web/pipeline.h"
#include "web_socket.h"

namespace {

using bench::median;
using bench::print_figure;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using model::TableId;

const std::string KEY(64, 'a');
constexpr auto TURN_TIME = 100ms;
constexpr int TURNS = 10;
constexpr int ROUNDS = 3;
constexpr int MOST = 64;

// One whole request on its own connection; the answer, empty when none came.
std::string fetch(const std::string& socket_path, const std::string& request) {
  const int fd = bench::connect_unix(socket_path);
  if (fd < 0 || !store::sys_send_all(fd, request)) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  std::string out = test_support::read_to_end(fd);
  ::close(fd);
  return out;
}

std::string person(int i) { return "p" + std::to_string(i + 1); }

std::string head(const std::string& method, const std::string& path, const std::string& name) {
  return method + " " + path + " HTTP/1.0\r\nX-CV-Proxy-Key: " + KEY +
         "\r\nx-client-verify: SUCCESS\r\nx-client-dn: CN=" + name + "\r\n";
}

// One saver's row: its number, the version it is at and its values.
struct Saver {
  std::uint64_t row = 0;
  std::uint64_t ver = 1;
  std::vector<std::string> values;
  std::string token;  // web savers only
};

std::vector<std::string> with_note(std::vector<std::string> v, long n) {
  v[model::fields::items::NOTES] = "note " + std::to_string(n);
  return v;
}

bool web_save(const std::string& socket_path, int i, Saver& s, long n) {
  const std::string body = "{\"op\":\"save\",\"table\":\"items\",\"row\":" + std::to_string(s.row) +
                           ",\"ver\":" + std::to_string(s.ver) +
                           ",\"fields\":" + json::string_array(with_note(s.values, n)) + "}";
  const std::string request = head("POST", "/api/v1/change", person(i)) +
                              "content-type: application/json\r\norigin: https://inv.example\r\n"
                              "host: inv.example\r\nx-csrf-token: " +
                              s.token + "\r\ncontent-length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  const std::string answer = fetch(socket_path, request);
  if (!answer.starts_with("HTTP/1.1 200")) {
    std::fprintf(stderr, "web save refused: %s\n", answer.c_str());
    return false;
  }
  ++s.ver;
  return true;
}

// A session connection of the owner, served in this process.
class Session {
 public:
  explicit Session(std::shared_ptr<server::SharedState> shared) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    fd_ = fds[0];
    std::thread([shared, fd = fds[1]] {
      server::handle_session(store::Fd(fd), shared, std::nullopt, server::SessionTimes{});
    }).detach();
  }
  ~Session() {
    if (fd_ >= 0) ::close(fd_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The first field of the reply to these lines.
  std::string ask(const std::string& lines) {
    if (!store::sys_send_all(fd_, lines)) return {};
    for (;;) {
      const auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        auto fields = text::decode_line(std::string_view(pending_).substr(0, lf));
        pending_.erase(0, lf + 1);
        return fields && !fields->empty() ? (*fields)[0] : std::string();
      }
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

bool session_save(Session& c, Saver& s, long n) {
  std::vector<std::string> f = {"UPD", "items", std::to_string(s.row), std::to_string(s.ver)};
  const std::vector<std::string> v = with_note(s.values, n);
  f.insert(f.end(), v.begin(), v.end());
  if (c.ask("TXN\n" + text::encode_line(std::span<const std::string>(f)) + "COMMIT\n") != "OK") {
    std::fprintf(stderr, "session commit refused\n");
    return false;
  }
  ++s.ver;
  return true;
}

// Saves and seconds taken, summed over a side's turns.
struct Tally {
  long saves = 0;
  double seconds = 0;
  double rate() const { return seconds > 0 ? static_cast<double>(saves) / seconds : 0; }
};

// One turn of `count` savers, each running `one` until the turn is up; the
// save numbers go on from `next`, so that every save writes a new note.
template <class One>
void turn(int count, long& next, Tally& into, One one) {
  std::atomic<long> done{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  const long first = next;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      const auto start = Clock::now();
      for (long n = first; Clock::now() - start < TURN_TIME; ++n) {
        if (!one(i, n)) return;
        ++done;
      }
    });
  }
  const auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  into.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  into.saves += done;
  next += done + 1;
}

}  // namespace

int main() {
  const bench::TempFolder temp("cv-bench-web_save_rate");
  auto opened = bench::open_state("web_save_rate", temp.path());
  if (!opened) return 1;
  auto shared = std::make_shared<server::SharedState>();
  shared->st = std::move(*opened);
  model::Model& m = shared->st.model;
  m.tables = bench::build_inventory();
  // As replay leaves them: every row at version 1, and the rule lookups
  // built as startup builds them, not by the first web save measured.
  for (TableId id : model::TABLE_ORDER) {
    for (const model::Row& r : m.tables.table_of(id).rows) {
      m.versions.set({id, r.row}, 1);
      m.last_row[id.value] = std::max(m.last_row[id.value].value_or(0), r.row);
    }
  }
  (void)m.rule_indexes();
  // Items that every rule lets be saved as they are, two for each saver.
  const text::Date today = core::utc_date(core::wall_seconds_signed()).value_or(text::Date{});
  std::vector<Saver> web_savers, session_savers;
  for (const model::Row& r : m.tables.items.rows) {
    if (web_savers.size() == MOST && session_savers.size() == MOST) break;
    std::vector<std::string> v = r.values;
    if (model::check_row(m, TableId::Items, v, r.row, today)) continue;
    auto& into = web_savers.size() < MOST ? web_savers : session_savers;
    into.push_back(Saver{r.row, 1, v, {}});
  }
  if (session_savers.size() < MOST) return 1;

  const std::string& dir = temp.path();
  {
    std::ofstream users(dir + "/users");
    for (int i = 0; i < MOST; ++i) users << person(i) << " viewer,editor\n";
  }
  auto web = std::make_shared<web::WebState>();
  web->folder = dir;
  web->web_key = KEY;
  const std::string socket_path = dir + "/web.sock";
  // As many connection slots as serve gives the web socket.
  if (!bench::serve_web_socket(shared, web, socket_path, MOST)) return 1;
  // Each person's page token, as the page reads it first.
  for (int i = 0; i < MOST; ++i) {
    const std::string me = fetch(socket_path, head("GET", "/api/v1/me", person(i)) + "\r\n");
    const std::size_t at = me.find("\"token\":\"");
    if (at == std::string::npos) {
      std::fprintf(stderr, "no token: %s\n", me.c_str());
      return 1;
    }
    web_savers[static_cast<std::size_t>(i)].token = me.substr(at + 9, 32);
  }
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < MOST; ++i) {
    sessions.push_back(std::make_unique<Session>(shared));
    if (sessions.back()->ask(text::encode_line({"HELLO", "1", "s" + std::to_string(i)})) != "OK") {
      std::fprintf(stderr, "no session\n");
      return 1;
    }
  }

  std::atomic<bool> failed{false};
  const int counts[] = {1, 16, 64};
  std::vector<double> web_rates[3], session_rates[3], ratios[3];
  long next = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    Tally web_tally[3], session_tally[3];
    for (int k = 0; k < 3; ++k) {
      for (int t = 0; t < TURNS; ++t) {
        auto web_turn = [&] {
          turn(counts[k], next, web_tally[k], [&](int i, long n) {
            const bool ok = web_save(socket_path, i, web_savers[static_cast<std::size_t>(i)], n);
            if (!ok) failed = true;
            return ok;
          });
        };
        auto session_turn = [&] {
          turn(counts[k], next, session_tally[k], [&](int i, long n) {
            const auto at = static_cast<std::size_t>(i);
            const bool ok = session_save(*sessions[at], session_savers[at], n);
            if (!ok) failed = true;
            return ok;
          });
        };
        // Each side goes first in every other turn.
        if (t % 2 == 0) {
          web_turn();
          session_turn();
        } else {
          session_turn();
          web_turn();
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      const double w = web_tally[k].rate(), s = session_tally[k].rate();
      web_rates[k].push_back(w);
      session_rates[k].push_back(s);
      ratios[k].push_back(s > 0 ? w / s : 0);
    }
  }
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(counts[k]);
    print_figure("web_saves_per_s_" + n + "_savers", web_rates[k], "per s");
    print_figure("session_commits_per_s_" + n + "_savers", session_rates[k], "per s");
    print_figure("web_to_session_rate_" + n + "_savers", ratios[k], "x");
  }
  std::vector<double> latency_ratio, grow, session_grow;
  for (int round = 0; round < ROUNDS; ++round) {
    const auto r = static_cast<std::size_t>(round);
    latency_ratio.push_back(ratios[0][r] > 0 ? 1 / ratios[0][r] : 0);
    grow.push_back(web_rates[2][r] / web_rates[1][r]);
    session_grow.push_back(session_rates[2][r] / session_rates[1][r]);
  }
  print_figure("web_save_to_session_commit_time_1_saver", latency_ratio, "x");
  print_figure("web_rate_64_to_16_savers", grow, "x");
  // The same for the sessions, whose 64 and 16 commit the same way: how far
  // the sync's own times move between the two counts in this run.
  print_figure("session_rate_64_to_16_savers", session_grow, "x");
  return failed ? 1 : 0;
}
