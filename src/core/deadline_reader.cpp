/*
 * Reads from a socket through a fixed buffer, with the time left until the deadline set as the
 * receive time-out. Lines and bodies draw on the same buffer: bytes received beyond the end of a
 * line stay there for the next call, so one connection has to be read through one DeadlineReader.
 * read_protocol_line sets the reader's deadline itself, and read_body_exact uses the one it finds.
 */
#include "core/deadline_reader.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "store/sys.h"
#include "text/utf8.h"

namespace core {

Clock::time_point deadline_after(Clock::duration d) {
  auto now = Clock::now();
  // Comparing with the room left keeps the test itself from overflowing.
  if (d > Clock::time_point::max() - now) return now + std::chrono::seconds(31536000);
  return now + d;
}

Status DeadlineReader::set_timeout() {
  // Without a deadline the socket keeps the time-out it last had.
  if (!deadline) return Status::success();
  // Measured anew before a receive, so that a peer sending a few bytes at a time does not gain
  // time.
  auto left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) return fail("the time is up");
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ns / 1000000000);
  tv.tv_usec = static_cast<suseconds_t>((ns % 1000000000) / 1000);
  // A zero time-out would mean none at all.
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  if (store::sys_setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return fail(store::os_error_text(errno));
  }
  return Status::success();
}

Result<std::span<const char>> DeadlineReader::fill_buf() {
  if (position_ < filled_) return std::span<const char>(buffer_ + position_, filled_ - position_);
  position_ = filled_ = 0;
  if (auto st = set_timeout(); !st) return st.failure();
  for (;;) {
    ssize_t got = store::sys_recv(fd_, buffer_, sizeof buffer_, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(store::os_error_text(errno));
    }
    // At end of input this is 0, and the empty span tells it apart from an error.
    filled_ = static_cast<std::size_t>(got);
    return std::span<const char>(buffer_, filled_);
  }
}

// Asking for more than is buffered consumes just what is there.
void DeadlineReader::consume(std::size_t n) { position_ = std::min(filled_, position_ + n); }

Status DeadlineReader::read_body_exact(char* dest, std::size_t n) {
  std::size_t stored = 0;
  while (stored < n) {
    if (position_ < filled_) {
      std::size_t take = std::min(n - stored, filled_ - position_);
      std::memcpy(dest + stored, buffer_ + position_, take);
      position_ += take;
      stored += take;
      continue;
    }
    // A shorter remainder goes through the buffer, which may also take in bytes after the body.
    // For 20000 bytes with 500 buffered, 500 are copied and the rest is received directly until
    // fewer than 8192 are missing.
    if (n - stored >= READ_BUFFER_SIZE) {
      // Large bodies go straight to their destination.
      if (auto st = set_timeout(); !st) return st;
      ssize_t got = store::sys_recv(fd_, dest + stored, n - stored, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail(store::os_error_text(errno));
      }
      if (got == 0) return fail("the input ended early");
      stored += static_cast<std::size_t>(got);
      continue;
    }
    auto buf = fill_buf();
    if (!buf) return buf.failure();
    if (buf->empty()) return fail("the input ended early");
  }
  return Status::success();
}

std::optional<std::string> read_protocol_line(DeadlineReader& r, LineRequest& req) {
  auto cap = [&req](Clock::time_point t) {
    return req.hard_deadline ? std::min(t, *req.hard_deadline) : t;
  };
  // The first line may wait until the request's own deadline, later ones for the line duration;
  // the hard deadline cuts both short.
  r.deadline = cap(req.first_line ? req.first_deadline : deadline_after(req.line_duration));
  req.first_line = false;
  std::string line;
  bool started = false;
  for (;;) {
    auto buf = r.fill_buf();
    // An error, a time-out and an end of input in mid-line all fail the request.
    if (!buf || buf->empty()) {
      req.failed = true;
      return std::nullopt;
    }
    if (!started) {
      // The rest of the line must follow its first bytes within the line duration.
      started = true;
      r.deadline = cap(deadline_after(req.line_duration));
    }
    const char* lf = static_cast<const char*>(std::memchr(buf->data(), '\n', buf->size()));
    std::size_t take = lf ? static_cast<std::size_t>(lf - buf->data()) + 1 : buf->size();
    // Tested before anything is added, so the budget cannot wrap below 0. With its LF counted, a
    // line holds at most 4194303 other bytes.
    if (line.size() + take > MAX_PROTOCOL_LINE || take > req.budget) {
      req.failed = true;
      return std::nullopt;
    }
    req.budget -= take;
    line.append(buf->data(), take);
    r.consume(take);
    if (!lf) continue;
    line.pop_back();
    // Checked on the whole line, as one character may be split between two receives.
    if (!text::is_valid_utf8(line)) {
      req.failed = true;
      return std::nullopt;
    }
    return line;
  }
}

}  // namespace core
