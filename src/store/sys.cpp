/*
 * Wraps single system calls so that interrupted ones are repeated where that is right and a chosen
 * one can be made to fail. Each such wrapper first goes through check, which counts the call and
 * looks up its plan; a planned fault comes back in the form the real call would use, and otherwise
 * the real call runs, mostly through guarded and retry. The plans that SysFaults sets live in one
 * FaultState behind a mutex, with an atomic flag that spares calls the lock while none is armed.
 * The whole-transfer functions are loops over the single calls.
 */
#include "store/sys.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace store {

namespace {

// Sizes the tables indexed by SysCall, so count_ must stay the last enumerator and the ones before
// it must run from 0 without gaps.
constexpr std::size_t CALL_COUNT = static_cast<std::size_t>(SysCall::count_);

// What is to happen to one kind of call: skip calls pass, then the fault strikes, once unless
// always is set. SysFaults fills the fields by position, so their order matters.
struct Plan {
  bool armed = false;
  bool always = false;
  int skip = 0;
  int err = 0;
  std::size_t partial = 0;
  bool crash = false;  // err is then the exit status
};

// plans is read and changed only with mu held; counts are atomic because calls raise them without
// it.
struct FaultState {
  std::mutex mu;
  std::array<Plan, CALL_COUNT> plans{};
  std::array<std::atomic<int>, CALL_COUNT> counts{};
  // Set while any plan is armed, so that the server's calls pay one load.
  std::atomic<bool> any{false};
};

// Built at the first call, and once only even when threads race for it, so it exists whenever a
// wrapper needs it.
FaultState& faults() {
  static FaultState s;
  return s;
}

// The caller holds mu. Worked out from the whole table, since other calls' plans may still be
// armed when one runs out.
void refresh_any(FaultState& s) {
  bool any = false;
  for (const Plan& p : s.plans) any = any || p.armed;
  s.any.store(any, std::memory_order_release);
}

struct Injected {
  bool fail = false;
  int err = 0;
  std::size_t partial = 0;  // > 0: a short write of this many bytes instead
};

// Counts the call, then decides its fate. With skip 1, err ENOSPC and partial 5 set for write, the
// first write passes and brings skip to 0, the second is cut to 5 bytes, the third fails with
// ENOSPC and disarms the plan, and the fourth runs as usual.
Injected check(SysCall call) {
  FaultState& s = faults();
  auto i = static_cast<std::size_t>(call);
  s.counts[i].fetch_add(1, std::memory_order_relaxed);
  if (!s.any.load(std::memory_order_acquire)) return {};
  std::lock_guard<std::mutex> g(s.mu);
  Plan& p = s.plans[i];
  if (!p.armed) return {};
  if (p.always) return {true, p.err, 0};
  if (p.skip > 0) {
    --p.skip;
    return {};
  }
  // Ends the process on the spot: no destructors, no exit handlers and no flushing of stdio
  // buffers, as in a sudden crash.
  if (p.crash) ::_exit(p.err);
  Injected out{true, p.err, p.partial};
  // With err 0 there is no failure to follow the short write, so the plan is spent at once.
  if (p.partial > 0 && p.err != 0) {
    p.partial = 0;  // the next write fails outright
  } else {
    p.armed = false;
    refresh_any(s);
  }
  return out;
}

// Runs a call that reports -1 with errno, repeated while interrupted.
template <class F>
auto retry(F f) {
  // errno is looked at only after -1, because a call that succeeds may leave an old value in it.
  for (;;) {
    auto r = f();
    if (r == -1 && errno == EINTR) continue;
    return r;
  }
}

// The call, unless a fault is set for it: then it fails as the system would.
template <class F>
auto guarded(SysCall call, F f) {
  // Checked outside retry, so a call repeated after an interruption counts once, and a planned
  // EINTR reaches the caller instead of being repeated away.
  const Injected i = check(call);
  if (i.fail) {
    errno = i.err;
    // Gives -1 the call's own type, int or ssize_t, so that both returns agree on what auto stands
    // for.
    return decltype(f())(-1);
  }
  return retry(f);
}

}  // namespace

