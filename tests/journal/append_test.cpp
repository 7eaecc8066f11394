#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fixture.h"
#include "journal/journal.h"
#include "store/sys.h"

namespace fs = std::filesystem;

namespace {

using journal::JournalEntry;
using journal::JournalOp;
using journal_test::entry;
using journal_test::slurp;
using journal_test::spit;
using store::SysCall;
using store::SysFaults;

std::vector<JournalEntry> txn(std::uint64_t first_seq, std::uint64_t txn, std::size_t lines) {
  std::vector<JournalEntry> es;
  for (std::size_t i = 0; i < lines; ++i) {
    es.push_back(entry(JournalOp::Ins, "sites", first_seq + i, 1, {"S" + std::to_string(i)},
                       first_seq + i, txn, i + 1 == lines, "S"));
  }
  return es;
}

std::string lines_of(const std::vector<JournalEntry>& es) {
  std::string s;
  for (const JournalEntry& e : es) s += journal::format_line(e) + "\n";
  return s;
}

class Append : public journal_test::TempDir {
 protected:
  std::string cannot(int err) {
    return "cannot write the change history " + path + ": " + store::os_error_text(err);
  }
};

TEST_F(Append, FirstCommitCreatesThePrivateFileAndSyncsItsFolder) {
  std::vector<JournalEntry> t1 = txn(1, 1, 3);
  ASSERT_TRUE(journal::append_lines(path, t1).ok());
  EXPECT_EQ(slurp(path), lines_of(t1));
  EXPECT_EQ(journal_test::mode_of(path), 0600u);
  EXPECT_EQ(SysFaults::count(SysCall::sync), 2);   // the file, then its folder
  EXPECT_EQ(SysFaults::count(SysCall::write), 1);  // one buffer

  SysFaults::clear();
  std::vector<JournalEntry> t2 = txn(4, 2, 1);
  ASSERT_TRUE(journal::append_lines(path, t2).ok());
  EXPECT_EQ(SysFaults::count(SysCall::sync), 1);
  EXPECT_EQ(slurp(path), lines_of(t1) + lines_of(t2));

  journal::Journal j = journal::read(path, false);
  ASSERT_FALSE(j.problem);
  EXPECT_EQ(j.entries.size(), 4u);
  EXPECT_TRUE(j.entries[2].commit);
  EXPECT_FALSE(j.entries[1].commit);
}

TEST_F(Append, CannotOpen) {
  std::string missing = dir + "/nowhere/corvane.journal";
  Status s = journal::append_lines(missing, txn(1, 1, 1));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(),
            "cannot write the change history " + missing + ": " + store::os_error_text(ENOENT));
  spit(path, "");
  SysFaults::fail(SysCall::open, 1, EACCES);  // the second opening, of the existing file
  s = journal::append_lines(path, txn(1, 1, 1));
  EXPECT_EQ(s.error(), cannot(EACCES));
}

// A failed folder sync after creating the file fails the commit: the name of
// the file might not survive a crash. The bytes are taken back.
TEST_F(Append, FailedFolderSyncOfANewFileFailsTheAppend) {
  SysFaults::fail(SysCall::sync, 1, EIO);
  Status s = journal::append_lines(path, txn(1, 1, 2));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), cannot(EIO));
  EXPECT_EQ(slurp(path), "");
  SysFaults::clear();
  journal::Journal j = journal::read(path, false);
  EXPECT_FALSE(j.problem);
  EXPECT_TRUE(j.entries.empty());
}

// A change reported as not written must not come back as committed at the
// next start.
TEST_F(Append, FailedAppendIsCutBack) {
  struct Case {
    std::string name;
    SysCall call;
    std::size_t partial;
  };
  std::vector<Case> cases = {
      {"write fails half way", SysCall::write, 40},
      {"write fails", SysCall::write, 0},
      {"sync fails", SysCall::sync, 0},
  };
  std::vector<JournalEntry> t1 = txn(1, 1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysFaults::clear();
    spit(path, lines_of(t1));
    SysFaults::fail(c.call, 0, ENOSPC, c.partial);
    Status s = journal::append_lines(path, txn(3, 2, 3));
    SysFaults::clear();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), cannot(ENOSPC));
    EXPECT_EQ(slurp(path), lines_of(t1));
    journal::Journal j = journal::read(path, false);
    ASSERT_FALSE(j.problem);
    EXPECT_EQ(j.entries, t1);
  }
}

// A transaction of many thousand lines is formatted in parts: the file
// holds the same bytes, and a write that fails after the first part has
// reached the file is cut back all the same.
TEST_F(Append, LargeTransactionWritesTheSameLines) {
  std::vector<JournalEntry> t1 = txn(1, 1, 2);
  std::vector<JournalEntry> t2 = txn(3, 2, 20000);
  spit(path, lines_of(t1));
  ASSERT_TRUE(journal::append_lines(path, t2).ok());
  EXPECT_EQ(slurp(path), lines_of(t1) + lines_of(t2));

  spit(path, lines_of(t1));
  SysFaults::clear();
  SysFaults::fail(SysCall::write, 1, ENOSPC, 40);
  Status s = journal::append_lines(path, t2);
  SysFaults::clear();
  EXPECT_EQ(s.error(), cannot(ENOSPC));
  EXPECT_EQ(slurp(path), lines_of(t1));
}

// Without the cut back, a whole transaction that reached the file before
// its sync failed would be read as committed; when even the cut fails the
// failure still stands (and the caller takes no more changes).
TEST_F(Append, FailureStandsWhenItCannotBeCutBack) {
  std::vector<JournalEntry> t1 = txn(1, 1, 1);
  spit(path, lines_of(t1));
  SysFaults::fail(SysCall::sync, 0, EIO);
  SysFaults::fail(SysCall::ftruncate, 0, EIO);
  Status s = journal::append_lines(path, txn(2, 2, 1));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), cannot(EIO));
}

TEST_F(Append, WriteSyncedClosesAlsoOnFailure) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(journal::write_synced(fd, "abc\n").ok());
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
  EXPECT_EQ(slurp(path), "abc\n");

  fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  SysFaults::clear();
  SysFaults::fail(SysCall::write, 0, EIO, 2);
  Status s = journal::write_synced(fd, "defg");
  EXPECT_EQ(s.error(), store::os_error_text(EIO));
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(SysFaults::count(SysCall::close), 1);
}

}  // namespace
