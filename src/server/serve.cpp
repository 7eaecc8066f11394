/*
 * Opens the server's Unix sockets and gives each admitted connection a detached thread of its own.
 * serve makes the listeners first, while a failure can still be returned as status 1, then moves
 * the state into one shared object that all connection bodies use. The web and session loops get a
 * thread each, and the owner's loop keeps the calling thread. accept_next takes one connection,
 * checks the peer's account where the loop asks for it, claims a slot and starts the thread, which
 * gives the slot back when its body ends.
 */
#include "server/serve.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "core/clock.h"
#include "store/sys.h"
#include "text/codec.h"
#include "text/utf8.h"
#include "web/http.h"
#include "web/pipeline.h"

namespace server {

namespace {

// Counted without the ending zero byte: 103 and the zero make 104 bytes, the size of sun_path on
// macOS and the BSDs. Linux has 108.
constexpr std::size_t MAX_SOCKET_PATH = 103;

std::size_t total_rows(const model::TableSet& t) {
  std::size_t n = 0;
  for (model::TableId id : model::TABLE_ORDER) n += t.table_of(id).rows.size();
  return n;
}

// The accept loop's own thread sends the busy reply, so this deadline limits how long a slow
// client can delay the next accept.
constexpr auto BUSY_REPLY_TIME = std::chrono::seconds(1);
constexpr auto FIRST_BACKOFF = std::chrono::milliseconds(10);
constexpr auto LONGEST_BACKOFF = std::chrono::milliseconds(1000);

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null.
std::string failure_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
  }
}

}  // namespace

// Tests the folder before the socket is made in it. "web.sock" has no folder part and "/run/" no
// file name, so both are refused; "/web.sock" has the root as its folder.
Result<int> listen_on_web_socket(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) {
    return fail("the web socket needs a folder");
  }
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  const std::string shown = text::lossy_utf8(parent);
  struct stat st {};
  if (store::sys_stat(parent, &st) != 0) return fail(shown + ": " + store::os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return fail(shown + " is not a folder");
  // The sticky bit makes no difference: a folder of mode 1777, as /tmp usually has, is refused
  // too.
  if (st.st_mode & S_IWOTH) {
    return fail(shown +
                " can be changed by anyone; the web socket needs a folder only this account (and "
                "nginx's group) can reach");
  }
  return listen_on_socket(path, 0660, std::nullopt);
}

std::string web_busy_answer() {
  return web::write_response(web::json_error(503, "The server is busy; try again in a moment."),
                             false);
}

