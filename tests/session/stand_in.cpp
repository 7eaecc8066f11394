/*
 * Gives the session tests a one-connection server that runs a script, and runs the helper
 * in-process on pipes while other threads feed and drain it. The server's thread reads the first
 * line, then hands the connection to the script; joining that thread is what makes its results
 * readable. Failures to set up sockets or pipes abort the test program.
 */
#include "session/stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

namespace session_test {

namespace {

// The helper ignores the broken-pipe signal in its main; so do its tests.
const bool ignore_broken_pipe = [] {
  // A write to a connection the helper has closed now fails with EPIPE instead of ending the whole
  // test program.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

}  // namespace

bool write_file(const std::string& path, const std::string& bytes, unsigned mode) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return false;
  // The umask may have taken bits from the mode given to open; fchmod sets it exactly, as the key
  // file tests need.
  const bool ok = ::fchmod(fd, mode) == 0 && send_bytes(fd, bytes);
  ::close(fd);
  return ok;
}

bool send_bytes(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string receive_all(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // An error ends the stream too, so a reset connection gives the bytes read so far.
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

StandIn::StandIn(std::function<void(int fd)> script) {
  socket_ = dir_.file("s.sock");
  listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 4) != 0) {
    std::abort();
  }
  if (::pipe(stop_) != 0) std::abort();
  // Started last: the socket already listens and the members the thread uses are set.
  thread_ = std::thread([this, script = std::move(script)] {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[1].revents != 0) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    char c;
    // One byte at a time, so that nothing after the LF is taken away from the script.
    while (::read(fd, &c, 1) == 1) {
      first_.push_back(c);
      if (c == '\n') break;
    }
    script(fd);
    ::close(fd);
  });
}

StandIn::~StandIn() {
  // Wakes a wait for a connection that never came.
  ::close(stop_[1]);
  // The thread still uses the listener and the pipe's read end, so these are closed after the
  // join.
  if (thread_.joinable()) thread_.join();
  ::close(stop_[0]);
  ::close(listener_);
}

std::string StandIn::first_line() {
  // A second call finds the thread joined and returns the same line.
  if (thread_.joinable()) thread_.join();
  return first_;
}

Outcome run_helper(const helper::Options& options, const std::string& input, bool close_input,
                   std::chrono::milliseconds limit) {
  Outcome outcome;
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();

  std::thread writer([fd = in[1], &input, close_input] {
    send_bytes(fd, input);
    if (close_input) ::close(fd);
  });
  std::string output;
  std::thread reader([fd = out[0], &output] { output = receive_all(fd); });

  std::packaged_task<helper::Exit()> task(
      [&options, in = in[0], out = out[1]] { return helper::run(options, in, out); });
  std::future<helper::Exit> result = task.get_future();
  std::thread runner(std::move(task));

  writer.join();
  if (result.wait_for(limit) != std::future_status::ready) {
    outcome.ended = false;
    // End its input, so that it can still finish and the test can report.
    if (!close_input) ::close(in[1]);
    // Marks in[1] as closed, so that it is not closed twice below.
    close_input = true;
  }
  outcome.exit = result.get();
  runner.join();
  if (!close_input) ::close(in[1]);
  ::close(in[0]);
  ::close(out[1]);
  // The reader ends only once out[1] is closed, and output may be read only after this join.
  reader.join();
  ::close(out[0]);
  outcome.out = std::move(output);
  return outcome;
}

}  // namespace session_test
