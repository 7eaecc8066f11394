/*
 * Feeds raw bytes to the request reader and checks the exact request, or the exact refusal, that
 * comes back; then does the reverse for answers, comparing the bytes written for a response.
 * Request tests go through read_bytes, which sends the text over a local socket pair from a second
 * thread, and refusal_of turns the outcome into one string so that a table can pair inputs with
 * answers. Response tests mostly compare the string from write_response, and the last one checks
 * that the socket path delivers the same bytes.
 */
#include "web/http.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/read_to_end.h"

namespace web {
namespace {

using namespace std::chrono_literals;

// The reader's outcome for these bytes, sent whole and followed by the end
// of the stream.
ReadOutcome read_bytes(const std::string& bytes, std::chrono::milliseconds limit = 5000ms,
                       bool close_after = true) {
  // One end plays the client and the other the server. The client writes on its own thread because
  // a body of 64 KiB may not fit the socket's buffer, and a single thread would then block in the
  // send before it ever read.
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::thread writer([&] {
    (void)send_all(fds[0], bytes);
    // Only the sending direction is shut, so the reader sees the end of the stream while the
    // descriptor stays open until after the join. With close_after false the stream stays open and
    // silent, and the deadline has to end the read.
    if (close_after) ::shutdown(fds[0], SHUT_WR);
  });
  ReadOutcome out = read_request(fds[1], std::chrono::steady_clock::now() + limit);
  // The thread uses fds and bytes by reference, so it must finish before the descriptors are
  // closed and the locals go away.
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return out;
}

// Gives "accepted", or the status and body joined by a space, such as 400 {"error":"a malformed
// header"}, in the same form that err builds.
std::string refusal_of(const std::string& bytes) {
  ReadOutcome out = read_bytes(bytes);
  if (out.request) return "accepted";
  return std::to_string(out.refusal.status) + " " + out.refusal.body;
}

std::string err(int status, const std::string& message) {
  // The message is pasted in without JSON escaping, so it must hold no quotes or backslashes.
  return std::to_string(status) + " {\"error\":\"" + message + "\"}";
}

// A head of exactly n bytes, blank line included.
std::string head_of_size(std::size_t n) {
  // The start takes 23 bytes and the end 4, so n = 100 gets 73 letters of padding. n must be at
  // least 27, because the unsigned subtraction would wrap below that.
  std::string start = "GET / HTTP/1.1\r\nx-pad: ";
  std::string end = "\r\n\r\n";
  return start + std::string(n - start.size() - end.size(), 'a') + end;
}

TEST(RequestReader, RefusalsInTheirOrder) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  // Several rows carry two faults or sit on a limit, and so fix which check wins. A blank line
  // before the head counts towards MAX_HEAD: 2 + (MAX_HEAD - 1) is one byte too many.
  // Transfer-Encoding gives 411 even beside a Content-Length. A length of 65537 is refused as too
  // large although no body follows, so the size is judged before the body is read. A length too
  // big for 64 bits is also too large, not malformed.
  const std::vector<Case> cases = {
      {"", err(400, "the request ended early")},
      {"GET / HTTP/1.1\r\nHost: x\r\n", err(400, "the request ended early")},
      {"GET / HTTP/1.1", err(400, "the request ended early")},
      {head_of_size(MAX_HEAD), "accepted"},
      {head_of_size(MAX_HEAD + 1), err(431, "the request head is too long")},
      {"\r\n" + head_of_size(MAX_HEAD - 1), err(431, "the request head is too long")},
      {"GET /\xff HTTP/1.1\r\n\r\n", err(400, "the request is not UTF-8")},
      {"GET  / HTTP/1.1\r\n\r\n", err(400, "a malformed request line")},
      {"GET / HTTP/1.1 x\r\n\r\n", err(400, "a malformed request line")},
      {"GET /\r\n\r\n", err(400, "a malformed request line")},
      {"GET / HTTP/2\r\n\r\n", err(400, "only HTTP/1.x is spoken here")},
      {"GET * HTTP/1.1\r\n\r\n", err(400, "the target must be a path")},
      {"GET http://h/ HTTP/1.1\r\n\r\n", err(400, "the target must be a path")},
      {"GET /%4 HTTP/1.1\r\n\r\n", err(400, "a malformed path")},
      {"GET /%zz HTTP/1.1\r\n\r\n", err(400, "a malformed path")},
      {"GET /%00 HTTP/1.1\r\n\r\n", err(400, "a malformed path")},
      {"GET /%C3 HTTP/1.1\r\n\r\n", err(400, "a malformed path")},
      {"GET /?a=% HTTP/1.1\r\n\r\n", err(400, "a malformed query")},
      {"GET / HTTP/1.1\r\nHost x\r\n\r\n", err(400, "a malformed header")},
      {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", err(400, "a malformed header")},
      {"GET / HTTP/1.1\r\n: x\r\n\r\n", err(400, "a malformed header")},
      {"GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", err(400, "a malformed header")},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\nx",
       err(411, "send the body with a Content-Length")},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
       err(400, "more than one Content-Length")},
      {"POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\nxxxxx",
       err(400, "a malformed Content-Length")},
      {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", err(400, "a malformed Content-Length")},
      {"POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n",
       err(413, "the request body is too large")},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       err(413, "the request body is too large")},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", err(400, "the request body ended early")},
      {"POST / HTTP/1.1\r\n\r\n", err(411, "a POST needs a Content-Length")},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "accepted"},
      {"GET / HTTP/1.0\r\n\r\n", "accepted"},
  };
  for (const Case& c : cases) {
    // Some rows hold a head of about MAX_HEAD bytes, so the trace shows just the first 80.
    SCOPED_TRACE(c.bytes.substr(0, 80));
    EXPECT_EQ(refusal_of(c.bytes), c.want);
  }
}

