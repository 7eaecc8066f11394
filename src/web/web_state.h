// The web side's shared state: the data folder, the web key, the role cache
// behind its own mutex, and what lives under the web mutex (cached answers,
// the open or closed switch, login times, page tokens, the refusal gate).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/access.h"
#include "core/repeat_gate.h"
#include "result.h"
#include "web/stand_ins.h"

namespace web {

// The identity of a file at one moment, as stat (following links) gives it.
struct FileStamp {
  std::uint64_t inode = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::int64_t ctime_sec = 0;
  std::int64_t ctime_nsec = 0;
  std::int64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when stat fails.
std::optional<FileStamp> file_stamp(const std::string& path);

struct RoleCacheEntry {
  std::optional<FileStamp> users_stamp;
  std::optional<FileStamp> roles_stamp;
  std::chrono::steady_clock::time_point at;  // taken just before the lookup
  Result<core::RoleSet> result;              // the roles or the refusal text
};

enum class ClosedState { Unknown, Open, Closed };

struct WebInner {
  AnswerCache data_cache;
  AnswerCache checks_cache;
  std::uint64_t closed_seq = 0;
  ClosedState closed_state = ClosedState::Unknown;
  std::unordered_map<std::string, std::uint64_t>
      logins;  // wall-clock second of the last login record
  PageTokens page_tokens;
  core::RepeatGate refusals;

  // Empty caches, the switch unknown, no one seen yet.
  static WebInner make() { return WebInner{}; }
};

struct WebState {
  std::string folder;
  std::string web_key;

  std::mutex inner_mu;  // the web mutex; taken after the ServerState mutex
  WebInner inner = WebInner::make();

  std::mutex role_cache_mu;  // taken alone, never with another lock held
  std::unordered_map<std::string, RoleCacheEntry> role_cache;
};

}  // namespace web
