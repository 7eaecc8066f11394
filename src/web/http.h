// One HTTP/1.1 request per connection, as nginx forwards it, and the one
// answer it gets; plus the JSON text writers every answer uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

inline constexpr const char* CONTENT_JSON = "application/json; charset=utf-8";
inline constexpr const char* CONTENT_HTML = "text/html; charset=utf-8";
inline constexpr const char* CONTENT_JS = "text/javascript; charset=utf-8";
inline constexpr const char* CONTENT_CSS = "text/css; charset=utf-8";
inline constexpr const char* CONTENT_SVG = "image/svg+xml";

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string path;   // percent-decoded, valid UTF-8, no NUL
  NameValues query;   // decoded, in order, duplicates kept
  NameValues headers; // names lower-cased, values trimmed, in order
  std::string body;
};

struct HttpResponse {
  std::string body;
  const char* content_type = CONTENT_JSON;
  std::uint16_t status = 200;
  bool cacheable = false;
  bool allow_post = false;
};

// Valid UTF-8 in; the literal with its quotes out.
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);
std::string json_string_array(const std::vector<std::string>& texts);
HttpResponse json_error(std::uint16_t status, std::string_view message);

}  // namespace web