TEST(RequestReader, ParsesPathQueryHeadersAndBody) {
  // The blank lines in front are skipped, and the extra carriage return at the end of the request
  // line is dropped.
  ReadOutcome out = read_bytes(
      "\r\n\r\nPOST /a%2Fb%41%4a+?a=1&&b=x+y&c&d=%2B HTTP/1.1\r\r\n"
      "Host:  example  \r\nX-Twice: 1\r\nx-twice: 2\r\nContent-Length: 00005\r\n\r\nhello and "
      "more");
  ASSERT_TRUE(out.request) << out.refusal.body;
  const HttpRequest& r = *out.request;
  EXPECT_EQ(r.method, "POST");
  // Escapes are decoded in either letter case, %2F becomes a plain slash, and a plus stays a plus
  // in the path.
  EXPECT_EQ(r.path, "/a/bAJ+");
  // In the query a plus means a space and %2B a plus. The empty piece between the two ampersands
  // is skipped, and a name without an equals sign gets an empty value.
  EXPECT_EQ(r.query, (NameValues{{"a", "1"}, {"b", "x y"}, {"c", ""}, {"d", "+"}}));
  // Names are lower-cased and values lose the blanks around them, while repeated headers stay as
  // separate pairs in the order they came.
  EXPECT_EQ(
      r.headers,
      (NameValues{
          {"host", "example"}, {"x-twice", "1"}, {"x-twice", "2"}, {"content-length", "00005"}}));
  // 00005 reads as 5, so the rest of the 14 bytes sent is left out of the body.
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(header_value(r.headers, "x-twice"), "1");
  EXPECT_EQ(header_value(r.headers, "none"), std::nullopt);
  // A parameter that is there but empty differs from one that is absent, and the lookup minds
  // letter case.
  EXPECT_EQ(query_param(r.query, "c"), "");
  EXPECT_EQ(query_param(r.query, "B"), std::nullopt);
  EXPECT_EQ(content_length_values(r.headers), std::vector<std::string>{"00005"});
}

