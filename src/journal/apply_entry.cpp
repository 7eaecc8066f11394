#include <algorithm>
#include <cstring>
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

bool same_text(const std::string& a, std::string_view b) {
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

// Whether the row holds exactly the entry's values once padded; only for
// entries that need no upgrade, so that an old line costs no copy.
bool same_padded(const std::vector<std::string>& row, TextList::View given) {
  if (given.size() > row.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!same_text(row[i], given[i])) return false;
  }
  for (std::size_t i = given.size(); i < row.size(); ++i) {
    if (!row[i].empty()) return false;
  }
  return true;
}

}  // namespace

ReplayState::ReplayState(const std::vector<JournalEntry>& entries) {
  std::array<std::size_t, 16> inserts{};
  for (const JournalEntry& e : entries) {
    if (e.op != JournalOp::Ins || !e.has_rows) continue;
    if (std::optional<TableId> t = table_of(e.table())) ++inserts[t->value & 15];
  }
  // Commit numbers rows densely from 1; a journal whose numbers run far
  // beyond its inserts keeps those in a map instead of a huge list.
  for (std::size_t i = 0; i < versions_.size(); ++i) {
    versions_[i].limit = inserts[i] ? 2 * inserts[i] + 1024 : 0;
  }
}

std::optional<TableId> ReplayState::table_of(std::string_view code) {
  if (last_id_ && code == last_code_) return last_id_;
  std::optional<TableId> id = TableId::from_code(code);
  if (id) {
    last_code_.assign(code);
    last_id_ = id;
  }
  return id;
}

const ReplayState::Slot* ReplayState::slot(TableId t, std::uint64_t row) const {
  const Versions& v = versions_[t.value & 15];
  return row < v.dense.size() ? &v.dense[row] : nullptr;
}

ReplayState::Slot* ReplayState::slot(TableId t, std::uint64_t row) {
  Versions& v = versions_[t.value & 15];
  if (row >= v.limit) return nullptr;
  if (row >= v.dense.size()) {
    std::size_t grown = std::max<std::size_t>(row + 1, v.dense.size() * 2);
    v.dense.resize(std::min<std::size_t>(v.limit, grown));
  }
  return &v.dense[row];
}

std::optional<std::uint64_t> ReplayState::version(TableId t, std::uint64_t row) const {
  const Versions& v = versions_[t.value & 15];
  if (row < v.limit) {
    const Slot* s = slot(t, row);
    if (s && s->ver != 0) return s->ver;
    return std::nullopt;
  }
  auto it = v.sparse.find(row);
  if (it == v.sparse.end()) return std::nullopt;
  return it->second;
}

void ReplayState::set_version(TableId t, std::uint64_t row, std::uint64_t ver) {
  if (Slot* s = slot(t, row)) {
    s->ver = ver;
  } else {
    versions_[t.value & 15].sparse[row] = ver;
  }
}

void ReplayState::erase_version(TableId t, std::uint64_t row) {
  Versions& v = versions_[t.value & 15];
  if (row < v.limit) {
    if (row < v.dense.size()) v.dense[row].ver = 0;
  } else {
    v.sparse.erase(row);
  }
}

std::optional<std::size_t> ReplayState::find_live(model::Table& table, std::uint64_t row) const {
  TableId t = table.id();
  std::optional<std::size_t> p;
  if (row < versions_[t.value & 15].limit) {
    const Slot* s = slot(t, row);
    if (!s || s->pos == 0) return std::nullopt;
    p = s->pos - 1;
  } else {
    p = table.find_row(row);
  }
  if (p && is_dead(t, *p)) return std::nullopt;
  return p;
}

void ReplayState::appended(model::Table& table, std::uint64_t row) {
  if (Slot* s = slot(table.id(), row)) s->pos = table.rows.size();
}

void ReplayState::prefetch(model::Model& m, const JournalEntry& e, int stage) {
  if (e.op != JournalOp::Old && e.op != JournalOp::Upd && e.op != JournalOp::Del) return;
  if (!ahead_id_ || e.table() != ahead_code_) {
    ahead_id_ = TableId::from_code(e.table());
    if (!ahead_id_) return;
    ahead_code_.assign(e.table());
  }
  TableId t = *ahead_id_;
  const Versions& v = versions_[t.value & 15];
  if (e.row >= v.dense.size()) return;
  const Slot& s = v.dense[e.row];
  if (stage == 0) {
    __builtin_prefetch(&s);
    return;
  }
  model::Table& table = m.tables.table_of(t);
  if (s.pos == 0 || s.pos > table.rows.size()) return;
  const model::Row& r = table.rows[s.pos - 1];
  if (stage == 1) {
    __builtin_prefetch(&r);
    return;
  }
  const char* p = reinterpret_cast<const char*>(r.values.data());
  const char* end = reinterpret_cast<const char*>(r.values.data() + r.values.size());
  for (; p < end; p += 64) __builtin_prefetch(p);
}