Status full_sync(int fd) {
  Injected f = check(SysCall::sync);
  if (f.fail) return fail(os_error_text(f.err));
  for (;;) {
#ifdef F_FULLFSYNC
    // Where this exists, a plain fsync may return with data still in the drive's own cache; this
    // asks the drive to write it out too.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return Status::success();
#else
    if (::fsync(fd) == 0) return Status::success();
#endif
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
}

int sys_open(const std::string& path, int flags, unsigned mode) {
  return guarded(SysCall::open, [&] {
    // Close-on-exec is set in the same step as the open, so a program spawned by another thread
    // cannot inherit the descriptor.
    return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  });
}

int sys_close(int fd) {
  Injected f = check(SysCall::close);
  // A planned fault still closes the descriptor: whatever this function returns, the caller must
  // not close it again.
  if (f.fail) {
    ::close(fd);
    // Set after the real close, which could change errno.
    errno = f.err;
    return -1;
  }
  // Not repeated: after an interrupted close the descriptor is already gone
  // on the systems we run on, and closing it again could hit another file.
  if (::close(fd) == -1 && errno != EINTR) return -1;
  return 0;
}

ssize_t sys_read(int fd, void* buf, std::size_t n) {
  return guarded(SysCall::read, [&] { return ::read(fd, buf, n); });
}

ssize_t sys_pread(int fd, void* buf, std::size_t n, off_t at) {
  // Shares read's plan and count, so a fault set for read strikes whichever of the two comes next.
  return guarded(SysCall::read, [&] { return ::pread(fd, buf, n, at); });
}

ssize_t sys_write(int fd, const void* buf, std::size_t n) {
  Injected f = check(SysCall::write);
  if (f.fail && f.partial == 0) {
    errno = f.err;
    return -1;
  }
  // A planned short write does write: with partial 5 and 100 bytes asked for, at most 5 go out and
  // the caller has to carry on from there.
  if (f.fail) n = std::min(n, f.partial);
  return retry([&] { return ::write(fd, buf, n); });
}

namespace {

// Calls put(data, size) until every byte is taken; a call that takes none
// counts as an I/O error.
template <class Put>
bool put_all(std::string_view bytes, Put put) {
  while (!bytes.empty()) {
    // Some systems refuse a single write of 2 GiB or more.
    std::size_t chunk = std::min<std::size_t>(bytes.size(), 2147483647u);
    ssize_t n = put(bytes.data(), chunk);
    // The caller learns only that not everything went; the bytes taken by earlier rounds stay
    // written.
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    // A short count is no error: when 4 of 10 bytes are taken, the next round offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool sys_write_all(int fd, std::string_view bytes) {
  return put_all(bytes, [fd](const char* p, std::size_t n) { return sys_write(fd, p, n); });
}

int sys_ftruncate(int fd, off_t length) {
  return guarded(SysCall::ftruncate, [&] { return ::ftruncate(fd, length); });
}

int sys_fstat(int fd, struct stat* st) {
  return guarded(SysCall::fstat, [&] { return ::fstat(fd, st); });
}

int sys_stat(const std::string& path, struct stat* st) {
  return guarded(SysCall::stat, [&] { return ::stat(path.c_str(), st); });
}

int sys_lstat(const std::string& path, struct stat* st) {
  return guarded(SysCall::lstat, [&] { return ::lstat(path.c_str(), st); });
}

ssize_t sys_readlink(const std::string& path, char* buf, std::size_t n) {
  return guarded(SysCall::readlink, [&] { return ::readlink(path.c_str(), buf, n); });
}

std::optional<std::string> sys_realpath(const std::string& path) {
  Injected f = check(SysCall::realpath);
  if (f.fail) {
    errno = f.err;
    return std::nullopt;
  }
  // Given no buffer, realpath allocates the result itself, hence the free once it is copied.
  char* p = ::realpath(path.c_str(), nullptr);
  if (p == nullptr) return std::nullopt;
  std::string out(p);
  std::free(p);
  return out;
}

std::optional<std::string> sys_getcwd() {
  Injected f = check(SysCall::getcwd);
  if (f.fail) {
    errno = f.err;
    return std::nullopt;
  }
  std::string cwd(4096, '\0');
  // ERANGE means that the path did not fit, so the buffer doubles, 4096 to 8192 and on; any other
  // error is final.
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    cwd.resize(cwd.size() * 2);
  }
  // Cuts off the unused rest of the buffer after the terminating zero.
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

int sys_fchmod(int fd, unsigned mode) {
  return guarded(SysCall::fchmod, [&] { return ::fchmod(fd, static_cast<mode_t>(mode)); });
}

int sys_chmod(const std::string& path, unsigned mode) {
  return guarded(SysCall::chmod, [&] { return ::chmod(path.c_str(), static_cast<mode_t>(mode)); });
}

int sys_chown(const std::string& path, uid_t owner, gid_t group) {
  return guarded(SysCall::chown, [&] { return ::chown(path.c_str(), owner, group); });
}

int sys_dup(int fd) {
  // A plain dup would give a copy without close-on-exec, which spawned programs would then
  // inherit.
  return guarded(SysCall::dup, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}

int sys_rename(const std::string& from, const std::string& to) {
  return guarded(SysCall::rename, [&] { return ::rename(from.c_str(), to.c_str()); });
}

int sys_rename_noreplace(const std::string& from, const std::string& to) {
  // Shares rename's plan and count, so one fault covers both ways of renaming.
  Injected f = check(SysCall::rename);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  return retry(
      [&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
#elif defined(__APPLE__) && defined(RENAME_EXCL)
  return retry([&] { return ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL); });
#else
  (void)from;
  (void)to;
  // Linux reports EINVAL too when a file system cannot do this kind of rename, so a caller can
  // fall back on one error for both.
  errno = EINVAL;
  return -1;
#endif
}

int sys_link(const std::string& from, const std::string& to) {
  return guarded(SysCall::link, [&] { return ::link(from.c_str(), to.c_str()); });
}

int sys_unlink(const std::string& path) {
  return guarded(SysCall::unlink, [&] { return ::unlink(path.c_str()); });
}

int sys_socket(int domain, int type, int protocol) {
  Injected f = check(SysCall::socket);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
#ifdef SOCK_CLOEXEC
  return ::socket(domain, type | SOCK_CLOEXEC, protocol);
#else
  int fd = ::socket(domain, type, protocol);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#endif
}

int sys_bind(int fd, const struct sockaddr* addr, socklen_t len) {
  return guarded(SysCall::bind, [&] { return ::bind(fd, addr, len); });
}

int sys_listen(int fd, int backlog) {
  return guarded(SysCall::listen, [&] { return ::listen(fd, backlog); });
}

int sys_accept(int listener) {
  Injected f = check(SysCall::accept);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
#ifdef __linux__
  // A new connection does not take close-on-exec from its listener on Linux, so it is asked for
  // each time.
  return retry([&] { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
#else
  int fd = retry([&] { return ::accept(listener, nullptr, nullptr); });
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#endif
}

ssize_t sys_send(int fd, const void* buf, std::size_t n, int flags) {
  Injected f = check(SysCall::send);
  if (f.fail && f.partial == 0) {
    errno = f.err;
    return -1;
  }
  if (f.fail) n = std::min(n, f.partial);
#ifdef MSG_NOSIGNAL
  // Without this flag, sending to a peer that has gone raises SIGPIPE, which by default ends the
  // process; with it the send fails with EPIPE.
  flags |= MSG_NOSIGNAL;
#endif
  return retry([&] { return ::send(fd, buf, n, flags); });
}

ssize_t sys_recv(int fd, void* buf, std::size_t n, int flags) {
  return guarded(SysCall::recv, [&] { return ::recv(fd, buf, n, flags); });
}

int sys_poll(struct pollfd* fds, nfds_t n, int timeout_ms) {
  Injected f = check(SysCall::poll);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
  // Not repeated when interrupted: that would start the full timeout afresh. The caller sees EINTR
  // and works out what time is left.
  return ::poll(fds, n, timeout_ms);
}

int sys_setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
  return guarded(SysCall::setsockopt, [&] { return ::setsockopt(fd, level, name, value, len); });
}

int sys_peer_uid(int fd, uid_t* uid) {
  return guarded(SysCall::peer_uid, [&] {
#if defined(SO_PEERCRED)
    // The kernel supplies these credentials, so the answer does not rest on anything the peer
    // sends.
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
    *uid = cred.uid;
    return 0;
#else
    gid_t gid;
    return ::getpeereid(fd, uid, &gid);
#endif
  });
}

int sys_pipe(int fds[2]) {
  Injected f = check(SysCall::pipe);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
#ifdef __linux__
  return ::pipe2(fds, O_CLOEXEC);
#else
  // Between the pipe and the flags another thread's spawn could inherit the
  // pipe; it would only hold the pipe open until that child ends.
  if (::pipe(fds) != 0) return -1;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return 0;
#endif
}

int sys_spawn(pid_t* pid, const std::string& program, const posix_spawn_file_actions_t* actions,
              const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  Injected f = check(SysCall::spawn);
  // posix_spawnp returns its error number and does not report through errno, so a planned fault
  // comes back the same way; 0 means started.
  if (f.fail) return f.err;
  return ::posix_spawnp(pid, program.c_str(), actions, attr, argv, envp);
}

pid_t sys_waitpid(pid_t pid, int* status) {
  return guarded(SysCall::waitpid, [&] { return ::waitpid(pid, status, 0); });
}

int sys_execv(const std::string& program, char* const argv[]) {
  Injected f = check(SysCall::execv);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
  // Returns only on failure; on success the new program has taken this process's place.
  return ::execv(program.c_str(), argv);
}

// The clock is looked at only when the socket takes nothing, so one send is tried even after the
// deadline, and a peer that keeps taking bytes is not cut off. After a failure, part of the bytes
// may already have gone.
Status send_all_by(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  while (!bytes.empty()) {
    // Never blocks: waiting is poll's, up to the deadline.
    ssize_t n = sys_send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return fail(os_error_text(EIO));
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(os_error_text(errno));
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return fail("the time is up");
    // Rounded up, because 0.4 ms cut to 0 would make poll return at once and the loop spin until
    // the deadline. A wait longer than poll's int can hold is capped and simply goes round again.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p{fd, POLLOUT, 0};
    int r = sys_poll(&p, 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
    if (r < 0 && errno != EINTR) return fail(os_error_text(errno));
    // Ready, interrupted or timed out: the next send or the deadline tells.
  }
  return Status::success();
}

bool sys_send_all(int fd, std::string_view bytes) {
  // Waits only as the socket itself does: on a non-blocking one a full buffer ends this with false
  // and EAGAIN.
  return put_all(bytes, [fd](const char* p, std::size_t n) { return sys_send(fd, p, n, 0); });
}

int sys_connect(int fd, const struct sockaddr* addr, socklen_t len) {
  Injected f = check(SysCall::connect);
  if (f.fail) {
    errno = f.err;
    return -1;
  }
  if (::connect(fd, addr, len) == 0) return 0;
  int err = errno;
  // An interrupted connect carries on in the background and calling it again would not give its
  // outcome, so it is waited for. A non-blocking socket is treated the same, which makes this call
  // wait without a time limit.
  if (err == EINTR || err == EINPROGRESS || err == EALREADY) {
    // The outcome is known once the socket turns writable.
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    // Writable alone does not mean connected: SO_ERROR holds 0 for success, else the error that
    // ended the attempt.
    socklen_t size = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
  }
  if (err == 0 || err == EISCONN) return 0;
  errno = err;
  return -1;
}

int sys_shutdown(int fd, int how) {
  return guarded(SysCall::shutdown, [&] { return ::shutdown(fd, how); });
}

// Replaces any plan already set for this call but leaves its count alone. With skip 2 the third
// call from now is hit. partial has a meaning only for write and send; leave it 0 for the others.
void SysFaults::fail(SysCall call, int skip, int err, std::size_t partial) {
  FaultState& s = faults();
  std::lock_guard<std::mutex> g(s.mu);
  s.plans[static_cast<std::size_t>(call)] = Plan{true, false, skip, err, partial};
  refresh_any(s);
}

// After skip calls have passed, the process ends in place of the next one, so nothing that call
// would have done takes place.
void SysFaults::crash(SysCall call, int skip, int status) {
  FaultState& s = faults();
  std::lock_guard<std::mutex> g(s.mu);
  Plan p{true, false, skip, status, 0};
  p.crash = true;
  s.plans[static_cast<std::size_t>(call)] = p;
  refresh_any(s);
}

// Stays in force until clear or until another plan is set for the same call.
void SysFaults::fail_always(SysCall call, int err) {
  FaultState& s = faults();
  std::lock_guard<std::mutex> g(s.mu);
  s.plans[static_cast<std::size_t>(call)] = Plan{true, true, 0, err, 0};
  refresh_any(s);
}

// Drops the plans and restarts the counts. Counts are raised without the mutex, so calls made
// meanwhile on other threads may already show in the fresh numbers.
void SysFaults::clear() {
  FaultState& s = faults();
  std::lock_guard<std::mutex> g(s.mu);
  for (Plan& p : s.plans) p = Plan{};
  for (auto& c : s.counts) c.store(0, std::memory_order_relaxed);
  refresh_any(s);
}

// Calls since the start or the last clear, those made to fail included.
int SysFaults::count(SysCall call) {
  return faults().counts[static_cast<std::size_t>(call)].load(std::memory_order_relaxed);
}

}  // namespace store
