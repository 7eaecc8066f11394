/*
 * Keeps a log of the writes, additions and removals made to the tables, and either plays it
 * backwards or first sums it up as row changes. Steps are undone newest first, because a stored
 * position, or an added row being the last, holds only once everything later is undone. finish
 * compares the log with the live tables, calls undo, and then orders deletes and updates by the
 * restored positions. Both leave the log empty, so the destructor's undo then finds nothing to do.
 */
#include "ops/trial.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ops {

using model::Row;
using model::RowKey;
using model::Table;
using model::TableId;

void Trial::writing(const Table& t, const Row& r) {
  // Only the values from before the first write matter: a row going from A to B to C logs A alone.
  // A row added during the trial is in noted_ already, since undoing its addition removes it
  // whole.
  if (!noted_.insert(RowKey{t.id(), r.row}).second) return;
  Step s;
  s.kind = Kind::Write;
  s.table = t.id();
  s.row = r.row;
  // Shares the values: the write that follows gives the row its own.
  s.before = r.values;
  steps_.push_back(std::move(s));
}

void Trial::added(Table& t, std::uint64_t next_row_before, bool used_up_before) {
  const RowKey key{t.id(), t.rows.back().row};
  noted_.insert(key);
  // Lets finish tell a row that was added and removed again from one that stood there before.
  added_.insert(key);
  Step s;
  s.kind = Kind::Add;
  s.table = t.id();
  s.row = key.row;
  s.next_row = next_row_before;
  s.used_up = used_up_before;
  steps_.push_back(std::move(s));
}

// The two vectors run in parallel: rows[i] stood at positions[i], which undo relies on.
void Trial::removed(Table& t, std::vector<std::size_t> positions, std::vector<Row> rows) {
  if (rows.empty()) return;
  Step s;
  s.kind = Kind::Remove;
  s.table = t.id();
  s.positions = std::move(positions);
  s.rows = std::move(rows);
  steps_.push_back(std::move(s));
}

void Trial::undo() {
  while (!steps_.empty()) {
    Step& s = steps_.back();
    Table& t = tables_.table_of(s.table);
    switch (s.kind) {
      case Kind::Write:
        // Every later step is undone, so the row stands where it stood.
        if (Row* r = t.row_by_number(s.row)) r->values = std::move(s.before);
        break;
      case Kind::Add:
        // With later steps undone the added row is the last one again. Restoring next_row and
        // rows_used_up makes its number available to the next insert.
        t.remove_at(t.rows.size() - 1);
        t.next_row = s.next_row;
        t.rows_used_up = s.used_up;
        break;
      case Kind::Remove:
        if (s.rows.size() == 1) {
          t.put_back(s.positions.front(), std::move(s.rows.front()));
          break;
        }
        {
          // One merge for many rows rather than a shift of the table per row.
          std::vector<Row> merged;
          merged.reserve(t.rows.size() + s.rows.size());
          std::size_t kept = 0;
          // positions count in the full table, so they compare directly with merged.size(). For
          // positions {1, 3} and remaining rows A and C, A goes in first, then rows[0] at 1, C at
          // 2 and rows[1] at 3.
          for (std::size_t i = 0; i < s.rows.size(); ++i) {
            while (merged.size() < s.positions[i] && kept < t.rows.size()) {
              merged.push_back(std::move(t.rows[kept++]));
            }
            merged.push_back(std::move(s.rows[i]));
          }
          while (kept < t.rows.size()) merged.push_back(std::move(t.rows[kept++]));
          t.rows = std::move(merged);
          // The vector was replaced as a whole, so the row index has to be built anew.
          t.index.invalidate();
        }
        break;
    }
    // Popped last, as s refers into this step.
    steps_.pop_back();
  }
  noted_.clear();
  added_.clear();
}

std::vector<RowChange> Trial::finish() {
  // What the tables hold now, read before the undo.
  std::unordered_set<RowKey, model::RowKeyHash> gone;
  std::vector<RowChange> deletes, updates, inserts;
  for (const Step& s : steps_) {
    if (s.kind != Kind::Remove) continue;
    for (const Row& r : s.rows) {
      const RowKey key{s.table, r.row};
      // A row added during the trial was not there before, so its removal is no change to report.
      // Removals are gathered first because the next pass needs gone complete.
      if (added_.count(key) || !gone.insert(key).second) continue;
      deletes.push_back(RowChange{RowChange::Kind::Delete, s.table, r.row, {}});
    }
  }
  for (const Step& s : steps_) {
    if (s.kind == Kind::Remove) continue;
    if (gone.count(RowKey{s.table, s.row})) continue;
    const Row* now = tables_.table_of(s.table).row_by_number(s.row);
    // A row both added and removed is not in gone; it drops out here because the table no longer
    // holds it.
    if (!now) continue;
    // An added row is reported once, with its final values, however often it was written. A
    // written row whose values ended up as they began gives no update.
    if (s.kind == Kind::Add) {
      inserts.push_back(RowChange{RowChange::Kind::Insert, s.table, s.row, now->values.get()});
    } else if (!(now->values == s.before)) {
      updates.push_back(RowChange{RowChange::Kind::Update, s.table, s.row, now->values.get()});
    }
  }
  undo();

  // The tables' own order: the positions the rows hold now that they are
  // back, which for the model's tables is rising row order.
  auto in_table_order = [this](std::vector<RowChange>& v) {
    std::vector<std::pair<std::size_t, RowChange>> placed;
    placed.reserve(v.size());
    for (RowChange& c : v) {
      const auto pos = tables_.table_of(c.table).find_row(c.row);
      placed.emplace_back(pos.value_or(0), std::move(c));
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    v.clear();
    for (auto& p : placed) v.push_back(std::move(p.second));
  };
  std::vector<RowChange> out;
  for (TableId id : model::TABLE_ORDER) {
    std::vector<RowChange> d, u;
    for (RowChange& c : deletes) {
      if (c.table == id) d.push_back(std::move(c));
    }
    for (RowChange& c : updates) {
      if (c.table == id) u.push_back(std::move(c));
    }
    in_table_order(d);
    in_table_order(u);
    std::move(d.begin(), d.end(), std::back_inserter(out));
    std::move(u.begin(), u.end(), std::back_inserter(out));
    // Inserts keep the order of their steps: after the undo their rows are no longer in the tables
    // and have no position to sort by.
    for (RowChange& c : inserts) {
      if (c.table == id) out.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace ops
