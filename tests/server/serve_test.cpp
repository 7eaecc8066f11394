#include "server/serve.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "store/sys.h"
#include "support/temp_folder.h"

namespace server {
namespace {

using namespace std::chrono_literals;

// A listening socket in a fresh folder, and clients of it.
class Serving : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SysFaults::clear();
    dir = folder.path();
    auto fd = listen_on_socket(dir + "/test.sock", 0600, std::nullopt);
    ASSERT_TRUE(fd.ok()) << fd.error();
    listener = store::Fd(*fd);
    loop.listener = listener.get();
    loop.name = "test";
    loop.slots = std::make_shared<ConnectionSlots>(4);
    loop.busy_reply = "busy\n";
  }
  void TearDown() override {
    // The connection threads are detached: wait until each gave its slot back.
    while (loop.slots && loop.slots->open() != 0) std::this_thread::yield();
    store::SysFaults::clear();
  }

  store::Fd connect_client() {
    store::Fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = dir + "/test.sock";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Only so that a fault shows as a failure rather than a hang.
    timeval tv{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  // Everything the peer sends until it closes; "<no end>" when it does not.
  static std::string read_to_end(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n == 0) return out;
      if (n < 0) return out + "<no end>";
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

  test_support::TempFolder folder{"cv-serve"};
  std::string dir;
  store::Fd listener;
  AcceptLoop loop;
};

TEST_F(Serving, FailedAcceptBacksOffAndTheLoopKeepsServing) {
  loop.body = [](store::Fd& fd) {
    (void)store::send_all_by(fd.get(), "hi\n", std::chrono::steady_clock::now() + 5s);
  };
  AcceptState s;
  store::Fd client = connect_client();
  store::SysFaults::fail_always(store::SysCall::accept, EMFILE);
  testing::internal::CaptureStderr();
  accept_next(loop, s);
  EXPECT_EQ(s.backoff, 20ms);
  accept_next(loop, s);
  EXPECT_EQ(s.backoff, 40ms);
  std::string log = testing::internal::GetCapturedStderr();
  // The second failure within the minute is held back by the log gate.
  EXPECT_EQ(log, "corvaned: cannot take a connection on the test socket (" +
                     store::os_error_text(EMFILE) +
                     "); waiting a moment (1 since the last such message)\n");
  for (int i = 0; i < 5; ++i) accept_next(loop, s);
  EXPECT_EQ(s.backoff, 1000ms);
  store::SysFaults::clear();
  accept_next(loop, s);
  EXPECT_EQ(s.backoff, 10ms);
  EXPECT_EQ(read_to_end(client.get()), "hi\n");
}

TEST_F(Serving, FailureInAConnectionThreadIsLoggedAndClosesItsDescriptors) {
  std::atomic<int> second{-1};
  loop.body = [&second](store::Fd& fd) {
    // The session protocol's connection holds more than one descriptor.
    store::Fd copy(::dup(fd.get()));
    second = copy.get();
    throw std::runtime_error("out of luck");
  };
  AcceptState s;
  store::Fd client = connect_client();
  testing::internal::CaptureStderr();
  accept_next(loop, s);
  // Both server ends closed: the client reads the end of input.
  EXPECT_EQ(read_to_end(client.get()), "");
  while (loop.slots->open() != 0) std::this_thread::yield();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "corvaned: a connection on the test socket ended on a failure (out of luck) "
            "(1 since the last such message)\n");
  EXPECT_GE(second.load(), 0);
}

TEST_F(Serving, FullLoopSendsTheBusyReplyAndCloses) {
  loop.slots = std::make_shared<ConnectionSlots>(0);
  loop.body = [](store::Fd&) { ADD_FAILURE() << "served past the limit"; };
  AcceptState s;
  store::Fd client = connect_client();
  // A short send is carried on to the end of the reply.
  store::SysFaults::fail(store::SysCall::send, 0, 0, 2);
  testing::internal::CaptureStderr();
  accept_next(loop, s);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("the test socket is full (0 connections); turned one away"), std::string::npos)
      << log;
  EXPECT_EQ(read_to_end(client.get()), "busy\n");
  EXPECT_GE(store::SysFaults::count(store::SysCall::send), 2);
}

TEST_F(Serving, TheSlotIsBackBeforeThePeerSeesTheEnd) {
  // A peer that comes back as soon as its answer ends must find its slot
  // free, not be turned away by its own last connection.
  loop.slots = std::make_shared<ConnectionSlots>(1);
  loop.body = [](store::Fd& fd) {
    (void)store::send_all_by(fd.get(), "hi\n", std::chrono::steady_clock::now() + 5s);
  };
  AcceptState s;
  for (int i = 0; i < 20; ++i) {
    store::Fd client = connect_client();
    accept_next(loop, s);
    EXPECT_EQ(read_to_end(client.get()), "hi\n");
    EXPECT_EQ(loop.slots->open(), 0u) << "connection " << i;
  }
}

TEST_F(Serving, ListenFailuresNameTheirCause) {
  const std::string path = dir + "/other.sock";
  struct Case {
    store::SysCall call;
    int err;
    std::string message;
  };
  const std::vector<Case> cases = {
      {store::SysCall::socket, EMFILE, "cannot listen on " + path + ": "},
      {store::SysCall::bind, EACCES, "cannot listen on " + path + ": "},
      {store::SysCall::listen, EADDRINUSE, "cannot listen on " + path + ": "},
      {store::SysCall::chown, EPERM, "cannot give " + path + " to the folder's group: "},
      {store::SysCall::chmod, EPERM, "cannot set the mode of " + path + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    store::SysFaults::fail(c.call, 0, c.err);
    auto fd = listen_on_socket(path, 0660, ::getgid());
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error(), c.message + store::os_error_text(c.err));
    store::SysFaults::clear();
  }
}

TEST_F(Serving, APeerThatCannotBeToldIsTurnedAway) {
  loop.own_account_only = true;
  loop.body = [](store::Fd&) { ADD_FAILURE() << "served a stranger"; };
  AcceptState s;
  store::Fd client = connect_client();
  store::SysFaults::fail(store::SysCall::peer_uid, 0, ENOTCONN);
  testing::internal::CaptureStderr();
  accept_next(loop, s);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "corvaned: the test socket turned away a connection of user unknown, not this account "
            "(1 since the last such message)\n");
  EXPECT_EQ(read_to_end(client.get()), "");
}

}  // namespace
}  // namespace server
