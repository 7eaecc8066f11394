// The lock file beside the journal that keeps a second copy of the server
// off one data folder, and recognises a lock left by a process that is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lock {

// The content of a lock file, or this process's own identity. Text values
// are cleaned (clean_value) and never empty.
struct LockInfo {
  std::uint32_t pid = 0;
  std::optional<std::string> host;
  std::optional<std::string> boot;
  std::optional<std::string> pidns;
  std::optional<std::string> start;

  // None for a text whose first line is not a pid.
  static std::optional<LockInfo> parse(std::string_view text);
  // The pid line, then one "key=value" line for each known value.
  std::string text() const;

  friend bool operator==(const LockInfo&, const LockInfo&) = default;
};

// Held while the lock is taken; dropping it releases the lock.
class LockGuard {
 public:
  LockGuard(std::string path, std::uint32_t pid) : path_(std::move(path)), pid_(pid) {}
  LockGuard(LockGuard&& other) noexcept;
  LockGuard& operator=(LockGuard&& other) noexcept;
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { release(); }

  // Removes the lock file while it still names this process; a file that
  // another copy took over in between is left alone. Errors are ignored.
  // Only the first call does anything.
  void release();

  const std::string& path() const { return path_; }
  std::uint32_t pid() const { return pid_; }

 private:
  std::string path_;
  std::uint32_t pid_ = 0;
  bool held_ = true;
};

// Why the lock was not taken.
struct LockError {
  enum class Kind {
    InUse,      // a live copy on this computer holds it (pid)
    Elsewhere,  // the lock belongs to another computer or container (info)
    Invalid,    // the file's text is not a lock
    Create,     // the lock could not be made or judged (error)
  };
  Kind kind = Kind::Create;
  std::string path;
  std::uint32_t pid = 0;
  LockInfo info;
  std::string error;

  std::string fmt() const;
};

// Takes the lock for the journal at journal_path: a LockGuard, or why not.
std::variant<LockGuard, LockError> acquire(const std::string& journal_path);

// The path of the lock file for a journal path.
std::string lock_path_for(const std::string& journal_path);

// This process's identity as acquire writes it into the lock file.
LockInfo own_info();

// A file's first line as a pid; none when it is not one or cannot be read.
std::optional<std::uint32_t> read_pid(const std::string& path);

// Control characters as spaces, then trimmed; none when nothing is left.
std::optional<std::string> clean_value(std::string_view s);

// "proc:{ticks}" or "ps:{time}", the start time of a process; none when it
// cannot be found out.
std::optional<std::string> process_start(std::uint32_t pid);

// False only when the process surely does not exist.
bool pid_alive(std::uint32_t pid);

enum class StartMatch { Same, Different, Unknown };
// Start values of different methods cannot be compared.
StartMatch same_start(const std::optional<std::string>& a, const std::optional<std::string>& b);

// Whether a pid can name one process of this system. Pid 0 and values past
// the system's range would make a signal reach a whole process group.
bool pid_in_range(std::uint32_t pid);

}  // namespace lock
