#include "lock/lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "lock/internal.h"
#include "store/read_file.h"
#include "store/safe_write.h"
#include "store/sys.h"
#include "text/text.h"
#include "text/utf8.h"

namespace lock {

namespace {

constexpr int ATTEMPTS = 5;
// A lock made without a hard link can be seen before its last line is
// written; give its writer this long to finish.
constexpr int SETTLE_READS = 10;
constexpr auto SETTLE_WAIT = std::chrono::milliseconds(20);

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool same_value(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

LockError error_of(LockError::Kind kind, const std::string& path) {
  LockError e;
  e.kind = kind;
  e.path = path;
  return e;
}

LockError in_use(const std::string& path, std::uint32_t pid) {
  LockError e = error_of(LockError::Kind::InUse, path);
  e.pid = pid;
  return e;
}

LockError create_error(const std::string& path, std::string error) {
  LockError e = error_of(LockError::Kind::Create, path);
  e.error = std::move(error);
  return e;
}

// The lock path itself, made directly where hard links cannot be made.
// A file this makes but cannot complete is removed again: left behind, it
// would refuse every later start as an invalid lock.
Status create_directly(const std::string& path, const std::string& text, bool& exists) {
  exists = false;
  int fd = store::sys_open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    exists = errno == EEXIST;
    return fail(store::os_error_text(errno));
  }
  std::string error;
  if (!store::sys_write_all(fd, text)) {
    error = store::os_error_text(errno);
  } else if (store::sys_fchmod(fd, 0600) != 0) {
    error = store::os_error_text(errno);
  } else if (Status s = store::full_sync(fd); !s) {
    error = s.error();
  }
  if (store::sys_close(fd) != 0 && error.empty()) error = store::os_error_text(errno);
  if (error.empty()) return Status::success();
  store::sys_unlink(path);
  return fail(error);
}

// What judging an existing lock file came to: the next attempt, or a
// refusal.
struct Verdict {
  std::optional<LockError> error;  // none: try again
};

Verdict judge(const std::string& path, const LockInfo& own) {
  store::FileBytes f = store::read_file(path);
  for (int i = 0; f.err == 0 && i < SETTLE_READS && (f.bytes.empty() || f.bytes.back() != '\n');
       ++i) {
    std::this_thread::sleep_for(SETTLE_WAIT);
    f = store::read_file(path);
  }
  if (f.err == ENOENT) return {};
  if (f.err != 0) return {create_error(path, store::os_error_text(f.err))};
  // Checked only once the writer had its time, so that a read that cut a
  // character in two is not taken for a broken file.
  if (!is_utf8(f.bytes)) return {create_error(path, "the lock file is not UTF-8 text")};
  const std::string& judged = f.bytes;

  std::optional<LockInfo> lock = LockInfo::parse(judged);
  if (!lock || !pid_in_range(lock->pid)) return {error_of(LockError::Kind::Invalid, path)};

  bool rebooted = lock->host && own.host && *lock->host == *own.host && lock->boot && own.boot &&
                  *lock->boot != *own.boot;
  if (!rebooted) {
    bool placed = lock->host || lock->boot || lock->pidns || lock->start;
    if (placed && (!same_value(lock->host, own.host) || !same_value(lock->boot, own.boot) ||
                   !same_value(lock->pidns, own.pidns))) {
      LockError e = error_of(LockError::Kind::Elsewhere, path);
      e.pid = lock->pid;
      e.info = *lock;
      return {e};
    }
    if (lock->pid == own.pid) {
      // Our own pid with another start time: a reused pid after a restart.
      if (same_start(lock->start, own.start) == StartMatch::Same) return {in_use(path, lock->pid)};
    } else if (pid_alive(lock->pid) &&
               same_start(lock->start, process_start(lock->pid)) != StartMatch::Different) {
      return {in_use(path, lock->pid)};
    }
  }

  // Stale. Another copy starting now may judge the same file and put its
  // own lock in place; moving the file to a name of our own and comparing
  // what was moved makes sure that only the judged text is removed.
  std::string moved = path + ".stale-" + std::to_string(own.pid);
  if (store::sys_rename(path, moved) != 0) {
    if (errno == ENOENT) return {};
    return {create_error(path, store::os_error_text(errno))};
  }
  store::FileBytes m = store::read_file(moved);
  if (m.err == 0 && m.bytes == judged) {
    store::sys_unlink(moved);
    return {};
  }
  store::sys_link(moved, path);
  store::sys_unlink(moved);
  std::uint32_t holder = 0;
  if (auto now = read_pid(path)) {
    holder = *now;
  } else if (m.err == 0 && is_utf8(m.bytes)) {
    if (auto was = LockInfo::parse(m.bytes)) holder = was->pid;
  }
  return {in_use(path, holder)};
}

}  // namespace

std::optional<LockInfo> LockInfo::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::optional<std::uint32_t> pid = parse_pid(text::trim(first_line(text)));
  if (!pid) return std::nullopt;
  LockInfo info;
  info.pid = *pid;
  std::size_t nl = text.find('\n');
  while (nl != std::string_view::npos) {
    text.remove_prefix(nl + 1);
    nl = text.find('\n');
    std::string_view line = first_line(text);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = text::trim(line.substr(0, eq));
    std::optional<std::string> value = clean_value(line.substr(eq + 1));
    if (key == "host") {
      info.host = std::move(value);
    } else if (key == "boot") {
      info.boot = std::move(value);
    } else if (key == "pidns") {
      info.pidns = std::move(value);
    } else if (key == "start") {
      info.start = std::move(value);
    }
  }
  return info;
}

