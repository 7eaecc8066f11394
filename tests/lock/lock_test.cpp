/*
 * Exercises a lock file that stands beside a journal and names its holder by pid, host, boot, pid
 * namespace and start time. Most tests put a lock text on disk, call lock::acquire, and then check
 * which side of the returned variant came back and what the folder holds. Forked children supply
 * pids that are running or have ended. store::SysFaults makes chosen system calls fail; no test
 * object holds its plan, so the fixture clears it before and after each test. The last tests check
 * parsing, cleaning and comparing without taking a lock.
 */
#include "lock/lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "store/sys.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

// A child that lives until the test kills it.
class LiveChild {
 public:
  LiveChild() {
    pid_ = ::fork();
    // The child must not leave this constructor, or it would run the remaining tests as a second
    // process.
    if (pid_ == 0) {
      // pause returns after a handled signal, hence the loop.
      for (;;) ::pause();
    }
  }
  ~LiveChild() {
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait ends. It also reaps the child, which would
    // otherwise stay as a zombie whose pid still counts as existing.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  pid_t pid_;
};

// The pid of a child that has ended and been reaped.
std::uint32_t gone_pid() {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and the flushing of output buffers that the child inherited from
  // the test process.
  if (pid == 0) ::_exit(0);
  // Waiting matters for the result: until it is reaped, an ended child still answers to kill with
  // signal 0.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<std::uint32_t>(pid);
}

class LockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SysFaults::clear();
    // Lock paths come back with symlinks resolved, so the expected ones must start from a resolved
    // folder too, even where the temporary folder is reached through a link.
    dir = fs::canonical(folder.path()).string();
    journal = dir + "/corvane.journal";
    lock_path = journal + ".lock";
    // The identity that acquire is expected to write, used both as the expected text and as the
    // base for altered locks.
    own = lock::own_info();
  }
  // A test stopped by a failed ASSERT may leave a planned failure behind, which would then strike
  // the next test.
  void TearDown() override { store::SysFaults::clear(); }

  // A missing file reads as an empty string here, so tests that care about existence ask
  // fs::exists or names().
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces the whole content, and the stream closes on return, so the next acquire sees the
  // complete text.
  static void put(const std::string& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Directory order is unspecified, so the names are sorted before they are compared. Listing the
  // whole folder also reveals helper files left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A lock as this computer would write it for another process.
  lock::LockInfo here(std::uint32_t pid) const {
    // Host, boot and pid namespace are copied from this process, and pid and start are replaced.
    // For a pid that is gone process_start gives nothing, so here(gone_pid()) yields a text with
    // no start line.
    lock::LockInfo info = own;
    info.pid = pid;
    info.start = lock::process_start(pid);
    return info;
  }

  test_support::TempFolder folder{"cv_lock"};
  std::string dir, journal, lock_path;
  lock::LockInfo own;
};

TEST_F(LockFile, OwnIdentityOnThisSystem) {
  EXPECT_EQ(own.pid, own_pid());
  ASSERT_TRUE(own.host.has_value());
#ifdef __linux__
  EXPECT_TRUE(own.boot.has_value());
  EXPECT_TRUE(own.pidns.has_value());
  // ASSERT rather than EXPECT, because the next line dereferences the value.
  ASSERT_TRUE(own.start.has_value());
  // rfind from position 0 is a starts-with test. The prefix tells by which method the start time
  // was read, and same_start compares values of one method.
  EXPECT_EQ(own.start->rfind("proc:", 0), 0u) << *own.start;
#endif
}

TEST_F(LockFile, EmptyFolderGetsTheLock) {
  auto r = lock::acquire(journal);
  // The message after << is evaluated on failure alone, when the variant does hold a LockError, so
  // this std::get does not throw.
  ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r)) << std::get<lock::LockError>(r).fmt();
  auto& guard = std::get<lock::LockGuard>(r);
  EXPECT_EQ(guard.path(), lock_path);
  EXPECT_EQ(guard.pid(), own_pid());

  std::string text = slurp(lock_path);
  EXPECT_EQ(text, own.text());
  // The pid stands alone on the first line, the part that lock::read_pid reads.
  EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(own_pid()));
#ifdef __linux__
  EXPECT_NE(text.find("\nhost="), std::string::npos);
  EXPECT_NE(text.find("\nboot="), std::string::npos);
  EXPECT_NE(text.find("\npidns="), std::string::npos);
  EXPECT_NE(text.find("\nstart=proc:"), std::string::npos);
