// The helper when a system call fails: before the relay each failure gives
// its own line and status 1; during the relay it only ends the direction it
// happened in, and the status stays 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bin/corvaned-session/helper.h"
#include "session/stand_in.h"
#include "store/os_error.h"
#include "store/sys.h"

namespace {

using session_test::Outcome;
using session_test::receive_all;
using session_test::run_helper;
using session_test::send_bytes;
using session_test::StandIn;
using store::SysCall;
using store::SysFaults;

// What follows the line's LF already belongs to the relay, so some scripts append relay bytes to
// it in the same write.
const char OK_LINE[] = "OK\tsession\n";
const char PREFIX[] = "corvaned-session: ";

std::string os_error(int err) { return store::os_error_text(err); }

class HelperFaults : public ::testing::Test {
 protected:
  // The fault plan is shared by the whole process, so it is cleared on both sides of a test; a
  // fault left over would hit the next test's helper.
  void SetUp() override { SysFaults::clear(); }
  void TearDown() override { SysFaults::clear(); }

  // A name is given, so the helper has no need to run id; a planned read fault then meets the
  // reply or the input, not the output of a child.
  static helper::Options options_for(const StandIn& server) {
    helper::Options o;
    o.socket = server.socket();
    o.name = "alice";
    return o;
  }
};

struct EarlyCase {
  std::string name;
  SysCall call;
  // Calls of this kind that still succeed before the failing one; 0 fails the first.
  int skip;
  int err;
  // Bytes the failing call still passes on before the error; 5 lets "SESSI" out of
  // "SESSION\talice\n".
  std::size_t partial;
  std::string message;  // after the program name; empty: no line at all
  // The first line the server got; none when no connection reached it.
  std::optional<std::string> first_line;
};

// The cases follow the order of the helper's steps: socket, connect, second descriptor, sending
// the line, reading the reply. The typed input must never come back as output, because the relay
// has not begun.
TEST_F(HelperFaults, FailureBeforeTheRelayGivesItsLineAndStatusOne) {
  const std::vector<EarlyCase> cases = {
      {"socket", SysCall::socket, 0, EMFILE, 0,
       "the inventory server is not available (" + os_error(EMFILE) + ")", std::nullopt},
      {"connect", SysCall::connect, 0, ECONNREFUSED, 0,
       "the inventory server is not available (" + os_error(ECONNREFUSED) + ")", std::nullopt},
      {"second descriptor", SysCall::dup, 0, EMFILE, 0, "", ""},
      {"SESSION send", SysCall::send, 0, EPIPE, 0, "the inventory server closed the connection",
       ""},
      {"SESSION send half way", SysCall::send, 0, EPIPE, 5,
       "the inventory server closed the connection", "SESSI"},
      {"reply read", SysCall::read, 0, ECONNRESET, 0,
       "the inventory server refused the session: ", "SESSION\talice\n"},
  };
  for (const EarlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn server([](int fd) { send_bytes(fd, OK_LINE); });
    SysFaults::clear();
    SysFaults::fail(c.call, c.skip, c.err, c.partial);
    const Outcome run = run_helper(options_for(server), "typed\n");
    SysFaults::clear();
    EXPECT_EQ(run.exit.status, 1);
    EXPECT_EQ(run.exit.err, c.message.empty() ? "" : PREFIX + c.message + "\n");
    EXPECT_EQ(run.out, "");
    if (c.first_line) {
      EXPECT_EQ(server.first_line(), *c.first_line);
    }
  }
}

struct RelayCase {
  std::string name;
  SysCall call;
  int skip;  // the SESSION send and the reply read come first
  int err;
  std::string out;
};

// A skip of 1 passes over the SESSION exchange, so the fault lands on the first relay call. The
// input "typed\n" has 6 bytes: a failed read or send leaves the server with 0 of them, a failed
// poll with all 6.
TEST_F(HelperFaults, FailureInTheInputDirectionEndsOnlyThatDirection) {
  const std::vector<RelayCase> cases = {
      {"input read", SysCall::read, 1, EIO, "input ended after 0 bytes\n"},
      {"send to the server", SysCall::send, 1, EPIPE, "input ended after 0 bytes\n"},
      // Without poll the input is read without waiting; all still passes.
      {"poll", SysCall::poll, 0, ENOMEM, "input ended after 6 bytes\n"},
  };
  for (const RelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn server([](int fd) {
      send_bytes(fd, OK_LINE);
      // Returns only when the helper ends its sending side. The line sent afterwards therefore
      // shows both that the input direction was ended and that the other one still works.
      const std::string input = receive_all(fd);
      send_bytes(fd, "input ended after " + std::to_string(input.size()) + " bytes\n");
    });
    SysFaults::clear();
    SysFaults::fail(c.call, c.skip, c.err);
    const Outcome run = run_helper(options_for(server), "typed\n");
    SysFaults::clear();
    EXPECT_EQ(run.exit.status, 0);
    EXPECT_EQ(run.exit.err, "");
    EXPECT_EQ(run.out, c.out);
  }
}

// The reply is taken with read and the relay receives with recv, so a skip of 0 spares the OK
// line. The input pipe stays open, which means the helper can only return by giving up on input
// that has not ended.
TEST_F(HelperFaults, FailedReceiveEndsTheRelayAsTheServersEndDoes) {
  StandIn server([](int fd) {
    send_bytes(fd, OK_LINE);
    receive_all(fd);
    send_bytes(fd, "too late\n");
  });
  SysFaults::fail(SysCall::recv, 0, ECONNRESET);
  const Outcome run = run_helper(options_for(server), "", /*close_input=*/false);
  EXPECT_TRUE(run.ended) << "the helper waited for input after the receive failed";
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.exit.err, "");
  EXPECT_EQ(run.out, "");
}

