// The web page as a browser reaches it: a real corvaned -W -K behind a real
// nginx with TLS and client certificates (tests/nginx/), driven by curl; and
// the web socket straight, as nginx sees it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client.h"
#include "support/read_to_end.h"
#include "support/unix_socket.h"

// Starts corvaned on a temporary folder for each test and compares its HTTP answers, journal lines
// and messages with expected text. The BehindNginx tests go through curl to an nginx started for
// that test, and often ask the web socket directly for the answer nginx should have passed on. The
// WebSocket and PageChanges tests use that socket without nginx. Since each test begins with a new
// folder, the expected row, version and seq numbers can be counted by hand; a person's first
// request adds a login entry, which takes a seq as well.
extern char** environ;

namespace e2e {
namespace {

// The same text goes into web.key and into the X-CV-Proxy-Key header of the direct requests; if
// the two differ, corvaned refuses those requests with 403.
const std::string KEY = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string SCRIPTS = CV_SOURCE_DIR "/tests/nginx";
// Viewers besides tester and boss: one who floods, and a crowd of eight who
// share the web socket's 64 places within each person's limit.
const std::string FLOODER = "flooder";
const int CROWD = 8;
std::string crowd(int i) { return "crowd" + std::to_string(i + 1); }

// The name goes into the shell command unquoted, so it must be a plain word. The exit status of
// "command -v" is 0 when the program is found.
bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Standard output of a shell command.
std::string run(const std::string& command) {
  std::string out;
  // A command that cannot be started gives the same empty text as one that prints nothing, and the
  // exit status is dropped; callers judge by the output alone.
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The port in the address stays 0, so the kernel picks one at bind and getsockname reads it back.
// Returns -1 on failure, which SetUp turns into a failed test.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

// A successful connect shows that something is listening; SetUp polls this to learn when nginx is
// up.
bool port_open(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A connection to a Unix socket whose reads give up after 20 s, or -1.
int connect_unix(const std::string& path) {
  const int fd = test_support::connect_unix(path);
  if (fd < 0) return -1;
  // Without the limit, a server that takes the connection and never answers would hang the whole
  // test run.
  timeval tv{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

using test_support::read_to_end;

// One raw request straight to the web socket, and the whole answer.
std::string ask_socket(const std::string& path, const std::string& request) {
  int fd = connect_unix(path);
  // This text is no HTTP answer, so a comparison with an expected status or body fails and the
  // printed value tells why.
  if (fd < 0) return "<no connection>";
  (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got = read_to_end(fd);
  ::close(fd);
  return got;
}

// Gives what follows the first blank line, or "" if there is none: "HTTP/1.1 200 OK\r\n\r\n{}"
// gives "{}". The 4 is the length of the two line ends.
std::string body_of(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

// The header lines of an answer, after its status line.
std::vector<std::string> header_lines(const std::string& answer) {
  std::vector<std::string> lines;
  const std::size_t end = answer.find("\r\n\r\n");
  // at stays on the line end before the next header, so a header starts at at + 2. In "S\r\nA:
  // 1\r\n\r\n" at is 1 and next is 7, which gives 4 characters, "A: 1"; at then equals end and the
  // loop stops.
  std::size_t at = answer.find("\r\n");
  while (at != std::string::npos && at < end) {
    const std::size_t next = answer.find("\r\n", at + 2);
    lines.push_back(answer.substr(at + 2, next - at - 2));
    at = next;
  }
  return lines;
}

// The header lines of corvaned's answer that nginx's own answers repeat: all
// but those about the body and the connection (or only the connection).
std::vector<std::string> fixed_headers(const std::string& answer, bool with_body = false) {
  std::vector<std::string> out;
  for (const std::string& line : header_lines(answer)) {
    const bool body = line.starts_with("Content-Type:") || line.starts_with("Content-Length:");
    // Connection describes a single hop, between nginx and corvaned or between curl and nginx, so
    // it may differ and is dropped in both modes.
    if (!line.starts_with("Connection:") && (with_body || !body)) out.push_back(line);
  }
  return out;
}

const std::string HSTS = "Strict-Transport-Security: max-age=31536000";

// Each of these lines once in the head, and Strict-Transport-Security.
::testing::AssertionResult carries_once(const std::string& head, std::vector<std::string> lines) {
  // Strict-Transport-Security is required on top of the caller's lines, so callers need not take
  // it from corvaned's direct answer.
  lines.push_back(HSTS);
  const std::vector<std::string> got = header_lines(head);
  for (const std::string& line : lines) {
    const auto n = std::count(got.begin(), got.end(), line);
    // Lines are compared whole and case counts. 0 means the header got lost or changed on the way,
    // 2 that nginx added its own beside the one it passed on.
    if (n != 1) return ::testing::AssertionFailure() << n << " times " << line << " in\n" << head;
  }
  return ::testing::AssertionSuccess();
}

const std::string BUSY_BODY = "{\"error\":\"The server is busy; try again in a moment.\"}";

// The web socket's 64 places, taken until this ends.
class HeldPlaces {
 public:
  explicit HeldPlaces(const std::string& sock) {
    // The connections send nothing and just stay open. A failed connect is kept as -1, which all()
    // looks for; a test must check that before it relies on the places being taken.
    for (int i = 0; i < 64; ++i) fds_.push_back(connect_unix(sock));
  }
  ~HeldPlaces() {
    for (int fd : fds_) ::close(fd);
  }
  // A copy would close the same descriptors a second time, when those numbers may already belong
  // to other files.
  HeldPlaces(const HeldPlaces&) = delete;
  HeldPlaces& operator=(const HeldPlaces&) = delete;
  bool all() const { return std::count(fds_.begin(), fds_.end(), -1) == 0; }

 private:
  std::vector<int> fds_;
};

// corvaned's answer to one more connection while its places are held. The
// accept loop takes the held connections one by one; give it time to take
// them all.
std::string busy_answer(const std::string& sock) {
  // Up to 100 tries of 0.3 s each, so about 30 s before the empty text is returned and the
  // caller's comparison fails.
  for (int tries = 0; tries < 100; ++tries) {
    int fd = connect_unix(sock);
    if (fd < 0) return "<no connection>";
    // Replaces the 20 s set by connect_unix. No request is sent here, so a connection that still
    // found a place has no answer coming, and a short wait is enough to move on to the next try.
    timeval tv{0, 300000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got = read_to_end(fd);
    ::close(fd);
    if (got.starts_with("HTTP/1.1 503")) return got;
  }
  return "";
}

// A process of its own; the caller ends it and waits for it.
pid_t spawn(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which is taken by value so that they can be
  // changed and stay alive until the call returns. args must hold at least the program's name.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // posix_spawnp finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = -1;
  return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// How many times each status comes in curl's -w '%{http_code}\n' lines.
std::map<int, int> count_statuses(const std::string& lines) {
  std::map<int, int> n;
  for (const std::string& line : file_lines(lines)) {
    // Lines of another length, such as one cut off when the flood is killed, are skipped.
    // "200\n200\n503\n" gives {200: 2, 503: 1}; curl prints 000 when it got no answer, which
    // counts under 0.
    if (line.size() == 3) ++n[std::atoi(line.c_str())];
  }
  return n;
}

// The test certificates, made once for every test here.
class Certificates {
 public:
  static const std::string& dir() {
    // The lambda runs at the first call and later calls reuse its folder. The folder object is
    // never deleted, so the certificates stay in place for the tests that follow, whichever test
    // asked first.
    static TempFolder* folder = [] {
      auto* f = new TempFolder();
      std::string cmd = "bash " + shell_quote(SCRIPTS + "/certs.sh") + " " +
                        shell_quote(f->path()) + " tester boss " + FLOODER;
      for (int i = 0; i < CROWD; ++i) cmd += " " + crowd(i);
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "certs.sh failed\n");
      return f;
    }();
    return folder->path();
  }
};

// status stays 0 if curl got no HTTP answer at all, so it cannot be mistaken for a real status.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// Each test gets its own corvaned, nginx, port and folders; the certificates alone are shared.
// SetUp starts corvaned first, as nginx is given the path of its socket, and TearDown ends them in
// the opposite order.
class BehindNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("nginx") || !have("openssl") || !have("curl"))
      GTEST_SKIP() << "needs nginx, openssl and curl";
    tls = Certificates::dir();
    ASSERT_TRUE(write_file(data.file("web.key"), KEY + "\n"));
    std::string users = "tester viewer,editor\nboss viewer,editor,admin\n" + FLOODER + " viewer\n";
    for (int i = 0; i < CROWD; ++i) users += crowd(i) + " viewer\n";
    ASSERT_TRUE(write_file(data.file("users"), users));
    ASSERT_EQ(::mkdir(data.file("web").c_str(), 0750), 0);
    socket_path = data.file("web/corvaned-web.sock");
    ASSERT_TRUE(server.start_serving(data.path(), {"-W", socket_path, "-K", data.file("web.key")}))
        << server.err();
    port = free_port();
    ASSERT_GT(port, 0);
    const std::string script = SCRIPTS + "/start.sh";
    const std::string port_text = std::to_string(port);
    std::vector<std::string> args = {
        "bash", script, nginx_dir.path(), socket_path, data.file("web.key"), port_text};
    // nginx's folder must hold the CA and the server's certificate and key before start.sh runs in
    // it.
    for (const char* name : {"ca.crt", "server.crt", "server.key"}) {
      std::system(
          ("cp " + shell_quote(tls + "/" + name) + " " + shell_quote(nginx_dir.path())).c_str());
    }
    // This is the pid of the bash that runs start.sh, and TearDown sends its SIGTERM to that pid.
    nginx_pid = spawn(args);
    ASSERT_GT(nginx_pid, 0);
    // Up to 400 waits of 50 ms, 20 s in all. The check after the loop tells success from a timeout
    // and shows nginx's error log.
    for (int i = 0; i < 400 && !port_open(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(port_open(port)) << read_file(nginx_dir.file("error.log")).value_or("");
  }

  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when the pid may still be -1. kill(-1)
    // would signal every process this user may signal, so the test on the pid has to stay.
    if (nginx_pid > 0) {
      ::kill(nginx_pid, SIGTERM);
      int status;
      ::waitpid(nginx_pid, &status, 0);
    }
    server.stop();
  }

  std::string url(const std::string& path) const {
    // curl checks the server's certificate against the host in the URL, so this has to be the name
    // the certificate was made for and not the bare loopback address.
    return "https://localhost:" + std::to_string(port) + path;
  }

  // The start of a curl command as a person with this certificate ("" for none).
  std::string curl_as(const std::string& person) const {
    // No -f is given, so a 4xx or 5xx answer still has its body written and can be compared. The
    // CA file is needed because the test CA is not among those curl knows.
    std::string cmd = "curl -s --cacert " + shell_quote(tls + "/ca.crt");
    if (!person.empty()) {
      cmd += " --cert " + shell_quote(tls + "/" + person + ".crt") + " --key " +
             shell_quote(tls + "/" + person + ".key");
    }
    return cmd;
  }

  // curl as a person ("" for none); extra goes in as is.
  Answer curl(const std::string& path, const std::string& person, const std::string& extra = "") {
    // Head, body and status travel apart: the head goes to curl.out.head, the body to curl.out and
    // the status to standard output. Each call writes the same two files, so calls must not
    // overlap.
    const std::string out = data.file("curl.out");
    std::string cmd = curl_as(person);
    cmd += " -D " + shell_quote(out + ".head") + " -o " + shell_quote(out) + " -w '%{http_code}' " +
           extra + " " + shell_quote(url(path));
    Answer a;
    a.status = std::atoi(run(cmd).c_str());
    a.head = read_file(out + ".head").value_or("");
    a.body = read_file(out).value_or("");
    return a;
  }

  // The same request straight to the socket, with the headers nginx adds.
  std::string direct_answer(const std::string& path, const std::string& name) {
    // Comparing with this shows what nginx changed. The name is put after CN= and followed by
    // another part, so corvaned has to pick the common name out of the whole subject.
    return ask_socket(socket_path, "GET " + path + " HTTP/1.0\r\nX-CV-Proxy-Key: " + KEY +
                                       "\r\nx-client-verify: SUCCESS\r\nx-client-dn: CN=" + name +
                                       ",O=Corvanum test\r\n\r\n");
  }
  std::string direct(const std::string& path, const std::string& name) {
    return body_of(direct_answer(path, name));
  }

  // Bytes sent as they are over TLS as tester, and all that comes back.
  std::string raw_tls(const std::string& request) {
    const std::string in = data.file("raw.in");
    // One test expects an empty answer, so a failure here must not return an empty text and pass
    // for it.
    if (!write_file(in, request)) return "<not written>";
    // curl would not send such malformed requests. -quiet keeps s_client reading after its input
    // has ended, so the answer is not cut off, and timeout ends it if the server leaves the
    // connection open.
    return run("timeout 20 openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(port) +
               " -servername localhost -CAfile " + shell_quote(tls + "/ca.crt") + " -cert " +
               shell_quote(tls + "/tester.crt") + " -key " + shell_quote(tls + "/tester.key") +
               " <" + shell_quote(in) + " 2>/dev/null");
  }

  struct Flood {
    std::map<int, int> flooder;  // answers by status
    std::map<int, int> other;
    std::vector<std::string> other_bodies;
    bool overlapped = false;  // the flood went on until the other person was done
  };

  // FLOODER asks for the data from `processes` curls on `connections`
  // connections in all, up to `requests` times, while tester polls the last
  // change `polls` times, `per_second` a second, as the page does; the flood
  // ends with the polls.
  Flood flood(int processes, int connections, int requests, int polls, int per_second) {
    Flood f;
    // An answer adds four bytes to this file, such as "200" and a line end; the wait below
    // therefore looks for 400 bytes to know of a hundred answers.
    const std::string codes = data.file("flood.codes");
    // Connections and requests are divided among the processes, rounding down: 4 processes, 120
    // connections and 1000000 requests make 30 connections and 250000 URLs for each curl. The
    // [1-N] range is expanded by curl itself.
    std::string each =
        curl_as(FLOODER) + " -Z --parallel-max " + std::to_string(connections / processes) +
        " -o /dev/null -w '%{http_code}\\n' " +
        shell_quote(url("/api/v1/data?n=[1-" + std::to_string(requests / processes) + "]")) +
        " 2>/dev/null";
    std::string all;
    for (int i = 0; i < processes; ++i) all += each + " & ";
    // Ended by its process group, so that no curl outlives the test.
    const pid_t pid = spawn({"setsid", "bash", "-c", "(" + all + "wait) >" + shell_quote(codes)});
    // The empty result, with overlapped still false, fails the expectations of the test that
    // asked.
    if (pid < 0) return f;
    // The polls begin once the flood has had its first hundred answers.
    for (int i = 0; i < 400 && read_file(codes).value_or("").size() < 400; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string polled = data.file("polled");
    ::mkdir(polled.c_str(), 0700);
    // curl puts the number from the range in place of #1, so the body of poll 7 lands in polled/7.
    // --rate spaces the requests: 20 polls at 10 a second take about two seconds.
    const std::string statuses =
        run(curl_as("tester") + " --rate " + std::to_string(per_second) +
            "/s -w '%{http_code}\\n' -o " + shell_quote(polled + "/#1") + " " +
            shell_quote(url("/api/v1/last?n=[1-" + std::to_string(polls) + "]")));
    int status;
    // With WNOHANG, 0 means the flood is still running now that the polls are done. Had it ended
    // by itself, some polls might have met no load and would prove nothing.
    f.overlapped = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    f.flooder = count_statuses(read_file(codes).value_or(""));
    f.other = count_statuses(statuses);
    for (int i = 1; i <= polls; ++i)
      f.other_bodies.push_back(read_file(polled + "/" + std::to_string(i)).value_or(""));
    return f;
  }

  // Counts the journal lines whose field 6 is "aud"; a missing journal counts as 0. Tests expect 0
  // to show that a request turned away left no entry, not even a login.
  int audit_count() {
    auto text = read_file(data.file("corvane.journal")).value_or("");
    int n = 0;
    for (const std::string& line : file_lines(text)) n += split_tabs(line).at(6) == "aud";
    return n;
  }

  std::string tls;
  // Members are destroyed in reverse order, so the server declared below goes before the folders
  // it works in.
  TempFolder data;
  TempFolder nginx_dir;
  std::string socket_path;
  ServerProcess server;
  int port = 0;
  pid_t nginx_pid = -1;
};

TEST_F(BehindNginx, MeNamesTheCertificatesCommonName) {
  Answer me = curl("/api/v1/me", "tester");
  EXPECT_EQ(me.status, 200);
  // The roles come from the users file that SetUp wrote, where tester has viewer and editor but
  // not admin.
  EXPECT_TRUE(me.body.starts_with(
      "{\"name\":\"tester\",\"roles\":{\"viewer\":true,\"editor\":true,\"admin\":false}"))
      << me.body;
  EXPECT_EQ(curl("/api/v1/me", "boss").body.find("{\"name\":\"boss\""), 0u);
}

TEST_F(BehindNginx, NoCertificateAndAnotherCasCertificateAreTurnedAway) {
  // "" sends no certificate at all; stranger sends one that another CA signed.
  for (const char* person : {"", "stranger"}) {
    Answer a = curl("/api/v1/me", person);
    EXPECT_EQ(a.status, 400) << person;
    EXPECT_EQ(a.body.find("\"name\""), std::string::npos) << person;
  }
  EXPECT_EQ(audit_count(), 0);
}

TEST_F(BehindNginx, HeadersAClientSendsCannotOverrideNginxs) {
  // The same claim comes twice, in other letter case and with underscores for dashes, since some
  // servers treat those spellings as one header. If one got past nginx, the answer would name
  // boss.
  const std::string forged =
      "-H 'x-client-dn: CN=boss' -H 'X-Client-Verify: SUCCESS' -H 'X-CV-Proxy-Key: " +
      std::string(64, '0') + "' -H 'x_client_dn: CN=boss' -H 'x-client-dn: CN=boss'";
  Answer me = curl("/api/v1/me", "tester", forged);
  EXPECT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.body.find("{\"name\":\"tester\""), 0u) << me.body;
  // Without a certificate, the forged SUCCESS must not stand in for a verified one.
  Answer none = curl("/api/v1/me", "", forged);
  EXPECT_EQ(none.status, 400);
}

TEST_F(BehindNginx, AStraightRequestWithoutTheKeyIsRefusedAndLoggedOnce) {
  for (int i = 0; i < 3; ++i) {
    const std::string a = ask_socket(
        socket_path,
        "GET /api/v1/me HTTP/1.1\r\nx-client-verify: SUCCESS\r\nx-client-dn: CN=boss\r\n\r\n");
    EXPECT_TRUE(a.starts_with("HTTP/1.1 403 Forbidden\r\n")) << a;
    EXPECT_EQ(body_of(a), "{\"error\":\"This did not come through the web server\"}");
  }
  ASSERT_TRUE(server.wait_for_err("(not from nginx)"));
  // The wait above ends at the first message. The pause gives a second one time to appear, without
  // which the check for a single message could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string err = server.err();
  // The line is written at the first refusal, so it says 1 although two more refused requests
  // follow.
  const std::string line =
      "corvaned: refused web requests that did not carry the web key (not from nginx) (1 since the "
      "last such "
      "message)\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  // The first and the last place of the words are the same, so they were logged once for the three
  // requests.
  EXPECT_EQ(err.find("not from nginx"), err.rfind("not from nginx")) << err;
  EXPECT_EQ(audit_count(), 0);
}

TEST_F(BehindNginx, HeadNotFoundAndMethodNotAllowed) {
  Answer get = curl("/", "tester");
  EXPECT_EQ(get.status, 200);
  Answer head = curl("/", "tester", "-I");
  EXPECT_EQ(head.status, 200);
  // curl -I writes the head as its output: no byte of the page follows it.
  EXPECT_EQ(head.body, head.head);
  // A HEAD answer must state the length the body would have, here the size of the page just
  // fetched with GET.
  EXPECT_NE(head.head.find("Content-Length: " + std::to_string(get.body.size())), std::string::npos)
      << head.head;
  EXPECT_NE(head.head.find("Cache-Control: private, max-age=60"), std::string::npos) << head.head;

  Answer missing = curl("/nowhere", "tester");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"there is nothing here\"}");
  Answer post = curl("/", "tester", "-X POST -d x=1");
  EXPECT_EQ(post.status, 405);
  EXPECT_NE(post.head.find("Allow: GET, HEAD"), std::string::npos) << post.head;
  EXPECT_EQ(post.body, "{\"error\":\"this address only reads\"}");
  // The reverse case: this address takes changes only, so a GET is refused and Allow names POST.
  Answer change = curl("/api/v1/change", "tester");
  EXPECT_EQ(change.status, 405);
  EXPECT_NE(change.head.find("Allow: POST"), std::string::npos) << change.head;
}

// Many rows, so that the data answer is larger than nginx's memory buffers.
void fill_inventory(const std::string& folder, int items) {
  auto c = owner_hello(folder, "tester");
  ASSERT_TRUE(c);
  std::vector<std::vector<std::string>> lines;
  for (int i = 0; i < items; ++i)
    lines.push_back(insert_item("TAG-" + std::to_string(i) + std::string(25, 'x')));
  auto r = commit(*c, lines);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->at(0), "OK") << r->at(1);
}

TEST_F(BehindNginx, TheDataAnswerOfALargeInventoryPassesWhole) {
  fill_inventory(data.path(), 8000);
  ASSERT_EQ(curl("/api/v1/me", "tester").status, 200);  // the login entry comes first
  const std::string expected = direct("/api/v1/data", "tester");
  // Keeps the test honest: should the rows get shorter, a small answer would pass without trying
  // nginx's buffering.
  ASSERT_GT(expected.size(), 500000u);
  Answer a = curl("/api/v1/data", "tester");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), expected.size());
  // Not EXPECT_EQ, which would print both texts of over half a megabyte on a mismatch.
  EXPECT_TRUE(a.body == expected);
}

TEST_F(BehindNginx, SixtyFourClientsAtOnceGetWholeConsistentAnswers) {
  fill_inventory(data.path(), 2000);
  // Their login entries come first.
  for (int i = 0; i < CROWD; ++i) ASSERT_EQ(curl("/api/v1/me", crowd(i)).status, 200);
  const std::string expected = direct("/api/v1/data", "tester");
  // Eight people with eight requests each: as many as one person may have
  // under way at once.
  std::string cmd;
  // Odd numbers ask for the data and even ones for the checks. Request 9, for example, is made by
  // crowd2, asks for the data and is written to many.9.
  for (int i = 0; i < 64; ++i) {
    cmd += curl_as(crowd(i % CROWD)) + " -o " +
           shell_quote(data.file("many." + std::to_string(i))) + " " +
           shell_quote(url(i % 2 ? "/api/v1/data" : "/api/v1/checks")) + " & ";
  }
  // wait without arguments returns 0 whatever the curls returned, so a failed request shows up
  // only in the comparison of the files below.
  cmd += "wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string checks = direct("/api/v1/checks", "tester");
  for (int i = 0; i < 64; ++i) {
    const std::string got = read_file(data.file("many." + std::to_string(i))).value_or("<missing>");
    EXPECT_TRUE(got == (i % 2 ? expected : checks)) << i << ": " << got.size() << " bytes";
  }
}

// The page token that /api/v1/me hands to a person.
std::string token_in(const std::string& me) {
  const std::string mark = "\"token\":\"";
  const std::size_t at = me.find(mark);
  // The token is the 32 characters after the mark. Without a mark the result is empty, which the
  // size check in the test catches.
  return at == std::string::npos ? "" : me.substr(at + mark.size(), 32);
}

// The main paths of a change again through nginx, as the page sends them.
TEST_F(BehindNginx, ChangesChoicesAndHistoryFromThePage) {
  const std::string token = token_in(curl("/api/v1/me", "tester").body);
  ASSERT_EQ(token.size(), 32u);
  const std::string origin = "https://localhost:" + std::to_string(port);
  // The token is a parameter so that the same request can also be sent with a wrong one.
  auto change = [&](const std::string& body, const std::string& with_token) {
    return curl("/api/v1/change", "tester",
                "-H 'Content-Type: application/json' -H " + shell_quote("Origin: " + origin) +
                    " -H 'Sec-Fetch-Site: same-origin' -H " +
                    shell_quote("X-CSRF-Token: " + with_token) + " --data-binary " +
                    shell_quote(body));
  };
  Answer a = change("{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"HQ\",\"\",\"\"]}", token);
  EXPECT_EQ(a.status, 200) << a.body;
  // tester's login took seq 1, so the first saved site is row 1 and the journal's last seq is 2.
  EXPECT_EQ(a.body, "{\"done\":true,\"row\":1,\"last\":2,\"message\":\"Added site HQ\"}");
  a = change("{\"op\":\"save\",\"table\":\"rooms\",\"fields\":[\"HQ\",\"Lab\",\"\",\"\"]}", token);
  EXPECT_EQ(a.status, 200) << a.body;
  a = change(
      "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":1,\"fields\":[\"Head office\","
      "\"\",\"\"]}",
      token);
  // The room repeats its site's name, so the rename changes the room as well, and the answer says
  // how many rooms followed.
  EXPECT_EQ(a.body,
            "{\"done\":true,\"row\":1,\"last\":7,\"message\":\"Saved site Head office; 1 room "
            "updated to match\"}");
  // The rename raised the site to version 2, so a change based on version 1 is a conflict and not
  // an overwrite.
  a = change(
      "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":1,\"fields\":[\"X\",\"\",\"\"]}",
      token);
  EXPECT_EQ(a.status, 409);
  EXPECT_NE(a.body.find("\"conflict\":true}"), std::string::npos) << a.body;
  a = change("{\"op\":\"save\",\"table\":\"rooms\",\"fields\":[\"\",\"Store\",\"\",\"\"]}", token);
  EXPECT_EQ(a.status, 422);
  // field is the index of the value at fault; 0 is the room's site, which was left empty.
  EXPECT_NE(a.body.find("\"field\":0}"), std::string::npos) << a.body;
  a = change("{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"Lab\",\"\",\"\"]}",
             std::string(32, '0'));
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body, "{\"error\":\"the page's token is missing or old; reload the page\"}");

  // A single choice also shows that the two refused changes, the name X and the new site Lab, left
  // nothing behind.
  EXPECT_EQ(curl("/api/v1/choices?table=rooms&field=0", "tester").body,
            "{\"menu\":true,\"choices\":[{\"value\":\"Head office\",\"note\":\"\"}]}");
  Answer page = curl("/api/v1/history?limit=2", "tester");
  EXPECT_EQ(page.status, 200);
  // Entries come newest first, so a page of two starts at seq 7, and more says that older ones
  // remain.
  EXPECT_TRUE(page.body.starts_with("{\"entries\":[{\"seq\":7,")) << page.body;
  EXPECT_TRUE(page.body.ends_with(",\"more\":true}")) << page.body;
  EXPECT_EQ(page.body.find("\"op\":\"aud\""), std::string::npos);
  EXPECT_NE(curl("/api/v1/history", "boss").body.find("\"op\":\"aud\""), std::string::npos);
}

// Whatever is asked while corvaned is full or gone, and by a person past
// their limit, the answer is corvaned's busy answer with all its headers.
TEST_F(BehindNginx, EveryBusyAnswerIsTheServersWhateverTheRequest) {
  // 60000 bytes is below the 64 KiB limit, so the answer expected is 503 and not 413.
  ASSERT_TRUE(write_file(data.file("post"), std::string(60000, 'x')));
  const std::string post =
      "-H 'Content-Type: application/json' --data-binary @" + shell_quote(data.file("post"));
  std::string busy;
  // Filled from corvaned's own busy answer in the first part and used in all three. It has to be
  // recorded while corvaned runs, since the last part has no server left to ask.
  std::vector<std::string> lines;
  auto busy_as_corvaned = [&](const std::string& what, const Answer& a, bool head_only = false) {
    EXPECT_EQ(a.status, 503) << what << "\n" << a.head << a.body;
    if (!head_only) {
      EXPECT_EQ(a.body, BUSY_BODY) << what;
    }
    EXPECT_TRUE(carries_once(a.head, lines)) << what;
  };
  auto every_method = [&](const std::string& when) {
    // A refusal may arrive while the body is still being sent, and how the two meet can differ
    // between tries, so a single POST would show little.
    for (int i = 0; i < 10; ++i)
      busy_as_corvaned(when + ", a 60 KB POST", curl("/api/v1/change", "tester", post));
    busy_as_corvaned(when + ", a GET", curl("/api/v1/data", "tester"));
    busy_as_corvaned(when + ", a HEAD", curl("/", "tester", "-I"), true);
  };
  {
    // The places are given back at the end of this block; the burst that follows needs them to get
    // its share of 200 answers.
    HeldPlaces held(socket_path);
    ASSERT_TRUE(held.all());
    busy = busy_answer(socket_path);
    ASSERT_EQ(body_of(busy), BUSY_BODY) << busy;
    // The body is the same in every case here, so its type and length must agree too and are kept
    // in the list.
    lines = fixed_headers(busy, true);
    every_method("corvaned full");
  }

  // One person asking for more at once than the limit lets through or
  // holds back.
  const std::string burst = data.file("burst");
  ASSERT_EQ(::mkdir(burst.c_str(), 0700), 0);
  // -i puts the head into each output file before the body, so one file per request holds all that
  // the checks below need.
  std::map<int, int> statuses =
      count_statuses(run(curl_as(crowd(0)) + " -Z --parallel-max 100 -i -w '%{http_code}\\n' -o " +
                         shell_quote(burst + "/#1") + " " +
                         shell_quote(url("/api/v1/last?n=[1-200]")) + " 2>/dev/null"));
  EXPECT_GT(statuses.count(200), 0u);
  EXPECT_GT(statuses.count(503), 0u);
  // The sum rules out other results, such as 502 or a request that got no answer. The two checks
  // with count come first because [] adds a missing status with 0.
  EXPECT_EQ(statuses[200] + statuses[503], 200);
  for (int i = 1; i <= 200; ++i) {
    const std::string got = read_file(burst + "/" + std::to_string(i)).value_or("");
    if (!got.starts_with("HTTP/1.1 503")) continue;
    Answer a{503, got.substr(0, got.find("\r\n\r\n") + 4), body_of(got)};
    busy_as_corvaned("past the limit", a);
  }

  server.stop();
  every_method("corvaned stopped");
}

TEST_F(BehindNginx, NginxsOwnAnswersCarryTheServersHeaders) {
  // 70000 bytes is over the limit of 64 KiB, 65536 bytes, so nginx refuses the body itself.
  ASSERT_TRUE(write_file(data.file("big"), std::string(70000, 'x')));
  struct Case {
    const char* what;
    std::string person, path, extra;
    int status;
    std::string body;  // empty: any
    std::string like;  // the path whose answer from corvaned holds the same headers
  };
  // Stands for refusals in general: nginx's own error answers must carry the same headers as a 404
  // from corvaned.
  const std::string refusal = "/nowhere";
  const std::vector<Case> cases = {
      {"no certificate", "", "/api/v1/me", "", 400, "", refusal},
      {"another CA's certificate", "stranger", "/api/v1/me", "", 400, "", refusal},
      {"a body over 64 KiB", "tester", "/api/v1/change",
       "-H 'Content-Type: application/json' --data-binary @" + shell_quote(data.file("big")), 413,
       "{\"error\":\"the request body is too large\"}", refusal},
      {"a header line over 8 KiB", "tester", "/api/v1/me",
       "-H 'X-Long: " + std::string(9000, 'a') + "'", 400, "", refusal},
      {"corvaned's own refusal", "tester", "/nowhere", "", 404,
       "{\"error\":\"there is nothing here\"}", refusal},
      {"corvaned's page file", "tester", "/app.css", "", 200, "", "/app.css"},
      {"corvaned's data", "tester", "/api/v1/checks", "", 200, "", "/api/v1/checks"},
  };
  for (const Case& c : cases) {
    const Answer a = curl(c.path, c.person, c.extra);
    EXPECT_EQ(a.status, c.status) << c.what << "\n" << a.head;
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body) << c.what;
    }
    // Content-Type and Content-Length are left out of this comparison, since an error made by
    // nginx has a body of its own.
    EXPECT_TRUE(carries_once(a.head, fixed_headers(direct_answer(c.like, "tester")))) << c.what;
  }
}

