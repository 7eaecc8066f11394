// The thin layer over the system calls that files and sockets need, so that
// every one of them is in one place and a test can make it fail.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "result.h"
#include "store/os_error.h"

namespace store {

// F_FULLFSYNC where the system has it, else fsync; repeated while interrupted.
Status full_sync(int fd);

// Each call below behaves as the system call of the same name: -1 (or false)
// with errno set on failure; interrupted calls are repeated.
int sys_open(const std::string& path, int flags, unsigned mode = 0);
int sys_close(int fd);
// One read or write; may move fewer bytes than asked.
ssize_t sys_read(int fd, void* buf, std::size_t n);
ssize_t sys_pread(int fd, void* buf, std::size_t n, off_t at);
ssize_t sys_write(int fd, const void* buf, std::size_t n);
// Writes every byte, continuing after short writes. False on failure, when
// some of the bytes may already be in the file.
bool sys_write_all(int fd, std::string_view bytes);
int sys_ftruncate(int fd, off_t length);
int sys_fstat(int fd, struct stat* st);
int sys_stat(const std::string& path, struct stat* st);
int sys_lstat(const std::string& path, struct stat* st);
ssize_t sys_readlink(const std::string& path, char* buf, std::size_t n);
// The path with every link and "." or ".." resolved; none, errno set, when
// it cannot be.
std::optional<std::string> sys_realpath(const std::string& path);
// The working folder; none, errno set, when it cannot be told.
std::optional<std::string> sys_getcwd();
int sys_fchmod(int fd, unsigned mode);
int sys_chmod(const std::string& path, unsigned mode);
int sys_chown(const std::string& path, uid_t owner, gid_t group);
// A second descriptor for the same open file, close-on-exec.
int sys_dup(int fd);
int sys_rename(const std::string& from, const std::string& to);
// A rename that never replaces a name already there (EEXIST then). Fails
// with EINVAL where the system or the file system cannot do it.
int sys_rename_noreplace(const std::string& from, const std::string& to);
int sys_link(const std::string& from, const std::string& to);
int sys_unlink(const std::string& path);

// Sockets. Descriptors are made close-on-exec; a send never raises the
// broken-pipe signal where the system lets a call say so. A poll is not
// repeated when interrupted, so that its caller can look at its deadline.
int sys_socket(int domain, int type, int protocol);
int sys_bind(int fd, const struct sockaddr* addr, socklen_t len);
int sys_listen(int fd, int backlog);
int sys_accept(int listener);
ssize_t sys_send(int fd, const void* buf, std::size_t n, int flags);
ssize_t sys_recv(int fd, void* buf, std::size_t n, int flags);
int sys_poll(struct pollfd* fds, nfds_t n, int timeout_ms);
int sys_setsockopt(int fd, int level, int name, const void* value, socklen_t len);
// The account at the other end of a Unix socket: SO_PEERCRED where the
// system has it, else getpeereid.
int sys_peer_uid(int fd, uid_t* uid);

// Programs. The pipe's two ends are close-on-exec. The spawn returns an
// error number as posix_spawnp does, 0 once the program started; the exec
// returns only when the program could not be run.
int sys_pipe(int fds[2]);
int sys_spawn(pid_t* pid, const std::string& program, const posix_spawn_file_actions_t* actions,
              const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
pid_t sys_waitpid(pid_t pid, int* status);
int sys_execv(const std::string& program, char* const argv[]);

// Sends every byte by the deadline, waiting for room as long as it lasts:
// the whole of a reply shares one time limit, however slowly the peer
// reads. Fails on a failed send or when the deadline passes first.
Status send_all_by(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline);

// Sends every byte, waiting for room, continuing after short sends. False
// on failure, when some of the bytes may already be sent.
bool sys_send_all(int fd, std::string_view bytes);
// Connects a socket that blocks: a connect that a signal interrupted (or
// that is in progress) goes on by itself, so it is not repeated but waited
// for, and its outcome given; already connected counts as connected.
int sys_connect(int fd, const struct sockaddr* addr, socklen_t len);
int sys_shutdown(int fd, int how);

// Owns one descriptor and closes it through sys_close when it goes, on
// every path out of its scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) sys_close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The calls a test can make fail.
enum class SysCall {
  open,
  close,
  read,
  write,
  ftruncate,
  fstat,
  stat,
  lstat,
  readlink,
  realpath,
  getcwd,
  fchmod,
  chmod,
  chown,
  dup,
  rename,
  link,
  unlink,
  sync,
  socket,
  bind,
  listen,
  accept,
  send,
  recv,
  poll,
  setsockopt,
  peer_uid,
  pipe,
  spawn,
  waitpid,
  execv,
  connect,
  shutdown,
  count_
};

// Test-only: a fault plan for the calls above. Not for use by the server;
// it lets tests reach every failure path without a broken disk.
struct SysFaults {
  // The call of this kind after `skip` more successful ones fails with
  // `err`. For a write or send with partial > 0, that call first really
  // moves up to `partial` bytes and reports them (a short write), and the
  // next one then fails with `err`: a write that fails half way. With
  // partial > 0 and err 0, the short write is all.
  static void fail(SysCall call, int skip, int err, std::size_t partial = 0);
  // Every call of this kind fails with `err` from now on.
  static void fail_always(SysCall call, int err);
  // The call of this kind after `skip` more successful ones ends the
  // process at once with status `status`, before it is made: a crash at
  // that point, for tests that run the code in a child process.
  static void crash(SysCall call, int skip, int status);
  static void clear();
  // Calls of this kind made since the last clear().
  static int count(SysCall call);
};

}  // namespace store
