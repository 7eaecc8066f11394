// What SINCE answers that nobody reads cost a real corvaned in resident
// memory: clients on the owner's socket ask for the whole journal of a
// million entries and never read a byte, until the line duration would end
// their answers. The server's resident set is read from /proc before the
// requests and, once every answer is under way, for a second after.
//
// Arguments (all optional): clients (at most 16, the owner socket's
// connections), entries, repetitions. CORVANED names another server binary,
// so that two builds can be measured side by side on the same journal.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audit_journal.h"
#include "core/state.h"
#include "figures.h"
#include "server_process.h"
#include "temp_folder.h"
#include "text/codec.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

// The process's resident set in MB (10^6 bytes), 0 when it cannot be read.
double rss_mb(pid_t pid) {
  const long kb = bench::status_kb("VmRSS", std::to_string(pid));
  return kb < 0 ? 0 : static_cast<double>(kb) * 1024 / 1e6;
}

struct Run {
  double idle = 0;     // after every client's HELLO
  double peak = 0;     // the highest reading once every answer is under way
  double started = 0;  // ms from the requests until every client has bytes waiting
  bool ok = false;
};

// Waits until bytes wait to be read on every client, without reading them.
bool all_under_way(const std::vector<std::unique_ptr<bench::Client>>& clients,
                   Clock::time_point deadline) {
  for (const auto& c : clients) {
    pollfd p{c->fd(), POLLIN, 0};
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      if (poll(&p, 1, static_cast<int>(left.count())) == 1) break;
    }
  }
  return true;
}

Run measure(const std::string& binary, const std::string& folder, int clients) {
  Run run;
  bench::Server server;
  if (!server.start(binary, folder)) {
    std::fprintf(stderr, "since_memory: corvaned did not start: %s\n", server.err.c_str());
    return run;
  }
  std::vector<std::unique_ptr<bench::Client>> cs;
  for (int i = 0; i < clients; ++i) {
    const int fd = test_support::connect_unix(folder + "/corvaned.sock");
    if (fd < 0) return run;
    cs.push_back(std::make_unique<bench::Client>(fd));
    auto r = cs.back()->ask({"HELLO", "1", "reader" + std::to_string(i + 1)});
    if (!r || r->empty() || (*r)[0] != "OK") return run;
  }
  std::this_thread::sleep_for(300ms);
  run.idle = rss_mb(server.pid);
  const auto asked = Clock::now();
  for (auto& c : cs) {
    if (!c->send(text::encode_line({"SINCE", "0"}))) return run;
  }
  // Well inside the line duration (60 s), after which the answers end.
  if (!all_under_way(cs, asked + 40s)) {
    std::fprintf(stderr, "since_memory: the answers did not start within 40 s\n");
    return run;
  }
  run.started = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  for (auto until = Clock::now() + 1s; Clock::now() < until;) {
    run.peak = std::max(run.peak, rss_mb(server.pid));
    std::this_thread::sleep_for(20ms);
  }
  run.ok = run.idle > 0 && run.peak > 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const int clients = std::clamp(argc > 1 ? std::atoi(argv[1]) : 16, 1, 16);
  const std::uint64_t entries = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const int reps = std::max(argc > 3 ? std::atoi(argv[3]) : 3, 1);

  const bench::TempFolder temp("cv-bench-since_memory");
  if (!bench::write_audit_journal(temp.path() + "/" + core::JOURNAL_NAME, entries)) {
    std::fprintf(stderr, "since_memory: cannot write the journal\n");
    return 1;
  }
  const std::string binary = bench::corvaned_path(argv[0]);
  std::vector<double> idle, peak, added, started;
  for (int i = 0; i < reps; ++i) {
    const Run r = measure(binary, temp.path(), clients);
    if (!r.ok) return 1;
    idle.push_back(r.idle);
    peak.push_back(r.peak);
    added.push_back(r.peak - r.idle);
    started.push_back(r.started);
  }
  auto figure = [](const char* name, const std::vector<double>& v, const char* unit) {
    bench::print_figure(name, v, unit, 1);
  };
  std::printf("since_memory_entries: %llu entries\n", static_cast<unsigned long long>(entries));
  std::printf("since_memory_clients: %d clients\n", clients);
  figure("since_memory_rss_before", idle, "MB");
  figure("since_memory_rss_answering", peak, "MB");
  figure("since_memory_rss_added", added, "MB");
  figure("since_memory_all_answers_started", started, "ms");
  return 0;
}