void ReplayState::mark_dead(TableId t, std::size_t pos, std::size_t rows) {
  auto& d = dead_[t.value & 15];
  if (d.size() < rows) d.resize(std::max(rows, d.size() * 2));
  d[pos] = 1;
  ++dead_count_[t.value & 15];
}

void ReplayState::sweep(model::Table& t) {
  auto i = static_cast<std::size_t>(t.id().value & 15);
  if (dead_count_[i] == 0) return;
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
  dead_count_[i] = 0;
  Versions& v = versions_[i];
  for (Slot& s : v.dense) s.pos = 0;
  for (std::size_t pos = 0; pos < t.rows.size(); ++pos) {
    if (Slot* s = slot(t.id(), t.rows[pos].row)) s->pos = pos + 1;
  }
}

void ReplayState::finish(model::Model& m) {
  std::size_t live = 0;
  for (TableId id : model::TABLE_ORDER) {
    sweep(m.tables.table_of(id));
    live += m.tables.table_of(id).rows.size();
  }
  m.versions.clear();
  m.versions.reserve(live);
  for (TableId id : model::TABLE_ORDER) {
    Versions& v = versions_[id.value & 15];
    for (std::size_t row = 0; row < v.dense.size(); ++row) {
      if (v.dense[row].ver != 0) m.versions.emplace(model::RowKey{id, row}, v.dense[row].ver);
    }
    for (const auto& [row, ver] : v.sparse) m.versions.emplace(model::RowKey{id, row}, ver);
    v = Versions{};
  }
}

Status apply(model::Model& m, const JournalEntry& e, ReplayState* replay) {
  if (e.op == JournalOp::Aud) return Status::success();
  if (!e.has_rows) return refuse(e, "a line without row numbers (a local change history)");
  std::optional<TableId> id = replay ? replay->table_of(e.table()) : TableId::from_code(e.table());
  if (!id) return refuse(e, "unknown list");
  TableId t = *id;
  model::Table& table = m.tables.table_of(t);

  TextList::View given = e.fields();
  std::size_t expected = table.schema->fields.size();
  if (e.op != JournalOp::Del && given.size() > expected) {
    return refuse(e, std::to_string(given.size()) + " values where " +
                         std::to_string(expected) + " were expected");
  }

  model::RowKey key{t, e.row};
  std::optional<std::uint64_t> version =
      replay ? replay->version(t, e.row) : m.version_of(t, e.row);
  auto held = [&]() -> std::optional<std::size_t> {
    if (replay) return replay->find_live(table, e.row);
    return table.find_row(e.row);
  };

  switch (e.op) {
    case JournalOp::Ins: {
      if (version || e.ver != 1) return refuse(e, "the row is already there");
      std::optional<std::size_t> p = table.find_row(e.row);
      if (p && replay && replay->is_dead(t, *p)) {
        // The number comes back after its row was deleted.
        replay->sweep(table);
        p = table.find_row(e.row);
      }
      if (p) return refuse(e, "the row is already there");
      if (replay) {
        table.insert_at(current_values(t, given, expected), e.row);
      } else {
        // Through the model, so that the row rules' lookups follow.
        m.insert_row(t, current_values(t, given, expected), e.row);
      }
      if (replay) {
        replay->set_version(t, e.row, 1);
        replay->appended(table, e.row);
      } else {
        m.versions[key] = 1;
      }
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
      // A version at the top of the range has no successor.
      if (!version || *version == UINT64_MAX || *version + 1 != e.ver) {
        return refuse(e, "version " + std::to_string(e.ver) + " does not follow " +
                             (version ? std::to_string(*version) : std::string("None")));
      }
      std::optional<std::size_t> p = held();
      if (!p) return refuse(e, "no such row");
      std::vector<std::string>& values = table.rows[*p].values;
      if (!replay) {
        m.update_row(t, *p, current_values(t, given, expected));
      } else if (given.size() == expected && values.size() == expected) {
        // In place, so that the texts keep their storage.
        for (std::size_t i = 0; i < expected; ++i) values[i].assign(given[i]);
      } else {
        values = current_values(t, given, expected);
      }
      if (replay) {
        replay->set_version(t, e.row, e.ver);
      } else {
        m.versions[key] = e.ver;
      }
      return Status::success();
    }
    case JournalOp::Del: {
      std::optional<std::size_t> p = held();
      if (!p) return refuse(e, "no such row");
      if (replay) {
        replay->mark_dead(t, *p, table.rows.size());
        std::vector<std::string>().swap(table.rows[*p].values);
        replay->erase_version(t, e.row);
      } else {
        m.remove_row(t, *p);
        m.versions.erase(key);
      }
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
