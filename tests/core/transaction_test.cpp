/*
 * Checks the step before a commit, where changed rows are tried against the row rules and put into
 * canonical form. A change that passes goes on to the commit with its corrected values; one that
 * breaks a rule is refused with the row and field named. Changes that cannot be tried, such as one
 * to an absent row, are left for the commit to judge. Since the trial works with the live state,
 * refusals are checked by comparing snapshots taken before and after.
 */
#include "core/transaction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "model/field_index.h"
#include "support/temp_folder.h"

namespace core {
namespace {

using model::ListId;
using model::TableId;

const TableId SITES = TableId::list(ListId::Sites);
using namespace model::fields;

using test_support::TempFolder;

// An item row has 18 values; all but the tag and the status stay empty.
std::vector<std::string> item(std::string tag, std::string status = "Stock") {
  std::vector<std::string> v(18);
  v[items::TAG] = std::move(tag);
  v[items::STATUS] = std::move(status);
  return v;
}

std::vector<std::string> site(std::string name) { return {std::move(name), "", ""}; }

class Transaction : public ::testing::Test {
 protected:
  // Leaves items A1 and A2 as rows 1 and 2 and the site North as row 1 of its own table, each at
  // version 1. The tests name these numbers directly.
  void SetUp() override {
    auto s = open_data_folder(dir.path(), false);
    ASSERT_TRUE(s.ok()) << s.error();
    st = std::move(s.value());
    // Fixture rows go in through the commit alone, without the row rules.
    ASSERT_TRUE(commit_changes(st,
                               std::vector<Change>{Insert{TableId::Items, item("A1")},
                                                   Insert{TableId::Items, item("A2")},
                                                   Insert{SITES, site("North")}},
                               "t", "tui", TIME)
                    .ok());
  }
  // Passes no judged row, so the rules are applied to the rows given.
  CommitResult txn(std::vector<Change> changes) {
    return apply_transaction(st, changes, "ann", "tui", TIME);
  }
  // The row must exist, since the lookup result is used unchecked.
  std::vector<std::string> stored(TableId t, std::uint64_t row) {
    return st.model.tables.table_of(t).row_by_number(row)->values;
  }
  // Everything a refused transaction must leave as it was: every table's
  // rows in their order, next row numbers, versions and last row numbers.
  struct Snapshot {
    std::vector<std::vector<model::Row>> rows;
    std::vector<std::uint64_t> next;
    model::RowVersions versions;
    std::array<std::optional<std::uint64_t>, 16> last_row;
    std::size_t journal;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot snapshot() {
    Snapshot s;
    for (TableId id : model::TABLE_ORDER) {
      s.rows.push_back(st.model.tables.table_of(id).rows);
      s.next.push_back(st.model.tables.table_of(id).next_row);
    }
    s.versions = st.model.versions;
    s.last_row = st.model.last_row;
    s.journal = st.journal.entries.size();
    return s;
  }

