// Serving: the listening sockets, their accept loops with connection limits
// and busy replies, rate-limited log lines, and one thread per connection.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/log_gate.h"
#include "core/state.h"
#include "result.h"
#include "server/options.h"
#include "server/session.h"
#include "store/sys.h"

namespace server {

inline constexpr const char* OWNER_SOCKET = "corvaned.sock";
inline constexpr const char* SESSION_SOCKET = "corvaned-session.sock";

using LogGate = core::LogGate;

class ConnectionSlots {
 public:
  explicit ConnectionSlots(unsigned max) : max_(max) {}
  bool take();
  void give_back() { open_.fetch_sub(1); }
  unsigned max() const { return max_; }
  unsigned open() const { return open_.load(); }

 private:
  std::atomic<unsigned> open_{0};
  unsigned max_;
};

struct WebOptions {
  std::optional<std::string> socket;
  std::optional<std::string> key;
};

// A listening Unix-domain socket with its final mode (and group) set before
// it listens.
Result<int> listen_on_socket(const std::string& path, unsigned mode, std::optional<gid_t> group);

struct AcceptLoop {
  int listener = -1;
  std::string name;  // "owner's", "session"
  std::shared_ptr<ConnectionSlots> slots;
  std::string busy_reply;
  // Only peers of this account or root are served; others are closed unheard.
  bool own_account_only = false;
  // Runs on the connection's own thread. A descriptor that it leaves in fd
  // is closed after the connection's slot is given back, so that a peer
  // that comes back as soon as it sees the end finds the slot free.
  std::function<void(store::Fd& fd)> body;
};

// What an accept loop keeps from one connection to the next.
struct AcceptState {
  LogGate problems, full, strangers;
  // Failures that escape a connection's thread.
  std::shared_ptr<LogGate> failures = std::make_shared<LogGate>();
  std::chrono::milliseconds backoff{10};
};

// One turn of the loop: takes one connection and starts its thread, or
// logs why not; after a failed accept it waits the back-off, which then
// doubles up to a second, and a taken connection sets it back.
void accept_next(const AcceptLoop& loop, AcceptState& s);

// The web socket, in a folder that others cannot change.
Result<int> listen_on_web_socket(const std::string& path);
// The prepared answer of a full web socket.
std::string web_busy_answer();

// Runs for the life of the process.
[[noreturn]] void accept_connections(AcceptLoop loop);

// Makes the sockets and serves; returns 1 only when a socket could not be made.
int serve(const std::string& folder, core::ServerState state, bool group,
          core::SessionConfig config, const WebOptions& web, SessionTimes times = {});

// The user id of the connected peer, where the system tells it.
std::optional<uid_t> peer_uid(int fd);

}  // namespace server
