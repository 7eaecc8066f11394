/*
 * Runs the real server as a child process and talks to it over Unix sockets for the end-to-end
 * tests. ServerProcess spawns it and gives the read ends of its output pipes to a thread, which
 * appends to a shared Output under a mutex; waiting for text and collecting the exit build on
 * that. Connection keeps received bytes until they make whole lines, and the conversation helpers
 * send requests and check replies through it. A test starts the server, says HELLO on a
 * connection, and then commits or asks for the journal.
 */
#include "e2e/client.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "model/field_index.h"
#include "text/codec.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Gives 0 once the deadline has passed, never a negative number, which poll would take as wait
// forever.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

#if !defined(__linux__)
void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }
#endif

// Close-on-exec from the start where the system allows, so that a server
// started from one test never holds another server's pipes or sockets.
bool make_pipe(int fds[2]) {
#if defined(__linux__)
  return pipe2(fds, O_CLOEXEC) == 0;
#else
  if (pipe(fds) != 0) return false;
  set_cloexec(fds[0]);
  set_cloexec(fds[1]);
  return true;
#endif
}

int make_socket() {
#if defined(__linux__)
  return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0) {
    set_cloexec(fd);
    int one = 1;
    // Without MSG_NOSIGNAL the socket itself must be told not to raise SIGPIPE.
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
  }
  return fd;
#endif
}

#if defined(MSG_NOSIGNAL)
// A send to a server that is gone then fails with EPIPE instead of ending the test process with
// SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

}  // namespace

// ---- files

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // An error midway drops what was read, so a caller never gets part of a file as if it were the
    // whole.
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The mode of an existing file is not changed by open.
  const bool ok = fchmod(fd, mode) == 0;
  // The close comes first in the condition so that it also runs when fchmod failed.
  return ::close(fd) == 0 && ok;
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link with no target counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// ---- server process

ServerProcess::~ServerProcess() { stop(SIGKILL); }

bool ServerProcess::start(const std::vector<std::string>& args) {
  if (running()) return false;
  // The reader of an earlier run must be joined first: assigning to a std::thread that is still
  // joinable ends the program.
  join_reader();
  int out_pipe[2];
  int err_pipe[2];
  if (!make_pipe(out_pipe)) return false;
  if (!make_pipe(err_pipe)) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return false;
  }
  std::vector<std::string> words = {"corvaned"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only after words is complete, as growing the vector could move the strings;
  // words must then outlive the spawn call.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copies that the program keeps.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, BINARY, &actions, nullptr, argv.data(), environ);
  // The write ends are closed next in this process, whether the spawn worked or not; while one
  // stayed open here the reader would never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return false;
  }
  // State is replaced only after a successful spawn, so a failed start leaves the previous run's
  // status and output readable.
  pid_ = pid;
  exited_ = false;
  exit_status_ = -1;
  end_signal_ = 0;
  output_ = std::make_shared<Output>();
  // The thread captures the Output pointer and both descriptors by value, so it uses no member of
  // the ServerProcess, and closing the read ends is its job.
  reader_ = std::thread([out = output_, ofd = out_pipe[0], efd = err_pipe[0]] {
    struct Stream {
      int fd;
      std::string Output::*into;
    };
    std::vector<Stream> open_streams = {{efd, &Output::err}, {ofd, &Output::out}};
    char buf[4096];
    while (!open_streams.empty()) {
      std::vector<pollfd> fds;
      for (const Stream& s : open_streams) fds.push_back({s.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Going from the back keeps fds and open_streams in step: erasing entry i moves only later
      // entries, which are already handled. If both streams end in one round, 1 is erased and then
      // 0.
      for (std::size_t i = fds.size(); i-- > 0;) {
        // Any event leads to a read, not just POLLIN, because a hang-up may arrive alone and only
        // the read of 0 bytes ends the stream.
        if (fds[i].revents == 0) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ::close(fds[i].fd);
          open_streams.erase(open_streams.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        std::lock_guard<std::mutex> g(out->mu);
        (out.get()->*open_streams[i].into).append(buf, static_cast<std::size_t>(n));
        out->cv.notify_all();
      }
    }
    // Streams are left here only when poll failed.
    for (const Stream& s : open_streams) ::close(s.fd);
    std::lock_guard<std::mutex> g(out->mu);
    // Set after the last append, so a waiter that sees done also sees all the output collected.
    out->done = true;
    out->cv.notify_all();
  });
  return true;
}

bool ServerProcess::start_serving(const std::string& folder,
                                  const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"-d", folder};
  args.insert(args.end(), extra.begin(), extra.end());
  if (!start(args)) return false;
  // Without a web socket the serving line ends with the session socket.
  const bool web = std::find(extra.begin(), extra.end(), "-W") != extra.end();
  if (web) return wait_for_err(", and the web page on ");
  return wait_for_err(std::string(" and ") + "corvaned-session.sock\n");
}

bool ServerProcess::wait_for_err(std::string_view text, std::chrono::milliseconds limit) {
  if (!output_) return false;
  std::unique_lock<std::mutex> g(output_->mu);
  // Searches everything collected since the start, so text printed before the call counts. The
  // wait also ends on done, which is why the text is looked for again afterwards.
  return output_->cv.wait_for(g, limit, [&] {
    return output_->err.find(text) != std::string::npos || output_->done;
  }) && output_->err.find(text) != std::string::npos;
}

std::string ServerProcess::err() const {
  if (!output_) return "";
  std::lock_guard<std::mutex> g(output_->mu);
  return output_->err;
}

std::string ServerProcess::out() const {
  if (!output_) return "";
  std::lock_guard<std::mutex> g(output_->mu);
  return output_->out;
}

void ServerProcess::reap(std::chrono::milliseconds limit) {
  // Once collected, the pid may belong to another process, so it is not waited for or signalled
  // again.
  if (pid_ <= 0 || exited_) return;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
      return;
    }
    // No status can be had, so the process counts as ended and exit_status_ keeps its -1.
    if (r < 0 && errno != EINTR) {
      exited_ = true;
      return;
    }
    // Out of time: the kill is followed by a blocking wait so that no zombie stays, and SIGKILL is
    // recorded as the end signal.
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      exited_ = true;
      end_signal_ = SIGKILL;
      return;
    }
    std::this_thread::sleep_for(2ms);
  }
}