std::string LockInfo::text() const {
  std::string out = std::to_string(pid) + "\n";
  auto add = [&](const char* key, const std::optional<std::string>& v) {
    if (!v) return;
    if (std::optional<std::string> c = clean_value(*v)) out += std::string(key) + "=" + *c + "\n";
  };
  add("host", host);
  add("boot", boot);
  add("pidns", pidns);
  add("start", start);
  return out;
}

std::optional<std::uint32_t> read_pid(const std::string& path) {
  store::FileBytes f = store::read_file(path);
  if (f.err != 0 || !is_utf8(f.bytes)) return std::nullopt;
  return parse_pid(text::trim(first_line(f.bytes)));
}

LockGuard::LockGuard(LockGuard&& other) noexcept
    : path_(std::move(other.path_)), pid_(other.pid_), held_(other.held_) {
  other.held_ = false;
}

LockGuard& LockGuard::operator=(LockGuard&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    pid_ = other.pid_;
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void LockGuard::release() {
  if (!held_) return;
  held_ = false;
  if (read_pid(path_) == pid_) store::sys_unlink(path_);
}

std::string LockError::fmt() const {
  std::string shown = text::lossy_utf8(path);
  switch (kind) {
    case Kind::InUse:
      return "another copy of Corvanum (process " + std::to_string(pid) +
             ") has these files open. Close it first, or if it is not running, delete " + shown;
    case Kind::Elsewhere:
      return "another copy of Corvanum has these files open on another computer or in another "
             "container (" +
             info.host.value_or("an unknown computer") + ", process " + std::to_string(info.pid) +
             "), which cannot be checked from here. Close that copy first; delete " + shown +
             " only if you are sure no copy is running there";
    case Kind::Invalid:
      return shown + " is not a valid lock file. If no other copy is running, delete it";
    case Kind::Create:
      break;
  }
  return "cannot create the lock file " + shown + ": " + error;
}

std::string lock_path_for(const std::string& journal_path) {
  Result<std::string> followed_r = store::follow_symlinks(journal_path);
  std::string followed = followed_r ? *followed_r : journal_path;
  std::string path = followed;
  if (auto c = store::sys_realpath(followed)) {
    path = *c;
  } else {
    std::size_t slash = followed.rfind('/');
    std::string name = slash == std::string::npos ? followed : followed.substr(slash + 1);
    if (auto folder = store::sys_realpath(store::folder_of(followed))) {
      path = (folder->back() == '/' ? *folder : *folder + "/") + name;
    }
  }
  return path + ".lock";
}

std::variant<LockGuard, LockError> acquire(const std::string& journal_path) {
  LockInfo own = own_info();
  std::string path = lock_path_for(journal_path);
  std::string text = own.text();
  std::string temp = path + ".new-" + std::to_string(own.pid);

  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    store::sys_unlink(temp);
    // The lock appears through a link to a complete, synced file, so that
    // no other copy ever reads it half written.
    if (Status s = store::write_new_file(temp, text, 0600); !s)
      return create_error(path, s.error());
    int linked = store::sys_link(temp, path);
    int link_err = errno;
    store::sys_unlink(temp);
    if (linked == 0) return LockGuard(path, own.pid);

    if (link_err != EEXIST) {
      // A file system without hard links.
      bool exists = false;
      Status s = create_directly(path, text, exists);
      if (s) return LockGuard(path, own.pid);
      if (!exists) return create_error(path, s.error());
    }

    Verdict v = judge(path, own);
    if (v.error) return *v.error;
  }
  return create_error(path, "the lock file kept reappearing");
}

}  // namespace lock