// The first write to standard output fails, so neither "first" nor the later "then typed" may
// appear, yet the typed bytes must still reach the server.
TEST_F(HelperFaults, FailedOutputLetsTheInputGoOn) {
  std::string received;
  StandIn server([&](int fd) {
    send_bytes(fd, std::string(OK_LINE) + "first\n");
    received = receive_all(fd);
    send_bytes(fd, "then " + received);
  });
  SysFaults::fail(SysCall::write, 0, EPIPE);
  const Outcome run = run_helper(options_for(server), "typed\n");
  // Joins the serving thread, which writes received; reading the string before that would be a
  // data race.
  server.first_line();
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.exit.err, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(received, "typed\n");
}

TEST_F(HelperFaults, FailedShutdownIsIgnored) {
  StandIn server([](int fd) { send_bytes(fd, std::string(OK_LINE) + "bye\n"); });
  SysFaults::fail(SysCall::shutdown, 0, ENOTCONN);
  const Outcome run = run_helper(options_for(server), "");
  // Shows that the fault was really met: the helper did call shutdown, once, and went on to pass
  // "bye".
  EXPECT_EQ(SysFaults::count(SysCall::shutdown), 1);
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.exit.err, "");
  EXPECT_EQ(run.out, "bye\n");
}

struct IdCase {
  std::string name;
  SysCall call;
  int err;
  std::string message;
};

// The command would give the usable name "alice" if nothing failed, so the error comes from the
// planned fault alone. A failed read counts as empty output, while a failed wait discards the
// name, since the exit status is unknown.
TEST_F(HelperFaults, FailureRunningIdNamesTheCause) {
  const std::vector<IdCase> cases = {
      {"pipe", SysCall::pipe, EMFILE, "cannot run id: " + os_error(EMFILE)},
      {"spawn", SysCall::spawn, EAGAIN, "cannot run id: " + os_error(EAGAIN)},
      // The output, lost, is no name.
      {"read", SysCall::read, EIO, "'' is not a usable name"},
      {"wait", SysCall::waitpid, ECHILD, "id -un failed"},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    SysFaults::clear();
    SysFaults::fail(c.call, 0, c.err);
    const Result<std::string> got = helper::name_from_command({"printf", "alice\n"});
    SysFaults::clear();
    ASSERT_FALSE(got.ok()) << *got;
    EXPECT_EQ(got.error(), c.message);
    // The program whose end was not waited for.
    if (c.call == SysCall::waitpid) ::waitpid(-1, nullptr, 0);
  }
}

}  // namespace
