// The SESSION exchange and the relay against a stand-in server: the line the
// helper sends, the replies it takes or refuses, and the bytes passed both
// ways until both directions are done.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bin/corvaned-session/helper.h"
#include "session/stand_in.h"
#include "store/os_error.h"

namespace {

using session_test::Outcome;
using session_test::receive_all;
using session_test::run_helper;
using session_test::send_bytes;
using session_test::StandIn;

const char OK_LINE[] = "OK\tsession\n";

// No key file is set, so the SESSION line has just the name after its tab; tests that need a key
// add it to the result.
helper::Options options_for(const StandIn& server, const std::string& name = "alice") {
  helper::Options o;
  o.socket = server.socket();
  o.name = name;
  return o;
}

// Bytes of every value, LF, CR, TAB and NUL among them, in an order that a
// lost or repeated piece would show.
std::string binary_payload(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (char& b : bytes) {
    // Unsigned arithmetic wraps at 2^32 by definition, so a seed gives the same bytes on every
    // run.
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so bits 16 to 23 are taken; they
    // repeat only after 2^24 bytes, far more than the payloads here. Seed 1 gives x = 1103527590,
    // and x >> 16 is 16838, whose low byte is 0xC6.
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

TEST(Relay, PassesTheConversationAfterOk) {
  StandIn server([](int fd) {
    send_bytes(fd, OK_LINE);
    // Echo every byte until the helper's input ends.
    char buf[512];
    // Ends at 0, when the helper has passed on the end of its input; the script then returns and
    // the closed connection ends the other direction.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
      send_bytes(fd, std::string(buf, static_cast<std::size_t>(n)));
    }
  });
  const Outcome run = run_helper(options_for(server), "HELLO\t1\nBYE\n");
  EXPECT_EQ(server.first_line(), "SESSION\talice\n");
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.exit.err, "");
  EXPECT_EQ(run.out, "HELLO\t1\nBYE\n");
}

// The refused line is shown without its LF, and the helper adds one of its own. The input "HELLO"
// must not be relayed, so nothing comes out.
TEST(Relay, ErrReplyIsShownAndRefused) {
  StandIn server(
      [](int fd) { send_bytes(fd, "ERR\tSESSION is said only by the SSH helper, first\n"); });
  const Outcome run = run_helper(options_for(server), "HELLO\t1\n");
  EXPECT_EQ(run.exit.status, 1);
  EXPECT_EQ(run.exit.err,
            "corvaned-session: the inventory server refused the session: ERR\tSESSION is said "
            "only by the SSH helper, first\n");
  EXPECT_EQ(run.out, "");
}

TEST(Relay, ConnectionClosedWithoutReplyIsRefused) {
  StandIn server([](int) {});
  const Outcome run = run_helper(options_for(server), "HELLO\t1\n");
  EXPECT_EQ(run.exit.status, 1);
  EXPECT_EQ(run.exit.err, "corvaned-session: the inventory server refused the session: \n");
  EXPECT_EQ(run.out, "");
}

// The helper's read of the reply may take "first" along with the OK line. Those bytes are no
// longer in the socket, so they have to be written out before anything the relay receives.
TEST(Relay, BytesAfterTheOkLineComeFirst) {
  StandIn server([](int fd) {
    // One write: the reply line and what follows it arrive together.
    send_bytes(fd, std::string(OK_LINE) + "first\n");
    const std::string input = receive_all(fd);
    send_bytes(fd, "then " + input);
  });
  const Outcome run = run_helper(options_for(server), "typed\n");
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "first\nthen typed\n");
}

TEST(Relay, BinaryPayloadsPassUnchangedBothWays) {
  // 204807 bytes up and 153603 down, both odd, so neither fills a whole number of even-sized
  // buffers and the last piece is a short one.
  const std::string up = binary_payload(200 * 1024 + 7, 1);
  const std::string down = binary_payload(150 * 1024 + 3, 2);
  std::string received;
  StandIn server([&](int fd) {
    send_bytes(fd, OK_LINE);
    // Sends everything before reading a byte, so the helper's own sends can stall meanwhile; it
    // has to go on taking what arrives or both ends could wait for each other.
    send_bytes(fd, down);
    received = receive_all(fd);
  });
  const Outcome run = run_helper(options_for(server), up);
  // Waits until the script has finished filling received.
  server.first_line();
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out.size(), down.size());
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not the whole
  // binary payload; the sizes are checked separately to show a loss.
  EXPECT_TRUE(run.out == down) << "the bytes from the server changed on the way";
  EXPECT_EQ(received.size(), up.size());
  EXPECT_TRUE(received == up) << "the bytes to the server changed on the way";
}

