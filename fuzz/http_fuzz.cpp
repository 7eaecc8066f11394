// The HTTP request reader, over a real socket: whatever arrives is either a
// request whose parts hold what the pipeline relies on, or a refusal that is
// a whole answer.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fuzz/fuzz.h"
#include "text/utf8.h"
#include "web/http.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A little over the head and body limits is all the reader can take.
  if (size > 90000) return 0;
  int sv[2];
  require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0, "socketpair");
  std::string_view bytes = fuzz::bytes_of(data, size);
  // The writer may block on a full buffer until the reader drains it; the
  // reader may stop early, so the writer's failures are expected.
  std::thread writer([fd = sv[1], bytes] {
    (void)web::send_all(fd, bytes);
    ::shutdown(fd, SHUT_WR);
  });
  web::ReadOutcome out =
      web::read_request(sv[0], std::chrono::steady_clock::now() + std::chrono::seconds(10));
  ::shutdown(sv[0], SHUT_RDWR);
  writer.join();
  ::close(sv[0]);
  ::close(sv[1]);

  if (out.request) {
    const web::HttpRequest& r = *out.request;
    require(!r.path.empty() && r.path[0] == '/', "a path that does not begin with /");
    require(text::is_valid_utf8(r.path), "a path that is not UTF-8");
    require(r.path.find('\0') == std::string::npos, "a path with a NUL");
    for (const auto& [name, value] : r.headers) {
      require(!name.empty() && !web::header_name_has_blank(name), "a header name with a blank");
      for (char c : name) require(!(c >= 'A' && c <= 'Z'), "a header name not lower-cased");
    }
    for (const auto& [name, value] : r.query) {
      require(text::is_valid_utf8(name) && text::is_valid_utf8(value),
              "a query item that is not UTF-8");
    }
    require(r.body.size() <= 65536, "a body over the limit");
    require(r.body.size() <= size, "a body longer than what came");
  } else {
    const web::HttpResponse& e = out.refusal;
    require(e.status >= 400 && e.status < 500, "a refusal that is not a client error");
    std::string whole = web::write_response(e, false);
    require(whole.rfind("HTTP/1.1 ", 0) == 0, "a refusal that is not an HTTP answer");
    require(whole.find("\r\n\r\n") != std::string::npos, "a refusal without the end of its head");
  }
  return 0;
}
