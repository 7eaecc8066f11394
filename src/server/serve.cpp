#include "server/serve.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/clock.h"
#include "store/sys.h"
#include "text/codec.h"
#include "text/utf8.h"

namespace server {

namespace {

constexpr std::size_t MAX_SOCKET_PATH = 103;

std::size_t total_rows(const model::TableSet& t) {
  std::size_t n = 0;
  for (model::TableId id : model::TABLE_ORDER) n += t.table_of(id).rows.size();
  return n;
}

int accept_one(int listener) {
  for (;;) {
#ifdef __linux__
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#else
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
    if (fd < 0 && errno == EINTR) continue;
    return fd;
  }
}

void send_busy(int fd, const std::string& reply) {
  timeval tv{1, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string_view rest = reply;
  while (!rest.empty()) {
#ifdef MSG_NOSIGNAL
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
#else
    ssize_t n = ::send(fd, rest.data(), rest.size(), 0);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

bool LogGate::print_at(const std::string& message, std::uint64_t now) {
  std::uint64_t last = last_.load();
  bool first = !printed_.load();
  if ((first || now >= last + 60) && last_.compare_exchange_strong(last, now)) {
    printed_.store(true);
    std::uint64_t held = held_.exchange(0);
    std::fprintf(stderr, "%s: %s (%llu since the last such message)\n", std::string(kProgramName).c_str(), message.c_str(),
                 static_cast<unsigned long long>(held + 1));
    return true;
  }
  held_.fetch_add(1);
  return false;
}

void LogGate::print(const std::string& message) { (void)print_at(message, core::wall_seconds()); }

bool ConnectionSlots::take() {
  unsigned n = open_.load();
  while (n < max_) {
    if (open_.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

std::optional<uid_t> peer_uid(int fd) {
#if defined(SO_PEERCRED)
  struct ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
#else
  uid_t uid;
  gid_t gid;
  if (::getpeereid(fd, &uid, &gid) != 0) return std::nullopt;
  return uid;
#endif
}

Result<int> listen_on_socket(const std::string& path, unsigned mode, std::optional<gid_t> group) {
  // The path keeps its bytes; messages show bad ones as U+FFFD.
  const std::string shown = text::lossy_utf8(path);
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) {
      return fail("cannot remove the old socket " + shown + ": " + store::os_error_text(errno));
    }
  }
  auto cannot_listen = [&shown](const std::string& why) {
    return fail("cannot listen on " + shown + ": " + why);
  };
  if (path.size() > MAX_SOCKET_PATH) return cannot_listen("path must be shorter than SUN_LEN");
#ifdef SOCK_CLOEXEC
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
  if (fd < 0) return cannot_listen(store::os_error_text(errno));
#ifdef SO_NOSIGPIPE
  int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    ::close(fd);
    return cannot_listen(store::os_error_text(err));
  }
  // Group and mode are final before anyone can connect: nothing connects to
  // a socket that does not listen yet.
  if (group && ::chown(path.c_str(), static_cast<uid_t>(-1), *group) != 0) {
    int err = errno;
    ::close(fd);
    return fail("cannot give " + shown + " to the folder's group: " + store::os_error_text(err));
  }
  for (;;) {
    if (::chmod(path.c_str(), mode) == 0) break;
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return fail("cannot set the mode of " + shown + ": " + store::os_error_text(err));
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    ::close(fd);
    return cannot_listen(store::os_error_text(err));
  }
  return fd;
}

void accept_connections(AcceptLoop loop) {
  LogGate problems, full, strangers;
  auto backoff = std::chrono::milliseconds(10);
  const uid_t me = ::geteuid();
  for (;;) {
    int fd = accept_one(loop.listener);
    if (fd < 0) {
      const int err = errno;
      problems.print("cannot take a connection on the " + loop.name + " socket (" +
                     store::os_error_text(err) + "); waiting a moment");
      std::this_thread::sleep_for(backoff);
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
      continue;
    }
    backoff = std::chrono::milliseconds(10);
    if (loop.own_account_only) {
      auto uid = peer_uid(fd);
      if (!uid || (*uid != me && *uid != 0)) {
        strangers.print("the " + loop.name + " socket turned away a connection of user " +
                        (uid ? std::to_string(*uid) : std::string("unknown")) +
                        ", not this account");
        ::close(fd);
        continue;
      }
    }
    if (!loop.slots->take()) {
      send_busy(fd, loop.busy_reply);
      full.print("the " + loop.name + " socket is full (" + std::to_string(loop.slots->max()) +
                 " connections); turned one away");
      ::close(fd);
      continue;
    }
    auto slots = loop.slots;
    auto body = loop.body;
    try {
      std::thread([fd, slots, body] {
        // One connection's failure never ends the server.
        try {
          body(fd);
        } catch (...) {
        }
        slots->give_back();
      }).detach();
    } catch (const std::exception& e) {
      problems.print("cannot start a thread for a connection on the " + loop.name + " socket (" +
                     e.what() + ")");
      ::close(fd);
      loop.slots->give_back();
    }
  }
}

int serve(const std::string& folder, core::ServerState state, bool group, core::SessionConfig config,
          const WebOptions& web, SessionTimes times) {
  const std::string shown = text::lossy_utf8(folder);
  std::optional<gid_t> gid;
  if (group) {
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
      const int err = errno;
      std::fprintf(stderr, "%s: cannot read the group of %s: %s\n", std::string(kProgramName).c_str(), shown.c_str(),
                   store::os_error_text(err).c_str());
      return 1;
    }
    gid = st.st_gid;
  }
  auto owner = listen_on_socket(folder + "/" + OWNER_SOCKET, 0600, std::nullopt);
  if (!owner) {
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), owner.error().c_str());
    return 1;
  }
  auto session = listen_on_socket(folder + "/" + SESSION_SOCKET, group ? 0660 : 0600, gid);
  if (!session) {
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), session.error().c_str());
    ::close(*owner);
    return 1;
  }
  std::string web_part;
  if (web.socket) web_part = ", and the web page on " + text::lossy_utf8(*web.socket);
  std::fprintf(stderr, "%s: serving %s (%zu rows, %zu journal lines) on %s and %s%s\n", std::string(kProgramName).c_str(),
               shown.c_str(), total_rows(state.model.tables), state.journal.entries.size(),
               OWNER_SOCKET, SESSION_SOCKET, web_part.c_str());

  auto shared = std::make_shared<SharedState>();
  shared->st = std::move(state);
  const std::string busy =
      text::encode_line({"ERR", "the server is busy (too many connections); try again in a moment"});

  AcceptLoop session_loop{*session, "session", std::make_shared<ConnectionSlots>(64), busy, false,
                          [shared, folder, config, times](int fd) {
                            handle_session(fd, shared, SessionSocket{folder, config}, times);
                          }};
  try {
    std::thread([session_loop] { accept_connections(session_loop); }).detach();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot start the session socket's thread (%s)\n", std::string(kProgramName).c_str(), e.what());
    std::_Exit(1);
  }
  AcceptLoop owner_loop{*owner, "owner's", std::make_shared<ConnectionSlots>(16), busy, true,
                        [shared, times](int fd) {
                          handle_session(fd, shared, std::nullopt, times);
                        }};
  accept_connections(owner_loop);
}

}  // namespace server
