/*
 * Drives store::send_all_by, store::Fd and the store's system call wrappers against real sockets,
 * files and child processes, with failures planned through store::SysFaults. The plan and its call
 * counts belong to no object and outlive a test, so each test starts by clearing them, in the
 * fixture's SetUp or by itself. What goes into one end of a socket pair is read back from the
 * other, so the tests judge what arrived as well as the returned Status.
 */
#include "store/sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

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
  // Shuts our sending side first, so that recv ends with 0 once the bytes are drained; without
  // that the loop would block on an open, empty stream. After this call the pair can't carry
  // another send.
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
  // Error 0 with a partial count of 2 makes a short send, not a failed one: "he" goes out first,
  // and send_all_by has to follow with "llo\n".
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
    // received() shuts the sending side, so each case needs a fresh pair; SetUp also drops the
    // plan of the case before.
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
  // The text must overfill the socket buffers: a short one would go out without waiting, and the
  // planned poll fault would not be met.
  std::string big(16 << 20, 'x');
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
  // a and b gave their descriptor away, so the end of the block closes it once, through c. peer
  // lives outside the block and is still open here, so it adds nothing to the count.
  EXPECT_EQ(store::SysFaults::count(store::SysCall::close), 1);
  char byte;
  EXPECT_EQ(::recv(peer.get(), &byte, 1, 0), 0);  // the other end is closed
}

// Each call does its work while no fault is set, and fails as the system
// would, with the planned errno, when one is.
TEST(SysCalls, EachDoesItsWorkOrFailsAsPlanned) {
  using store::SysCall;
  store::SysFaults::clear();
  test_support::TempFolder dir("cv-sys");
  const std::string file = dir.path() + "/f";
  store::Fd made(store::sys_open(file, O_WRONLY | O_CREAT, 0600));
  ASSERT_TRUE(made);
  const std::string real = std::filesystem::canonical(file).string();
  auto cloexec = [](int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; };
  // Each gives 0 when the call did its work, else the errno it failed with.
  struct Case {
    SysCall call;
    std::function<int()> run;
  };
  const std::vector<Case> cases = {
      {SysCall::stat,
       [&] {
         struct stat st {};
         if (store::sys_stat(file, &st) != 0) return errno;
         // -1 stands for a call that succeeded with a wrong result; it is neither 0 nor an errno
         // value, so it passes neither check in the loop below.
         return S_ISREG(st.st_mode) ? 0 : -1;
       }},
      {SysCall::realpath,
       [&] {
         auto p = store::sys_realpath(dir.path() + "/./f");
         if (!p) return errno;
         return *p == real ? 0 : -1;
       }},
      {SysCall::getcwd,
       [] {
         auto c = store::sys_getcwd();
         if (!c) return errno;
         return *c == std::filesystem::current_path().string() ? 0 : -1;
       }},
      {SysCall::chmod,
       [&] {
         if (store::sys_chmod(file, 0640) != 0) return errno;
         struct stat st {};
         ::stat(file.c_str(), &st);
         return (st.st_mode & 0777) == 0640 ? 0 : -1;
       }},
      {SysCall::chown,
       [&] { return store::sys_chown(file, static_cast<uid_t>(-1), ::getgid()) == 0 ? 0 : errno; }},
      {SysCall::dup,
       [&] {
         store::Fd d(store::sys_dup(made.get()));
         if (!d) return errno;
         return cloexec(d.get()) ? 0 : -1;
       }},
      {SysCall::peer_uid,
       [] {
         int fds[2];
         ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
         store::Fd a(fds[0]), b(fds[1]);
         uid_t uid = 0;
         if (store::sys_peer_uid(a.get(), &uid) != 0) return errno;
         return uid == ::geteuid() ? 0 : -1;
       }},
      {SysCall::pipe,
       [&] {
         int fds[2];
         if (store::sys_pipe(fds) != 0) return errno;
         store::Fd a(fds[0]), b(fds[1]);
         return cloexec(a.get()) && cloexec(b.get()) ? 0 : -1;
       }},
      {SysCall::spawn,
       [] {
         char sh[] = "sh", c[] = "-c", exit3[] = "exit 3";
         char* argv[] = {sh, c, exit3, nullptr};
         pid_t pid = 0;
         // sys_spawn gives the error number as its result, where the other cases read it from
         // errno.
         if (int err = store::sys_spawn(&pid, "sh", nullptr, nullptr, argv, environ)) return err;
         int status = 0;
         ::waitpid(pid, &status, 0);
         return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? 0 : -1;
       }},
      {SysCall::waitpid,
       [] {
         const pid_t pid = ::fork();
         if (pid == 0) ::_exit(3);
         int status = 0;
         const pid_t got = store::sys_waitpid(pid, &status);
         // The plain waitpid below may change errno, so it is saved first. That second wait reaps
         // the child when the planned fault kept sys_waitpid from doing so; otherwise a zombie
         // would stay.
         const int err = errno;
         if (got != pid) ::waitpid(pid, &status, 0);
         if (got != pid) return err;
         return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? 0 : -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    store::SysFaults::clear();
    EXPECT_EQ(c.run(), 0);
    // An error that none of them would give here.
    store::SysFaults::fail(c.call, 0, EXDEV);
    EXPECT_EQ(c.run(), EXDEV);
    // One real call and one planned failure: a failed call is counted too, and fail() leaves the
    // earlier count standing.
    EXPECT_EQ(store::SysFaults::count(c.call), 2);
  }
  store::SysFaults::clear();
}

}  // namespace
