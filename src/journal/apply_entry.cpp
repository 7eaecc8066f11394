#include <algorithm>
#include <string>

#include "journal/apply.h"
#include "journal/entry.h"
#include "model/model.h"
#include "text/text.h"

namespace journal::detail {

namespace {

using model::TableId;

// The earlier Inventory layout had a free-text Location where Hostname is.
constexpr std::size_t NOTES = 5;
constexpr std::size_t OLD_LOCATION = 6;
constexpr std::size_t EARLY_MIN = 7;
constexpr std::size_t EARLY_MAX = 17;

std::string line_context(const JournalEntry& e) {
  std::string s = "line ";
  s += std::to_string(e.seq);
  s += " (";
  s += op_word(e.op);
  s += ' ';
  s += e.table();
  s += " row ";
  s += std::to_string(e.row);
  s += ')';
  return s;
}

Failure refuse(const JournalEntry& e, std::string_view why) {
  return fail(line_context(e) + ": " + std::string(why));
}

bool is_early_inventory(TableId t, std::size_t given) {
  return t == TableId::Items && given >= EARLY_MIN && given <= EARLY_MAX;
}

// The entry's values in the table's current layout.
std::vector<std::string> current_values(TableId t, TextList::View given, std::size_t expected) {
  std::vector<std::string> v;
  v.reserve(std::max(given.size(), expected));
  for (std::string_view s : given) v.emplace_back(s);
  if (is_early_inventory(t, given.size())) {
    std::string old = std::string(text::trim(v[OLD_LOCATION]));
    v[OLD_LOCATION].clear();
    if (!old.empty()) v[NOTES] = model::keep_location_in_notes(v[NOTES], old);
  }
  if (v.size() < expected) v.resize(expected);
  return v;
}

// Whether the row holds exactly the entry's values once padded; only for
// entries that need no upgrade, so that an old line costs no copy.
bool same_padded(const std::vector<std::string>& row, TextList::View given) {
  if (given.size() > row.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (row[i] != given[i]) return false;
  }
  for (std::size_t i = given.size(); i < row.size(); ++i) {
    if (!row[i].empty()) return false;
  }
  return true;
}

}  // namespace

void DeadRows::mark(TableId t, std::size_t pos, std::size_t rows) {
  auto& d = dead_[t.value & 15];
  if (d.size() < rows) d.resize(std::max(rows, d.size() * 2));
  d[pos] = 1;
  ++count_[t.value & 15];
}

void DeadRows::sweep(model::Table& t) {
  auto i = static_cast<std::size_t>(t.id().value & 15);
  if (count_[i] == 0) return;
  auto& d = dead_[i];
  std::size_t out = 0;
  for (std::size_t pos = 0; pos < t.rows.size(); ++pos) {
    if (pos < d.size() && d[pos]) continue;
    if (out != pos) t.rows[out] = std::move(t.rows[pos]);
    ++out;
  }
  t.rows.resize(out);
  t.index.rebuild(t.rows);
  d.clear();
  count_[i] = 0;
}

void DeadRows::sweep_all(model::TableSet& tables) {
  for (TableId id : model::TABLE_ORDER) sweep(tables.table_of(id));
}

Status apply(model::Model& m, const JournalEntry& e, DeadRows* dead) {
  if (e.op == JournalOp::Aud) return Status::success();
  if (!e.has_rows) return refuse(e, "a line without row numbers (a local change history)");
  std::optional<TableId> id = TableId::from_code(e.table());
  if (!id) return refuse(e, "unknown list");
  TableId t = *id;
  model::Table& table = m.tables.table_of(t);

  TextList::View given = e.fields();
  std::size_t expected = table.schema->fields.size();
  if (e.op != JournalOp::Del && given.size() > expected) {
    return refuse(e, std::to_string(given.size()) + " values where " +
                         std::to_string(expected) + " were expected");
  }

  std::optional<std::uint64_t> version = m.version_of(t, e.row);
  auto held = [&]() -> std::optional<std::size_t> {
    std::optional<std::size_t> p = table.find_row(e.row);
    if (p && dead && dead->is_dead(t, *p)) return std::nullopt;
    return p;
  };

  switch (e.op) {
    case JournalOp::Ins: {
      if (version || e.ver != 1) return refuse(e, "the row is already there");
      std::optional<std::size_t> p = table.find_row(e.row);
      if (p && dead && dead->is_dead(t, *p)) {
        // The number comes back after its row was deleted.
        dead->sweep(table);
        p = table.find_row(e.row);
      }
      if (p) return refuse(e, "the row is already there");
      table.insert_at(current_values(t, given, expected), e.row);
      m.versions[model::RowKey{t, e.row}] = 1;
      auto& last = m.last_row[t.value];
      last = std::max(last.value_or(0), e.row);
      return Status::success();
    }
    case JournalOp::Old: {
      std::optional<std::size_t> p = held();
      if (!p) return refuse(e, "no such row");
      const model::Row& r = table.rows[*p];
      bool same = is_early_inventory(t, given.size())
                      ? r.values == current_values(t, given, expected)
                      : same_padded(r.values, given);
      if (!same || !version || *version != e.ver) {
        return refuse(e, "the earlier values do not match the row");
      }
      return Status::success();
    }
    case JournalOp::Upd: {
      if (!version || *version + 1 != e.ver) {
        return refuse(e, "version " + std::to_string(e.ver) + " does not follow " +
                             (version ? std::to_string(*version) : std::string("None")));
      }
      std::optional<std::size_t> p = held();
      if (!p) return refuse(e, "no such row");
      table.rows[*p].values = current_values(t, given, expected);
      m.versions[model::RowKey{t, e.row}] = *version + 1;
      return Status::success();
    }
    case JournalOp::Del: {
      std::optional<std::size_t> p = held();
      if (!p) return refuse(e, "no such row");
      if (dead) {
        dead->mark(t, *p, table.rows.size());
        std::vector<std::string>().swap(table.rows[*p].values);
      } else {
        table.remove_at(*p);
      }
      m.versions.erase(model::RowKey{t, e.row});
      return Status::success();
    }
    case JournalOp::Aud:
      break;
  }
  return Status::success();
}

}  // namespace journal::detail

namespace model {

Status Model::apply_entry(const journal::JournalEntry& e) {
  return journal::detail::apply(*this, e, nullptr);
}

}  // namespace model