// corvaned's own 503 is not taken for a busy corvaned.
TEST_F(BehindNginx, TheClosedPagesAnswerPassesAsItIs) {
  auto c = owner_hello(data.path(), "boss");
  ASSERT_TRUE(c);
  // This audit entry, committed over the session socket by an admin, is what closes the page.
  auto r = commit(*c, {{"AUD", "", "web", "closed"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->at(0), "OK");
  const Answer a = curl("/api/v1/last", "tester");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, body_of(direct_answer("/api/v1/last", "tester")));
  // The busy answer is a 503 as well, so the status cannot tell them apart; this part of the body
  // shows that nginx did not put the busy text in its place.
  EXPECT_NE(a.body.find("\"closed\":true}"), std::string::npos) << a.body;
}

TEST_F(BehindNginx, HttpZeroNineIsRefused) {
  struct Case {
    const char* request;
    const char* answer_starts;  // empty: no answer at all
    bool served;
  };
  // The last case is an ordinary request over the same path. It shows that the connection works,
  // so the empty answer in the first case is a refusal and not a broken setup.
  const Case cases[] = {
      {"GET /api/v1/me\r\n", "", false},
      {"GET /api/v1/me HTTP/0.9\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", false},
      {"GET /api/v1/me HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\n", true},
  };
  for (const Case& c : cases) {
    const std::string got = raw_tls(c.request);
    // Any text starts with an empty one, so the case without an answer needs an equality check.
    if (*c.answer_starts == 0) {
      EXPECT_EQ(got, "") << c.request;
    } else {
      EXPECT_TRUE(got.starts_with(c.answer_starts)) << c.request << got;
    }
    // The token is part of what /api/v1/me gives to a known person, so finding it means the
    // request was served.
    EXPECT_EQ(got.find("\"token\"") != std::string::npos, c.served) << c.request << got;
  }
}

// One person floods the page; another keeps getting answers, and the
// flood is held to its share: some of it answered, the rest turned away
// with the busy answer, never a 502.
TEST_F(BehindNginx, OnePersonsFloodLeavesTheOthersAnswered) {
  fill_inventory(data.path(), 8000);
  // Four curls with 30 connections each ask for up to a million answers in all, while tester polls
  // 20 times in about two seconds.
  const Flood f = flood(4, 120, 1000000, 20, 10);
  EXPECT_TRUE(f.overlapped);
  // Comparing the whole map also fails on an extra status, so one poll turned away or left
  // unanswered is enough.
  EXPECT_EQ(f.other, (std::map<int, int>{{200, 20}}));
  for (const std::string& body : f.other_bodies)
    EXPECT_TRUE(body.starts_with("{\"last\":")) << body;
  EXPECT_GT(f.flooder.count(200), 0u);
  EXPECT_GT(f.flooder.count(503), 0u);
  // A 502 would be nginx's own gateway error in place of the busy answer.
  EXPECT_EQ(f.flooder.count(502), 0u);
}

// The figures of a longer flood, as one person with 120 connections against
// another who polls; run by hand with --gtest_also_run_disabled_tests.
TEST_F(BehindNginx, DISABLED_FloodFigures) {
  fill_inventory(data.path(), 8000);
  // Six curls with 20 connections each, against 160 polls at 8 a second, so about 20 seconds.
  // Nothing is expected of the figures; they are printed.
  const Flood f = flood(6, 120, 5000000, 160, 8);
  auto text = [](const std::map<int, int>& n) {
    std::string out;
    for (const auto& [status, count] : n)
      out += " " + std::to_string(status) + ": " + std::to_string(count);
    return out;
  };
  std::printf("flood overlapped the polls: %s\nflooder:%s\nother person:%s\n",
              f.overlapped ? "yes" : "no", text(f.flooder).c_str(), text(f.other).c_str());
}

// Straight on the web socket, without nginx.
bool serve_web(const TempFolder& data, ServerProcess& server, const std::string& sock) {
  // The key file must exist before the server starts with its path; if writing it fails, the
  // server is not started.
  return write_file(data.file("web.key"), KEY + "\n") &&
         server.start_serving(data.path(), {"-W", sock, "-K", data.file("web.key")});
}

TEST(WebSocket, PrivateSocketAndTheServingLine) {
  TempFolder data;
  ServerProcess server;
  const std::string sock = data.file("web.sock");
  ASSERT_TRUE(serve_web(data, server, sock)) << server.err();
  // The whole error output is compared, so a further message at start would fail the test too.
  EXPECT_EQ(
      server.err(),
      "corvaned: serving " + data.path() +
          " (0 rows, 0 journal lines) on corvaned.sock and corvaned-session.sock, and the web page "
          "on " +
          sock + "\n");
  struct stat st;
  ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Owner and group may read and write, others have no access; nginx therefore needs to run as the
  // owner or in the group.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(WebSocket, The65thConnectionGetsTheBusyAnswer) {
  TempFolder data;
  ServerProcess server;
  const std::string sock = data.file("web.sock");
  ASSERT_TRUE(serve_web(data, server, sock)) << server.err();
  std::string busy;
  {
    HeldPlaces held(sock);
    ASSERT_TRUE(held.all());
    // busy_answer stops at the first 503, so a single connection is turned away and the message
    // below counts 1.
    busy = busy_answer(sock);
  }
  EXPECT_EQ(body_of(busy), BUSY_BODY);
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy;
  EXPECT_TRUE(
      server.wait_for_err("the web socket is full (64 connections); turned one away (1 since"));
}

// ---- Changes, choices and history from the page.

// A request with the headers nginx adds for a person, straight to the socket.
std::string as_nginx(const std::string& socket, const std::string& method,
                     const std::string& target, const std::string& name,
                     const std::string& extra = "", const std::string& body = "") {
  // extra must end each of its headers with a line end, because the blank line that closes the
  // head is added right after it.
  std::string req =
      method + " " + target + " HTTP/1.1\r\nHost: inv.example\r\nX-CV-Proxy-Key: " + KEY +
      "\r\nx-client-verify: SUCCESS\r\nx-client-dn: CN=" + name + ",O=Corvanum test\r\n" + extra;
  if (method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return ask_socket(socket, req + "\r\n" + body);
}

// Needs neither nginx nor curl, so these tests run where the BehindNginx ones are skipped. The
// requests claim a verified person by the headers alone, which corvaned accepts because they carry
// the key.
class PageChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(data.file("web.key"), KEY + "\n"));
    ASSERT_TRUE(write_file(data.file("users"),
                           "tester viewer,editor\nboss viewer,editor,admin\nwatcher viewer\n"));
    sock = data.file("web.sock");
    ASSERT_TRUE(server.start_serving(data.path(), {"-W", sock, "-K", data.file("web.key")}))
        << server.err();
  }
  void TearDown() override { server.stop(); }

  std::string get(const std::string& target, const std::string& name = "tester") {
    return as_nginx(sock, "GET", target, name);
  }
  // A change as the page sends it, with the person's token.
  std::string change(const std::string& body, const std::string& name = "tester") {
    // Each change asks for the person's token first. The first such request also writes the
    // person's login entry, so a test's first change is not the first line of the journal.
    const std::string token = token_in(body_of(get("/api/v1/me", name)));
    return as_nginx(sock, "POST", "/api/v1/change", name,
                    "Content-Type: application/json\r\nOrigin: https://inv.example\r\n"
                    "Sec-Fetch-Site: same-origin\r\nX-CSRF-Token: " +
                        token + "\r\n",
                    body);
  }
  std::vector<std::vector<std::string>> journal_lines() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& l : file_lines(read_file(data.file("corvane.journal")).value_or(""))) {
      out.push_back(split_tabs(l));
    }
    return out;
  }

  TempFolder data;
  ServerProcess server;
  std::string sock;
};

