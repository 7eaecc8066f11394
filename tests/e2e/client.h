// What the end-to-end tests need to drive a real corvaned: a server process
// with its standard error captured, a protocol client on its Unix sockets,
// and the one temporary folder of the tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace e2e {

using namespace std::chrono_literals;

// Generous bounds that only keep a broken server from hanging the suite.
inline constexpr std::chrono::milliseconds START_WAIT = 20s;
inline constexpr std::chrono::milliseconds REPLY_WAIT = 20s;

inline constexpr const char* BINARY = CV_BINARY_DIR "/corvaned";

using test_support::TempFolder;

// Whole-file helpers; failures give nullopt or false.
std::optional<std::string> read_file(const std::string& path);
bool write_file(const std::string& path, std::string_view bytes, unsigned mode = 0600);
bool file_exists(const std::string& path);

// A corvaned process. Its standard output and error are read on a thread of
// their own, so a chatty server never blocks on a full pipe.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts BINARY with these arguments (the program name is added).
  bool start(const std::vector<std::string>& args);
  // Starts "-d folder" followed by extra, and waits for the serving line.
  bool start_serving(const std::string& folder, const std::vector<std::string>& extra = {});

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

  // Waits until standard error holds text; false on time-out or when the
  // process ended without printing it.
  bool wait_for_err(std::string_view text, std::chrono::milliseconds limit = START_WAIT);
  std::string err() const;
  std::string out() const;

  // Sends the signal and reaps the process (SIGKILL after the time-out).
  void stop(int sig = SIGTERM);
  // Waits for the process to end by itself; its exit status, or -1 when a
  // signal ended it or it did not end in time (it is then killed).
  int wait_exit(std::chrono::milliseconds limit = START_WAIT);
  // The signal that ended it, 0 when it exited.
  int end_signal() const { return end_signal_; }

 private:
  void reap(std::chrono::milliseconds limit);
  void join_reader();

  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_status_ = -1;
  int end_signal_ = 0;

  struct Output {
    std::mutex mu;
    std::condition_variable cv;
    std::string err;
    std::string out;
    bool done = false;
  };
  std::shared_ptr<Output> output_;
  std::thread reader_;
};

// One client connection to a Unix socket, speaking protocol lines.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects, retrying while the socket is not there yet.
  static std::optional<Connection> open(const std::string& path,
                                        std::chrono::milliseconds limit = START_WAIT);

  bool is_open() const { return fd_ >= 0; }
  void close();

  // The fields escaped and joined as the line codec does, ended by LF.
  bool send(std::initializer_list<std::string_view> fields);
  bool send(const std::vector<std::string>& fields);
  bool send_raw(std::string_view bytes);

  // One line without its LF; nullopt at end of input, on an error or time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = REPLY_WAIT);
  // One line decoded into its fields.
  std::optional<std::vector<std::string>> read_fields(std::chrono::milliseconds limit = REPLY_WAIT);
  // True when the peer closed the connection (after any pending bytes, which
  // are dropped) within the limit.
  bool wait_closed(std::chrono::milliseconds limit = REPLY_WAIT);

  // Request and reply in one.
  std::optional<std::vector<std::string>> ask(std::initializer_list<std::string_view> fields);
  std::optional<std::vector<std::string>> ask(const std::vector<std::string>& fields);

 private:
  explicit Connection(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string pending_;
};

// The protocol conversations the tests repeat.
struct Hello {
  std::string seq;
  std::string roles;
  std::string name;
};
// HELLO on the owner's socket; the reply's fields after "OK" and "corvaned"
// and the version must be as the server gives them.
std::optional<Hello> say_hello(Connection& c, std::string_view name);
// SESSION and HELLO on the session socket.
std::optional<Hello> open_session(Connection& c, std::string_view name);

// A connection to the owner's socket of a served folder that said HELLO as
// name; nullopt when either failed.
std::optional<Connection> owner_hello(const std::string& folder, std::string_view name);
// The start of most tests: serves dir ("-d" the folder, then extra), waits
// for the serving line, and says HELLO as name on the owner's socket. On
// nullopt, server.err() tells why.
std::optional<Connection> serve_and_hello(ServerProcess& server, const TempFolder& dir,
                                          std::string_view name,
                                          const std::vector<std::string>& extra = {});

// A TXN of these lines ended by COMMIT; the reply's fields.
std::optional<std::vector<std::string>> commit(Connection& c,
                                               const std::vector<std::vector<std::string>>& lines);

// SINCE n: the journal lines of the E replies (unescaped), and the newest
// seq of the END line; nullopt when the answer is not of that form.
struct SinceAnswer {
  std::vector<std::string> lines;
  std::string newest;
};
std::optional<SinceAnswer> since(Connection& c, std::uint64_t n);
// The answer of a SINCE sent before.
std::optional<SinceAnswer> read_since(Connection& c);

// The values of an Inventory row that every rule accepts, named by its tag.
std::vector<std::string> item_values(const std::string& tag);
// The INS line of such an item.
std::vector<std::string> insert_item(const std::string& tag);

// A journal line split on TAB (the checksum suffix included as the last
// field); the tests only read fields that are never escaped or that they
// wrote without escapes.
std::vector<std::string> split_tabs(std::string_view line);

// The lines of a journal file, without their LFs.
std::vector<std::string> file_lines(std::string_view text);

}  // namespace e2e
