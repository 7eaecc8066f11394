/*
 * Sends through real socket pairs and checks what reaches the other end, with short sends, failed
 * sends and failed polls injected through store::SysFaults. Each send gets a deadline, far off
 * unless the deadline itself is tested. The last test follows one descriptor through moves of
 * store::Fd and counts the closes.
 */
#include "store/sys.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

using namespace std::chrono_literals;

class SendAllBy : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SysFaults::clear();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = store::Fd(fds[0]);
    peer = store::Fd(fds[1]);
  }
  void TearDown() override { store::SysFaults::clear(); }
  // Shuts down our sending side first, so that recv returns 0 once the buffered bytes are read;
  // without it the loop would wait forever. Nothing can be sent on this pair afterwards.
  std::string received() {
    ::shutdown(ours.get(), SHUT_WR);
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(peer.get(), buf, sizeof buf, 0);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  static std::chrono::steady_clock::time_point soon() {
    return std::chrono::steady_clock::now() + 5s;
  }

  store::Fd ours, peer;
};

TEST_F(SendAllBy, ShortSendsAreCarriedOn) {
  // Errno 0 with a count of 2 is a short send and not a failure: "he" goes out first and the rest
  // must follow.
  store::SysFaults::fail(store::SysCall::send, 0, 0, 2);
  EXPECT_TRUE(store::send_all_by(ours.get(), "hello\n", soon()).ok());
  EXPECT_EQ(received(), "hello\n");
}

TEST_F(SendAllBy, FailedSendsNameTheirCause) {
  struct Case {
    std::string name;
    int err;
    std::size_t partial;
    std::string arrived;
  };
  for (const Case& c : {Case{"failed", EPIPE, 0, ""}, Case{"half way", ECONNRESET, 3, "hel"}}) {
    SCOPED_TRACE(c.name);
    // Each case needs a new socket pair, because received() has shut down the one before.
    // Assigning the new descriptors also releases the old ones.
    SetUp();
    store::SysFaults::fail(store::SysCall::send, 0, c.err, c.partial);
    Status s = store::send_all_by(ours.get(), "hello\n", soon());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), store::os_error_text(c.err));
    EXPECT_EQ(received(), c.arrived);
  }
}

TEST_F(SendAllBy, APeerThatDoesNotReadRunsOutTheDeadline) {
  // Far more than the socket buffers hold.
  std::string big(16 << 20, 'x');
  Status s = store::send_all_by(ours.get(), big, std::chrono::steady_clock::now() + 50ms);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "the time is up");
}

TEST_F(SendAllBy, AFailedPollEndsTheSend) {
  std::string big(16 << 20, 'x');
  // The text overfills the socket buffers, so the send has to wait for room and so runs into the
  // failing poll.
  store::SysFaults::fail(store::SysCall::poll, 0, ENOMEM);
  Status s = store::send_all_by(ours.get(), big, soon());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), store::os_error_text(ENOMEM));
}

TEST(Fd, ClosesOnceWhereverItGoes) {
  store::SysFaults::clear();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  store::Fd peer(fds[1]);
  {
    store::Fd a(fds[0]);
    store::Fd b(std::move(a));
    EXPECT_FALSE(a);
    store::Fd c;
    c = std::move(b);
    EXPECT_EQ(c.get(), fds[0]);
  }
  // Only c still held the descriptor at the end of the block; a close by a or b as well would make
  // this more than one.
  EXPECT_EQ(store::SysFaults::count(store::SysCall::close), 1);
  char byte;
  EXPECT_EQ(::recv(peer.get(), &byte, 1, 0), 0);  // the other end is closed
}

}  // namespace
