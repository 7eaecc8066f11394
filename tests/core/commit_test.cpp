/*
 * Checks that a commit changes the journal file, the entries in memory and the model together or
 * not at all. The fixture opens an empty folder for writing and commits with a fixed actor, origin
 * and time. Updates and deletes name the row version they expect, so the tests count versions from
 * one commit to the next. Several tests open the folder again read-only, which replays the file,
 * and compare the outcome with the state in memory. Failed syncs come from injected faults, which
 * are cleared before the folder is opened again.
 */
#include "core/commit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "journal/journal.h"
#include "store/sys.h"
#include "support/temp_folder.h"

namespace core {
namespace {

using model::ListId;
using model::TableId;

const TableId SITES = TableId::list(ListId::Sites);

using test_support::TempFolder;

// Opened in binary so that two readings compare byte for byte.
std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Commit : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = open_data_folder(dir.path(), false);
    ASSERT_TRUE(s.ok()) << s.error();
    st = std::move(s.value());
  }
  // Clears the faults even when a test stops at an assert before its own clear.
  void TearDown() override { store::SysFaults::clear(); }

  CommitResult commit(std::vector<Change> changes) {
    return commit_changes(st, changes, "ann", "tui", "2026-03-09T07:05:00Z");
  }
  // A site row has three values, the name first.
  std::vector<std::string> site(std::string name) { return {std::move(name), "", ""}; }

  TempFolder dir;
  ServerState st;
};

TEST_F(Commit, FirstTransactionNumbersSeqTxnAndRows) {
  auto r = commit({Insert{SITES, site("North")}, Insert{SITES, site("South")}});
  ASSERT_TRUE(r.ok()) << commit_error_text(*r.error);
  // The row numbers come back in the order of the inserts.
  EXPECT_EQ(r.rows, (std::vector<std::uint64_t>{1, 2}));
  ASSERT_EQ(st.journal.entries.size(), 2u);
  EXPECT_EQ(st.journal.entries[0].seq, 1u);
  EXPECT_EQ(st.journal.entries[1].seq, 2u);
  EXPECT_EQ(st.journal.entries[0].txn, 1u);
  EXPECT_EQ(st.journal.entries[1].txn, 1u);
  // Only the last entry of a transaction carries the commit flag. Both entries share transaction
  // 1, so the first counts only because the second closes it.
  EXPECT_FALSE(st.journal.entries[0].commit);
  EXPECT_TRUE(st.journal.entries[1].commit);
  EXPECT_EQ(st.model.tables.list(ListId::Sites).rows.size(), 2u);
  EXPECT_EQ(st.model.version_of(SITES, 2), 1u);

  // What the file holds replays to the same model.
  auto again = open_data_folder(dir.path(), true);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->model.tables.list(ListId::Sites).rows, st.model.tables.list(ListId::Sites).rows);
}

TEST_F(Commit, UpdateWritesOldAndUpdWithTheCommitFlagLast) {
  ASSERT_TRUE(commit({Insert{SITES, site("North")}}).ok());
  // The two numbers are row 1 and its expected version 1. The update adds two entries: the old
  // values at version 1, then the new ones at version 2.
  auto r = commit({Update{SITES, 1, 1, site("Nord")}});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(st.journal.entries.size(), 3u);
  const auto& old = st.journal.entries[1];
  const auto& upd = st.journal.entries[2];
  EXPECT_EQ(old.op, journal::JournalOp::Old);
  EXPECT_EQ(old.ver, 1u);
  EXPECT_EQ(old.key(), "North");
  EXPECT_FALSE(old.commit);
  EXPECT_EQ(upd.op, journal::JournalOp::Upd);
  EXPECT_EQ(upd.ver, 2u);
  EXPECT_EQ(upd.key(), "Nord");
  EXPECT_TRUE(upd.commit);
  EXPECT_EQ(upd.txn, 2u);
  EXPECT_EQ(st.model.version_of(SITES, 1), 2u);
}

