// Every system call of a commit, and of the repair at the next start, made
// to fail in turn: after each failure the folder, opened again, holds
// exactly the acknowledged transactions, and no byte of the journal is lost.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/commit.h"
#include "journal/journal.h"
#include "store/sys.h"
#include "support/temp_folder.h"

namespace core {
namespace {

using model::ListId;
using model::TableId;
using store::SysCall;
using store::SysFaults;

const TableId SITES = TableId::list(ListId::Sites);

struct TempFolder : test_support::TempFolder {
  TempFolder() : test_support::TempFolder("cv-faults") {}
  std::string journal() const { return file(JOURNAL_NAME); }
};

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The contents of the cut files beside the journal.
std::vector<std::string> cut_files(const TempFolder& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("corvane.journal.cut-", 0) == 0) {
      out.push_back(read_file(e.path().string()));
    }
  }
  return out;
}

const char* call_name(SysCall c) {
  static const char* const names[] = {
      "open",   "close",    "read",     "write",  "ftruncate", "fstat",      "stat",
      "lstat",  "readlink", "realpath", "getcwd", "fchmod",    "chmod",      "chown",
      "dup",    "rename",   "link",     "unlink", "sync",      "socket",     "bind",
      "listen", "accept",   "send",     "recv",   "poll",      "setsockopt", "peer_uid",
      "pipe",   "spawn",    "waitpid",  "execv",  "connect",   "shutdown"};
  static_assert(std::size(names) == static_cast<std::size_t>(SysCall::count_));
  return names[static_cast<std::size_t>(c)];
}

std::vector<journal::JournalEntry> entries_of(const journal::EntryList& l) {
  return std::vector<journal::JournalEntry>(l.begin(), l.end());
}

std::vector<SysCall> all_calls() {
  std::vector<SysCall> v;
  for (int i = 0; i < static_cast<int>(SysCall::count_); ++i) v.push_back(static_cast<SysCall>(i));
  return v;
}

// One way to fail: the call after `skip` successful ones of its kind; a
// write may first write `partial` bytes; `keep_bytes` also fails the
// truncation that would take a failed append back.
struct Fault {
  SysCall call;
  int skip = 0;
  std::size_t partial = 0;
  bool keep_bytes = false;
  std::string name() const {
    std::string n = std::string(call_name(call)) + " #" + std::to_string(skip + 1);
    if (partial) n += " after " + std::to_string(partial) + " bytes";
    if (keep_bytes) n += ", not taken back";
    return n;
  }
};

void arm(const Fault& f) {
  SysFaults::clear();
  SysFaults::fail(f.call, f.skip, EIO, f.partial);
  if (f.keep_bytes) SysFaults::fail_always(SysCall::ftruncate, EIO);
}

bool reached(const Fault& f) { return SysFaults::count(f.call) > f.skip; }

std::vector<std::string> site(std::string name) { return {std::move(name), "", ""}; }

CommitResult commit(ServerState& st, std::vector<Change> changes) {
  return commit_changes(st, changes, "ann", "tui", "2026-03-09T07:05:00Z");
}

std::vector<model::Row> sites(const ServerState& st) {
  return st.model.tables.list(ListId::Sites).rows;
}

// The folder opened again, read-only and then for writing, holds exactly
// the acknowledged entries and rows.
void expect_reopens_as(const TempFolder& dir, const std::vector<journal::JournalEntry>& acked,
                       const std::vector<model::Row>& rows) {
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "for writing");
    auto again = open_data_folder(dir.path(), read_only);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(entries_of(again->journal.entries), acked);
    EXPECT_EQ(sites(*again), rows);
  }
}