// The end of the input has to reach the server as a half close. If the helper closed the whole
// connection the server's line would be lost, and if it sent no end the script would wait forever.
TEST(Relay, InputEndingFirstStillShowsWhatTheServerSends) {
  StandIn server([](int fd) {
    send_bytes(fd, OK_LINE);
    // Only the end of the helper's input lets this go on.
    const std::string input = receive_all(fd);
    send_bytes(fd, "input ended after " + std::to_string(input.size()) + " bytes\n");
  });
  const Outcome run = run_helper(options_for(server), "");
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "input ended after 0 bytes\n");
}

// The script takes "BYE", answers and returns, which closes the connection. The input pipe is
// still open then, so a helper that waits for both ends by themselves would hang until the limit.
TEST(Relay, ServerClosingEndsTheHelperWhileInputStaysOpen) {
  StandIn server([](int fd) {
    send_bytes(fd, OK_LINE);
    char buf[64];
    ::read(fd, buf, sizeof buf);
    send_bytes(fd, "OK\tbye\n");
  });
  const Outcome run = run_helper(options_for(server), "BYE\n", /*close_input=*/false);
  EXPECT_TRUE(run.ended) << "the helper waited for more input after the server closed";
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.out, "OK\tbye\n");
}

// The file holds 65 bytes, the key and an LF; the LF must not be sent as part of the key, or the
// line would end twice.
TEST(Relay, SessionLineCarriesTheKey) {
  test_support::TempFolder dir{session_test::FOLDER_NAME};
  const std::string key(64, 'c');
  const std::string key_file = dir.file("key");
  ASSERT_TRUE(session_test::write_file(key_file, key + "\n", 0600));
  StandIn server([](int fd) { send_bytes(fd, OK_LINE); });
  helper::Options o = options_for(server);
  o.key_file = key_file;
  const Outcome run = run_helper(o, "");
  EXPECT_EQ(server.first_line(), "SESSION\talice\t" + key + "\n");
  EXPECT_EQ(run.exit.status, 0);
}

TEST(Relay, KeyFileProblemEndsBeforeConnecting) {
  test_support::TempFolder dir{session_test::FOLDER_NAME};
  const std::string key_file = dir.file("key");
  ASSERT_TRUE(session_test::write_file(key_file, std::string(64, 'c'), 0640));
  StandIn server([](int fd) { send_bytes(fd, OK_LINE); });
  helper::Options o = options_for(server);
  o.key_file = key_file;
  const Outcome run = run_helper(o, "");
  EXPECT_EQ(run.exit.status, 1);
  EXPECT_EQ(run.exit.err, "corvaned-session: the session key: " + key_file +
                              " can be read or changed by other people (mode 640); chmod 600 it\n");
}

TEST(Relay, NameFromTheAccountWithoutUser) {
  StandIn server([](int fd) { send_bytes(fd, OK_LINE); });
  helper::Options o;
  o.socket = server.socket();
  // Asks for the account's name the same way the helper does, so the test holds whichever account
  // runs it.
  const Result<std::string> account = helper::name_from_command(helper::id_command());
  ASSERT_TRUE(account.ok()) << account.error();
  const Outcome run = run_helper(o, "");
  EXPECT_EQ(server.first_line(), "SESSION\t" + *account + "\n");
  EXPECT_EQ(run.exit.status, 0);
}

std::string os_error(int err) { return store::os_error_text(err); }

TEST(Relay, MissingServerIsNotAvailable) {
  test_support::TempFolder dir{session_test::FOLDER_NAME};
  helper::Options o;
  o.name = "alice";
  o.socket = dir.file("none.sock");
  Outcome run = run_helper(o, "");
  EXPECT_EQ(run.exit.status, 1);
  EXPECT_EQ(run.exit.err,
            "corvaned-session: the inventory server is not available (" + os_error(ENOENT) + ")\n");

  // The length has to be reported as such; a path cut to fit would name another file and give a
  // misleading ENOENT.
  o.socket = "/tmp/" + std::string(99, 'x');  // 104 bytes, one more than a socket path holds
  run = run_helper(o, "");
  EXPECT_EQ(run.exit.err, "corvaned-session: the inventory server is not available (" +
                              os_error(ENAMETOOLONG) + ")\n");
}

// A backslash is doubled, so the three characters a\b go out as four. Without a key there is no
// third field, not even its tab.
TEST(SessionLine, EscapesTheNameAndAddsTheKey) {
  EXPECT_EQ(helper::session_line("alice", std::nullopt), "SESSION\talice\n");
  EXPECT_EQ(helper::session_line("a\\b", std::nullopt), "SESSION\ta\\\\b\n");
  EXPECT_EQ(helper::session_line("bo", std::string("k1")), "SESSION\tbo\tk1\n");
}

struct ReplyCase {
  std::string sent;
  bool ok;
  std::string result;  // the bytes after the line, or the refused text
};

