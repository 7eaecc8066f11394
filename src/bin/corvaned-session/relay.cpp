// Passing the conversation through, both directions at once.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "bin/corvaned-session/helper.h"
#include "store/sys.h"

namespace helper {

RelayEnd relay_from_server(store::Fd conn, std::string pending, int out) {
  // Writes go straight to the descriptor, so each piece is out (flushed) as
  // soon as it is written.
  if (!pending.empty() && !store::sys_write_all(out, pending)) return RelayEnd::output_failed;
  char buf[PIECE];
  for (;;) {
    const ssize_t n = store::sys_recv(conn.get(), buf, sizeof buf, 0);
    if (n <= 0) return RelayEnd::server_done;
    if (!store::sys_write_all(out, std::string_view(buf, static_cast<std::size_t>(n)))) {
      return RelayEnd::output_failed;
    }
  }
}

namespace {

// Waits until in has something to read (true) or the server's side is done
// (false). A descriptor that cannot be polled (a terminal on macOS) is read
// without waiting from then on.
bool wait_for_input(int in, int done, bool& pollable) {
  while (pollable) {
    pollfd fds[2] = {{done, POLLIN, 0}, {in, POLLIN, 0}};
    const int ready = store::sys_poll(fds, 2, -1);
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

void relay(store::Fd conn, store::Fd reader, std::string pending, int in, int out) {
  // When the server has closed its side, nothing typed later could reach it:
  // the relay thread says so through this pipe, so that the helper ends then
  // instead of at the person's next keystroke.
  int ends[2] = {-1, -1};
  bool pollable = store::sys_pipe(ends) == 0;
  const store::Fd done(pollable ? ends[0] : -1);
  const store::Fd done_write(pollable ? ends[1] : -1);

  std::thread from_server;
  try {
    from_server = std::thread([reader = std::move(reader), out, signal = done_write.get(),
                               pending = std::move(pending)]() mutable {
      if (relay_from_server(std::move(reader), std::move(pending), out) == RelayEnd::server_done &&
          signal >= 0) {
        store::sys_write_all(signal, "x");
      }
    });
  } catch (const std::system_error&) {
    std::abort();
  }

  char buf[PIECE];
  for (;;) {
    if (pollable && !wait_for_input(in, done.get(), pollable)) break;
    const ssize_t n = store::sys_read(in, buf, sizeof buf);
    if (n <= 0) break;
    if (!store::sys_send_all(conn.get(), std::string_view(buf, static_cast<std::size_t>(n)))) {
      break;
    }
  }

  store::sys_shutdown(conn.get(), SHUT_WR);
  from_server.join();
}

}  // namespace helper