TEST_F(PageChanges, SaveRenameStockDeleteConflictAndFieldErrors) {
  std::string a = change("{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"HQ\",\"\",\"\"]}");
  EXPECT_TRUE(a.starts_with("HTTP/1.1 200 OK\r\n")) << a;
  EXPECT_TRUE(body_of(a).starts_with("{\"done\":true,\"row\":1,\"last\":")) << a;
  // The site is given as hq but the answer says HQ: the name is matched without regard to case and
  // the site's own spelling is used.
  a = change("{\"op\":\"save\",\"table\":\"rooms\",\"fields\":[\"hq\",\"Lab\",\"\",\"\"]}");
  EXPECT_NE(body_of(a).find("\"message\":\"Added room HQ / Lab\""), std::string::npos)
      << body_of(a);

  // The new name reaches the room in the same transaction.
  a = change(
      "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":1,\"fields\":[\"Head "
      "office\",\"\",\"\"]}");
  EXPECT_NE(body_of(a).find("\"message\":\"Saved site Head office; 1 room updated to match\""),
            std::string::npos)
      << a;
  const auto lines = journal_lines();
  ASSERT_GE(lines.size(), 4u);
  const auto& last = lines.back();
  // The rename wrote the last lines of the journal. Field 2 is equal in the last and the third
  // from last, so the site's and the room's change belong together.
  const auto& before = lines[lines.size() - 3];
  EXPECT_EQ(last.at(2), before.at(2)) << "one transaction";
  EXPECT_EQ(last.at(5), "web");
  EXPECT_EQ(last.at(4), "tester");
  // The room's own version went from 1 to 2 as well, so a page that still holds the room's old
  // version would meet a conflict.
  EXPECT_NE(
      body_of(get("/api/v1/data")).find("\"rooms\":[{\"row\":1,\"ver\":2,\"f\":[\"Head office\""),
      std::string::npos);

  // The same change again, on the version it saw first.
  a = change(
      "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":1,\"fields\":[\"X\",\"\",\"\"]}");
  EXPECT_TRUE(a.starts_with("HTTP/1.1 409 Conflict\r\n")) << a;
  EXPECT_NE(body_of(a).find("\"conflict\":true}"), std::string::npos);

  a = change("{\"op\":\"save\",\"table\":\"rooms\",\"fields\":[\"\",\"Store\",\"\",\"\"]}");
  EXPECT_TRUE(a.starts_with("HTTP/1.1 422 Unprocessable Content\r\n")) << a;
  EXPECT_NE(body_of(a).find(",\"field\":0}"), std::string::npos) << a;

  // Version 2 is the current one after the rename, so the refusal is due to the room that still
  // names the site. No single value is at fault, hence the null field.
  a = change("{\"op\":\"delete\",\"table\":\"sites\",\"row\":1,\"ver\":2}");
  EXPECT_EQ(
      body_of(a),
      "{\"error\":\"It is still named by 1 room; change or delete those first.\",\"field\":null}");

  a = change(
      "{\"op\":\"save\",\"table\":\"supplies\",\"fields\":[\"Patch "
      "cable\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"1\",\"0\",\"\",\"\",\"\"]}");
  ASSERT_TRUE(a.starts_with("HTTP/1.1 200 OK\r\n")) << a;
  // The supply was saved with 1 on hand and a minimum of 0, so taking one leaves 0.
  a = change("{\"op\":\"stock\",\"row\":1,\"ver\":1,\"delta\":-1}");
  EXPECT_NE(body_of(a).find("\"message\":\"Patch cable: 0 on hand (minimum 0)\""),
            std::string::npos)
      << a;
  // The stock is now at version 2 and empty; a count below zero is refused.
  a = change("{\"op\":\"stock\",\"row\":1,\"ver\":2,\"delta\":-1}");
  EXPECT_EQ(body_of(a), "{\"error\":\"There are none left to take.\",\"field\":null}");
}

