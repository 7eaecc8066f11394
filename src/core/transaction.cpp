/*
 * Tries a list of changes on the live model, checks the rows it touched, undoes the trial and only
 * then commits the list. The check may normalise values, and these are copied back into the list,
 * so the journal records the normalised form. Changes that cannot be tried are skipped, because
 * commit_changes checks the list again and words those refusals. During the trial the shared model
 * holds uncommitted rows, so nothing else may use it until the undo is done.
 */
#include "core/transaction.h"

#include <array>

#include "core/clock.h"
#include "model/labels.h"
#include "model/validate.h"
#include "text/text.h"
#include "text/unicode.h"

namespace core {

namespace {

using model::TableId;

// Today from the request's time text; else the system's UTC date; else a
// fixed day, so that a broken clock never stops a transaction.
text::Date today_of(const std::string& time) {
  // Cuts after ten bytes only where no UTF-8 character is split: the eleventh byte must not be a
  // continuation byte. "2026-03-05T10:00:00Z" gives 2026-03-05.
  if (time.size() == 10 ||
      (time.size() > 10 && (static_cast<unsigned char>(time[10]) & 0xC0) != 0x80)) {
    if (auto d = text::parse_date(std::string_view(time).substr(0, 10))) return *d;
  }
  return utc_date(wall_seconds_signed()).value_or(TRANSACTION_FALLBACK_DAY);
}

// Every step of the trial, so that it can be undone newest first. Dropping
// the log undoes whatever is left, so an abandoned trial never stays.
class UndoLog {
 public:
  explicit UndoLog(model::Model& m) : m_(m) {}
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;
  ~UndoLog() { undo_all(); }

  // The table's numbering state is passed in as it was before the insert, since by now the model
  // has moved it on.
  void inserted(TableId t, std::uint64_t next_row_before, bool used_up_before) {
    steps_.push_back(Step{Kind::Insert, t, 0, {}, {}, next_row_before, used_up_before});
  }
  // Returns the step's number, by which before_of() finds its values until
  // the undo.
  std::size_t updated(TableId t, std::size_t pos, model::SharedValues before) {
    steps_.push_back(Step{Kind::Update, t, pos, std::move(before), {}, 0, false});
    return steps_.size() - 1;
  }
  // The reference holds only until another step is added or undone, as the list of steps may move.
  const model::SharedValues& before_of(std::size_t step) const { return steps_[step].values; }
  void deleted(TableId t, std::size_t pos, model::Row row) {
    steps_.push_back(Step{Kind::Delete, t, pos, {}, std::move(row), 0, false});
  }

  // A recorded position is right only once all later steps are undone, hence the order from the
  // back.
  void undo_all() {
    while (!steps_.empty()) {
      Step& s = steps_.back();
      model::Table& table = m_.tables.table_of(s.table);
      switch (s.kind) {
        case Kind::Insert:
          // Relies on the inserted row being the table's last again when its turn comes.
          m_.remove_row(s.table, table.rows.size() - 1);
          table.next_row = s.next_row;
          table.rows_used_up = s.used_up;
          break;
        case Kind::Update:
          m_.update_row(s.table, s.pos, std::move(s.values));
          break;
        case Kind::Delete:
          m_.put_back_row(s.table, s.pos, std::move(s.row));
          break;
      }
      steps_.pop_back();
    }
  }

