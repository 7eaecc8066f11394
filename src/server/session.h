// The session protocol as the server speaks it, on the owner's socket and on
// the session socket behind the SSH helper.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/change.h"
#include "core/state.h"
#include "result.h"
#include "store/sys.h"

namespace server {

// The requests of the protocol as read from their lines; a TXN's changes
// follow on lines of their own.
struct SessionReq {
  std::string name;
  std::optional<std::string> key;
};
struct HelloReq {
  std::string name;
};
struct SinceReq {
  std::uint64_t n = 0;
};
struct TxnReq {
  std::vector<core::Change> changes;
};
struct ByeReq {};
using Request = std::variant<SessionReq, HelloReq, SinceReq, TxnReq, ByeReq>;

// One request line, or the message that answers it; a TXN's changes empty.
Result<Request> parse_request(std::string_view line);
// One line inside a transaction: its change, none for COMMIT, or the
// message that ends the transaction.
Result<std::optional<core::Change>> parse_transaction_line(std::string_view line);

// The ServerState under its one mutex, shared by every connection thread.
struct SharedState {
  std::mutex mu;
  core::ServerState st;
};

struct SessionTimes {
  std::chrono::milliseconds hello{30000};
  std::chrono::milliseconds line{60000};
  std::chrono::milliseconds owner_idle{3600000};
};

// What the session socket adds: the data folder and its configuration.
using SessionSocket = std::pair<std::string, core::SessionConfig>;

// Serves one connection until it ends; the socket is closed however it ends.
void handle_session(store::Fd fd, std::shared_ptr<SharedState> shared,
                    std::optional<SessionSocket> session, SessionTimes times);

// Records the refusal as a "denied" entry and gives the ERR line.
std::string refuse_session(core::ServerState& st, const std::string& actor,
                           const std::string& reason, const std::string& time);

}  // namespace server
