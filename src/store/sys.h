// The thin layer over the system calls that files and sockets need, so that
// every one of them is in one place and a test can make it fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "result.h"

namespace store {

// "{description} (os error {number})".
std::string os_error_text(int err);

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
int sys_lstat(const std::string& path, struct stat* st);
ssize_t sys_readlink(const std::string& path, char* buf, std::size_t n);
int sys_fchmod(int fd, unsigned mode);
int sys_rename(const std::string& from, const std::string& to);
// A rename that never replaces a name already there (EEXIST then). Fails
// with EINVAL where the system or the file system cannot do it.
int sys_rename_noreplace(const std::string& from, const std::string& to);
int sys_link(const std::string& from, const std::string& to);
int sys_unlink(const std::string& path);

// The calls a test can make fail.
enum class SysCall {
  open,
  close,
  read,
  write,
  ftruncate,
  fstat,
  lstat,
  readlink,
  fchmod,
  rename,
  link,
  unlink,
  sync,
  count_
};

// Test-only: a fault plan for the calls above. Not for use by the server;
// it lets tests reach every failure path without a broken disk.
struct SysFaults {
  // The call of this kind after `skip` more successful ones fails with
  // `err`. For a write with partial > 0, that write first really writes up
  // to `partial` bytes and reports them (a short write), and the next write
  // then fails with `err`: a write that fails half way.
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