void ServerProcess::join_reader() {
  if (reader_.joinable()) reader_.join();
}

void ServerProcess::stop(int sig) {
  if (running()) {
    kill(pid_, sig);
    reap(START_WAIT);
  }
  // Joined even when the process had already ended, since the thread may still be joinable.
  join_reader();
}

int ServerProcess::wait_exit(std::chrono::milliseconds limit) {
  // Reaping comes first: the reader finishes when the pipes reach their end, which the server's
  // exit brings about. After the join err() and out() no longer change.
  reap(limit);
  join_reader();
  return end_signal_ != 0 ? -1 : exit_status_;
}

// ---- connections

Connection::~Connection() { close(); }

Connection::Connection(Connection&& o) noexcept : fd_(o.fd_), pending_(std::move(o.pending_)) {
  // The source gives up the descriptor, or its destructor would close the one just moved.
  o.fd_ = -1;
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    pending_ = std::move(o.pending_);
    o.fd_ = -1;
  }
  return *this;
}

void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<Connection> Connection::open(const std::string& path,
                                           std::chrono::milliseconds limit) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating NUL must fit too: where sun_path has 108 bytes, as on Linux, the longest path
  // accepted is 107.
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Each attempt takes a new socket, because the state of one whose connect failed is not
    // specified.
    const int fd = make_socket();
    if (fd < 0) return std::nullopt;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      return Connection(fd);
    }
    // Saved before close can overwrite errno.
    const int err = errno;
    ::close(fd);
    // Retried are the errors of a server still starting: no socket file yet, nobody listening on
    // it, or a full queue. The deadline is checked after an attempt, so a limit of 0 still tries
    // once.
    if ((err != ENOENT && err != ECONNREFUSED && err != EINTR && err != EAGAIN) ||
        Clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
}

bool Connection::send_raw(std::string_view bytes) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, SEND_FLAGS);
    if (n < 0 && errno == EINTR) continue;
    // Part of the bytes may have gone out already, so the connection is of no use for further
    // requests.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Connection::send(std::initializer_list<std::string_view> fields) {
  return send_raw(text::encode_line(fields));
}

bool Connection::send(const std::vector<std::string>& fields) {
  return send_raw(text::encode_line(std::span<const std::string>(fields)));
}

