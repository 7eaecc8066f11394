// Buffered reading of a connected socket in which every receive must finish
// before an absolute deadline on the monotonic clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "result.h"

namespace core {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t READ_BUFFER_SIZE = 8192;
inline constexpr std::size_t MAX_PROTOCOL_LINE = 4194304;       // 4 MiB, LF counted
inline constexpr std::uint64_t REQUEST_BUDGET = 67108864;       // 64 MiB per request

class DeadlineReader {
 public:
  explicit DeadlineReader(int fd) : fd_(fd) {}

  std::optional<Clock::time_point> deadline;

  // The unconsumed bytes, receiving once when there are none; empty at end
  // of input.
  Result<std::span<const char>> fill_buf();
  void consume(std::size_t n);
  // Exactly n bytes into dest, or an error.
  Status read_body_exact(char* dest, std::size_t n);
  int fd() const { return fd_; }

 private:
  Status set_timeout();

  int fd_;
  char buffer_[READ_BUFFER_SIZE];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// The values that the lines of one request share.
struct LineRequest {
  bool first_line = true;
  Clock::time_point first_deadline;
  Clock::duration line_duration = std::chrono::seconds(60);
  std::uint64_t budget = REQUEST_BUDGET;
  bool failed = false;
  // When set, no line of the request may end after it, whatever the line
  // duration says.
  std::optional<Clock::time_point> hard_deadline;
};

// One LF-ended line without its LF, or nothing (and req.failed set).
std::optional<std::string> read_protocol_line(DeadlineReader& r, LineRequest& req);

// now + d, or now + one year when that would overflow the clock.
Clock::time_point deadline_after(Clock::duration d);

}  // namespace core