#endif
  // The mask leaves the nine permission bits, and 0600 means the owner alone may read and write.
  EXPECT_EQ(fs::status(lock_path).permissions() & fs::perms::all, fs::perms(0600));
  // Nothing used while making the lock may stay beside it.
  EXPECT_EQ(names(), std::vector<std::string>{"corvane.journal.lock"});
}

TEST_F(LockFile, LockTextLines) {
  lock::LockInfo info;
  info.pid = 42;
  info.host = "h";
  info.start = "proc:7";
  // A field that is not set gives no line at all, rather than an empty one.
  EXPECT_EQ(info.text(), "42\nhost=h\nstart=proc:7\n");
  info.boot = " b\n";
  // Values are cleaned on the way out, since the raw LF in boot would break the line layout. Lines
  // keep a fixed order: boot comes before start although it was set later.
  EXPECT_EQ(info.text(), "42\nhost=h\nboot=b\nstart=proc:7\n");
}

TEST_F(LockFile, SecondAcquireInTheSameProcessIsRefused) {
  // The guard has to stay alive for the whole test, because its destructor would delete the lock.
  auto first = lock::acquire(journal);
  ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(first));
  std::string before = slurp(lock_path);

  // The file names a running process with a matching start time. That this process is the caller
  // itself does not make the lock stale.
  auto second = lock::acquire(journal);
  ASSERT_TRUE(std::holds_alternative<lock::LockError>(second));
  const auto& e = std::get<lock::LockError>(second);
  EXPECT_EQ(e.kind, lock::LockError::Kind::InUse);
  EXPECT_EQ(e.pid, own_pid());
  EXPECT_EQ(e.fmt(),
            "another copy of Corvanum (process " + std::to_string(own_pid()) +
                ") has these files open. Close it first, or if it is not running, delete " +
                lock_path);
  // A refused attempt must not rewrite the holder's file.
  EXPECT_EQ(slurp(lock_path), before);
}

struct JudgedCase {
  std::string name;
  // Builds the lock text from the fixture's own identity and two pids.
  std::function<lock::LockInfo(const lock::LockInfo& own, std::uint32_t live, std::uint32_t gone)>
      make;
  // Stale means acquire takes the lock over and writes its own text.
  bool stale;  // else InUse by the lock's pid
};

