// Settling the name, the key, the connection and the SESSION exchange.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bin/corvaned-session/helper.h"
#include "server/key_file.h"
#include "store/os_error.h"
#include "store/sys.h"
#include "text/codec.h"
#include "text/text.h"
#include "text/unicode.h"
#include "text/utf8.h"

// Takes the helper from parsed options to a running relay, with run calling the other functions in
// a fixed order. The name comes from the options or a child process's output, and the key, if
// asked for, from its file; both are settled before the server is contacted, so a local failure
// there sends nothing. One SESSION line then goes out and one reply line comes back, and bytes
// read past that reply are handed to relay.
extern char** environ;

namespace helper {

namespace {

// Owns the file actions for one spawn and destroys them on every return path, provided init
// succeeded. Copying is off because two owners would destroy the same object twice.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// Starts command with its output on out_fd; gives the process id, or the
// error number of why it could not be started.
int spawn(const std::vector<std::string>& command, int out_fd, pid_t& pid) {
  SpawnActions actions;
  if (!actions.ok()) return ENOMEM;
  if (int rc = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0)) {
    return rc;
  }
  if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), out_fd, 1)) return rc;
  if (int rc = ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0)) {
    return rc;
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return store::sys_spawn(&pid, command[0], actions.get(), nullptr, argv.data(), environ);
}

// Waits for pid to end; true when it exited with status 0.
bool exited_well(pid_t pid) {
  int status = 0;
  if (store::sys_waitpid(pid, &status) != pid) return false;
  // The exit code means something only after a normal exit, so a child killed by a signal counts
  // as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::string> id_command() { return {"id", "-un"}; }

Result<std::string> name_from_command(const std::vector<std::string>& command) {
  // spawn reads command[0], so an empty command has to stop here.
  if (command.empty()) return fail("cannot run id: " + store::os_error_text(EINVAL));
  // Both ends are close-on-exec: only the dup2 onto the output passes one on.
  int ends[2];
  if (store::sys_pipe(ends) != 0) return fail("cannot run id: " + store::os_error_text(errno));
  const store::Fd from_id(ends[0]);
  store::Fd to_id(ends[1]);
  pid_t pid = -1;
  const int rc = spawn(command, to_id.get(), pid);
  // The parent's own write end has to close before the loop below: while it is open, the read
  // never reports the end of the output and the helper would wait forever.
  to_id.reset();
  if (rc != 0) return fail("cannot run id: " + store::os_error_text(rc));
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = store::sys_read(from_id.get(), buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  // The child is waited for only after its output is drained, as one blocked on a full pipe would
  // never exit.
  if (!exited_well(pid)) return fail("id -un failed");
  const std::string name = text::lossy_utf8(output);
  // The trim drops the newline after the name: "alice\n" becomes "alice".
  return text::usable_name(text::trim(name));
}

std::string session_line(std::string_view name, const std::optional<std::string>& key) {
  if (key) return text::encode_line({"SESSION", name, *key});
  return text::encode_line({"SESSION", name});
}

Result<store::Fd> connect_to(const std::string& path) {
  // Checked before the memcpy so that the path fits sun_path; at the full 103 bytes, the memset
  // still leaves a zero in the byte after it.
  if (path.size() > SOCKET_PATH_MAX) return fail(store::os_error_text(ENAMETOOLONG));
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());

  store::Fd fd(store::sys_socket(AF_UNIX, SOCK_STREAM, 0));
  if (!fd) return fail(store::os_error_text(errno));
#ifdef SO_NOSIGPIPE
  const int on = 1;
  store::sys_setsockopt(fd.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
  if (store::sys_connect(fd.get(), sa, sizeof addr) != 0) return fail(store::os_error_text(errno));
  return fd;
}

Result<std::string> read_reply(int fd) {
  std::string line;
  std::string rest;
  bool failed = false;
  char buf[REPLY_BUFFER];
  for (;;) {
    const ssize_t n = store::sys_read(fd, buf, sizeof buf);
    // Remembered so that a line cut short by a read error is refused even when it starts with
    // "OK\t".
    if (n < 0) failed = true;
    if (n <= 0) break;
    const std::string_view got(buf, static_cast<std::size_t>(n));
    const std::size_t lf = got.find('\n');
    if (lf != std::string_view::npos) {
      line.append(got.substr(0, lf + 1));
      // One read can hold more than the line: from "OK\tx\nabc", line gets "OK\tx\n" and rest gets
      // "abc", which is already off the socket and would be lost if not returned.
      rest.assign(got.substr(lf + 1));
      break;
    }
    line.append(got);
  }
  if (!text::unicode::is_valid_utf8(line)) return fail("");
  if (!failed && line.starts_with("OK\t")) return rest;
  return fail(std::string(text::trim(line)));
}

Exit run(const Options& options, int in, int out) {
  const std::string prefix = std::string(PROGRAM) + ": ";
  auto error = [&](const std::string& message) {
    return Exit{1, "", prefix + text::lossy_utf8(message) + "\n"};
  };

  std::string name;
  if (options.name) {
    name = *options.name;
  } else {
    Result<std::string> account = name_from_command(id_command());
    if (!account) return error(account.error());
    name = std::move(*account);
  }

  std::optional<std::string> key;
  if (options.key_file) {
    Result<std::string> read = server::read_key_file(*options.key_file, false, 0);
    if (!read) return error("the session key: " + read.error());
    key = std::move(*read);
  }

  Result<store::Fd> connected = connect_to(options.socket.value_or(""));
  if (!connected) return error("the inventory server is not available (" + connected.error() + ")");
  store::Fd conn = std::move(connected).value();

  // relay takes one descriptor for each direction and closes both, so the socket is duplicated.
  // The two share one stream: the reply is read through this one, and the relay goes on from where
  // that stopped.
  store::Fd reader(store::sys_dup(conn.get()));
  if (!reader) return Exit{1, "", ""};

  if (!store::sys_send_all(conn.get(), session_line(name, key))) {
    return error("the inventory server closed the connection");
  }

  Result<std::string> reply = read_reply(reader.get());
  if (!reply) return error("the inventory server refused the session: " + reply.error());

  relay(std::move(conn), std::move(reader), std::move(*reply), in, out);
  return Exit{0, "", ""};
}

}  // namespace helper
