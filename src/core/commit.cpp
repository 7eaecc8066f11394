/*
 * Turns changes into numbered journal entries, writes them to the journal file and then brings
 * memory in line. Building the entries only reads the model and the journal; row numbers, versions
 * and refusals are all settled there, before the first byte is written. The append comes next, and
 * only after it succeeds are the entries remembered and applied. The shared not_accepting text is
 * set when an append fails or when memory and journal disagree, and from then on build_entries
 * refuses every list it is given.
 */
#include "core/commit.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "journal/journal.h"
#include "model/labels.h"
#include "text/utf8.h"

namespace core {

namespace {

using journal::JournalOp;
using model::TableId;

// Table and row stay empty here, since commit_error_text uses only the text for these kinds.
CommitResult refuse(CommitError::Kind kind, std::string text) {
  CommitResult r;
  r.error = CommitError{kind, TableId::None, 0, std::move(text)};
  return r;
}

// Carries no text: commit_error_text words a conflict from the table and the row.
CommitResult conflict(TableId t, std::uint64_t row) {
  CommitResult r;
  r.error = CommitError{CommitError::Kind::Conflict, t, row, {}};
  return r;
}

// What one entry will be, before the transaction's common texts are known.
// The values stay where they are, in the changes or in the model's rows:
// neither changes while the entries are built.
struct Pending {
  JournalOp op;
  std::string table;
  std::string key;
  std::uint64_t row = 0;
  std::uint64_t ver = 0;
  std::span<const std::string> values;
  // A stored row's values, which the entry then holds instead.
  std::optional<model::SharedValues> stored;
};

// The span points at the caller's values, which must therefore outlive the Pending. The key is the
// label of the values given, so an update that changes the label has another key than its Old
// entry.
Pending row_entry(JournalOp op, TableId t, std::uint64_t row, std::uint64_t ver,
                  std::span<const std::string> values) {
  return Pending{op, std::string(t.code()), model::row_label(t, values), row, ver, values, {}};
}

// Leaves the span empty and keeps the shared values themselves; build_entries tells the two forms
// apart by whether stored is set.
Pending stored_entry(JournalOp op, TableId t, std::uint64_t row, std::uint64_t ver,
                     const model::SharedValues& stored) {
  return Pending{op, std::string(t.code()), model::row_label(t, stored), row, ver, {}, stored};
}

// The journal refuses to open with a line that is not UTF-8, so no such
// text may reach it, whoever the caller.
bool all_utf8(std::span<const std::string> texts) {
  for (const std::string& t : texts) {
    if (!text::is_valid_utf8(t)) return false;
  }
  return true;
}

// A Delete carries no text of its own and falls through to true.
bool change_is_utf8(const Change& c) {
  if (const auto* ins = std::get_if<Insert>(&c)) return all_utf8(ins->values);
  if (const auto* upd = std::get_if<Update>(&c)) return all_utf8(upd->values);
  if (const auto* aud = std::get_if<Audit>(&c)) {
    return text::is_valid_utf8(aud->table) && text::is_valid_utf8(aud->key) &&
           all_utf8(aud->values);
  }
  return true;
}

CommitResult history_refused() {
  return refuse(CommitError::Kind::Invalid, "the history cannot be changed");
}

CommitResult count_refused(std::size_t n, TableId t) {
  return refuse(CommitError::Kind::Invalid,
                std::to_string(n) + " values for " + std::string(t.schema().title));
}

}  // namespace

// Leaves the time, actor and origin blank and sets no seq, txn or commit mark, as the entry
// belongs to no transaction yet.
journal::JournalEntry entry_for_row(JournalOp op, TableId table, std::uint64_t row,
                                    std::uint64_t ver, std::span<const std::string> values) {
  journal::JournalEntry e;
  e.op = op;
  e.row = row;
  e.ver = ver;
  e.has_rows = true;
  e.set_texts("", "", "", table.code(), model::row_label(table, values), values);
  return e;
}

std::string commit_error_text(const CommitError& e) {
  if (e.kind == CommitError::Kind::Conflict) {
    return std::string(e.table.code()) + " row " + std::to_string(e.row) +
           " was changed or deleted by someone else first";
  }
  return e.text;
}

namespace {

// Everything before the append: the refusals, and the numbered entries in
// `lines`.
CommitResult build_entries(ServerState& st, std::span<const Change> changes,
                           const std::string& actor, const std::string& origin,
                           const std::string& time, std::vector<journal::JournalEntry>& lines) {
  if (st.not_accepting) {
    return refuse(CommitError::Kind::NotAccepting,
                  "the server is not accepting changes: " + *st.not_accepting);
  }
  // An empty list succeeds with no rows and no entries, and commit_prepared then leaves the
  // journal alone.
  if (changes.empty()) return {};
  bool utf8 =
      text::is_valid_utf8(actor) && text::is_valid_utf8(origin) && text::is_valid_utf8(time);
  for (const Change& c : changes) utf8 = utf8 && change_is_utf8(c);
  if (!utf8) {
    return refuse(CommitError::Kind::Invalid, "a text that is not UTF-8 cannot be recorded");
  }

  model::Model& m = st.model;
  CommitResult result;
  std::vector<Pending> pending;
  // The next row numbers are kept here, as the model is not changed while the entries are built.
  // With last_row 7, two inserts into one table get 8 and 9.
  std::array<std::uint64_t, model::TABLE_SLOTS> counter{};
  std::array<bool, model::TABLE_SLOTS> counting{};
  // The rows already updated or deleted by this list. Versions are compared with the unchanged
  // model, so a second change of the same row would pass that test and has to be caught here.
  std::unordered_set<model::RowKey, model::RowKeyHash> named;
  // One entry per change but for updates: a large import grows nothing.
  pending.reserve(changes.size());

  for (const Change& c : changes) {
    if (const auto* ins = std::get_if<Insert>(&c)) {
      if (ins->table == TableId::History) return history_refused();
      std::size_t fields = ins->table.schema().fields.size();
      if (ins->values.size() != fields) return count_refused(ins->values.size(), ins->table);
      auto i = ins->table.index();
      if (!counting[i]) {
        counter[i] = m.last_row[ins->table.value].value_or(0);
        counting[i] = true;
      }
      // A counter at the largest 64-bit value wraps to 0, which the next test catches.
      std::uint64_t n = ++counter[i];
      // Replay would refuse an insert onto a number the model already holds;
      // such a transaction must never reach the journal.
      if (n == 0 || m.version_of(ins->table, n) || m.tables.table_of(ins->table).find_row(n)) {
        std::string why = "row " + std::to_string(n) + " of " + std::string(ins->table.code()) +
                          " is already there";
        // This outlasts the refused list: even a mere prepare_commit can stop all later changes.
        st.not_accepting = "memory and journal disagree: " + why;
        return refuse(CommitError::Kind::NotAccepting, why);
      }
      result.rows.push_back(n);
      // A new row starts at version 1.
      pending.push_back(row_entry(JournalOp::Ins, ins->table, n, 1, ins->values));
    } else if (const auto* upd = std::get_if<Update>(&c)) {
      if (upd->table == TableId::History) return history_refused();
      std::size_t fields = upd->table.schema().fields.size();
      if (upd->values.size() != fields) return count_refused(upd->values.size(), upd->table);
      model::Table& t = m.tables.table_of(upd->table);
      auto pos = t.find_row(upd->row);
      auto v = m.version_of(upd->table, upd->row);
      // A row that is gone and a row at another version are the same conflict. A caller that read
      // version 3 is turned away once the model holds version 4.
      if (!pos || !v || *v != upd->ver) return conflict(upd->table, upd->row);
      if (!named.insert(model::RowKey{upd->table, upd->row}).second) {
        return refuse(CommitError::Kind::Invalid,
                      "row " + std::to_string(upd->row) + " named twice in one change");
      }
      // An update makes two entries, the old values at the current version and then the new ones
      // at the next: at version 3, Old carries 3 and Upd carries 4.
      pending.push_back(
          stored_entry(JournalOp::Old, upd->table, upd->row, *v, t.rows[*pos].values));
      pending.push_back(row_entry(JournalOp::Upd, upd->table, upd->row, *v + 1, upd->values));
    } else if (const auto* del = std::get_if<Delete>(&c)) {
      if (del->table == TableId::History) return history_refused();
      model::Table& t = m.tables.table_of(del->table);
      auto v = m.version_of(del->table, del->row);
      auto pos = t.find_row(del->row);
      if (!v || !pos || *v != del->ver) return conflict(del->table, del->row);
      if (!named.insert(model::RowKey{del->table, del->row}).second) {
        return refuse(CommitError::Kind::Invalid,
                      "row " + std::to_string(del->row) + " named twice in one change");
      }
      // A deletion records the values that go away, under the version they had.
      pending.push_back(
          stored_entry(JournalOp::Del, del->table, del->row, *v, t.rows[*pos].values));
    } else {
      const auto& aud = std::get<Audit>(c);
      // Audit entries name no row, so row and version stay 0; their table is free text and is not
      // looked up.
      pending.push_back(Pending{JournalOp::Aud, aud.table, aud.key, 0, 0, aud.values, {}});
    }
  }

  const auto& entries = st.journal.entries;
  // Numbers go on from the last entry, or start at 1. After seq 10 and txn 4, an update and a
  // delete become seq 11, 12 and 13, all in txn 5.
  std::uint64_t seq = entries.empty() ? 1 : entries.back().seq + 1;
  std::uint64_t txn = entries.empty() ? 1 : entries.back().txn + 1;
  lines.reserve(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    Pending& p = pending[i];
    journal::JournalEntry e;
    e.seq = seq + i;
    e.txn = txn;
    e.row = p.row;
    e.ver = p.ver;
    e.op = p.op;
    // Only the last entry carries the commit mark, which shows where the transaction is complete.
    e.commit = i + 1 == pending.size();
    e.has_rows = true;
    if (p.stored) {
      // The views point into the stored values, which the pending list keeps alive during the
      // call.
      const std::vector<std::string_view> values(p.stored->begin(), p.stored->end());
      e.set_texts(time, actor, origin, p.table, p.key, values);
    } else {
      e.set_texts(time, actor, origin, p.table, p.key, p.values);
    }
    lines.push_back(std::move(e));
  }
  return result;
}

}  // namespace

PreparedCommit prepare_commit(ServerState& st, std::span<const Change> changes,
                              const std::string& actor, const std::string& origin,
                              const std::string& time) {
  PreparedCommit p;
  p.result = build_entries(st, changes, actor, origin, time, p.entries);
  if (!p.result.ok()) p.entries.clear();
  return p;
}

namespace {

// A failed append stops every later change: the file may hold part of it.
std::optional<CommitResult> append_refused(ServerState& st,
                                           const std::vector<journal::JournalEntry>& lines) {
  // The refusal repeats the append's own error, and later changes are refused with that text too.
  if (Status a = journal::append_lines(st.journal.path, lines); !a) {
    st.not_accepting = a.error();
    return refuse(CommitError::Kind::NotAccepting, a.error());
  }
  return std::nullopt;
}

}  // namespace

CommitResult commit_prepared(ServerState& st, PreparedCommit prepared) {
  // A refusal and an empty list both end here, before the file is touched.
  if (!prepared.result.ok() || prepared.entries.empty()) return std::move(prepared.result);
  model::Model& m = st.model;
  std::vector<journal::JournalEntry>& lines = prepared.entries;
  // The file comes first: when the append fails, neither the entry list nor the model has changed.
  if (auto refused = append_refused(st, lines)) return std::move(*refused);
  // The entries are moved out of lines below, so the new ones are found again by their place in
  // the journal's list.
  std::size_t first = st.journal.entries.size();
  // The entry list grows by blocks and moves no entry, however large the
  // transaction.
  for (auto& e : lines) st.journal.entries.push_back(std::move(e));
  for (std::size_t i = first; i < st.journal.entries.size(); ++i) {
    // The entries are already on file and cannot be taken back, so a failure here stops all later
    // changes instead.
    if (Status s = journal::apply_entry(m, st.journal.entries[i]); !s) {
      st.not_accepting = "memory and journal disagree: " + s.error();
      return refuse(CommitError::Kind::NotAccepting, s.error());
    }
  }
  return std::move(prepared.result);
}

// The caller must have replayed exactly the prepared entries, since the model is taken over
// without being compared with them.
CommitResult commit_prepared_replayed(ServerState& st, PreparedCommit prepared,
                                      model::Model replayed) {
  // Only the first transaction's replay is the whole journal's.
  if (!st.journal.entries.empty() || !prepared.result.ok() || prepared.entries.empty()) {
    return commit_prepared(st, std::move(prepared));
  }
  if (auto refused = append_refused(st, prepared.entries)) return std::move(*refused);
  for (auto& e : prepared.entries) st.journal.entries.push_back(std::move(e));
  // The model is swapped only after the append, so a refused append leaves the old one in place.
  st.model = std::move(replayed);
  return std::move(prepared.result);
}

// Nothing runs between the two steps here, so the numbers and versions settled by the first still
// hold in the second.
CommitResult commit_changes(ServerState& st, std::span<const Change> changes,
                            const std::string& actor, const std::string& origin,
                            const std::string& time) {
  return commit_prepared(st, prepare_commit(st, changes, actor, origin, time));
}

}  // namespace core
