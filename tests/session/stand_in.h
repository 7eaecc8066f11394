// A stand-in for the server's session socket, and a way to run the helper
// against it with its standard input and output on pipes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "bin/corvaned-session/helper.h"
#include "support/temp_folder.h"

namespace session_test {

// Short, so that socket paths in it stay well under the system's limit.
inline constexpr const char* FOLDER_NAME = "cvs";

bool write_file(const std::string& path, const std::string& bytes, unsigned mode);

// Bytes and socket helpers for scripts; false on failure.
bool send_bytes(int fd, const std::string& bytes);
// Everything until the end of the stream.
std::string receive_all(int fd);

// Listens on a socket in its own folder and serves one connection: reads the
// first line (up to its LF), then hands the connection to the script. The
// connection is closed when the script returns.
class StandIn {
 public:
  explicit StandIn(std::function<void(int fd)> script);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  const std::string& socket() const { return socket_; }
  // Waits for the connection to be served; the first line it read.
  std::string first_line();

 private:
  test_support::TempFolder dir_{FOLDER_NAME};
  std::string socket_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string first_;
  std::thread thread_;
};

struct Outcome {
  helper::Exit exit;
  std::string out;
  bool ended = true;  // false when the helper had to be stopped
};

// Runs the helper with input on its standard input. With close_input the
// input ends after those bytes; otherwise it stays open until the helper
// returns (or until the limit, when the helper is taken to hang).
Outcome run_helper(const helper::Options& options, const std::string& input,
                   bool close_input = true,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace session_test