std::optional<std::string> Connection::read_line(std::chrono::milliseconds limit) {
  if (fd_ < 0) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Buffered lines are handed out before polling, since one recv may bring several. After
    // "OK\nEND\t5\n" this call returns OK, and the next finds END and its number here without
    // touching the socket.
    const auto lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      return line;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // On a time-out the start of a line stays in pending_, and a later call goes on from there.
    if (ready <= 0) return std::nullopt;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // An unfinished last line is not returned when the peer closes.
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<std::vector<std::string>> Connection::read_fields(std::chrono::milliseconds limit) {
  auto line = read_line(limit);
  if (!line) return std::nullopt;
  auto fields = text::decode_line(*line);
  if (!fields) return std::nullopt;
  return std::move(fields).value();
}

bool Connection::wait_closed(std::chrono::milliseconds limit) {
  if (fd_ < 0) return true;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // A reset counts as closed: the peer may have closed with unread bytes of ours still waiting.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

std::optional<std::vector<std::string>> Connection::ask(
    std::initializer_list<std::string_view> fields) {
  if (!send(fields)) return std::nullopt;
  // Takes the next line as the reply, so no answer to an earlier request may be outstanding.
  return read_fields();
}

std::optional<std::vector<std::string>> Connection::ask(const std::vector<std::string>& fields) {
  if (!send(fields)) return std::nullopt;
  return read_fields();
}

// ---- conversations

namespace {

std::optional<Hello> hello_reply(const std::optional<std::vector<std::string>>& r) {
  // The version is compared exactly, so a server with another version string fails every HELLO
  // made through here.
  if (!r || r->size() != 6 || (*r)[0] != "OK" || (*r)[1] != "corvaned" || (*r)[2] != "v0.1.17a") {
    return std::nullopt;
  }
  return Hello{(*r)[3], (*r)[4], (*r)[5]};
}

}  // namespace

std::optional<Hello> say_hello(Connection& c, std::string_view name) {
  return hello_reply(c.ask({"HELLO", "1", name}));
}

std::optional<Hello> open_session(Connection& c, std::string_view name) {
  // The name goes with SESSION, which has its own reply to read before the HELLO that carries no
  // name.
  auto r = c.ask({"SESSION", name});
  if (!r || *r != std::vector<std::string>{"OK", "session"}) return std::nullopt;
  return hello_reply(c.ask({"HELLO", "1"}));
}

std::optional<Connection> owner_hello(const std::string& folder, std::string_view name) {
  auto c = Connection::open(folder + "/corvaned.sock");
  if (!c || !say_hello(*c, name)) return std::nullopt;
  return c;
}

std::optional<Connection> serve_and_hello(ServerProcess& server, const TempFolder& dir,
                                          std::string_view name,
                                          const std::vector<std::string>& extra) {
  if (!server.start_serving(dir.path(), extra)) return std::nullopt;
  return owner_hello(dir.path(), name);
}

std::optional<std::vector<std::string>> commit(Connection& c,
                                               const std::vector<std::vector<std::string>>& lines) {
  std::string request = text::encode_line({"TXN"});
  for (const auto& l : lines) request += text::encode_line(std::span<const std::string>(l));
  request += text::encode_line({"COMMIT"});
  // The whole transaction goes out in one piece and is answered by a single line, so nothing is
  // read between its lines.
  if (!c.send_raw(request)) return std::nullopt;
  return c.read_fields();
}

std::optional<SinceAnswer> since(Connection& c, std::uint64_t n) {
  if (!c.send({"SINCE", std::to_string(n)})) return std::nullopt;
  return read_since(c);
}

std::optional<SinceAnswer> read_since(Connection& c) {
  SinceAnswer a;
  for (;;) {
    // The time limit holds for each line anew, not for the whole answer.
    auto f = c.read_fields();
    if (!f || f->size() != 2) return std::nullopt;
    if ((*f)[0] == "END") {
      a.newest = (*f)[1];
      return a;
    }
    if ((*f)[0] != "E") return std::nullopt;
    a.lines.push_back(std::move((*f)[1]));
  }
}

std::vector<std::string> item_values(const std::string& tag) {
  namespace items = model::fields::items;
  // Values not set below stay empty; the size must match the columns of the table, as insert_item
  // sends all 18 after "INS" and "items".
  std::vector<std::string> v(18);
  v[items::TYPE] = "Server";
  v[items::TAG] = tag;
  v[items::MANUFACTURER] = "Acme";
  v[items::STATUS] = "Deployed";
  return v;
}

std::vector<std::string> insert_item(const std::string& tag) {
  std::vector<std::string> line = {"INS", "items"};
  for (std::string& v : item_values(tag)) line.push_back(std::move(v));
  return line;
}

std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    // Empty fields are kept: "a\t\tb" gives a, an empty field and b, and an empty line gives one
    // empty field.
    out.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

std::vector<std::string> file_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto lf = text.find('\n', start);
    // A last line without LF still counts, while a final LF adds no empty line: "a\nb\n" and
    // "a\nb" both give a and b.
    if (lf == std::string_view::npos) lf = text.size();
    out.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

}  // namespace e2e