TEST_F(PageChanges, DeletingALiveItemDecommissionsItFirst) {
  auto c = owner_hello(data.path(), "tester");
  ASSERT_TRUE(c);
  auto r = commit(*c, {insert_item("SRV-01")});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->at(0), "OK");
  // The first delete of a live item only moves it to Decom and raises it to version 2. The second
  // delete, sent with that version, removes it.
  std::string a = change("{\"op\":\"delete\",\"table\":\"items\",\"row\":1,\"ver\":1}");
  ASSERT_TRUE(a.starts_with("HTTP/1.1 200 OK\r\n")) << a;
  EXPECT_NE(body_of(a).find("\"message\":\"Moved item SRV-01 to Decom\"}"), std::string::npos) << a;
  EXPECT_NE(body_of(get("/api/v1/data")).find("\"Decommissioned\""), std::string::npos);
  a = change("{\"op\":\"delete\",\"table\":\"items\",\"row\":1,\"ver\":2}");
  EXPECT_NE(body_of(a).find("\"message\":\"Deleted item SRV-01\"}"), std::string::npos) << a;
  EXPECT_EQ(body_of(get("/api/v1/data")).find("SRV-01"), std::string::npos);
}

TEST_F(PageChanges, AViewersChangeIsRefusedAndRecordedOnce) {
  // Both tries must get the same refusal, while the journal below holds one denied entry for the
  // two.
  for (int i = 0; i < 2; ++i) {
    const std::string a =
        change("{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"HQ\",\"\",\"\"]}", "watcher");
    EXPECT_TRUE(a.starts_with("HTTP/1.1 403 Forbidden\r\n")) << a;
    EXPECT_EQ(body_of(a), "{\"error\":\"watcher may look but not change (roles: viewer)\"}");
  }
  int denied = 0;
  for (const auto& l : journal_lines()) denied += l.at(6) == "aud" && l.at(10) == "denied";
  EXPECT_EQ(denied, 1);
  EXPECT_EQ(body_of(get("/api/v1/data")).find("HQ"), std::string::npos);
}

