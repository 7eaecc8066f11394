/*
 * Tests how single journal entries change a model and how a whole journal is replayed into one.
 * Hand-made entries go through apply_entry first, and the rows, versions, last row numbers and
 * refusal texts it leaves are checked. That one-by-one result then serves as the yardstick for
 * replay and for ReplayState on several threads: the same EntryList goes both ways, and either the
 * two models or the two error texts have to agree. ReplayState is driven in a fixed order,
 * apply_all first and then finish into an empty model.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "fixture.h"
#include "journal/apply.h"
#include "journal/entry.h"
#include "journal/journal.h"
#include "model/field_index.h"
#include "model/model.h"

namespace {

using journal::JournalEntry;
using journal::JournalOp;
using journal_test::entry;
using model::TableId;
using namespace model::fields;

// The earlier Inventory layout kept a free-text Location where Hostname is.
constexpr std::size_t OLD_LOCATION = items::HOSTNAME;

std::vector<std::string> n_values(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back("v" + std::to_string(i));
  return v;
}

class ApplyEntry : public ::testing::Test {
 protected:
  Status apply(JournalOp op, std::string_view table, std::uint64_t row, std::uint64_t ver,
               std::vector<std::string> values, std::uint64_t seq = 1) {
    return journal::apply_entry(m, entry(op, table, row, ver, values, seq));
  }
  const model::Table& sites() { return m.tables.list(model::ListId::Sites); }
  model::Model m;
};

TEST_F(ApplyEntry, AuditChangesNothing) {
  // Other operations are refused for an unknown table, for too many values or for missing row
  // numbers. An audit line with all three has to be accepted and leave no version behind.
  JournalEntry e = entry(JournalOp::Aud, "no such table", 0, 0, n_values(40));
  e.has_rows = false;
  EXPECT_TRUE(journal::apply_entry(m, e).ok());
  EXPECT_TRUE(m.versions.empty());
}

TEST_F(ApplyEntry, Refusals) {
  ASSERT_TRUE(apply(JournalOp::Ins, "sites", 1, 1, {"HQ", "", ""}).ok());
  ASSERT_TRUE(apply(JournalOp::Upd, "sites", 1, 2, {"HQ", "x", ""}).ok());
  ASSERT_TRUE(apply(JournalOp::Upd, "sites", 1, 3, {"HQ", "y", ""}).ok());

  // The table is unknown as well, yet the message speaks of the row numbers, so that check has to
  // come before the table lookup.
  JournalEntry cv1 = entry(JournalOp::Ins, "nonsense", 4, 1, {});
  cv1.has_rows = false;
  cv1.seq = 3;
  EXPECT_EQ(journal::apply_entry(m, cv1).error(),
            "line 3 (ins nonsense row 4): a line without row numbers (a local change history)");

  struct Case {
    JournalOp op;
    std::string table;
    std::uint64_t row, ver;
    std::vector<std::string> values;
    std::string want;
  };
  // Row 1 is now at version 3 with the values HQ, y and an empty one. An insert has to carry
  // version 1: row 5 does not exist, but versions 2 and 0 are refused with the same text as a row
  // that is there. An old line must match in both version and values, so one case pairs version 3
  // with the earlier x and the next pairs version 2 with the current y. An update must carry the
  // current version plus one, here 4, which makes both 5 and 3 wrong.
  std::vector<Case> cases = {
      {JournalOp::Ins, "history", 1, 1, {}, "line 7 (ins history row 1): unknown list"},
      {JournalOp::Ins, "Sites", 1, 1, {}, "line 7 (ins Sites row 1): unknown list"},
      {JournalOp::Ins, "items", 2, 1, n_values(19),
       "line 7 (ins items row 2): 19 values where 18 were expected"},
      {JournalOp::Upd, "sites", 1, 4, n_values(4),
       "line 7 (upd sites row 1): 4 values where 3 were expected"},
      {JournalOp::Ins, "sites", 1, 1, {}, "line 7 (ins sites row 1): the row is already there"},
      {JournalOp::Ins, "sites", 5, 2, {}, "line 7 (ins sites row 5): the row is already there"},
      {JournalOp::Ins, "sites", 5, 0, {}, "line 7 (ins sites row 5): the row is already there"},
      {JournalOp::Old,
       "sites",
       1,
       3,
       {"HQ", "x", ""},
       "line 7 (old sites row 1): the earlier values do not match the row"},
      {JournalOp::Old,
       "sites",
       1,
       2,
       {"HQ", "y", ""},
       "line 7 (old sites row 1): the earlier values do not match the row"},
      {JournalOp::Old, "sites", 9, 1, {}, "line 7 (old sites row 9): no such row"},
      {JournalOp::Upd, "sites", 1, 5, {}, "line 7 (upd sites row 1): version 5 does not follow 3"},
      {JournalOp::Upd, "sites", 1, 3, {}, "line 7 (upd sites row 1): version 3 does not follow 3"},
      {JournalOp::Upd,
       "sites",
       9,
       2,
       {},
       "line 7 (upd sites row 9): version 2 does not follow None"},
      {JournalOp::Del, "sites", 9, 1, {}, "line 7 (del sites row 9): no such row"},
  };
  // The cases share one model, which works only because a refused entry changes nothing. The copy
  // taken before each case checks that for the versions and the site rows; a partly applied entry
  // would also upset the cases after it.
  for (const Case& c : cases) {
    model::Model before = m;
    Status s = apply(c.op, c.table, c.row, c.ver, c.values, 7);
    ASSERT_FALSE(s.ok()) << c.want;
    EXPECT_EQ(s.error(), c.want);
    EXPECT_EQ(m.versions, before.versions) << c.want;
    EXPECT_EQ(sites().rows, before.tables.list(model::ListId::Sites).rows) << c.want;
  }
}

TEST_F(ApplyEntry, InsertUpdateOldDelete) {
  ASSERT_TRUE(apply(JournalOp::Ins, "sites", 4, 1, {"HQ"}).ok());
  ASSERT_EQ(sites().rows.size(), 1u);
  EXPECT_EQ(sites().rows[0].values, (std::vector<std::string>{"HQ", "", ""}));
  EXPECT_EQ(m.version_of(TableId::list(model::ListId::Sites), 4), 1u);
  EXPECT_EQ(m.last_row[0], 4u);
  // An old line that leaves out trailing empty values still matches.
  EXPECT_TRUE(apply(JournalOp::Old, "sites", 4, 1, {"HQ"}).ok());
  EXPECT_TRUE(apply(JournalOp::Old, "sites", 4, 1, {"HQ", "", ""}).ok());
  ASSERT_TRUE(apply(JournalOp::Upd, "sites", 4, 2, {"HQ", "Berlin", "x"}).ok());
  EXPECT_EQ(sites().rows[0].values, (std::vector<std::string>{"HQ", "Berlin", "x"}));
  EXPECT_EQ(m.version_of(TableId::list(model::ListId::Sites), 4), 2u);
  // A delete compares neither values nor version.
  ASSERT_TRUE(apply(JournalOp::Del, "sites", 4, 77, n_values(25)).ok());
  EXPECT_TRUE(sites().rows.empty());
  EXPECT_FALSE(m.version_of(TableId::list(model::ListId::Sites), 4));
}

// last_row is a high-water mark: neither deleting row 9 nor inserting row 3 afterwards lowers it.
// A deleted number may be used again, and its insert starts over at version 1.
TEST_F(ApplyEntry, RowNumberComesBackAfterDelete) {
  ASSERT_TRUE(apply(JournalOp::Ins, "sites", 9, 1, {"A"}).ok());
  ASSERT_TRUE(apply(JournalOp::Del, "sites", 9, 1, {}).ok());
  EXPECT_EQ(m.last_row[0], 9u);
  ASSERT_TRUE(apply(JournalOp::Ins, "sites", 9, 1, {"B"}).ok());
  ASSERT_TRUE(apply(JournalOp::Ins, "sites", 3, 1, {"C"}).ok());
  EXPECT_EQ(m.last_row[0], 9u);
}

// Item rows of 7 to 17 values count as the earlier layout. Their Location sits in the Hostname
// place, so it is trimmed and moved into the notes, the Hostname is left empty and the row is
// filled up to 18 values. Notes that already name the place are not extended, and a Location of
// blanks adds nothing.
TEST_F(ApplyEntry, EarlierInventoryLayout) {
  struct Case {
    std::size_t count;
    std::string notes, old_location;
    std::string want_notes;
  };
  std::vector<Case> cases = {
      {17, "", "  Rack 4 ", "Location: Rack 4"},
      {17, "spare; Location: Rack 4", "Rack 4", "spare; Location: Rack 4"},
      {17, "spare ", "Rack 4", "spare; Location: Rack 4"},
      {7, "", "Rack 4", "Location: Rack 4"},
      {17, "kept", "   ", "kept"},
  };
  std::uint64_t row = 1;
  for (const Case& c : cases) {
    std::vector<std::string> v(c.count);
    v[items::SERIAL] = "SN";
    v[items::NOTES] = c.notes;
    v[OLD_LOCATION] = c.old_location;
    ASSERT_TRUE(apply(JournalOp::Ins, "items", row, 1, v).ok());
    // Row numbers rise with each case, so the row just inserted is the last one. The reference is
    // good only until the next insert, which may move the rows.
    const model::Row& r = m.tables.items.rows.back();
    ASSERT_EQ(r.values.size(), 18u);
    EXPECT_EQ(r.values[items::NOTES], c.want_notes) << c.count << " " << c.notes;
    EXPECT_EQ(r.values[items::HOSTNAME], "");
    EXPECT_EQ(r.values[items::PROJECT], "");
    ++row;
  }

  // Six values are only padded; eighteen are taken as they are.
  std::vector<std::string> six = n_values(6);
  ASSERT_TRUE(apply(JournalOp::Ins, "items", 50, 1, six).ok());
  std::vector<std::string> want = six;
  want.resize(18);
  EXPECT_EQ(m.tables.items.rows.back().values, want);
  std::vector<std::string> full = n_values(18);
  ASSERT_TRUE(apply(JournalOp::Ins, "items", 51, 1, full).ok());
  EXPECT_EQ(m.tables.items.rows.back().values, full);
}

// The stored row is already in the new layout, so an old line in the earlier one has to be
// converted before it is compared. Rack 4 then gives the same note as in the row, while Rack 5
// gives another and is refused.
TEST_F(ApplyEntry, OldOfEarlierLayoutComparesUpgradedValues) {
  std::vector<std::string> v(17);
  v[items::SERIAL] = "SN";
  v[OLD_LOCATION] = "Rack 4";
  ASSERT_TRUE(apply(JournalOp::Ins, "items", 1, 1, v).ok());
  EXPECT_TRUE(apply(JournalOp::Old, "items", 1, 1, v).ok());
  v[OLD_LOCATION] = "Rack 5";
  EXPECT_FALSE(apply(JournalOp::Old, "items", 1, 1, v).ok());
}

TEST(KeepLocationInNotes, Cases) {
  struct Case {
    std::string notes, place, want;
  };
  // Blanks include Unicode ones: a note of space, tab and U+00A0 counts as empty, and U+2003 is
  // trimmed off the end, while leading blanks stay. The place is looked for in the same case, so
  // "rack 4" still gets "Rack 4" added. Semicolons are not trimmed, which is why "x;" ends up with
  // two.
  std::vector<Case> cases = {
      {"", "Rack 4", "Location: Rack 4"},
      {" \t\u00a0", "Rack 4", "Location: Rack 4"},
      {"spare", "Rack 4", "spare; Location: Rack 4"},
      {"spare \u2003", "Rack 4", "spare; Location: Rack 4"},
      {"  spare", "Rack 4", "  spare; Location: Rack 4"},
      {"a; Location: Rack 4 ;b", "Rack 4", "a; Location: Rack 4 ;b"},
      {"Location: Rack 4", "Rack 4", "Location: Rack 4"},
      {"Location: rack 4", "Rack 4", "Location: rack 4; Location: Rack 4"},
      {"x;", "Rack 4", "x;; Location: Rack 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::keep_location_in_notes(c.notes, c.place), c.want) << c.notes;
  }
}

// Replay holds deletions back; it must end exactly where applying the
// entries one by one ends.
TEST(Replay, SameAsApplyingOneByOne) {
  journal::EntryList entries;
  std::uint64_t seq = 0;
  auto add = [&](JournalOp op, std::uint64_t row, std::uint64_t ver, std::string name) {
    ++seq;
    entries.push_back(entry(op, "sites", row, ver, {name}, seq, seq, true));
  };
  for (std::uint64_t r = 1; r <= 50; ++r) add(JournalOp::Ins, r, 1, "s" + std::to_string(r));
  for (std::uint64_t r = 2; r <= 50; r += 3) add(JournalOp::Del, r, 1, "");
  for (std::uint64_t r = 1; r <= 50; r += 3) {
    add(JournalOp::Old, r, 1, "s" + std::to_string(r));
    add(JournalOp::Upd, r, 2, "u" + std::to_string(r));
  }
  add(JournalOp::Ins, 2, 1, "again");  // a deleted number comes back
  add(JournalOp::Ins, 51, 1, "last");
  // Row 4 was updated above, so it is deleted at version 2 and comes back at version 1.
  add(JournalOp::Del, 4, 2, "");
  add(JournalOp::Ins, 4, 1, "back");

  model::Model step;
  for (const JournalEntry& e : entries) ASSERT_TRUE(journal::apply_entry(step, e).ok()) << e.seq;
  Result<model::Model> r = journal::replay(entries);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& want = step.tables.list(model::ListId::Sites);
  auto& got = r->tables.list(model::ListId::Sites);
  EXPECT_EQ(got.rows, want.rows);
  EXPECT_EQ(r->versions, step.versions);
  EXPECT_EQ(r->last_row, step.last_row);
  for (const model::Row& row : want.rows) {
    auto p = got.find_row(row.row);
    ASSERT_TRUE(p);
    EXPECT_EQ(got.rows[*p].row, row.row);
  }
}

// The whole model that replay builds, as applying one entry at a time
// builds it.
void expect_same_model(model::Model& got, model::Model& want) {
  for (TableId id : model::TABLE_ORDER) {
    model::Table& g = got.tables.table_of(id);
    const model::Table& w = want.tables.table_of(id);
    EXPECT_EQ(g.rows, w.rows) << id.code();
    EXPECT_EQ(g.next_row, w.next_row) << id.code();
    EXPECT_EQ(g.rows_used_up, w.rows_used_up) << id.code();
    // Looking up a row's number must lead back to its own position, which also rules out two rows
    // with the same number.
    for (std::size_t p = 0; p < g.rows.size(); ++p) EXPECT_EQ(g.find_row(g.rows[p].row), p);
  }
  EXPECT_EQ(got.versions, want.versions);
  EXPECT_EQ(got.last_row, want.last_row);
}

// Random journals of inserts, earlier values, updates and deletes, with a
// rare mistake: replay ends exactly where applying them one by one ends,
// with the same message or the same model.
TEST(Replay, SameAsApplyingOneByOneOnRandomJournals) {
  // What the generator believes a live row to hold. The values are neither padded nor converted,
  // so that a later old line can repeat them in the same short or earlier form.
  struct Held {
    std::uint64_t ver = 0;
    std::vector<std::string> values;  // as the last entry gave them
  };
  // The generator's own book of one list, kept so that it can write entries that follow from the
  // earlier ones: live has the rows present, gone the deleted numbers for reuse, and next the
  // following number of the dense run.
  struct List {
    std::string code;
    std::size_t fields;
    std::map<std::uint64_t, Held> live;
    std::vector<std::uint64_t> gone;
    std::uint64_t next = 1;
  };
  int failed = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto dice = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::vector<List> lists = {{"sites", 3, {}, {}, 1}, {"items", 18, {}, {}, 1}};
    // Sites get 0 to 3 values. Items get 0 to 18, but one time in four 7 plus 0 to 10, that is 7
    // to 17. The blanks in front of Rack test the trimming when that text lands in the Location
    // place.
    auto random_values = [&](const List& l) {
      // Items now and then in the earlier layout of 7 to 17 values.
      std::size_t n =
          l.fields == 18 && dice(4) == 0 ? 7 + dice(11) : dice(static_cast<unsigned>(l.fields) + 1);
      std::vector<std::string> v(n);
      for (std::string& s : v) {
        unsigned k = dice(6);
        s = k < 2    ? ""
            : k == 2 ? "  Rack " + std::to_string(dice(3))
                     : "v" + std::to_string(dice(5));
      }
      return v;
    };
    journal::EntryList entries;
    const std::size_t length = 20 + dice(200);
    // The chance of a mistake lies between 1 in 150 and 1 in 2149 per step and is drawn once for a
    // journal of 20 to 219 steps, so that some journals fail and others run to their end.
    const unsigned mistakes = 150 + dice(2000);
    for (std::uint64_t seq = 1; seq <= length; ++seq) {
      List& l = lists[dice(2)];
      bool mistake = dice(mistakes) == 0;
      unsigned op = dice(10);
      // With no live row there is nothing to update or delete, so an insert is made whatever op
      // says. Otherwise 0 to 2 insert, 3 to 5 give earlier values, 6 to 8 update and 9 deletes.
      if (l.live.empty() || op < 3) {
        std::uint64_t row = l.next;
        if (!l.gone.empty() && dice(3) == 0) {
          row = l.gone.back();
          l.gone.pop_back();
        } else if (dice(8) == 0) {
          // There are only 50 far numbers, so one can be drawn again while it is still live; that
          // step is skipped. As seq moves on all the same, the journal then has a gap in its line
          // numbers.
          row = 1000000000000ull + dice(50);
          if (l.live.count(row)) continue;
        } else {
          ++l.next;
        }
        std::vector<std::string> v = random_values(l);
        // The wrong insert takes the number of a live row or, if there is none, one value too
        // many: 4 for sites, 19 for items. The book may not match the model after a mistake, but
        // the comparison ends at the first refused entry.
        if (mistake) {
          if (!l.live.empty())
            row = l.live.begin()->first;
          else
            v.resize(l.fields + 1);
        }
        entries.push_back(entry(JournalOp::Ins, l.code, row, 1, v, seq, seq));
        l.live[row] = Held{1, v};
        continue;
      }
      auto it = std::next(l.live.begin(), dice(static_cast<unsigned>(l.live.size())));
      std::uint64_t row = it->first;
      Held& h = it->second;
      if (op < 6) {
        // For items the number of values decides the layout. Filling 7 to 17 values up to 18 would
        // turn a Location into a Hostname, so those are not padded, and shortening stops at 7
        // because six values are padded without moving anything.
        std::vector<std::string> v = h.values;
        // The same values, also with empty ones added or left off at the end.
        if (dice(3) == 0 && v.size() < l.fields && !(l.fields == 18 && v.size() >= 7))
          v.resize(l.fields);
        while (dice(2) == 0 && !v.empty() && v.back().empty() &&
               !(l.fields == 18 && v.size() == 7)) {
          v.pop_back();
        }
        std::uint64_t ver = h.ver;
        if (mistake) {
          if (dice(2))
            ver += 1;
          else
            v.push_back("x");
        }
        entries.push_back(entry(JournalOp::Old, l.code, row, ver, v, seq, seq, false));
      } else if (op < 9) {
        std::vector<std::string> v = random_values(l);
        std::uint64_t ver = h.ver + (mistake ? 2 : 1);
        entries.push_back(entry(JournalOp::Upd, l.code, row, ver, v, seq, seq));
        h = Held{ver, v};
      } else {
        // The dense run hands out at most 219 numbers and the far ones start at 1000000000000, so
        // up to the first mistake there is no row 999.
        if (mistake) row = 999;
        // h refers into the map, so its version has to be used before the erase below destroys it.
        entries.push_back(entry(JournalOp::Del, l.code, row, h.ver, {}, seq, seq));
        l.gone.push_back(row);
        l.live.erase(row);
      }
    }

    model::Model step;
    std::optional<std::string> refused;
    for (const JournalEntry& e : entries) {
      if (Status s = journal::apply_entry(step, e); !s) {
        refused = s.error();
        break;
      }
    }
    Result<model::Model> r = journal::replay(entries);
    // Also with each table applied on its own thread.
    journal::detail::ReplayState apart(entries, 4, 1);
    const Status apart_status = apart.apply_all();
    if (refused) {
      ++failed;
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), *refused);
      ASSERT_FALSE(apart_status.ok());
      EXPECT_EQ(apart_status.error(), *refused);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    expect_same_model(*r, step);
    ASSERT_TRUE(apart_status.ok()) << apart_status.error();
    model::Model built;
    apart.finish(built);
    expect_same_model(built, step);
  }
  // Both ends are covered.
  EXPECT_GT(failed, 30);
  EXPECT_LT(failed, 270);
}

// Row numbers far beyond the inserts are kept apart from the dense ones.
TEST(Replay, FarRowNumbers) {
  const std::uint64_t far = 1000000000000ull;
  // Row far reaches version 2, is deleted and is inserted again at version 1 after far + 1. Two
  // rows remain, and last_row has to stay at far + 1 although the last insert has the lower
  // number.
  journal::EntryList entries = {
      entry(JournalOp::Ins, "sites", far, 1, {"a"}, 1, 1),
      entry(JournalOp::Ins, "sites", 2, 1, {"b"}, 2, 2),
      entry(JournalOp::Old, "sites", far, 1, {"a"}, 3, 3, false),
      entry(JournalOp::Upd, "sites", far, 2, {"c"}, 4, 3),
      entry(JournalOp::Del, "sites", 2, 1, {}, 5, 4),
      entry(JournalOp::Ins, "sites", far + 1, 1, {"d"}, 6, 5),
      entry(JournalOp::Del, "sites", far, 2, {}, 7, 6),
      entry(JournalOp::Ins, "sites", far, 1, {"e"}, 8, 7),
  };
  model::Model step;
  for (const JournalEntry& e : entries) ASSERT_TRUE(journal::apply_entry(step, e).ok()) << e.seq;
  Result<model::Model> r = journal::replay(entries);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->tables.list(model::ListId::Sites).rows, step.tables.list(model::ListId::Sites).rows);
  EXPECT_EQ(r->versions, step.versions);
  EXPECT_EQ(r->last_row, step.last_row);
}

// A deletion that is held back must still count at once for the entries after it. If row 1 were
// visible to the third entry, the old line would match its value and version and be accepted.
TEST(Replay, DeletedRowIsGoneForLaterEntries) {
  journal::EntryList entries = {
      entry(JournalOp::Ins, "sites", 1, 1, {"a"}, 1, 1),
      entry(JournalOp::Del, "sites", 1, 1, {}, 2, 2),
      entry(JournalOp::Old, "sites", 1, 1, {"a"}, 3, 3, false),
  };
  Result<model::Model> r = journal::replay(entries);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "line 3 (old sites row 1): no such row");
  entries[2] = entry(JournalOp::Del, "sites", 1, 1, {}, 3, 3);
  EXPECT_EQ(journal::replay(entries).error(), "line 3 (del sites row 1): no such row");
}

// The second and third entries are both wrong, and only the earlier one may be reported: version 3
// cannot follow version 1. An empty journal is no error.
TEST(Replay, StopsAtTheFirstEntryThatDoesNotApply) {
  journal::EntryList entries = {
      entry(JournalOp::Ins, "sites", 1, 1, {"a"}, 1, 1),
      entry(JournalOp::Upd, "sites", 1, 3, {"b"}, 2, 2),
      entry(JournalOp::Ins, "nosuch", 1, 1, {"a"}, 3, 3),
  };
  Result<model::Model> r = journal::replay(entries);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "line 2 (upd sites row 1): version 3 does not follow 1");
  EXPECT_TRUE(journal::replay({}).ok());
}

}  // namespace

namespace {

// Replays entries with the rows built on this many threads.
model::Model replayed_on(const journal::EntryList& entries, unsigned threads) {
  journal::detail::ReplayState state(entries, threads, 1);
  // ASSERT_TRUE would not compile here, since it returns without a value and so needs a function
  // returning void.
  EXPECT_TRUE(state.apply_all().ok());
  model::Model m;
  state.finish(m);
  return m;
}

}  // namespace

// Enough rows that finishing builds them in parts side by side.
TEST(Replay, SameAsApplyingOneByOneWithRowsBuiltSideBySide) {
  journal::EntryList entries;
  std::uint64_t seq = 0;
  std::mt19937 rng(29);
  for (std::uint64_t row = 1; row <= 40000; ++row) {
    const std::string n = std::to_string(row);
    ++seq;
    entries.push_back(
        entry(JournalOp::Ins, "items", row, 1, {"SN" + n, "Server", "AT-" + n}, seq, seq));
    if (row % 3 == 0) {
      ++seq;
      entries.push_back(entry(JournalOp::Ins, "sites", row, 1, {"Site " + n}, seq, seq));
    }
  }
  // Each pair deletes a row and inserts it again at version 1, so the next pair may hit the same
  // number and still apply. The new row has a single value, which tells it from the first insert.
  for (int k = 0; k < 5000; ++k) {
    const std::uint64_t row = 1 + rng() % 40000;
    const std::string n = std::to_string(row);
    ++seq;
    entries.push_back(entry(JournalOp::Del, "items", row, 1, {}, seq, seq));
    ++seq;
    entries.push_back(entry(JournalOp::Ins, "items", row, 1, {"moved " + n}, seq, seq));
  }
  model::Model step;
  for (const JournalEntry& e : entries) ASSERT_TRUE(journal::apply_entry(step, e).ok());
  for (unsigned threads : {1u, 4u}) {
    model::Model m = replayed_on(entries, threads);
    expect_same_model(m, step);
  }
}

// With each table applied on a thread of its own, the failure is still the
// first in the file, whichever table or kind of line it is.
TEST(Replay, TablesApartStillFailAtTheFirstEntry) {
  journal::JournalEntry no_rows = entry(JournalOp::Ins, "items", 9, 1, {"x"}, 4, 4);
  no_rows.has_rows = false;
  const journal::JournalEntry ok_site = entry(JournalOp::Ins, "sites", 1, 1, {"a"}, 1, 1);
  const journal::JournalEntry ok_item = entry(JournalOp::Ins, "items", 1, 1, {"x"}, 2, 2);
  const journal::JournalEntry bad_site = entry(JournalOp::Upd, "sites", 1, 3, {"b"}, 5, 5);
  const journal::JournalEntry bad_item = entry(JournalOp::Del, "items", 7, 1, {}, 6, 6);
  const journal::JournalEntry unknown = entry(JournalOp::Ins, "nosuch", 1, 1, {"a"}, 7, 7);
  const std::vector<std::vector<journal::JournalEntry>> cases = {
      {ok_site, ok_item, bad_site, bad_item, unknown},
      {ok_site, ok_item, bad_item, bad_site, unknown},
      {ok_site, ok_item, unknown, bad_item, bad_site},
      {ok_site, no_rows, ok_item, bad_site},
      {ok_site, ok_item, bad_site, no_rows},
      {ok_site, ok_item},
  };
  for (const auto& c : cases) {
    journal::EntryList entries;
    for (const auto& e : c) entries.push_back(e);
    Result<model::Model> one = journal::replay(entries);
    journal::detail::ReplayState apart(entries, 4, 1);
    const Status s = apart.apply_all();
    ASSERT_EQ(s.ok(), one.ok());
    if (!s.ok()) {
      EXPECT_EQ(s.error(), one.error());
    }
  }
}