// Commits two inserts with the fault armed; false once the fault is not
// reached, when the commit must have succeeded. Either the commit succeeds
// or it leaves the journal and the model as they were; the folder opened
// again holds exactly what was acknowledged.
bool commit_with(const Fault& f, bool first_commit, int& failed) {
  TempFolder dir;
  auto opened = open_data_folder(dir.path(), false);
  EXPECT_TRUE(opened.ok()) << opened.error();
  if (!opened.ok()) return false;
  ServerState st = std::move(opened.value());
  if (!first_commit) {
    EXPECT_TRUE(commit(st, {Insert{SITES, site("North")}}).ok());
  }
  std::vector<journal::JournalEntry> acked = entries_of(st.journal.entries);
  std::vector<model::Row> rows = sites(st);

  arm(f);
  CommitResult r = commit(st, {Insert{SITES, site("East")}, Insert{SITES, site("West")}});
  bool hit = reached(f);
  SysFaults::clear();
  if (!hit) {
    EXPECT_TRUE(r.ok()) << f.name();
    return false;
  }
  SCOPED_TRACE(f.name());
  if (r.ok()) {
    acked = entries_of(st.journal.entries);
    rows = sites(st);
    EXPECT_EQ(acked.size(), 2u + (first_commit ? 0 : 1));
  } else {
    ++failed;
    EXPECT_EQ(r.error->kind, CommitError::Kind::NotAccepting);
    EXPECT_TRUE(st.not_accepting);
    EXPECT_EQ(entries_of(st.journal.entries), acked);
    EXPECT_EQ(sites(st), rows);
  }
  expect_reopens_as(dir, acked, rows);
  return true;
}

// The extra faults, then each call of each kind in turn until the commit
// makes no more calls of that kind.
void fail_each_call(bool first_commit, const std::vector<Fault>& extra) {
  int failed = 0;
  for (const Fault& f : extra) EXPECT_TRUE(commit_with(f, first_commit, failed)) << f.name();
  for (SysCall c : all_calls()) {
    for (int skip = 0; skip < 64 && commit_with(Fault{c, skip}, first_commit, failed); ++skip) {
    }
  }
  // Opening, writing and syncing at least were failed.
  EXPECT_GE(failed, 3);
}

TEST(CommitFaults, EachFailedCallOfAnAppendLosesNothingAndReadsBackNothingHalfWritten) {
  // The two lines take about 150 bytes: the short writes stop inside the
  // first line and inside the second.
  fail_each_call(false, {Fault{SysCall::write, 0, 1}, Fault{SysCall::write, 0, 40},
                         Fault{SysCall::write, 0, 100}, Fault{SysCall::write, 0, 40, true},
                         Fault{SysCall::write, 0, 100, true}});
}

TEST(CommitFaults, EachFailedCallOfTheFirstCommitLosesNothing) {
  // The first commit also creates the journal and syncs the folder.
  fail_each_call(true, {Fault{SysCall::write, 0, 1}, Fault{SysCall::write, 0, 100, true}});
}

TEST(CommitFaults, EachFailedCallOfTheRepairAtStartKeepsEveryByte) {
  TempFolder made;
  std::string committed;
  std::string tail;
  {
    auto opened = open_data_folder(made.path(), false);
    ASSERT_TRUE(opened.ok());
    ServerState st = std::move(opened.value());
    ASSERT_TRUE(commit(st, {Insert{SITES, site("North")}}).ok());
    committed = read_file(made.journal());
    // A transaction that a crash left without its commit line.
    ASSERT_TRUE(commit(st, {Insert{SITES, site("East")}, Insert{SITES, site("West")}}).ok());
    std::string all = read_file(made.journal());
    tail = all.substr(committed.size());
    tail = tail.substr(0, tail.rfind('\n', tail.size() - 2) + 1);
  }
  ASSERT_FALSE(tail.empty());
  int failed = 0;
  for (SysCall c : all_calls()) {
    for (int skip = 0; skip < 64; ++skip) {
      Fault f{c, skip};
      TempFolder dir;
      write_file(dir.journal(), committed + tail);
      arm(f);
      journal::Journal j = journal::read(dir.journal(), false);
      bool hit = reached(f);
      SysFaults::clear();
      if (!hit) break;
      SCOPED_TRACE(f.name());
      failed += j.problem.has_value();
      // A clean start after the failed one repairs what is left, and the
      // open transaction's bytes are kept in a cut file.
      journal::Journal again = journal::read(dir.journal(), false);
      ASSERT_FALSE(again.problem) << *again.problem;
      EXPECT_EQ(again.entries.size(), 1u);
      EXPECT_EQ(read_file(dir.journal()), committed);
      std::vector<std::string> cuts = cut_files(dir);
      EXPECT_NE(std::find(cuts.begin(), cuts.end(), tail), cuts.end()) << "the open end was lost";
    }
  }
  EXPECT_GE(failed, 3);
}

}  // namespace
}  // namespace core
