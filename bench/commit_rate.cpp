// Commits per second through a real corvaned with 1, 8 and 64 clients, each
// committing one-item transactions, beside the rate of bare appends with a
// full sync on the same file system, measured in the same run.
//
// The owner's socket takes at most 16 connections, so the 64 clients come in
// on the session socket (SESSION, then HELLO, with roles from `users`).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/field_index.h"
#include "store/sys.h"
#include "temp_folder.h"
#include "text/codec.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace model::fields;

constexpr auto RUN_TIME = 2s;

class Client {
 public:
  explicit Client(int fd) : fd_(fd) {}
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
#if defined(MSG_NOSIGNAL)
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
#else
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, 0);
#endif
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // One reply line's fields, within a generous bound.
  std::optional<std::vector<std::string>> reply() {
    const auto deadline = Clock::now() + 30s;
    for (;;) {
      const auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        auto fields = text::decode_line(std::string_view(pending_).substr(0, lf));
        pending_.erase(0, lf + 1);
        if (!fields) return std::nullopt;
        return std::move(fields).value();
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::optional<std::vector<std::string>> ask(std::initializer_list<std::string_view> fields) {
    if (!send(text::encode_line(fields))) return std::nullopt;
    return reply();
  }

 private:
  int fd_;
  std::string pending_;
};

std::optional<int> connect_to(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

std::string corvaned_path(const char* argv0) {
  if (const char* env = std::getenv("CORVANED"); env != nullptr && *env != '\0') return env;
  const std::string self = argv0;
  const auto slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/corvaned";
}

// The server, its standard error read until it announces itself.
struct Server {
  pid_t pid = -1;
  int err_fd = -1;
  std::string err;

  bool start(const std::string& binary, const std::string& folder) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string a0 = "corvaned", a1 = "-d", a2 = folder;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    err_fd = fds[0];
    if (rc != 0) {
      pid = -1;
      err = std::string("cannot start ") + binary + ": " + std::strerror(rc);
      return false;
    }
    const auto deadline = Clock::now() + 20s;
    while (err.find("corvaned-session.sock\n") == std::string::npos) {
      pollfd p{err_fd, POLLIN, 0};
      if (Clock::now() >= deadline || poll(&p, 1, 100) < 0) return false;
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[1024];
      const ssize_t n = ::read(err_fd, buf, sizeof buf);
      if (n <= 0) return false;
      err.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  ~Server() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (err_fd >= 0) ::close(err_fd);
  }
};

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
      if (auto fd = connect_to(socket)) c.emplace(*fd);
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

  const std::string binary = corvaned_path(argv[0]);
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