TEST_F(LockFile, LocksOfThisComputerAreJudgedByTheirProcess) {
  using lock::LockInfo;
  // A lock of this computer is stale if its process is gone, its boot differs or its start time
  // differs. Where the start is absent or was read by another method, the pid decides: a running
  // foreign process keeps the lock, while the caller's own pid counts as left over from an earlier
  // process.
  std::vector<JudgedCase> cases = {
      {"process gone",
       [](const LockInfo& o, std::uint32_t, std::uint32_t g) {
         LockInfo i = o;
         i.pid = g;
         return i;
       },
       true},
      {"other boot, live pid",
       [](const LockInfo& o, std::uint32_t l, std::uint32_t) {
         LockInfo i = o;
         i.pid = l;
         // Pid and start time both fit the running child here, so the boot value alone has to make
         // the lock stale.
         i.boot = "another-boot";
         i.start = lock::process_start(l);
         return i;
       },
       true},
      {"live pid, other start time",
       [](const LockInfo& o, std::uint32_t l, std::uint32_t) {
         LockInfo i = o;
         i.pid = l;
         // The number is in use again but by a process that started at another time, so the holder
         // is gone although its pid is alive.
         i.start = "proc:1";
         return i;
       },
       true},
      {"own pid, other start time",
       [](const LockInfo& o, std::uint32_t, std::uint32_t) {
         LockInfo i = o;
         i.start = "proc:1";
         return i;
       },
       true},
      {"own pid, start of another method",
       [](const LockInfo& o, std::uint32_t, std::uint32_t) {
         LockInfo i = o;
         // Compared with a proc: start this gives Unknown, not Different, so the verdict rests on
         // the rule for the caller's own pid.
         i.start = "ps:Mon Jan  1 00:00:00 2024";
         return i;
       },
       true},
      {"own pid, no start",
       [](const LockInfo& o, std::uint32_t, std::uint32_t) {
         LockInfo i = o;
         i.start.reset();
         return i;
       },
       true},
      {"pid line only, gone",
       [](const LockInfo&, std::uint32_t, std::uint32_t g) {
         // A text with nothing but a pid is judged as a lock of this computer, unlike one that has
         // a start but no host.
         LockInfo i;
         i.pid = g;
         return i;
       },
       true},
      {"live pid, same start",
       [](const LockInfo& o, std::uint32_t l, std::uint32_t) {
         LockInfo i = o;
         i.pid = l;
         i.start = lock::process_start(l);
         return i;
       },
       false},
      {"live pid, start of another method",
       [](const LockInfo& o, std::uint32_t l, std::uint32_t) {
         LockInfo i = o;
         i.pid = l;
         // An Unknown comparison must not cost a running process its lock, so the doubt goes in
         // the holder's favour.
         i.start = "ps:Mon Jan  1 00:00:00 2024";
         return i;
       },
       false},
      {"live pid, no start",
       [](const LockInfo& o, std::uint32_t l, std::uint32_t) {
         LockInfo i = o;
         i.pid = l;
         i.start.reset();
         return i;
       },
       false},
      {"pid line only, live",
       [](const LockInfo&, std::uint32_t l, std::uint32_t) {
         LockInfo i;
         i.pid = l;
         return i;
       },
       false},
  };
  LiveChild child;
  // Taken while the child is running, so the two pids cannot be the same number.
  std::uint32_t gone = gone_pid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LockInfo written = c.make(own, child.pid(), gone);
    put(lock_path, written.text());
    auto r = lock::acquire(journal);
    if (c.stale) {
      ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r)) << std::get<lock::LockError>(r).fmt();
      // The old text is replaced as a whole, and the file list below shows that the stale lock,
      // once moved aside, was deleted too.
      EXPECT_EQ(slurp(lock_path), own.text());
      EXPECT_EQ(names(), std::vector<std::string>{"corvane.journal.lock"});
      // Called by hand so that the missing file can be checked before r is destroyed.
      std::get<lock::LockGuard>(r).release();
      EXPECT_FALSE(fs::exists(lock_path));
    } else {
      ASSERT_TRUE(std::holds_alternative<lock::LockError>(r));
      const auto& e = std::get<lock::LockError>(r);
      EXPECT_EQ(e.kind, lock::LockError::Kind::InUse) << e.fmt();
      EXPECT_EQ(e.pid, written.pid);
      // The refused lock must stay byte for byte as its holder wrote it.
      EXPECT_EQ(slurp(lock_path), written.text());
      // No guard owns this file, so nothing else would remove it before the next case.
      fs::remove(lock_path);
    }
  }
}

TEST_F(LockFile, LocksOfAnotherPlaceAreNotTouched) {
  // change turns a lock of this computer into one from elsewhere, and shown_host is how the
  // message names that place.
  struct Case {
    std::string name;
    std::function<void(lock::LockInfo&)> change;
    std::string shown_host;
  };
  std::vector<Case> cases = {
      {"other host", [](lock::LockInfo& i) { i.host = "far-away"; }, "far-away"},
      {"other pid namespace", [](lock::LockInfo& i) { i.pidns = "pid:[1]"; }, *own.host},
      {"boot missing on the lock", [](lock::LockInfo& i) { i.boot.reset(); }, *own.host},
      {"start line only",
       [](lock::LockInfo& i) {
         // What remains is a pid and a start time. The start shows that more than a bare pid was
         // written, but no line tells on which computer, so the pid cannot be looked up here.
         i.host.reset();
         i.boot.reset();
         i.pidns.reset();
       },
       "an unknown computer"},
  };
#ifndef __linux__
  // Removes the second and third cases, [1, 3), which alter pidns and boot; those are sure to be
  // set on Linux alone.
  cases.erase(cases.begin() + 1, cases.begin() + 3);
#endif
  std::uint32_t gone = gone_pid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lock::LockInfo written = own;
    // With a pid that is gone this lock would be stale if it were local. Getting Elsewhere
    // therefore shows that the place is judged before the process.
    written.pid = gone;
    written.start = "proc:1";
    c.change(written);
    put(lock_path, written.text());
    auto r = lock::acquire(journal);
    ASSERT_TRUE(std::holds_alternative<lock::LockError>(r));
    const auto& e = std::get<lock::LockError>(r);
    EXPECT_EQ(e.kind, lock::LockError::Kind::Elsewhere);
    // The error carries the parsed lock, so equality also shows that text() and parse() agree.
    EXPECT_EQ(e.info, written);
    EXPECT_EQ(e.fmt(),
              "another copy of Corvanum has these files open on another computer or in another "
              "container (" +
                  c.shown_host + ", process " + std::to_string(gone) +
                  "), which cannot be checked from here. Close that copy first; delete " +
                  lock_path + " only if you are sure no copy is running there");
    EXPECT_EQ(slurp(lock_path), written.text());
  }
}