TEST_F(Commit, Refusals) {
  ASSERT_TRUE(commit({Insert{SITES, site("North")}}).ok());
  ASSERT_TRUE(commit({Update{SITES, 1, 1, site("N2")}}).ok());
  // Row 1 is now at version 2 and the journal holds three entries: one for the insert and two for
  // the update. The cases below rely on both.
  std::string before = read_file(dir.path() + "/corvane.journal");

  struct Case {
    std::vector<Change> changes;
    CommitError::Kind kind;
    std::string text;
  };
  // The first case expects version 1 while the row is at 2. A row that does not exist gives the
  // same conflict. The cases that name row 1 twice use the right version, so the repeat is the
  // only thing wrong with them. An inventory row has 18 values, so 17 are refused.
  std::vector<Case> cases = {
      {{Update{SITES, 1, 1, site("x")}},
       CommitError::Kind::Conflict,
       "sites row 1 was changed or deleted by someone else first"},
      {{Delete{SITES, 9, 1}},
       CommitError::Kind::Conflict,
       "sites row 9 was changed or deleted by someone else first"},
      {{Update{SITES, 1, 2, site("a")}, Update{SITES, 1, 2, site("b")}},
       CommitError::Kind::Invalid,
       "row 1 named twice in one change"},
      {{Update{SITES, 1, 2, site("a")}, Delete{SITES, 1, 2}},
       CommitError::Kind::Invalid,
       "row 1 named twice in one change"},
      {{Insert{TableId::History, {}}}, CommitError::Kind::Invalid, "the history cannot be changed"},
      {{Update{TableId::History, 1, 1, {}}},
       CommitError::Kind::Invalid,
       "the history cannot be changed"},
      {{Insert{TableId::Items, std::vector<std::string>(17)}},
       CommitError::Kind::Invalid,
       "17 values for Inventory"},
  };
  // No case resets the state: each refusal must leave it ready for the next.
  for (const auto& c : cases) {
    auto r = commit(c.changes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, c.kind);
    EXPECT_EQ(commit_error_text(*r.error), c.text);
  }
  EXPECT_EQ(read_file(dir.path() + "/corvane.journal"), before);
  EXPECT_EQ(st.journal.entries.size(), 3u);
  EXPECT_FALSE(st.not_accepting);
}

TEST_F(Commit, RowNumbersAreNeverReused) {
  ASSERT_TRUE(commit({Insert{SITES, site("a")}, Insert{SITES, site("b")}}).ok());
  // Row 2 is the highest one. A number worked out from the rows that remain would be 2 again, but
  // the next insert must get 3.
  ASSERT_TRUE(commit({Delete{SITES, 2, 1}}).ok());
  auto r = commit({Insert{SITES, site("c")}, Insert{SITES, site("d")}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.rows, (std::vector<std::uint64_t>{3, 4}));
}

TEST_F(Commit, EmptyListWritesNothing) {
  auto r = commit({});
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(st.journal.entries.empty());
  struct stat sb {};
  // The journal file is not even created: opening the folder does not make it, and an empty commit
  // succeeds without touching the disk.
  EXPECT_NE(::stat((dir.path() + "/corvane.journal").c_str(), &sb), 0);
}

TEST_F(Commit, AuditEntriesCarryTheirTableTextAndNoRow) {
  ASSERT_TRUE(commit({Audit{"", "login", {"local", "viewer,editor,admin"}}}).ok());
  const auto& e = st.journal.entries.back();
  EXPECT_EQ(e.op, journal::JournalOp::Aud);
  EXPECT_EQ(e.key(), "login");
  EXPECT_EQ(e.actor(), "ann");
  EXPECT_EQ(e.origin(), "tui");
  EXPECT_EQ(e.time(), "2026-03-09T07:05:00Z");
  // Row 0 stands for no row.
  EXPECT_EQ(e.row, 0u);
  EXPECT_EQ(e.fields().to_vector(), (std::vector<std::string>{"local", "viewer,editor,admin"}));
}

TEST_F(Commit, FailedAppendStopsEveryLaterChange) {
  ASSERT_TRUE(commit({Insert{SITES, site("a")}}).ok());
  // Only the sync fails, so the new bytes may already be in the file when the commit is refused.
  store::SysFaults::fail_always(store::SysCall::sync, EIO);
  auto r = commit({Insert{SITES, site("b")}});
  store::SysFaults::clear();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->kind, CommitError::Kind::NotAccepting);
  ASSERT_TRUE(st.not_accepting);
  // Kept as a copy, to show that later refusals repeat this first reason.
  std::string reason = *st.not_accepting;
  EXPECT_EQ(st.model.tables.list(ListId::Sites).rows.size(), 1u);
  // The fault is gone by now, yet row changes and audits alike are refused: the stop lasts as long
  // as this state does.
  for (Change c : {Change{Insert{SITES, site("c")}}, Change{Audit{"", "login", {"local", ""}}}}) {
    auto later = commit({c});
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(commit_error_text(*later.error), "the server is not accepting changes: " + reason);
  }
  // The file holds only what was acknowledged.
  auto again = open_data_folder(dir.path(), true);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->journal.entries.size(), 1u);
}

