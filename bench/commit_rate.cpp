// Commits per second through a real corvaned with 1, 8 and 64 clients, each
// committing one-item transactions, beside the rate of bare appends with a
// full sync on the same file system, measured in the same run.
//
// The owner's socket takes at most 16 connections, so the 64 clients come in
// on the session socket (SESSION, then HELLO, with roles from `users`).
#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/field_index.h"
#include "server_process.h"
#include "store/sys.h"
#include "temp_folder.h"
#include "text/codec.h"

namespace {

using bench::Client;
using bench::Clock;
using bench::Server;
using namespace std::chrono_literals;
using namespace model::fields;

// Checked before each commit or append, so the last one may finish past it; the rates therefore
// divide by the time really taken.
constexpr auto RUN_TIME = 2s;

// The 18 values follow the field order of items, and those not set stay empty. The encoded line
// brings its own line end, so the caller can put COMMIT right behind it.
std::string item_line(const std::string& tag) {
  std::vector<std::string> f = {"INS", "items"};
  std::vector<std::string> v(18);
  v[items::TYPE] = "Server";
  v[items::TAG] = tag;
  v[items::MANUFACTURER] = "Acme";
  v[items::STATUS] = "Deployed";
  f.insert(f.end(), v.begin(), v.end());
  return text::encode_line(std::span<const std::string>(f));
}

// When ok is false, per_second still counts the commits that were acknowledged.
struct RateResult {
  double per_second = 0;
  bool ok = true;
};

// Every client commits until the run time is over; the rate counts only
// acknowledged commits.
RateResult commit_rate(const std::string& folder, int clients, bool session_socket) {
  const std::string socket =
      folder + (session_socket ? "/corvaned-session.sock" : "/corvaned.sock");
  std::atomic<long> commits{0};
  std::atomic<bool> failed{false};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  Clock::time_point start;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      std::optional<Client> c;
      if (const int fd = test_support::connect_unix(socket); fd >= 0) c.emplace(fd);
      bool in = c.has_value();
      const std::string name = "p" + std::to_string(i + 1);
      if (in && session_socket) {
        auto r = c->ask({"SESSION", name});
        in = r && !r->empty() && (*r)[0] == "OK";
      }
      if (in) {
        auto r = c->ask({"HELLO", "1", name});
        in = r && !r->empty() && (*r)[0] == "OK";
      }
      if (!in) failed = true;
      ++ready;
      while (!go) std::this_thread::yield();
      if (!in) return;
      for (long k = 0; Clock::now() - start < RUN_TIME; ++k) {
        // Asset tags are unique across the cases and within 40 characters.
        const std::string tag = std::to_string(clients) + "-" + name + "-" + std::to_string(k);
        if (!c->send("TXN\n" + item_line(tag) + "COMMIT\n")) {
          failed = true;
          return;
        }
        auto r = c->reply();
        if (!r || r->empty() || (*r)[0] != "OK") {
          if (!failed.exchange(true)) {
            std::string why =
                r ? text::encode_line(std::span<const std::string>(*r)) : "no reply\n";
            std::fprintf(stderr, "%s: %s", name.c_str(), why.c_str());
          }
          return;
        }
        ++commits;
      }
    });
  }
  while (ready < clients) std::this_thread::sleep_for(1ms);
  start = Clock::now();
  go = true;
  for (std::thread& t : threads) t.join();
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  return RateResult{static_cast<double>(commits) / secs, !failed};
}

// Bare appends of a line of about one commit's size, each with its own
// open, full sync and close, as the journal's appender does.
double bare_rate(const std::string& folder) {
  const std::string path = folder + "/bare.journal";
  const std::string line(180, 'x');
  const std::string bytes = line + "\n";
  long n = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < RUN_TIME) {
    const int fd = store::sys_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool ok = store::sys_write_all(fd, bytes) && store::full_sync(fd).ok();
    store::sys_close(fd);
    if (!ok) return 0;
    ++n;
  }
  return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const bench::TempFolder temp("cv-bench-commit_rate");
  const std::string& folder = temp.path();

  std::string users;
  for (int i = 1; i <= 64; ++i) users += "p" + std::to_string(i) + " viewer,editor\n";
  {
    const int fd = store::sys_open(folder + "/users", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || !store::sys_write_all(fd, users)) {
      std::perror("users");
      return 1;
    }
    store::sys_close(fd);
  }

  // Measured before and after the server's runs; the ratios use the mean,
  // so that a machine that got busier meanwhile shows in the two figures.
  const double bare_before = bare_rate(folder);
  std::printf("bare_append_full_sync_rate_before: %.0f per s\n", bare_before);

  const std::string binary = bench::corvaned_path(argv[0]);
  Server server;
  if (!server.start(binary, folder)) {
    std::fprintf(stderr, "corvaned did not start: %s\n", server.err.c_str());
    return 1;
  }
  struct Case {
    int clients;
    bool session;
    const char* name;
  };
  const Case cases[] = {
      {1, false, "commit_rate_1_client_owner_socket"},
      {8, false, "commit_rate_8_clients_owner_socket"},
      {64, true, "commit_rate_64_clients_session_socket"},
  };
  int status = 0;
  std::vector<double> rates;
  for (const Case& k : cases) {
    const RateResult r = commit_rate(folder, k.clients, k.session);
    if (!r.ok) {
      std::fprintf(stderr, "%s: a client was refused or lost its connection\n", k.name);
      status = 1;
    }
    rates.push_back(r.per_second);
    std::printf("%s: %.0f per s\n", k.name, r.per_second);
  }
  const double bare_after = bare_rate(folder);
  std::printf("bare_append_full_sync_rate_after: %.0f per s\n", bare_after);
  const double bare = (bare_before + bare_after) / 2;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    std::printf("%s_to_bare_ratio: %.3f x\n", cases[i].name, bare > 0 ? rates[i] / bare : 0.0);
  }
  return status;
}
