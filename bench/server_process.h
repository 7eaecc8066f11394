// A real corvaned for the benchmarks that drive it as its clients do: the
// process started on a data folder and its protocol clients on the sockets.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/unix_socket.h"
#include "store/sys.h"
#include "text/codec.h"

// Starts a server process on a folder and talks to it over connected sockets, one line per request
// and reply. Server::start returns true once the session socket's name has ended a line on the
// child's standard error, so clients should connect only after that. Both classes own what they
// hold: destroying a Client closes its descriptor, and destroying a Server kills and reaps the
// child.
extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// One connection to one of the server's sockets, a line at a time.
class Client {
 public:
  explicit Client(int fd) : fd_(fd) {}
  ~Client() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  int fd() const { return fd_; }

  bool send(const std::string& bytes) { return store::sys_send_all(fd_, bytes); }

  // One reply line's fields, within a generous bound.
  std::optional<std::vector<std::string>> reply() {
    // One deadline covers the whole line, however many pieces it arrives in; each poll gets only
    // the time left.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
      const auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        // Decoded before the erase, because the view points into pending_. Bytes after the line
        // feed stay there for the next call, and a line that fails to decode is consumed too.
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

  // Returns the next unread line, whatever request it answers, so earlier replies must be read
  // first.
  std::optional<std::vector<std::string>> ask(std::initializer_list<std::string_view> fields) {
    if (!send(text::encode_line(fields))) return std::nullopt;
    return reply();
  }

 private:
  int fd_;
  std::string pending_;
};

inline std::string corvaned_path(const char* argv0) {
  // An empty CORVANED counts as unset. Otherwise the server is sought beside the benchmark:
  // "out/rename" gives "out/corvaned", and a bare "rename" gives "./corvaned".
  if (const char* env = std::getenv("CORVANED"); env != nullptr && *env != '\0') return env;
  const std::string self = argv0;
  const auto slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/corvaned";
}

// The server, its standard error read until it announces itself.
struct Server {
  // Stays -1 unless a child was started; the destructor must not pass -1 to kill, which would
  // signal every process it may.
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
    // posix_spawn returns its error code, so strerror takes rc here and not errno.
    if (rc != 0) {
      pid = -1;
      err = std::string("cannot start ") + binary + ": " + std::strerror(rc);
      return false;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Searches all the text so far, since the name may be split between two reads.
    while (err.find("corvaned-session.sock\n") == std::string::npos) {
      pollfd p{err_fd, POLLIN, 0};
      // Waiting in slices of 100 ms lets the deadline be checked even while the server stays
      // silent.
      if (Clock::now() >= deadline || poll(&p, 1, 100) < 0) return false;
      // A hang-up also goes on to read: remaining output is collected first, then a read of 0 ends
      // the wait as a failure.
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
      // Reaps the child, so no zombie is left and it has ended before the destructor returns.
      waitpid(pid, nullptr, 0);
    }
    if (err_fd >= 0) ::close(err_fd);
  }
};

}  // namespace bench