TEST_F(Commit, TextsThatAreNotUtf8AreNeverJournaled) {
  ASSERT_TRUE(commit({Insert{SITES, site("a")}}).ok());
  // The byte 0xff occurs nowhere in valid UTF-8.
  const std::string bad = "x\xff";
  std::vector<std::string> bad_site = site("b");
  bad_site[1] = bad;
  struct Case {
    std::string name;
    Change change;
  };
  std::vector<Case> cases = {
      {"insert value", Insert{SITES, bad_site}},
      {"update value", Update{SITES, 1, 1, bad_site}},
      {"audit value", Audit{"", "login", {"local", bad}}},
      {"audit key", Audit{"", bad, {}}},
      {"audit table", Audit{bad, "note", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound insert goes first, so one bad text must refuse the whole list and not only its own
    // change.
    auto r = commit({Insert{SITES, site("c")}, c.change});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, CommitError::Kind::Invalid);
    EXPECT_EQ(commit_error_text(*r.error), "a text that is not UTF-8 cannot be recorded");
  }
  std::vector<Change> fine{Audit{"", "note", {}}};
  // The name ends in a byte that starts a two-byte character whose second byte is absent.
  auto by_bad_actor = commit_changes(st, fine, "ann\xc3", "tui", "2026-03-09T07:05:00Z");
  ASSERT_FALSE(by_bad_actor.ok());
  EXPECT_EQ(by_bad_actor.error->kind, CommitError::Kind::Invalid);
  // A bad text is the caller's mistake, so the server goes on accepting changes.
  EXPECT_FALSE(st.not_accepting);
  EXPECT_EQ(st.journal.entries.size(), 1u);
  auto again = open_data_folder(dir.path(), true);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->journal.entries.size(), 1u);
}

TEST_F(Commit, AnInsertOntoAHeldRowNumberIsNeverJournaled) {
  // A row that reached the tables outside the journal holds the number the
  // next insert would get; replay would refuse that insert.
  ASSERT_TRUE(st.model.insert_row(SITES, site("stray"), 1));
  auto r = commit({Insert{SITES, site("North")}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->kind, CommitError::Kind::NotAccepting);
  EXPECT_EQ(commit_error_text(*r.error), "row 1 of sites is already there");
  // Unlike an invalid change, this stops the server: once the model and the journal differ, no
  // later entry could be relied on to replay.
  ASSERT_TRUE(st.not_accepting);
  EXPECT_EQ(*st.not_accepting, "memory and journal disagree: row 1 of sites is already there");
  EXPECT_TRUE(st.journal.entries.empty());
  struct stat sb {};
  EXPECT_NE(::stat((dir.path() + "/corvane.journal").c_str(), &sb), 0);
}

TEST_F(Commit, AReplayedFirstTransactionTakesTheModelsPlace) {
  std::vector<Change> first = {Insert{SITES, site("North")}, Insert{SITES, site("South")}};
  // Preparing numbers the entries but does not append them. Replaying those entries builds the
  // finished model in advance, which the commit can then take over whole.
  PreparedCommit p = prepare_commit(st, first, "ann", "import", "2026-03-09T07:05:00Z");
  ASSERT_TRUE(p.result.ok());
  auto replayed = journal::replay(p.entries);
  ASSERT_TRUE(replayed.ok()) << replayed.error();
  auto r = commit_prepared_replayed(st, std::move(p), std::move(replayed.value()));
  ASSERT_TRUE(r.ok()) << commit_error_text(*r.error);
  EXPECT_EQ(r.rows, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(st.journal.entries.size(), 2u);
  auto again = open_data_folder(dir.path(), true);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(st.model.tables.list(ListId::Sites).rows, again->model.tables.list(ListId::Sites).rows);
  // Versions and last row numbers are compared as well as rows, since later commits draw on them.
  EXPECT_EQ(st.model.versions, again->model.versions);
  EXPECT_EQ(st.model.last_row, again->model.last_row);

  // Behind entries already held, the given model is not the journal's: the
  // entries are applied instead.
  std::vector<Change> second = {Insert{SITES, site("East")}};
  p = prepare_commit(st, second, "ann", "tui", "2026-03-09T07:06:00Z");
  ASSERT_TRUE(p.result.ok());
  // The model passed in is empty. Had it been taken, the two earlier sites would be gone; three
  // rows, with row 1 still at version 1, show that the entry was applied to the model already
  // held.
  r = commit_prepared_replayed(st, std::move(p), model::Model{});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.rows, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(st.model.tables.list(ListId::Sites).rows.size(), 3u);
  EXPECT_EQ(st.model.version_of(SITES, 1), 1u);
}

TEST_F(Commit, AReplayedFirstTransactionThatFailsToAppendChangesNothing) {
  std::vector<Change> first = {Insert{SITES, site("North")}};
  PreparedCommit p = prepare_commit(st, first, "ann", "import", "2026-03-09T07:05:00Z");
  ASSERT_TRUE(p.result.ok());
  auto replayed = journal::replay(p.entries);
  ASSERT_TRUE(replayed.ok());
  // The replayed model already contains the new row, so it may replace the held one only after the
  // append has succeeded. Here the sync fails and the held model must stay empty.
  store::SysFaults::fail_always(store::SysCall::sync, EIO);
  auto r = commit_prepared_replayed(st, std::move(p), std::move(replayed.value()));
  store::SysFaults::clear();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->kind, CommitError::Kind::NotAccepting);
  EXPECT_TRUE(st.not_accepting);
  EXPECT_TRUE(st.journal.entries.empty());
  EXPECT_TRUE(st.model.tables.list(ListId::Sites).rows.empty());
  EXPECT_TRUE(st.model.versions.empty());
}

}  // namespace
}  // namespace core