// The "OK" and tab are looked for in the line as it came, before trimming: "OK\t\n" passes
// although trimming would leave a bare "OK", and a leading space is refused although the error
// text shows it trimmed. The line ends at LF or at the end of the stream. A line that is not valid
// UTF-8 is refused with empty text.
TEST(ReadReply, TakesOnlyAnOkTabLineOfValidText) {
  const std::vector<ReplyCase> cases = {
      {"OK\tsession\n", true, ""},
      {"OK\tsession\nE\tmore\n", true, "E\tmore\n"},
      {"OK\tsession", true, ""},
      {"OK\t\n", true, ""},
      {"OK\n", false, "OK"},
      {"OK session\n", false, "OK session"},
      {"OKAY\tsession\n", false, "OKAY\tsession"},
      {" OK\tsession\n", false, "OK\tsession"},
      {"ok\tsession\n", false, "ok\tsession"},
      {"ERR\tnot let in: no role\n", false, "ERR\tnot let in: no role"},
      {"  ERR\tbusy \r\n", false, "ERR\tbusy"},
      {"", false, ""},
      {"\n", false, ""},
      {"OK\tsess\xff\n", false, ""},
      {"ERR\t\xc3\n", false, ""},
      // Only the line has to be text; what follows is passed on as bytes.
      {"OK\tsession\n\xff\xfe", true, "\xff\xfe"},
  };
  for (const ReplyCase& c : cases) {
    const std::string shown = ::testing::PrintToString(c.sent);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // These replies are short enough for the socket's buffer, so they can be written in full
    // before anyone reads; the shutdown after it gives read_reply an end of stream when there is
    // no LF.
    ASSERT_TRUE(send_bytes(pair[0], c.sent));
    ::shutdown(pair[0], SHUT_WR);
    const Result<std::string> got = helper::read_reply(pair[1]);
    ::close(pair[0]);
    ::close(pair[1]);
    // Comes after both closes, because a failed ASSERT leaves the test at once. It also guards the
    // next line, which may take the value or the error only according to ok().
    ASSERT_EQ(got.ok(), c.ok) << shown;
    EXPECT_EQ(c.ok ? *got : got.error(), c.result) << shown;
  }
}

TEST(ReadReply, LongLineIsReadWhole) {
  // Longer than three buffers, so the LF cannot be found before at least a fourth read.
  const std::string text(3 * helper::REPLY_BUFFER + 5, 'e');
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Written from a thread, since a line this long might not fit in the socket's buffer and the
  // write would then block with nobody reading.
  std::thread writer([&] {
    send_bytes(pair[0], "ERR\t" + text + "\nrest");
    ::shutdown(pair[0], SHUT_WR);
  });
  const Result<std::string> got = helper::read_reply(pair[1]);
  writer.join();
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_FALSE(got.ok());
  // Nothing is lost where the pieces join, and "rest", which follows the LF, stays out of the
  // refused text.
  EXPECT_EQ(got.error(), "ERR\t" + text);
}

struct NameCase {
  std::vector<std::string> command;
  bool ok;
  std::string result;
};

// printf turns the octal escapes into bytes: \342\200\203 is U+2003 and \302\240 is U+00A0, so
// trimming covers Unicode spaces too. Output counts only with exit status 0, which is why the
// "alice" printed before "exit 3" is refused. A program that cannot be started gets its own
// message with the system's reason.
TEST(NameFromCommand, OutputTrimmedAndTested) {
  const std::vector<NameCase> cases = {
      {{"printf", "  alice \n\n"}, true, "alice"},
      {{"printf", "\\342\\200\\203bob\\302\\240"}, true, "bob"},
      {{"printf", "-bob\n"}, false, "'-bob' is not a usable name"},
      {{"printf", "a b\n"}, false, "'a b' is not a usable name"},
      {{"printf", ""}, false, "'' is not a usable name"},
      // Bytes that are not text become U+FFFD, which the name rule allows.
      {{"printf", "x\\377\n"}, true, "x\xEF\xBF\xBD"},
      {{"false"}, false, "id -un failed"},
      {{"sh", "-c", "echo alice; exit 3"}, false, "id -un failed"},
      {{"/nonexistent/id", "-un"}, false, "cannot run id: " + os_error(ENOENT)},
  };
  for (const NameCase& c : cases) {
    const std::string shown = ::testing::PrintToString(c.command);
    const Result<std::string> got = helper::name_from_command(c.command);
    // Both results are printable here, so a wrong outcome shows the name or the error that came
    // instead.
    ASSERT_EQ(got.ok(), c.ok) << shown << ": " << (got.ok() ? *got : got.error());
    EXPECT_EQ(c.ok ? *got : got.error(), c.result) << shown;
  }
}

TEST(NameFromCommand, IdGetsNoInput) {
  // cat would echo its standard input; it must find it empty, not the test's.
  const Result<std::string> got = helper::name_from_command({"cat"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "'' is not a usable name");
}

TEST(IdCommand, IsIdWithUn) {
  EXPECT_EQ(helper::id_command(), (std::vector<std::string>{"id", "-un"}));
}

}  // namespace
