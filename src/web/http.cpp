/*
 * Reads one HTTP request from a socket and writes one answer back. read_request_lines collects the
 * head lines, takes apart the request line, query and headers, then reads as many body bytes as
 * Content-Length announces. Head and body go through the same DeadlineReader, so bytes buffered
 * beyond the head are still there for the body. A broken rule ends the read with a ReadOutcome
 * that has no request but a JSON refusal. For the answer, response_head builds the header text,
 * and send_response passes head and body to send_all as two buffers without joining them.
 */
#include "web/http.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/deadline_reader.h"
#include "json/write.h"
#include "text/text.h"
#include "text/utf8.h"

namespace web {

namespace {

// An empty text is not a number here, so a Content-Length header without a value is refused as
// malformed.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Accepts CR LF and a bare LF alike. A line holding nothing else becomes empty, which is how the
// caller recognises the end of the head.
std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// One head line with its LF, never taking the head past MAX_HEAD + 1 bytes.
enum class LineEnd { Line, Failed, Empty, TooLong, Unended, NotUtf8 };

LineEnd read_head_line(core::DeadlineReader& r, std::size_t& head_size, std::string& line) {
  line.clear();
  // At least 1, because the caller stops as soon as the head exceeds MAX_HEAD. With 16000 bytes
  // already read, 385 remain: one more than allowed, so that an overlong head can be told from one
  // that just fits.
  const std::size_t room = MAX_HEAD + 1 - head_size;
  for (;;) {
    auto buf = r.fill_buf();
    if (!buf) return LineEnd::Failed;
    // An empty buffer means the peer has closed. Nothing read for this line is Empty; a partial
    // line is Unended, or TooLong if it passes the limit.
    if (buf->empty()) {
      if (line.empty()) return LineEnd::Empty;
      head_size += line.size();
      return head_size > MAX_HEAD ? LineEnd::TooLong : LineEnd::Unended;
    }
    const std::size_t want = room - line.size();
    const std::size_t span = std::min(want, buf->size());
    const char* lf = static_cast<const char*>(std::memchr(buf->data(), '\n', span));
    const std::size_t take = lf ? static_cast<std::size_t>(lf - buf->data()) + 1 : span;
    line.append(buf->data(), take);
    // Consumes no further than the LF, so later lines and the start of the body stay in the
    // reader.
    r.consume(take);
    if (lf || line.size() == room) break;
  }
  head_size += line.size();
  // Length is tested first: a line cut off at the limit usually lacks its LF too, and would
  // otherwise be reported as ended early.
  if (head_size > MAX_HEAD) return LineEnd::TooLong;
  if (line.back() != '\n') return LineEnd::Unended;
  if (!text::is_valid_utf8(line)) return LineEnd::NotUtf8;
  return LineEnd::Line;
}

// Plus signs become spaces before the escapes are decoded, so an escaped plus survives: "a%2Bb+c"
// gives "a+b c".
std::optional<std::string> decode_query_part(std::string_view part) {
  std::string plus(part);
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  return percent_decode(plus);
}

// Splits at "&" and then at the first "=" of each item. "a=1&&b&c=x=y" gives a="1", b="" and
// c="x=y"; empty items are skipped, and one bad escape rejects the whole query.
std::optional<NameValues> parse_query(std::string_view q) {
  NameValues out;
  while (!q.empty()) {
    const std::size_t amp = q.find('&');
    std::string_view item = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    auto name = decode_query_part(item.substr(0, eq));
    auto value =
        decode_query_part(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    out.emplace_back(std::move(*name), std::move(*value));
  }
  return out;
}

ReadOutcome refuse(std::uint16_t status, std::string_view message) {
  return ReadOutcome{std::nullopt, json_error(status, message), {}};
}

// The method of a request line that splits into its three parts.
std::string method_of(std::string_view line) {
  const std::size_t a = line.find(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = line.find(' ', a + 1);
  // Exactly two spaces are required, matching the three parts the full parser insists on;
  // otherwise the method is left empty.
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return {};
  return std::string(line.substr(0, a));
}

}  // namespace

ReadOutcome read_request_lines(int fd, std::chrono::steady_clock::time_point deadline,
                               std::vector<std::string>& kept);

// The checks run on the decoded bytes, since escapes can produce what the raw text does not show:
// "%00" is refused as a NUL, while "%C3%A9" joins into one valid character.
std::optional<std::string> percent_decode(std::string_view bytes) {
  std::optional<std::string> out = text::decode_hex_escapes(bytes, "%");
  if (!out || out->find('\0') != std::string::npos) return std::nullopt;
  if (!text::is_valid_utf8(*out)) return std::nullopt;
  return out;
}

// The first match wins when a name is repeated, and names are compared exactly.
std::optional<std::string> query_param(const NameValues& query, std::string_view name) {
  for (const auto& [n, v] : query) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// Header names are stored in lower case, so the name must be passed in lower case to be found.
std::optional<std::string> header_value(const NameValues& headers, std::string_view name) {
  return query_param(headers, name);
}

// Returns every value, not just the first, so that the reader can refuse a request with more than
// one length.
std::vector<std::string> content_length_values(const NameValues& headers) {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (n == "content-length") out.push_back(v);
  }
  return out;
}

bool header_name_has_blank(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; });
}

HttpResponse json_error(std::uint16_t status, std::string_view message) {
  HttpResponse r;
  r.body = "{\"error\":" + json::string_literal(message) + "}";
  r.content_type = CONTENT_JSON;
  r.status = status;
  return r;
}

HttpResponse body_ended_early(const Failure&) {
  return json_error(400, "the request body ended early");
}

ReadOutcome read_request(int fd, std::chrono::steady_clock::time_point deadline) {
  std::vector<std::string> kept;
  ReadOutcome out = read_request_lines(fd, deadline, kept);
  // The kept lines outlive the refusal, so the method can be recovered from the first one, even if
  // a later header was at fault.
  if (!out.request && !kept.empty()) out.method = method_of(kept.front());
  return out;
}

ReadOutcome read_request_lines(int fd, std::chrono::steady_clock::time_point deadline,
                               std::vector<std::string>& kept) {
  core::DeadlineReader r(fd);
  r.deadline = deadline;
  kept.reserve(16);
  std::size_t head_size = 0;
  std::string line;
  for (;;) {
    // The break of the Line case leaves only the switch; the line is then handled below it.
    switch (read_head_line(r, head_size, line)) {
      case LineEnd::Failed:
        return refuse(400, "the request could not be read");
      case LineEnd::Empty:
        return refuse(400, "the request ended early");
      case LineEnd::TooLong:
        return refuse(431, "the request head is too long");
      case LineEnd::Unended:
        return refuse(400, "the request ended early");
      case LineEnd::NotUtf8:
        return refuse(400, "the request is not UTF-8");
      case LineEnd::Line:
        break;
    }
    std::string_view content = strip_line_end(line);
    if (content.empty()) {
      // Blank lines before the request line are skipped, though they count towards the head's
      // size. After it, a blank line ends the head, so kept holds at least one line once the loop
      // is left.
      if (kept.empty()) continue;
      break;
    }
    kept.emplace_back(content);
  }

  HttpRequest req;
  req.headers.reserve(kept.size() - 1);
  std::string_view request_line = kept.front();
  std::vector<std::string_view> parts;
  // Every single space separates, so two in a row make an empty part and the count is no longer
  // three.
  for (std::size_t start = 0;;) {
    const std::size_t sp = request_line.find(' ', start);
    parts.push_back(request_line.substr(start, sp == std::string_view::npos ? sp : sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  if (parts.size() != 3) return refuse(400, "a malformed request line");
  if (!parts[2].starts_with("HTTP/1.")) return refuse(400, "only HTTP/1.x is spoken here");
  std::string_view target = parts[1];
  if (target.empty() || target.front() != '/') return refuse(400, "the target must be a path");
  req.method = std::string(parts[0]);
  // The target is split before decoding, so an escaped "%3F" stays in the path and does not start
  // a query.
  const std::size_t qmark = target.find('?');
  auto path = percent_decode(target.substr(0, qmark));
  if (!path) return refuse(400, "a malformed path");
  req.path = std::move(*path);
  if (qmark != std::string_view::npos) {
    auto query = parse_query(target.substr(qmark + 1));
    if (!query) return refuse(400, "a malformed query");
    req.query = std::move(*query);
  }

  for (std::size_t i = 1; i < kept.size(); ++i) {
    std::string_view h = kept[i];
    const std::size_t colon = h.find(':');
    if (colon == std::string_view::npos) return refuse(400, "a malformed header");
    std::string name(h.substr(0, colon));
    // Refuses "Host : x", and also a continuation line that begins with a blank and has a colon
    // further on.
    if (name.empty() || header_name_has_blank(name)) return refuse(400, "a malformed header");
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    req.headers.emplace_back(std::move(name), std::string(text::trim(h.substr(colon + 1))));
  }

  // Only bodies of a stated length are read, so any Transfer-Encoding is refused, even next to a
  // Content-Length.
  if (header_value(req.headers, "transfer-encoding")) {
    return refuse(411, "send the body with a Content-Length");
  }
  const std::vector<std::string> lengths = content_length_values(req.headers);
  if (lengths.size() >= 2) return refuse(400, "more than one Content-Length");
  if (lengths.size() == 1) {
    const std::string& v = lengths.front();
    if (!all_digits(v)) return refuse(400, "a malformed Content-Length");
    std::string_view digits = v;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // More than six digits is past the limit, and past 64 bits is too.
    std::size_t n = 0;
    // Leading zeros are gone by now, so "0000042" counts as two digits. Testing the digit count
    // first keeps the sum below at 999999 or less, so it cannot overflow.
    if (digits.size() > 6) return refuse(413, "the request body is too large");
    for (char c : digits) n = n * 10 + static_cast<std::size_t>(c - '0');
    if (n > MAX_BODY) return refuse(413, "the request body is too large");
    req.body.resize(n);
    if (auto st = r.read_body_exact(req.body.data(), n); !st) {
      return ReadOutcome{std::nullopt, body_ended_early(st.failure()), {}};
    }
  } else if (req.method == "POST") {
    // Other methods may leave the length out and get an empty body.
    return refuse(411, "a POST needs a Content-Length");
  }
  return ReadOutcome{std::move(req), {}, {}};
}

const char* status_phrase(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// The shared text wins over body when both are set. The view points into the response, which must
// outlive it.
std::string_view response_body(const HttpResponse& r) {
  return r.shared_body ? std::string_view(*r.shared_body) : std::string_view(r.body);
}

std::string response_head(const HttpResponse& r) {
  std::string h;
  h.reserve(640);
  h += "HTTP/1.1 " + std::to_string(r.status) + " " + status_phrase(r.status) + "\r\n";
  h += "Content-Type: ";
  h += r.content_type;
  // The length is that of the full body even when only the head is sent, as HTTP expects for HEAD.
  h += "\r\nContent-Length: " + std::to_string(response_body(r).size()) + "\r\n";
  h += "Connection: close\r\n";
  h += "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
       "img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
       "frame-ancestors 'none'\r\n";
  h += "X-Content-Type-Options: nosniff\r\n";
  h += "Referrer-Policy: no-referrer\r\n";
  h += "Cross-Origin-Opener-Policy: same-origin\r\n";
  h += "Cross-Origin-Resource-Policy: same-origin\r\n";
  h += "Permissions-Policy: camera=(), microphone=(), geolocation=()\r\n";
  if (r.status == 405) h += r.allow_post ? "Allow: POST\r\n" : "Allow: GET, HEAD\r\n";
  h += r.cacheable ? "Cache-Control: private, max-age=60\r\n" : "Cache-Control: no-store\r\n";
  h += "\r\n";
  return h;
}

std::string write_response(const HttpResponse& r, bool head_only) {
  std::string out = response_head(r);
  if (!head_only) out += response_body(r);
  return out;
}

// Sends a and then b, dropping from the front what each call accepted. If a has 100 bytes, b has
// 500 and 250 are sent, a becomes empty and b loses its first 150.
bool send_all(int fd, std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    iovec iov[2];
    int count = 0;
    if (!a.empty()) iov[count++] = {const_cast<char*>(a.data()), a.size()};
    if (!b.empty()) iov[count++] = {const_cast<char*>(b.data()), b.size()};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<decltype(msg.msg_iovlen)>(count);
#ifdef MSG_NOSIGNAL
    // With this flag a connection closed by the peer makes the call fail with an error instead of
    // raising SIGPIPE, which would end the process by default.
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
#else
    const ssize_t n = ::sendmsg(fd, &msg, 0);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    std::size_t sent = static_cast<std::size_t>(n);
    const std::size_t from_a = std::min(sent, a.size());
    a.remove_prefix(from_a);
    b.remove_prefix(sent - from_a);
  }
  return true;
}

bool send_response(int fd, const HttpResponse& r, bool head_only) {
  // The head is held in a local because send_all takes only views; it must live until the sending
  // is done.
  const std::string head = response_head(r);
  return send_all(fd, head, head_only ? std::string_view() : response_body(r));
}

}  // namespace web
