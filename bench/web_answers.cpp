// The web page's big answers over an inventory of the size users keep: the
// first build of /api/v1/data and /api/v1/checks, the same answers from the
// cache, and cached requests end to end on the web socket, one client and 64
// at once.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "inventory.h"
#include "server/serve.h"
#include "server/session.h"
#include "temp_folder.h"
#include "web/answers.h"
#include "web/pipeline.h"
#include "web_socket.h"

namespace {

using bench::median;

using Clock = std::chrono::steady_clock;

// One constant serves both sides: main() sets it as the server's web_key and request() sends it in
// a header.
const std::string KEY(64, 'a');

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One whole request on the socket; the answer's size, 0 unless it is a 200.
std::size_t fetch(const std::string& socket_path, const std::string& request) {
  // Each request opens a connection of its own, so connecting is part of the measured time.
  const int fd = bench::connect_unix(socket_path);
  if (fd < 0) return 0;
  (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // One buffer of 1 MiB per thread, kept between calls: the clients can read at once without
  // sharing it, and later requests don't pay for the allocation.
  static thread_local std::vector<char> buf(1 << 20);
  std::size_t total = 0;
  bool ok = false;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // The answer ends when the server closes the connection; its length header is not looked at.
    if (n <= 0) break;
    // The status is judged on the first read alone, which must bring at least the 12 bytes
    // compared.
    if (total == 0) ok = n >= 12 && std::memcmp(buf.data(), "HTTP/1.1 200", 12) == 0;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok ? total : 0;
}

}  // namespace

int main() {
  auto shared = std::make_shared<server::SharedState>();
  shared->st.model.tables = bench::build_inventory();
  auto web = std::make_shared<web::WebState>();

  auto start = Clock::now();
  auto data = web::data_json(web->inner.data_cache, shared->st);
  std::printf("web_data_first_build: %.1f ms\n", ms_since(start));
  std::printf("web_data_size: %.1f MiB\n", static_cast<double>(data->size()) / (1 << 20));
  start = Clock::now();
  auto checks = web::checks_json(web->inner.checks_cache, shared->st);
  std::printf("web_checks_first_build: %.1f ms\n", ms_since(start));
  std::printf("web_checks_size: %.1f MiB\n", static_cast<double>(checks->size()) / (1 << 20));
  std::vector<double> cached;
  // Nothing changes the state between these calls, so they ask for the answer already built. The
  // times are turned from ms into us.
  for (int i = 0; i < 101; ++i) {
    start = Clock::now();
    auto again = web::data_json(web->inner.data_cache, shared->st);
    cached.push_back(ms_since(start) * 1000);
  }
  std::printf("web_data_from_cache: %.2f us\n", median(cached));

  const bench::TempFolder temp("cv-bench-web_answers");
  const std::string& dir = temp.path();
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before the server starts. The name is the one request() puts after CN=.
  std::ofstream(dir + "/users") << "bench viewer\n";
  web->folder = dir;
  web->web_key = KEY;
  const std::string socket_path = dir + "/web.sock";
  if (!bench::serve_web_socket(shared, web, socket_path, 64)) return 1;

  // HTTP/1.0 without a keep-alive header asks for one answer and then a close, which is what ends
  // the loop in fetch().
  auto request = [](const char* path) {
    return std::string("GET ") + path + " HTTP/1.0\r\nX-CV-Proxy-Key: " + KEY +
           "\r\nx-client-verify: SUCCESS\r\nx-client-dn: CN=bench\r\n\r\n";
  };
  // The first request writes the login entry, which moves the seq on.
  (void)fetch(socket_path, request("/api/v1/me"));
  (void)fetch(socket_path, request("/api/v1/data"));
  (void)fetch(socket_path, request("/api/v1/checks"));

  // The two fetches above asked for both answers after the login entry, so these loops time
  // answers that are already in the cache.
  for (const char* path : {"/api/v1/data", "/api/v1/checks"}) {
    std::vector<double> one;
    for (int i = 0; i < 21; ++i) {
      start = Clock::now();
      if (fetch(socket_path, request(path)) == 0) std::fprintf(stderr, "a request failed\n");
      one.push_back(ms_since(start));
    }
    // The 8 skips "/api/v1/", leaving "data" or "checks" for the figure's name.
    std::printf("web_%s_cached_one_client: %.1f ms\n", path + 8, median(one));
  }

  constexpr int CLIENTS = 64, EACH = 8;
  std::atomic<int> failed{0};
  // Sized before the threads start, so the outer vector does not move and each thread appends to
  // its own list without a lock.
  std::vector<std::vector<double>> latencies(CLIENTS);
  std::vector<std::thread> clients;
  start = Clock::now();
  for (int c = 0; c < CLIENTS; ++c) {
    // c is copied because the loop changes it; the rest is captured by reference and outlives the
    // threads, which are joined below.
    clients.emplace_back([&, c] {
      for (int i = 0; i < EACH; ++i) {
        const auto t = Clock::now();
        // The socket holds 64; a busy answer counts as a failure here.
        if (fetch(socket_path, request(i % 2 ? "/api/v1/checks" : "/api/v1/data")) == 0) ++failed;
        latencies[c].push_back(ms_since(t));
      }
    });
  }
  // The lists may be read only after the last join. The total time thus covers starting the
  // threads and the slowest client.
  for (auto& t : clients) t.join();
  const double total_ms = ms_since(start);
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  // 64 x 8 = 512 requests; a total of 2,000 ms would give 256 requests/s.
  std::printf("web_cached_requests_64_clients: %.0f requests/s\n",
              CLIENTS * EACH / (total_ms / 1000));
  std::printf("web_cached_latency_64_clients_median: %.1f ms\n", all[all.size() / 2]);
  std::printf("web_cached_latency_64_clients_max: %.1f ms\n", all.back());
  std::printf("web_failed_requests_64_clients: %d requests\n", failed.load());
  return 0;
}