TEST(RequestReader, AGetsBodyIsReadAndAFullBodyFits) {
  ReadOutcome get = read_bytes("GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
  ASSERT_TRUE(get.request);
  EXPECT_EQ(get.request->body, "abc");
  // Exactly MAX_BODY bytes must pass; the refusal table holds the case one byte above.
  const std::string big(MAX_BODY, 'z');
  ReadOutcome post = read_bytes("POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + big);
  ASSERT_TRUE(post.request) << post.refusal.body;
  EXPECT_EQ(post.request->body, big);
}

TEST(RequestReader, ASilentClientMeetsTheDeadline) {
  // The stream stays open here, so nothing but the 200 ms limit can end the read. In the head this
  // gives its own message, while in the body it reads the same as a stream that ended.
  ReadOutcome head = read_bytes("GET / HTTP/1.1\r\n", 200ms, false);
  ASSERT_FALSE(head.request);
  EXPECT_EQ(head.refusal.body, "{\"error\":\"the request could not be read\"}");
  ReadOutcome body = read_bytes("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", 200ms, false);
  ASSERT_FALSE(body.request);
  EXPECT_EQ(body.refusal.body, "{\"error\":\"the request body ended early\"}");
}

TEST(RequestReader, ARefusedRequestNamesItsMethodOnceItsLineIsRead) {
  // The method is known even when a later header is bad or the head breaks off, which lets the
  // caller leave the body out of an answer to HEAD. A request line that does not parse leaves it
  // empty.
  EXPECT_EQ(read_bytes("HEAD / HTTP/1.1\r\nbad\r\n\r\n").method, "HEAD");
  EXPECT_EQ(read_bytes("HEAD / HTTP/1.1\r\n").method, "HEAD");
  EXPECT_EQ(read_bytes("HEAD  / HTTP/1.1\r\n\r\n").method, "");
}

TEST(PercentDecode, EscapesAndFailures) {
  EXPECT_EQ(percent_decode("%2F%41%4a+"), "/AJ+");
  EXPECT_EQ(percent_decode("%c3%a9"), "\xc3\xa9");
  // Two of these have well-formed hex digits: %00 is refused as a zero byte, and %C3 because a
  // lone lead byte is not UTF-8.
  for (const char* bad : {"%", "%4", "a%zz", "%00", "%C3", "%g0"}) {
    EXPECT_EQ(percent_decode(bad), std::nullopt) << bad;
  }
}

TEST(HeaderNames, BlanksAreSpacesAndTabs) {
  EXPECT_TRUE(header_name_has_blank("a b"));
  EXPECT_TRUE(header_name_has_blank("a\tb"));
  EXPECT_FALSE(header_name_has_blank("a-b"));
}

TEST(JsonError, TheMessageAsAnError) {
  HttpResponse e = json_error(404, "no such address");
  EXPECT_EQ(e.body, "{\"error\":\"no such address\"}");
  EXPECT_EQ(e.status, 404);
  EXPECT_FALSE(e.cacheable);
  EXPECT_FALSE(e.allow_post);
  EXPECT_STREQ(e.content_type, CONTENT_JSON);
}

TEST(WriteResponse, FixedHeadersInTheirOrder) {
  HttpResponse r = json_error(405, "no");
  // The whole text is compared, so a header added, dropped or moved fails here. The length 14 is
  // that of {"error":"no"}.
  EXPECT_EQ(
      write_response(r, false),
      "HTTP/1.1 405 Method Not Allowed\r\n"
      "Content-Type: application/json; charset=utf-8\r\n"
      "Content-Length: 14\r\n"
      "Connection: close\r\n"
      "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; img-src "
      "'self' "
      "data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Cross-Origin-Opener-Policy: same-origin\r\n"
      "Cross-Origin-Resource-Policy: same-origin\r\n"
      "Permissions-Policy: camera=(), microphone=(), geolocation=()\r\n"
      "Allow: GET, HEAD\r\n"
      "Cache-Control: no-store\r\n"
      "\r\n"
      "{\"error\":\"no\"}");
  r.allow_post = true;
  EXPECT_NE(write_response(r, false).find("\r\nAllow: POST\r\n"), std::string::npos);
}

TEST(WriteResponse, HeadOnlyKeepsTheLengthAndCacheableAnswers) {
  HttpResponse r;
  // The body comes from shared_body here, and Content-Length must count it: 9 bytes.
  r.shared_body = std::make_shared<const std::string>("<p>hi</p>");
  r.content_type = CONTENT_HTML;
  r.cacheable = true;
  const std::string head = write_response(r, true);
  EXPECT_NE(head.find("Content-Length: 9\r\n"), std::string::npos);
  EXPECT_NE(head.find("Cache-Control: private, max-age=60\r\n\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Allow:"), std::string::npos);
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
  // The full answer is the head-only answer plus the body, so HEAD and GET cannot drift apart in
  // their headers.
  EXPECT_EQ(write_response(r, false), head + "<p>hi</p>");
}

TEST(WriteResponse, StatusPhrases) {
  // 401 stands last as a status without a phrase of its own, which gets the plain word Error.
  const std::vector<std::pair<int, std::string>> cases = {
      {200, "OK"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {409, "Conflict"},
      {411, "Length Required"},
      {413, "Content Too Large"},
      {422, "Unprocessable Content"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
      {401, "Error"},
  };
  for (const auto& [status, phrase] : cases)
    EXPECT_EQ(status_phrase(static_cast<std::uint16_t>(status)), phrase);
}

TEST(BodyEndedEarly, DropsTheReadError) {
  // The text of the read error stays out of the answer; the client gets the fixed sentence.
  HttpResponse r = body_ended_early(fail("Connection reset by peer"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "{\"error\":\"the request body ended early\"}");
}

TEST(SendAll, LargeAnswersArriveWhole) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  HttpResponse r;
  // 3 << 20 is 3145728 bytes, far more than a socket usually buffers, so the answer has to go out
  // in several writes while the other thread drains it.
  r.shared_body = std::make_shared<const std::string>(std::string(3 << 20, 'x'));
  std::string got;
  std::thread reader([&] { got = test_support::read_to_end(fds[0]); });
  EXPECT_TRUE(send_response(fds[1], r, false));
  ::close(fds[1]);
  // The sending end is closed before this join, because read_to_end waits for the end of the
  // stream and the join would otherwise hang.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, write_response(r, false));
}

}  // namespace
}  // namespace web