TEST_F(LockFile, TextThatIsNotALockIsInvalid) {
  // Refusal can come at two points. 4294967296 is 2^32 and does not parse as a 32-bit number,
  // while 4294967295 and INT_MAX + 1 = 2147483648 do parse and then fail the pid range. Zero fails
  // that range as well.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"not a number", "abc\nhost=x\n"},
      {"empty", ""},
      {"negative", "-5\n"},
      {"pid 0", "0\n"},
      {"past 32 bits", "4294967296\n"},
      {"largest 32-bit value", "4294967295\n"},
      {"beyond the system's pids", std::to_string(static_cast<unsigned long>(INT_MAX) + 1) + "\n"},
      {"number and text", "12 x\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    put(lock_path, text);
    auto r = lock::acquire(journal);
    ASSERT_TRUE(std::holds_alternative<lock::LockError>(r));
    const auto& e = std::get<lock::LockError>(r);
    EXPECT_EQ(e.kind, lock::LockError::Kind::Invalid);
    EXPECT_EQ(e.fmt(),
              lock_path + " is not a valid lock file. If no other copy is running, delete it");
    // Even a text that makes no sense is kept, and deleting it is left to the user.
    EXPECT_EQ(slurp(lock_path), text);
  }
}

TEST_F(LockFile, PidRange) {
  // kill takes 0 as the caller's whole process group, so it can never stand for a single holder.
  EXPECT_FALSE(lock::pid_in_range(0));
  EXPECT_TRUE(lock::pid_in_range(1));
  EXPECT_TRUE(lock::pid_in_range(own_pid()));
  // Cast to a signed 32-bit pid_t this becomes -1, which kill takes as all processes it may
  // signal.
  EXPECT_FALSE(lock::pid_in_range(4294967295u));
  std::ifstream in("/proc/sys/kernel/pid_max");
  std::uint32_t max = 0;
  // Where /proc is absent the read fails and the system's own limit goes unchecked.
  if (in >> max) {
    EXPECT_TRUE(lock::pid_in_range(max));
    // The limit counts as inside the range: with pid_max at 32768, 32768 passes and 32769 does
    // not.
    EXPECT_FALSE(lock::pid_in_range(max + 1));
  }
}

TEST_F(LockFile, UnfinishedLockThatVanishesIsTakenOver) {
  // Without the LF the digits may be the front of a longer number, 12345 of 123456 for example, so
  // acquire waits before it judges them.
  put(lock_path, "12345");  // its writer has not written the LF yet
  std::thread owner([&] {
    // Well inside the 150 ms or more that acquire waits, as the next test measures, so the file
    // vanishes during the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::remove(lock_path);
  });
  auto r = lock::acquire(journal);
  // Joined before the ASSERT, because returning from the test with a joinable thread would
  // terminate the program.
  owner.join();
  ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r)) << std::get<lock::LockError>(r).fmt();
  EXPECT_EQ(slurp(lock_path), own.text());
}

TEST_F(LockFile, UnfinishedLockIsJudgedAfterWaiting) {
  // Written directly by a copy that died before the LF: judged by its pid.
  put(lock_path, std::to_string(gone_pid()));
  // A steady clock, so that a change of the system time cannot distort the measured wait.
  auto start = std::chrono::steady_clock::now();
  auto r = lock::acquire(journal);
  // Only a lower bound is checked, as a busy machine can make the wait longer but not shorter.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r)) << std::get<lock::LockError>(r).fmt();
}

TEST_F(LockFile, ReleaseOnlyWhileTheFileNamesThisProcess) {
  {
    auto r = lock::acquire(journal);
    ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r));
    // moved is destroyed before r, so the emptied guard's destructor runs when the lock file is
    // already gone.
    lock::LockGuard moved = std::move(std::get<lock::LockGuard>(r));
  }  // both the moved-from and the moved-to guard are gone
  EXPECT_FALSE(fs::exists(lock_path));

  auto r = lock::acquire(journal);
  ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r));
  std::string other = "999999\nhost=elsewhere\n";
  put(lock_path, other);  // another copy took over in between
  // The guard is still live, yet the file now names another process. Deleting it would take the
  // lock from its new holder.
  std::get<lock::LockGuard>(r).release();
  EXPECT_EQ(slurp(lock_path), other);
}