// Claims a slot without a lock. A failed exchange loads the current count into n, and the loop
// tests it again: with 63 of 64 taken and two threads asking, one stores 64 and the other then
// reads 64 and gets false. Each true must be matched by one give_back.
bool ConnectionSlots::take() {
  unsigned n = open_.load();
  while (n < max_) {
    if (open_.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

std::optional<uid_t> peer_uid(int fd) {
  uid_t uid;
  if (store::sys_peer_uid(fd, &uid) != 0) return std::nullopt;
  return uid;
}

// Gives a listening descriptor that the caller must close. The owner of the socket file is left
// alone (a uid of -1 means no change), and the group too when none is passed.
Result<int> listen_on_socket(const std::string& path, unsigned mode, std::optional<gid_t> group) {
  // The path keeps its bytes; messages show bad ones as U+FFFD.
  const std::string shown = text::lossy_utf8(path);
  struct stat st {};
  // A socket file outlives the process that bound it and would make bind fail, so an old one is
  // removed. lstat does not follow a symbolic link, and anything other than a socket is left in
  // place for bind to fail on.
  if (store::sys_lstat(path, &st) == 0 && S_ISSOCK(st.st_mode)) {
    if (store::sys_unlink(path) != 0) {
      return fail("cannot remove the old socket " + shown + ": " + store::os_error_text(errno));
    }
  }
  auto cannot_listen = [&shown](const std::string& why) {
    return fail("cannot listen on " + shown + ": " + why);
  };
  // The copy into sun_path below relies on this limit.
  if (path.size() > MAX_SOCKET_PATH) return cannot_listen("path must be shorter than SUN_LEN");
  store::Fd fd(store::sys_socket(AF_UNIX, SOCK_STREAM, 0));
  if (!fd) return cannot_listen(store::os_error_text(errno));
#ifdef SO_NOSIGPIPE
  int one = 1;
  (void)store::sys_setsockopt(fd.get(), SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (store::sys_bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return cannot_listen(store::os_error_text(errno));
  }
  // Group and mode are final before anyone can connect: nothing connects to
  // a socket that does not listen yet.
  if (group && store::sys_chown(path, static_cast<uid_t>(-1), *group) != 0) {
    return fail("cannot give " + shown + " to the folder's group: " + store::os_error_text(errno));
  }
  if (store::sys_chmod(path, mode) != 0) {
    return fail("cannot set the mode of " + shown + ": " + store::os_error_text(errno));
  }
  if (store::sys_listen(fd.get(), SOMAXCONN) != 0) {
    return cannot_listen(store::os_error_text(errno));
  }
  // Until here the Fd closes the descriptor on an early return; now the duty passes to the caller.
  return fd.release();
}

void accept_next(const AcceptLoop& loop, AcceptState& s) {
  store::Fd fd(store::sys_accept(loop.listener));
  if (!fd) {
    // Kept before the message is built, since that work can change errno.
    const int err = errno;
    s.problems.print("cannot take a connection on the " + loop.name + " socket (" +
                     store::os_error_text(err) + "); waiting a moment");
    std::this_thread::sleep_for(s.backoff);
    // Repeated failures, such as running out of descriptors, must not spin the loop. From 10 ms
    // the waits go 20, 40, 80, 160, 320, 640 and then 1000, and an accepted connection resets
    // them.
    s.backoff = std::min(s.backoff * 2, LONGEST_BACKOFF);
    return;
  }
  s.backoff = FIRST_BACKOFF;
  if (loop.own_account_only) {
    const uid_t me = ::geteuid();
    auto uid = peer_uid(fd.get());
    // Root is let in beside the server's own account, and a peer whose uid cannot be read is
    // refused. This comes before the slot is claimed, so strangers use up none.
    if (!uid || (*uid != me && *uid != 0)) {
      s.strangers.print("the " + loop.name + " socket turned away a connection of user " +
                        (uid ? std::to_string(*uid) : std::string("unknown")) +
                        ", not this account");
      return;
    }
  }
  if (!loop.slots->take()) {
    (void)store::send_all_by(fd.get(), loop.busy_reply,
                             std::chrono::steady_clock::now() + BUSY_REPLY_TIME);
    s.full.print("the " + loop.name + " socket is full (" + std::to_string(loop.slots->max()) +
                 " connections); turned one away");
    return;
  }
  // The thread gets copies because it is detached and can outlive this call; it must not hold
  // references to loop or s.
  auto slots = loop.slots;
  auto body = loop.body;
  auto failures = s.failures;
  std::string name = loop.name;
  try {
    // Should the thread not start, the descriptor goes with the function.
    std::thread([conn = std::move(fd), slots, body, failures, name]() mutable {
      // One connection's failure never ends the server; its descriptor is
      // closed however the body ends.
      try {
        body(conn);
      } catch (...) {
        failures->print("a connection on the " + name + " socket ended on a failure (" +
                        failure_text(std::current_exception()) + ")");
      }
      // Reached after a failure too, as the catch above ends it, so the slot is not lost. It comes
      // before the close so that a client which sees its connection end, where the body left the
      // descriptor here, can find the slot free.
      slots->give_back();
      conn.reset();
    }).detach();
  } catch (const std::exception& e) {
    s.problems.print("cannot start a thread for a connection on the " + loop.name + " socket (" +
                     e.what() + ")");
    // No thread runs to give back the slot claimed above, so it is done here.
    loop.slots->give_back();
  }
}

void accept_connections(AcceptLoop loop) {
  AcceptState s;
  for (;;) accept_next(loop, s);
}

namespace {

// A server that cannot accept on one of its sockets cannot serve at all.
void accept_on_own_thread(const AcceptLoop& loop) {
  try {
    std::thread([loop] { accept_connections(loop); }).detach();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot start the %s socket's thread (%s)\n",
                 std::string(kProgramName).c_str(), loop.name.c_str(), e.what());
    // Ends the process at once, without running destructors or exit handlers, while other accept
    // threads may already be at work.
    std::_Exit(1);
  }
}

}  // namespace

// Returns 1 when the folder's group cannot be read or a listener cannot be made; once the owner's
// loop runs it does not come back.
int serve(const std::string& folder, core::ServerState state, bool group,
          core::SessionConfig config, const WebOptions& web, SessionTimes times) {
  const std::string shown = text::lossy_utf8(folder);
  std::optional<gid_t> gid;
  if (group) {
    struct stat st {};
    if (store::sys_stat(folder, &st) != 0) {
      const int err = errno;
      std::fprintf(stderr, "%s: cannot read the group of %s: %s\n",
                   std::string(kProgramName).c_str(), shown.c_str(),
                   store::os_error_text(err).c_str());
      return 1;
    }
    gid = st.st_gid;
  }
  // Mode 0600 whatever -G says: the group option opens only the session socket.
  auto owner = listen_on_socket(folder + "/" + OWNER_SOCKET, 0600, std::nullopt);
  if (!owner) {
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), owner.error().c_str());
    return 1;
  }
  auto session = listen_on_socket(folder + "/" + SESSION_SOCKET, group ? 0660 : 0600, gid);
  if (!session) {
    std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), session.error().c_str());
    // The listeners are plain descriptors by now, so each later failure closes the earlier ones by
    // hand.
    store::sys_close(*owner);
    return 1;
  }
  std::optional<int> web_listener;
  if (web.socket) {
    auto made = listen_on_web_socket(*web.socket);
    if (!made) {
      std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(), made.error().c_str());
      store::sys_close(*owner);
      store::sys_close(*session);
      return 1;
    }
    web_listener = *made;
  }
  std::string web_part;
  if (web.socket) web_part = ", and the web page on " + text::lossy_utf8(*web.socket);
  // Has to come before the state is moved away below, because it counts its rows and journal
  // entries.
  std::fprintf(stderr, "%s: serving %s (%zu rows, %zu journal lines) on %s and %s%s\n",
               std::string(kProgramName).c_str(), shown.c_str(), total_rows(state.model.tables),
               state.journal.entries.size(), OWNER_SOCKET, SESSION_SOCKET, web_part.c_str());

  auto shared = std::make_shared<SharedState>();
  shared->st = std::move(state);
  const std::string busy = text::encode_line(
      {"ERR", "the server is busy (too many connections); try again in a moment"});

  if (web_listener) {
    auto web_state = std::make_shared<web::WebState>();
    web_state->folder = folder;
    web_state->web_key = web.key.value_or("");
    AcceptLoop web_loop{*web_listener, "web", std::make_shared<ConnectionSlots>(64),
                        web_busy_answer(), false,
                        // The accept loop closes fd once the slot is back.
                        [shared, web_state](store::Fd& fd) {
                          web::answer_web_connection(fd.get(), shared->mu, shared->st, *web_state);
                        }};
    accept_on_own_thread(web_loop);
  }
  AcceptLoop session_loop{
      *session,
      "session",
      std::make_shared<ConnectionSlots>(64),
      busy,
      false,
      [shared, folder, config, times](store::Fd& fd) {
        handle_session(std::move(fd), shared, SessionSocket{folder, config}, times);
      }};
  accept_on_own_thread(session_loop);
  // Each socket has its own slots, so 64 open sessions do not keep the owner out. This is the one
  // loop that checks the peer's account, and its sessions get no SessionSocket.
  AcceptLoop owner_loop{*owner,
                        "owner's",
                        std::make_shared<ConnectionSlots>(16),
                        busy,
                        true,
                        [shared, times](store::Fd& fd) {
                          handle_session(std::move(fd), shared, std::nullopt, times);
                        }};
  // Clients that connected since the listeners were opened have been waiting in the queue until a
  // loop accepts them.
  accept_connections(owner_loop);
}

}  // namespace server