  static constexpr const char* TIME = "2026-03-09T07:05:00Z";
  TempFolder dir;
  ServerState st;
};

TEST_F(Transaction, UpdateIsCommittedInCanonicalForm) {
  auto r = txn({Update{TableId::Items, 1, 1, item("A1", "deployed")}});
  ASSERT_TRUE(r.ok()) << commit_error_text(*r.error);
  EXPECT_EQ(stored(TableId::Items, 1)[items::STATUS], "Deployed");
  // The journal holds the canonical text too, so a replay gives the same value as the model.
  EXPECT_EQ(st.journal.entries.back().fields()[items::STATUS], "Deployed");
}

TEST_F(Transaction, AJudgedRowAloneIsTakenAsTheCallerJudgedIt) {
  // The trial would write "deployed" as "Deployed"; a row the caller has
  // judged is committed as given, and only when it stands alone.
  struct Case {
    std::vector<Change> changes;
    std::optional<std::size_t> judged;
    const char* status;
  };
  // The cases build on each other: each one updates row 1 and raises its version, hence 1, 2 and
  // 3. In the last, index 0 is marked as judged but a second change stands beside it, so the mark
  // is ignored and the status is corrected.
  const std::vector<Case> cases = {
      {{Update{TableId::Items, 1, 1, item("A1", "deployed")}}, 0, "deployed"},
      {{Update{TableId::Items, 1, 2, item("A1", "deployed")}}, std::nullopt, "Deployed"},
      {{Update{TableId::Items, 1, 3, item("A1", "deployed")},
        Update{TableId::Items, 2, 1, item("A2", "stock")}},
       0,
       "Deployed"},
  };
  for (const Case& c : cases) {
    auto r = apply_transaction(st, std::vector<Change>(c.changes), "ann", "web", TIME, c.judged);
    ASSERT_TRUE(r.ok()) << commit_error_text(*r.error);
    EXPECT_EQ(stored(TableId::Items, 1)[items::STATUS], c.status);
  }
}

TEST_F(Transaction, BreakingASoundRowIsRefusedAndChangesNothing) {
  Snapshot before = snapshot();
  // Tags are compared without regard to case, so "a1" clashes with A1 in row 1.
  auto r = txn({Update{TableId::Items, 2, 1, item("a1")}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->kind, CommitError::Kind::Refused);
  EXPECT_EQ(commit_error_text(*r.error),
            "item a1: Asset Tag: That Asset Tag is already in use by another item");
  EXPECT_EQ(snapshot(), before);
  // The lookups still see the rows as they are.
  auto ok = txn({Update{TableId::Items, 2, 1, item("A3")}});
  // Version 1 is still the right one to expect, because the refused update did not raise it.
  EXPECT_TRUE(ok.ok()) << commit_error_text(*ok.error);
}

TEST_F(Transaction, ARowThatWasAlreadyBrokenMayStayBroken) {
  // Make row 2 a duplicate behind the rules' back.
  auto pos = *st.model.tables.items.find_row(2);
  // The model is changed by position, not by row number, and its version stays 1, as the next
  // update shows.
  st.model.update_row(TableId::Items, pos, item("A1"));
  // The tag still clashes with row 1, but it did so before this change, so the update makes
  // nothing worse and passes.
  auto r = txn({Update{TableId::Items, 2, 1, item("A1", "Reserved")}});
  ASSERT_TRUE(r.ok()) << commit_error_text(*r.error);
  EXPECT_EQ(stored(TableId::Items, 2)[items::STATUS], "Reserved");

  // An insert that breaks a rule is refused all the same.
  auto bad =
      txn({Update{TableId::Items, 2, 2, item("A1", "Stock")}, Insert{TableId::Items, item("a1")}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(commit_error_text(*bad.error),
            "item a1: Asset Tag: That Asset Tag is already in use by another item");
}

TEST_F(Transaction, InsertsAreJudgedAgainstEachOther) {
  Snapshot before = snapshot();
  // Each insert is judged with the other in place, so the error names the first of the pair.
  auto r = txn({Insert{SITES, site("South")}, Insert{SITES, site("south")}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(commit_error_text(*r.error),
            "site South: Name: There is already a site with that name");
  EXPECT_EQ(snapshot(), before);

  auto ok = txn({Insert{SITES, site("  South ")}, Insert{SITES, site("West")}});
  ASSERT_TRUE(ok.ok()) << commit_error_text(*ok.error);
  // The refused pair used up no row numbers: the first site added after North is row 2. Spaces
  // around the name are trimmed before it is stored.
  EXPECT_EQ(ok.rows, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(stored(SITES, 2)[sites::NAME], "South");
}

TEST_F(Transaction, UpdateThenDeleteOfOneRow) {
  Snapshot before = snapshot();
  // The deleted row is not judged; the commit names the repeat.
  auto r = txn({Update{SITES, 1, 1, site("")}, Delete{SITES, 1, 1}});
  // An empty name would break a rule if it were judged, so this text shows that the commit, not
  // the trial, refused the list.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(commit_error_text(*r.error), "row 1 named twice in one change");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Transaction, AuditsAndEmptyListsGoStraightToTheCommit) {
  EXPECT_TRUE(txn({}).ok());
  EXPECT_TRUE(txn({Audit{"", "note", {"x"}}}).ok());
  EXPECT_EQ(st.journal.entries.back().key(), "note");
}

TEST_F(Transaction, ChangesTheTrialDoesNotTryAreJudgedByTheCommit) {
  auto r = txn({Update{SITES, 9, 1, site("x")}});
  ASSERT_FALSE(r.ok());
  // The absent row is reported as a conflict, as if someone had deleted it first.
  EXPECT_EQ(r.error->kind, CommitError::Kind::Conflict);
  auto h = txn({Insert{TableId::History, {}}});
  EXPECT_EQ(commit_error_text(*h.error), "the history cannot be changed");
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST_F(Transaction, RuleLookupsFollowEveryCommittedChange) {
  // This raises row 1 to version 2, the version the delete below must name.
  ASSERT_TRUE(txn({Update{TableId::Items, 1, 1, item("B1")}}).ok());
  // A1 is free again, B1 is taken.
  auto freed = txn({Insert{TableId::Items, item("A1")}});
  EXPECT_TRUE(freed.ok()) << commit_error_text(*freed.error);
  auto taken = txn({Insert{TableId::Items, item("b1")}});
  ASSERT_FALSE(taken.ok());
  // Deleting the row must also release its tag; a lookup that kept B1 would refuse the next
  // insert.
  ASSERT_TRUE(txn({Delete{TableId::Items, 1, 2}}).ok());
  auto again = txn({Insert{TableId::Items, item("b1")}});
  EXPECT_TRUE(again.ok()) << commit_error_text(*again.error);
}

}  // namespace
}  // namespace core