TEST_F(LockFile, FolderWithoutHardLinksGetsTheLockDirectly) {
  // link refuses a name that exists, so it can claim the lock in one step with the text already
  // complete. EPERM is the answer of file systems without hard links, and the lock must then be
  // written under its own name.
  store::SysFaults::fail(store::SysCall::link, 0, EPERM);
  auto r = lock::acquire(journal);
  ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r)) << std::get<lock::LockError>(r).fmt();
  EXPECT_EQ(slurp(lock_path), own.text());
  EXPECT_EQ(fs::status(lock_path).permissions() & fs::perms::all, fs::perms(0600));
  // The file that was to be linked must be gone as well.
  EXPECT_EQ(names(), std::vector<std::string>{"corvane.journal.lock"});
}

TEST_F(LockFile, FailuresToMakeTheLock) {
  // plan sets up the failing calls, and error is the tail of the expected message.
  struct Case {
    std::string name;
    std::function<void()> plan;
    std::string error;
    std::string journal;  // empty: the fixture's
  };
  std::vector<Case> cases = {
      {"write fails", [] { store::SysFaults::fail(store::SysCall::write, 0, EIO); },
       "Input/output error (os error 5)", ""},
      {"sync fails", [] { store::SysFaults::fail(store::SysCall::sync, 0, EIO); },
       "Input/output error (os error 5)", ""},
      {"direct write fails",
       [] {
         store::SysFaults::fail(store::SysCall::link, 0, EPERM);
         // Calls are counted from 0, so this is the second write. The first one succeeds, link is
         // refused, and then writing the lock directly runs out of space; the unfinished lock must
         // be removed again.
         store::SysFaults::fail(store::SysCall::write, 1, ENOSPC);
       },
       "No space left on device (os error 28)", ""},
      {"folder missing", [] {}, "No such file or directory (os error 2)", "/missing"},
      {"lock keeps reappearing",
       [] { store::SysFaults::fail_always(store::SysCall::link, EEXIST); },
       "the lock file kept reappearing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing-folder case gives dir + "/missing/corvane.journal", whose folder is never
    // created.
    std::string j = c.journal.empty() ? journal : dir + c.journal + "/corvane.journal";
    std::string path = j + ".lock";
    c.plan();
    // When link keeps answering EEXIST although no lock file is there, acquire has to give up
    // after some tries instead of looping for good.
    auto r = lock::acquire(j);
    // A planned failure that was not reached would otherwise strike the next case.
    store::SysFaults::clear();
    ASSERT_TRUE(std::holds_alternative<lock::LockError>(r));
    const auto& e = std::get<lock::LockError>(r);
    EXPECT_EQ(e.kind, lock::LockError::Kind::Create);
    EXPECT_EQ(e.fmt(), "cannot create the lock file " + path + ": " + c.error);
    // However the attempt failed, neither a partial lock nor a helper file may remain.
    EXPECT_TRUE(names().empty()) << names().front();
  }
}

// A stale lock is first moved to a name of our own; that move decides.
TEST_F(LockFile, StaleLockThatCannotBeMovedAside) {
  struct Case {
    std::string name;
    int err;
    bool taken;  // else Create with the error, the stale file left
  };
  const std::vector<Case> cases = {
      {"gone in between", ENOENT, true},
      {"not allowed", EACCES, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stale = here(gone_pid()).text();
    put(lock_path, stale);
    // Just the first rename fails. ENOENT says that someone else already moved the stale lock, so
    // acquire tries again; the file is in fact still there, and the second rename moves it. EACCES
    // would not change on a new try, so it is reported.
    store::SysFaults::fail(store::SysCall::rename, 0, c.err);
    auto r = lock::acquire(journal);
    store::SysFaults::clear();
    if (c.taken) {
      ASSERT_TRUE(std::holds_alternative<lock::LockGuard>(r)) << std::get<lock::LockError>(r).fmt();
      EXPECT_EQ(slurp(lock_path), own.text());
      std::get<lock::LockGuard>(r).release();
    } else {
      ASSERT_TRUE(std::holds_alternative<lock::LockError>(r));
      const auto& e = std::get<lock::LockError>(r);
      EXPECT_EQ(e.kind, lock::LockError::Kind::Create);
      EXPECT_EQ(e.fmt(),
                "cannot create the lock file " + lock_path + ": " + store::os_error_text(c.err));
      // A lock that could not be moved aside keeps its text, so a later attempt can judge it
      // afresh.
      EXPECT_EQ(slurp(lock_path), stale);
      fs::remove(lock_path);
    }
    EXPECT_TRUE(names().empty()) << names().front();
  }
}

// The lock that stands there cannot be judged: the cause is said and the
// lock is left as it was.
TEST_F(LockFile, ALockThatCannotBeReadIsReportedAndKept) {
  // This lock is stale and would be taken over if it could be read. Its survival shows that a read
  // error is not taken for a dead holder.
  const std::string standing = here(gone_pid()).text();
  put(lock_path, standing);
  store::SysFaults::fail_always(store::SysCall::read, EIO);
  auto r = lock::acquire(journal);
  store::SysFaults::clear();
  ASSERT_TRUE(std::holds_alternative<lock::LockError>(r));
  const auto& e = std::get<lock::LockError>(r);
  EXPECT_EQ(e.kind, lock::LockError::Kind::Create);
  EXPECT_EQ(e.fmt(), "cannot create the lock file " + lock_path + ": " + store::os_error_text(EIO));
  EXPECT_EQ(slurp(lock_path), standing);
  EXPECT_EQ(names(), std::vector<std::string>{"corvane.journal.lock"});
}

TEST_F(LockFile, LockPathBesideTheJournal) {
  fs::create_directory(dir + "/real");
  put(dir + "/real/corvane.journal", "");
  fs::create_symlink(dir + "/real/corvane.journal", dir + "/link.journal");
  // The relative target is resolved against the folder that holds the link, so it leads to dir +
  // "/real".
  fs::create_symlink("real", dir + "/folder");
  // The lock stands beside the file the link leads to, so two names for one journal share one
  // lock. Placed beside the link, it would let both names be opened at once.
  EXPECT_EQ(lock::lock_path_for(dir + "/link.journal"), dir + "/real/corvane.journal.lock");
  EXPECT_EQ(lock::lock_path_for(dir + "/folder/corvane.journal"),
            dir + "/real/corvane.journal.lock");
  // The journal does not exist yet, so its folder is resolved and the name is added to it.
  EXPECT_EQ(lock::lock_path_for(dir + "/folder/new.journal"), dir + "/real/new.journal.lock");
  // With the folder missing too, nothing can be resolved and the path stays as given.
  EXPECT_EQ(lock::lock_path_for(dir + "/none/new.journal"), dir + "/none/new.journal.lock");

  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  std::string cwd = fs::current_path().string();
  fs::current_path(dir);
  EXPECT_EQ(lock::lock_path_for("new.journal"), dir + "/new.journal.lock");
  fs::current_path(cwd);

  // Where the path cannot be made canonical, following its links is all.
  store::SysFaults::fail_always(store::SysCall::realpath, EACCES);
  // The link at the end of the path is still followed by hand.
  EXPECT_EQ(lock::lock_path_for(dir + "/link.journal"), dir + "/real/corvane.journal.lock");
  // A link in the middle of the path is not, so the folder keeps the name it was given.
  EXPECT_EQ(lock::lock_path_for(dir + "/folder/corvane.journal"),
            dir + "/folder/corvane.journal.lock");
}

TEST(LockInfoParse, Lines) {
  struct Case {
    std::string text;
    // No value means that parse refuses the text.
    std::optional<lock::LockInfo> want;
  };
  auto info = [](std::uint32_t pid, std::optional<std::string> host = {},
                 std::optional<std::string> boot = {}, std::optional<std::string> pidns = {},
                 std::optional<std::string> start = {}) {
    return lock::LockInfo{pid, host, boot, pidns, start};
  };
  // The first line must be a number, with a plus sign, leading zeros and surrounding blanks
  // allowed. After it the last line for a key wins, so an empty host clears an earlier one. Keys
  // are case-sensitive, unknown lines are skipped, and a value starts after the first equals sign,
  // which keeps ps:a=b whole.
  std::vector<Case> cases = {
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"+\n", std::nullopt},
      {"x\n", std::nullopt},
      {"12x\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"4294967296\n", std::nullopt},
      {"4294967295\n", info(4294967295u)},
      {"12", info(12)},
      {"+12\r\n", info(12)},
      {"  007  \n", info(7)},
      {"12\nhost=a\nboot=b\npidns=c\nstart=proc:9\n", info(12, "a", "b", "c", "proc:9")},
      {"12\r\n host = a b \r\n", info(12, "a b")},
      {"12\nhost=a\nhost=b\n", info(12, "b")},
      {"12\nhost=a\nhost= \n", info(12)},
      {"12\nHOST=a\nother=b\nno equals sign\n", info(12)},
      {"12\nstart=ps:a=b\n", info(12, {}, {}, {}, "ps:a=b")},
      {"12\nhost=a\x01"
       "b\n",
       info(12, "a b")},
      {"12\nhost=web\x01\n", info(12, "web")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // parse accepts 4294967295 although acquire refuses it, because the pid range is checked apart
    // from the syntax. Likewise 12 without an LF parses, and waiting for the rest is left to
    // acquire.
    EXPECT_EQ(lock::LockInfo::parse(c.text), c.want);
  }
}

TEST(LockCleanValue, ControlCharactersBecomeSpaces) {
  // Controls turn into spaces first and the ends are trimmed afterwards, so "web\x01" becomes "web
  // " and then "web". U+0080 to U+009F count as controls too. Each gives its own space and inner
  // runs are not merged, hence the two spaces between a and b. If nothing is left there is no
  // value.
  std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {"\u00a0", std::nullopt},
      {"  a\tb  ", "a b"},
      {"a\x7f"
       "b",
       "a b"},
      {"a\u0085b", "a b"},
      {"a\u0080\u009fb", "a  b"},
      {"\u0080x", "x"},
      {"web\x01", "web"},
      {"\x01 web \u009f", "web"},
      {"\x01\x02", std::nullopt},
      {"h\u00e9te", "h\u00e9te"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(lock::clean_value(in), want);
  }
}

TEST(LockSameStart, OnlyOneMethodCompares) {
  using lock::StartMatch;
  struct Case {
    std::optional<std::string> a, b;
    StartMatch want;
  };
  // The part before the colon names the method. Different needs one method and two values, as with
  // proc:1 and proc:2; a missing side or two methods give Unknown. Texts without a prefix can
  // still be equal to each other.
  std::vector<Case> cases = {
      {std::nullopt, "proc:1", StartMatch::Unknown}, {"proc:1", std::nullopt, StartMatch::Unknown},
      {"proc:1", "ps:1", StartMatch::Unknown},       {"odd", "proc:odd", StartMatch::Unknown},
      {"proc:1", "proc:1", StartMatch::Same},        {"odd", "odd", StartMatch::Same},
      {"proc:1", "proc:2", StartMatch::Different},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lock::same_start(c.a, c.b), c.want) << c.a.value_or("-") << " " << c.b.value_or("-");
  }
}

TEST(LockProcesses, AliveAndStart) {
  EXPECT_TRUE(lock::pid_alive(own_pid()));
  std::uint32_t gone = gone_pid();
  EXPECT_FALSE(lock::pid_alive(gone));
  // No process means no start time, rather than an error.
  EXPECT_EQ(lock::process_start(gone), std::nullopt);
  {
    LiveChild child;
    EXPECT_TRUE(lock::pid_alive(child.pid()));
    auto start = lock::process_start(child.pid());
    ASSERT_TRUE(start.has_value());
    // A running process must give the same start each time it is asked, or its own lock would soon
    // look stale to others.
    EXPECT_EQ(lock::same_start(start, lock::process_start(child.pid())), lock::StartMatch::Same);
  }
}

TEST(LockReadPid, FirstLine) {
  // mkstemp writes the chosen name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/cv_lock_pid_XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"77\nhost=x\n", 77}, {" 77\r\n", 77},          {"x\n", std::nullopt},
      {"", std::nullopt},   {"\xff\n", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    // The temporary stream closes at the end of this statement, so read_pid finds the text on
    // disk.
    std::ofstream(tmpl, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(lock::read_pid(tmpl), want) << text;
  }
  ::unlink(tmpl);
  // A missing file gives the same answer as a first line that is no number.
  EXPECT_EQ(lock::read_pid(tmpl), std::nullopt);
}

}  // namespace