 private:
  enum class Kind { Insert, Update, Delete };
  struct Step {
    Kind kind;
    TableId table;
    std::size_t pos;
    model::SharedValues values;  // an update's previous values
    model::Row row;              // a deleted row
    std::uint64_t next_row;      // the table's next_row before an insert
    bool used_up;                // and its rows_used_up
  };
  model::Model& m_;
  std::vector<Step> steps_;
};

// A row that the trial inserted or updated, with the index of its change in the list. Deletions
// are not noted, as they leave no row to check.
struct Touched {
  std::size_t change = 0;
  std::uint64_t row = 0;
  TableId table;
  // Updated rows only: the undo step that holds the values before.
  std::optional<std::size_t> before_step;
};

// What the check made of one touched row; a row can have both normalised values and a problem.
struct Checked {
  std::optional<std::vector<std::string>> values;  // none when the row is gone
  std::optional<std::string> problem;
};

std::string problem_text(TableId t, model::RowValues stored, const model::FieldError& e) {
  const auto& s = t.schema();
  // A field number beyond the schema is shown as "?" rather than looked up.
  std::string field = e.field < s.fields.size() ? std::string(s.fields[e.field].label) : "?";
  return std::string(s.singular) + " " + model::row_label(t, stored) + ": " + field + ": " +
         e.message;
}

// Gives one result per touched row in the same order, so that both lists share an index. A row
// inserted or updated and then deleted by the same list gets an empty result.
std::vector<Checked> check_touched_rows(model::Model& m, const std::vector<Touched>& touched,
                                        const text::Date& today) {
  std::vector<Checked> out;
  out.reserve(touched.size());
  for (const Touched& t : touched) {
    Checked c;
    model::Table& table = m.tables.table_of(t.table);
    auto pos = table.find_row(t.row);
    if (pos) {
      // check_row works on a copy, so the table stays as it is while the other rows are checked
      // against it.
      std::vector<std::string> values = table.rows[*pos].values.get();
      if (auto e = model::check_row(m, t.table, values, t.row, today)) {
        c.problem = problem_text(t.table, table.rows[*pos].values, *e);
      }
      c.values = std::move(values);
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Writes the normalised values into the stored rows; true when any differed.
bool changed_rows(model::Model& m, UndoLog& undo, const std::vector<Touched>& touched,
                  const std::vector<Checked>& checked) {
  bool wrote = false;
  for (std::size_t i = 0; i < touched.size(); ++i) {
    if (!checked[i].values) continue;
    model::Table& table = m.tables.table_of(touched[i].table);
    auto pos = table.find_row(touched[i].row);
    if (!pos || table.rows[*pos].values == *checked[i].values) continue;
    // These writes are logged as further steps. They go to the end of the log, so the step numbers
    // held in touched stay right.
    undo.updated(touched[i].table, *pos, m.update_row(touched[i].table, *pos, *checked[i].values));
    wrote = true;
  }
  return wrote;
}

// A problem found in the trial, kept until the undo; before is set only for an updated row.
struct Problem {
  std::string text;
  TableId table;
  std::uint64_t row = 0;
  std::optional<std::vector<std::string>> before;
};

}  // namespace

// Copies the list, because the trial writes normalised values into it.
CommitResult apply_transaction(ServerState& st, std::span<const Change> changes,
                               const std::string& actor, const std::string& origin,
                               const std::string& time) {
  return apply_transaction(st, std::vector<Change>(changes.begin(), changes.end()), actor, origin,
                           time);
}

CommitResult apply_transaction(ServerState& st, std::vector<Change>&& changes,
                               const std::string& actor, const std::string& origin,
                               const std::string& time, std::optional<std::size_t> judged) {
  std::vector<Change> list = std::move(changes);
  // A row judged by the caller and alone in the list would meet in the trial
  // exactly the tables it was judged against: nothing new to judge.
  if (judged && *judged == 0 && list.size() == 1 &&
      (std::holds_alternative<Insert>(list[0]) || std::holds_alternative<Update>(list[0]))) {
    // Skipping the trial also skips normalising, so the values are committed just as the caller
    // gives them.
    return commit_changes(st, list, actor, origin, time);
  }
  const text::Date today = today_of(time);
  model::Model& m = st.model;
  std::vector<Problem> problems;
  {
    UndoLog undo(m);
    std::vector<Touched> touched;
    // Counts as build_entries does, so a tried row has the number it will get in the commit: after
    // last_row 7 the first insert is tried as 8.
    std::array<std::optional<std::uint64_t>, model::TABLE_SLOTS> counter{};
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (auto* ins = std::get_if<Insert>(&list[i])) {
        if (ins->table == TableId::History) continue;
        auto& next = counter[ins->table.index()];
        if (!next) next = m.last_row[ins->table.value].value_or(0);
        std::uint64_t n = ++*next;
        model::Table& table = m.tables.table_of(ins->table);
        if (ins->values.size() != table.schema->fields.size() || table.find_row(n)) continue;
        std::uint64_t next_before = table.next_row;
        bool used_up_before = table.rows_used_up;
        if (!m.insert_row(ins->table, ins->values, n)) continue;
        undo.inserted(ins->table, next_before, used_up_before);
        touched.push_back(Touched{i, n, ins->table, std::nullopt});
      } else if (auto* upd = std::get_if<Update>(&list[i])) {
        if (upd->table == TableId::History) continue;
        model::Table& table = m.tables.table_of(upd->table);
        auto pos = table.find_row(upd->row);
        // Versions are not compared here; a stale one is found by commit_changes as a conflict.
        if (!pos || upd->values.size() != table.schema->fields.size()) continue;
        // update_row hands back the previous values, which the log keeps for the undo and for
        // judging the row later.
        std::size_t step =
            undo.updated(upd->table, *pos, m.update_row(upd->table, *pos, upd->values));
        touched.push_back(Touched{i, upd->row, upd->table, step});
      } else if (auto* del = std::get_if<Delete>(&list[i])) {
        if (del->table == TableId::History) continue;
        model::Table& table = m.tables.table_of(del->table);
        auto pos = table.find_row(del->row);
        if (!pos) continue;
        undo.deleted(del->table, *pos, m.remove_row(del->table, *pos));
      }
    }

    std::vector<Checked> checked = check_touched_rows(m, touched, today);
    // Rows are checked against each other's stored values, so once any value was normalised the
    // first results may no longer hold.
    if (changed_rows(m, undo, touched, checked)) checked = check_touched_rows(m, touched, today);

    for (std::size_t i = 0; i < touched.size(); ++i) {
      const Touched& t = touched[i];
      Checked& c = checked[i];
      if (c.values) {
        // Must come before the undo only in the sense that the results were made in the trial; the
        // list itself is not undone.
        if (auto* ins = std::get_if<Insert>(&list[t.change])) ins->values = std::move(*c.values);
        if (auto* upd = std::get_if<Update>(&list[t.change])) upd->values = std::move(*c.values);
      }
      if (c.problem) {
        std::optional<std::vector<std::string>> before;
        // Copied out now, since the undo moves the values back into the model.
        if (t.before_step) before = undo.before_of(*t.before_step);
        problems.push_back(Problem{*c.problem, t.table, t.row, std::move(before)});
        // A problem in a new row is sure to refuse the list, so later ones need not be gathered.
        // Earlier problems of updated rows stay ahead of it and are judged first.
        if (!t.before_step) break;
      }
    }
    // The previous values are judged below against the tables as they were, so the trial has to be
    // gone by then.
    undo.undo_all();
  }

  for (Problem& p : problems) {
    bool refused = !p.before;
    if (p.before) {
      // A row that was broken before the transaction may stay broken; a
      // sound row may not be broken by it.
      std::vector<std::string> prev = *p.before;
      // No error for the previous values means that the row was sound and this list broke it, so
      // it is refused. Had they failed the check too, the update would pass.
      refused = !model::check_row(m, p.table, prev, p.row, today);
    }
    if (refused) {
      CommitResult r;
      r.error = CommitError{CommitError::Kind::Refused, TableId::None, 0, p.text};
      return r;
    }
  }
  // The list is numbered and checked anew against the restored model, which is where conflicts and
  // skipped changes are refused.
  return commit_changes(st, list, actor, origin, time);
}

}  // namespace core