TEST_F(PageChanges, AClosedPageTakesNoChange) {
  auto c = owner_hello(data.path(), "boss");
  ASSERT_TRUE(c);
  const std::string me = body_of(get("/api/v1/me"));
  // The token is fetched while the page is open, so the refusal that follows can only be for the
  // closing and not for a missing token.
  const std::string token = token_in(me);
  auto r = commit(*c, {{"AUD", "", "web", "closed"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->at(0), "OK");
  const std::string a =
      as_nginx(sock, "POST", "/api/v1/change", "tester",
               "Content-Type: application/json\r\nOrigin: https://inv.example\r\n"
               "X-CSRF-Token: " +
                   token + "\r\n",
               "{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"HQ\",\"\",\"\"]}");
  EXPECT_TRUE(a.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << a;
  EXPECT_NE(body_of(a).find("\"closed\":true}"), std::string::npos) << a;
  // Closing stops the changes, but the page itself is still handed out.
  EXPECT_TRUE(get("/").starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(PageChanges, ChoicesAndHistoryPages) {
  for (const char* site : {"HQ", "Lab", "Annex"}) {
    const std::string a = change("{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"" +
                                 std::string(site) + "\",\"\",\"\"]}");
    ASSERT_TRUE(a.starts_with("HTTP/1.1 200 OK\r\n")) << a;
  }
  // The choices come in the order the sites were added, not by the alphabet: Annex is last.
  EXPECT_EQ(body_of(get("/api/v1/choices?table=items&field=10")),
            "{\"menu\":true,\"choices\":[{\"value\":\"HQ\",\"note\":\"\"},{\"value\":\"Lab\","
            "\"note\":\"\"},{\"value\":\"Annex\",\"note\":\"\"}]}");
  EXPECT_EQ(body_of(get("/api/v1/choices?table=history&field=0")), "{\"error\":\"no such table\"}");

  // tester's login entry is an audit entry: only the admin sees it.
  const std::string page = body_of(get("/api/v1/history?limit=2"));
  EXPECT_TRUE(page.starts_with("{\"entries\":[{\"seq\":4,")) << page;
  EXPECT_TRUE(page.ends_with("],\"more\":true}")) << page;
  EXPECT_EQ(page.find("\"aud\""), std::string::npos);
  // before does not include its own number, so this page starts at 2. The login at 1 is hidden
  // from tester and must not count as more.
  const std::string rest = body_of(get("/api/v1/history?before=3&limit=2"));
  EXPECT_TRUE(rest.starts_with("{\"entries\":[{\"seq\":2,")) << rest;
  EXPECT_TRUE(rest.ends_with("],\"more\":false}")) << rest;
  const std::string admin = body_of(get("/api/v1/history?before=3", "boss"));
  EXPECT_NE(admin.find("\"op\":\"aud\""), std::string::npos) << admin;
  // 0 is just below the allowed range and is refused, not taken as no limit or as the nearest
  // allowed value.
  EXPECT_EQ(body_of(get("/api/v1/history?limit=0")), "{\"error\":\"limit must be 1 to 500\"}");
}

}  // namespace
}  // namespace e2e
