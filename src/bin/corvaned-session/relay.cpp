// Passing the conversation through, both directions at once.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "bin/corvaned-session/helper.h"
#include "bin/corvaned-session/sys.h"

namespace helper {

RelayEnd relay_from_server(int fd, std::string pending, int out) {
  // Writes go straight to the descriptor, so each piece is out (flushed) as
  // soon as it is written.
  RelayEnd end = RelayEnd::server_done;
  if (!pending.empty() && !sys::write_all(out, pending)) {
    end = RelayEnd::output_failed;
  } else {
    char buf[PIECE];
    for (;;) {
      const ssize_t n = sys::receive_some(fd, buf, sizeof buf);
      if (n <= 0) break;
      if (!sys::write_all(out, std::string_view(buf, static_cast<std::size_t>(n)))) {
        end = RelayEnd::output_failed;
        break;
      }
    }
  }
  sys::close_fd(fd);
  return end;
}

namespace {

// Waits until in has something to read (true) or the server's side is done
// (false). A descriptor that cannot be polled (a terminal on macOS) is read
// without waiting from then on.
bool wait_for_input(int in, int done, bool& pollable) {
  while (pollable) {
    pollfd fds[2] = {{done, POLLIN, 0}, {in, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      pollable = false;
      break;
    }
    if (fds[0].revents != 0) return false;
    if (fds[1].revents & POLLNVAL) {
      pollable = false;
      break;
    }
    if (fds[1].revents != 0) return true;
  }
  return true;
}

}  // namespace

void relay(int conn, int reader, std::string pending, int in, int out) {
  // When the server has closed its side, nothing typed later could reach it:
  // the relay thread says so through this pipe, so that the helper ends then
  // instead of at the person's next keystroke.
  int done[2] = {-1, -1};
  bool pollable = ::pipe(done) == 0;
  if (pollable && !(sys::set_cloexec(done[0]) && sys::set_cloexec(done[1]))) {
    sys::close_fd(done[0]);
    sys::close_fd(done[1]);
    done[0] = done[1] = -1;
    pollable = false;
  }
  const int done_write = pollable ? done[1] : -1;

  std::thread from_server;
  try {
    from_server = std::thread([reader, out, done_write, pending = std::move(pending)]() mutable {
      if (relay_from_server(reader, std::move(pending), out) == RelayEnd::server_done &&
          done_write >= 0) {
        sys::write_all(done_write, "x");
      }
    });
  } catch (const std::system_error&) {
    std::abort();
  }

  char buf[PIECE];
  for (;;) {
    if (pollable && !wait_for_input(in, done[0], pollable)) break;
    const ssize_t n = sys::read_some(in, buf, sizeof buf);
    if (n <= 0) break;
    if (!sys::send_all(conn, std::string_view(buf, static_cast<std::size_t>(n)))) break;
  }

  ::shutdown(conn, SHUT_WR);
  from_server.join();
  sys::close_fd(conn);
  sys::close_fd(done[0]);
  sys::close_fd(done[1]);
}

}  // namespace helper
