// One HTTP/1.1 request per connection, as nginx forwards it, and the one
// answer it gets.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace web {

inline constexpr const char* CONTENT_JSON = "application/json; charset=utf-8";
inline constexpr const char* CONTENT_HTML = "text/html; charset=utf-8";
inline constexpr const char* CONTENT_JS = "text/javascript; charset=utf-8";
inline constexpr const char* CONTENT_CSS = "text/css; charset=utf-8";
inline constexpr const char* CONTENT_SVG = "image/svg+xml";

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string path;    // percent-decoded, valid UTF-8, no NUL
  NameValues query;    // decoded, in order, duplicates kept
  NameValues headers;  // names lower-cased, values trimmed, in order
  std::string body;
};

struct HttpResponse {
  std::string body;
  // When set, the body is this shared text instead (a cached answer that many
  // requests send without copying it).
  std::shared_ptr<const std::string> shared_body;
  const char* content_type = CONTENT_JSON;
  std::uint16_t status = 200;
  bool cacheable = false;
  bool allow_post = false;
};

// {"error":message} with the status.
HttpResponse json_error(std::uint16_t status, std::string_view message);

// The limits of one request.
inline constexpr std::size_t MAX_HEAD = 16384;  // every line with its CR and LF
inline constexpr std::size_t MAX_BODY = 65536;
inline constexpr int REQUEST_SECONDS = 30;  // head and body, from the connection's start
inline constexpr int SEND_SECONDS = 30;     // send time-out of the answer

std::optional<std::string> percent_decode(std::string_view bytes);
std::optional<std::string> query_param(const NameValues& query, std::string_view name);
std::optional<std::string> header_value(const NameValues& headers, std::string_view name);
std::vector<std::string> content_length_values(const NameValues& headers);
bool header_name_has_blank(std::string_view name);
HttpResponse body_ended_early(const Failure& read_error);

const char* status_phrase(std::uint16_t status);
std::string_view response_body(const HttpResponse& r);
// The status line and headers, ended by the blank line.
std::string response_head(const HttpResponse& r);
// The whole answer as bytes; head_only leaves the body out (its length stays).
std::string write_response(const HttpResponse& r, bool head_only);

// Reads one request from the connection; a refusal is the answer to send.
// The deadline holds for every receive of the head and of the body.
struct ReadOutcome {
  std::optional<HttpRequest> request;
  HttpResponse refusal;
  std::string method;  // of a refused request, once its request line was read
};
ReadOutcome read_request(int fd, std::chrono::steady_clock::time_point deadline);

// Sends head and (unless head_only) body in one write loop; false when a send
// failed or timed out.
bool send_response(int fd, const HttpResponse& r, bool head_only);
// Every byte, continuing partial sends and retrying interrupted ones.
bool send_all(int fd, std::string_view a, std::string_view b = {});

}  // namespace web
