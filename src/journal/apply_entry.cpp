#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "journal/apply.h"
#include "journal/entry.h"
#include "journal/journal.h"
#include "model/field_index.h"
#include "model/model.h"
#include "store/parallel.h"
#include "text/text.h"

namespace journal {

namespace {

using model::TableId;

// The earlier Inventory layout had a free-text Location where Hostname is.
constexpr std::size_t NOTES = model::fields::items::NOTES;
constexpr std::size_t OLD_LOCATION = model::fields::items::HOSTNAME;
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

// The number of values alone tells the layout: 7 and 17 are still early, while an entry with 6 or
// 18 is read in the current layout.
bool is_early_inventory(TableId t, std::size_t given) {
  return t == TableId::Items && given >= EARLY_MIN && given <= EARLY_MAX;
}

// The entry's values in the table's current layout.
std::vector<std::string> current_values(TableId t, TextList::View given, std::size_t expected) {
  std::vector<std::string> v;
  v.reserve(std::max(given.size(), expected));
  for (std::string_view s : given) v.emplace_back(s);
  // The old location moves to the notes and its place is emptied, or it would be read as a
  // hostname.
  if (is_early_inventory(t, given.size())) {
    std::string old = std::string(text::trim(v[OLD_LOCATION]));
    v[OLD_LOCATION].clear();
    if (!old.empty()) v[NOTES] = model::keep_location_in_notes(v[NOTES], old);
  }
  // Short entries are filled up with empty strings, so 3 values where 5 are expected gain two.
  // Longer ones are not cut; the callers refuse those beforehand.
  if (v.size() < expected) v.resize(expected);
  return v;
}

// The same as a row's values, made without a string per value.
model::SharedValues row_values(TableId t, TextList::View given, std::size_t expected) {
  if (is_early_inventory(t, given.size())) return current_values(t, given, expected);
  return model::SharedValues(std::max(given.size(), expected), [&](std::size_t k) {
    return k < given.size() ? given[k] : std::string_view();
  });
}

// Whether the row holds exactly the entry's values once padded; only for
// entries that need no upgrade, so that an old line costs no copy.
bool same_padded(const model::SharedValues& row, TextList::View given) {
  if (given.size() > row.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (row[i] != given[i]) return false;
  }
  for (std::size_t i = given.size(); i < row.size(); ++i) {
    if (!row[i].empty()) return false;
  }
  return true;
}

constexpr std::string_view ALREADY_THERE = "the row is already there";
constexpr std::string_view NO_SUCH_ROW = "no such row";
constexpr std::string_view NOT_MATCHING = "the earlier values do not match the row";

std::string too_many(std::size_t given, std::size_t expected) {
  return std::to_string(given) + " values where " + std::to_string(expected) + " were expected";
}

// A version at the top of the range has no successor.
bool follows(std::optional<std::uint64_t> version, std::uint64_t ver) {
  // Version 4 is followed by 5 alone. Without the check for the maximum, the sum would wrap and
  // version 0 would be accepted after it.
  return version && *version != UINT64_MAX && *version + 1 == ver;
}

std::string not_following(std::optional<std::uint64_t> version, std::uint64_t ver) {
  return "version " + std::to_string(ver) + " does not follow " +
         (version ? std::to_string(*version) : std::string("None"));
}

}  // namespace

// ---- One entry at a time, to the model

Status apply_entry(model::Model& m, const JournalEntry& e) {
  if (e.op == JournalOp::Aud) return Status::success();
  if (!e.has_rows) return refuse(e, "a line without row numbers (a local change history)");
  std::optional<TableId> id = TableId::from_code(e.table());
  if (!id) return refuse(e, "unknown list");
  TableId t = *id;
  model::Table& table = m.tables.table_of(t);

  TextList::View given = e.fields();
  std::size_t expected = table.schema->fields.size();
  if (e.op != JournalOp::Del && given.size() > expected) {
    return refuse(e, too_many(given.size(), expected));
  }

  model::RowKey key{t, e.row};
  std::optional<std::uint64_t> version = m.version_of(t, e.row);

  switch (e.op) {
    case JournalOp::Ins: {
      if (version || e.ver != 1) return refuse(e, ALREADY_THERE);
      if (table.find_row(e.row)) return refuse(e, ALREADY_THERE);
      // Through the model, so that the row rules' lookups follow.
      m.insert_row(t, row_values(t, given, expected), e.row);
      m.versions.set(key, 1);
      auto& last = m.last_row[t.value];
      last = std::max(last.value_or(0), e.row);
      return Status::success();
    }
    case JournalOp::Old: {
      std::optional<std::size_t> p = table.find_row(e.row);
      if (!p) return refuse(e, NO_SUCH_ROW);
      const model::Row& r = table.rows[*p];
      bool same = is_early_inventory(t, given.size())
                      ? r.values == current_values(t, given, expected)
                      : same_padded(r.values, given);
      if (!same || !version || *version != e.ver) return refuse(e, NOT_MATCHING);
      return Status::success();
    }
    case JournalOp::Upd: {
      if (!follows(version, e.ver)) return refuse(e, not_following(version, e.ver));
      std::optional<std::size_t> p = table.find_row(e.row);
      if (!p) return refuse(e, NO_SUCH_ROW);
      m.update_row(t, *p, row_values(t, given, expected));
      m.versions.set(key, e.ver);
      return Status::success();
    }
    case JournalOp::Del: {
      std::optional<std::size_t> p = table.find_row(e.row);
      if (!p) return refuse(e, NO_SUCH_ROW);
      m.remove_row(t, *p);
      m.versions.erase(key);
      return Status::success();
    }
    case JournalOp::Aud:
      break;
  }
  return Status::success();
}

// ---- Replay

namespace detail {

namespace {

// Room a prefetch asks for when the size of the texts is not known: most
// journal lines hold less.
constexpr std::size_t TEXTS_GUESS = 512;

// One prefetch per 64 bytes, so 512 bytes take eight. Prefetching an invalid address does not
// fault, so the guess may reach past the end of the texts.
void prefetch_bytes(const void* at, std::size_t bytes) {
  const char* p = static_cast<const char*>(at);
  for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(p + k);
}

struct Code {
  std::string_view code;
  std::uint8_t id = NO_TABLE;
};

// The data tables' codes.
const std::array<Code, model::TABLE_ORDER.size()>& table_codes() {
  // Filled on the first call and kept for later ones.
  static const std::array<Code, model::TABLE_ORDER.size()> codes = [] {
    std::array<Code, model::TABLE_ORDER.size()> c{};
    for (std::size_t k = 0; k < c.size(); ++k) {
      c[k] = Code{model::TABLE_ORDER[k].code(), model::TABLE_ORDER[k].value};
    }
    return c;
  }();
  return codes;
}

// Rows numbered below this many per insert so far stand in the dense list.
constexpr std::size_t DENSE_PER_INSERT = 2;
constexpr std::size_t DENSE_SLACK = 1024;

}  // namespace

Status ReplayState::apply_all() {
  for (std::size_t t = 0; t < rows_.size(); ++t) {
    rows_[t].fields = TableId{static_cast<std::uint8_t>(t)}.schema().fields.size();
  }
  const std::size_t n = entries_.size();
  tables_.assign(n, NO_TABLE);
  if (threads_ <= 1 || n < fewest_) {
    note_tables(0, n);
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    Failure f = apply_in_order(all);
    if (f.at < n) return std::move(f.status);
    return Status::success();
  }
  const std::size_t chunks = (n + SIDE_BY_SIDE - 1) / SIDE_BY_SIDE;
  store::for_each_part(chunks, threads_, [&](std::size_t k) {
    note_tables(k * SIDE_BY_SIDE, std::min(n, (k + 1) * SIDE_BY_SIDE));
  });
  // Entries of one table depend on no other table's: each table is applied
  // in order on its own, and the entry that fails first in the file is the
  // journal's failure. An entry that no table takes is refused by apply()
  // at once.
  std::array<std::vector<std::size_t>, model::TABLE_ORDER.size()> lists;
  std::size_t first_odd = n;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t t = tables_[i];
    if (t != NO_TABLE && entries_[i].has_rows) {
      lists[t].push_back(i);
    } else if (entries_[i].op != JournalOp::Aud && first_odd == n) {
      first_odd = i;
    }
  }
  std::vector<std::size_t> order;
  for (std::size_t t = 0; t < lists.size(); ++t) {
    if (!lists[t].empty()) order.push_back(t);
  }
  // The largest first, so that no long one starts last.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return lists[a].size() > lists[b].size(); });
  std::vector<Failure> failures(order.size());
  store::for_each_part(order.size(), threads_,
                       [&](std::size_t k) { failures[k] = apply_in_order(lists[order[k]]); });
  std::size_t first = first_odd;
  Status status = Status::success();
  for (Failure& f : failures) {
    if (f.at < first) {
      first = f.at;
      status = std::move(f.status);
    }
  }
  if (first == n) return Status::success();
  if (first == first_odd) return apply(first_odd);
  return status;
}

ReplayState::Failure ReplayState::apply_in_order(const std::vector<std::size_t>& list) {
  const std::size_t n = list.size();
  std::uint64_t touched = 0;
  auto batch = [&](std::size_t b, auto step) {
    std::size_t from = b * BATCH;
    if (from < n) touched += (this->*step)(list.data() + from, std::min(n - from, BATCH));
  };
  batch(0, &ReplayState::load_slots);
  batch(1, &ReplayState::load_slots);
  batch(0, &ReplayState::load_holders);
  for (std::size_t b = 0; b * BATCH < n; ++b) {
    batch(b + 2, &ReplayState::load_slots);
    batch(b + 1, &ReplayState::load_holders);
    batch(b, &ReplayState::load_held);
    std::size_t to = std::min(n, (b + 1) * BATCH);
    for (std::size_t k = b * BATCH; k < to; ++k) {
      if (Status s = apply(list[k]); !s) return Failure{list[k], std::move(s)};
    }
  }
  touched_.fetch_add(touched, std::memory_order_relaxed);
  return Failure{};
}

void ReplayState::note_tables(std::size_t from, std::size_t to) {
  const auto& codes = table_codes();
  // Lines of one table come in runs, so the code found last is tried first.
  std::size_t last = 0;
  for (std::size_t i = from; i < to; ++i) {
    const JournalEntry& e = entries_[i];
    // An audit is done with before its table is looked at.
    if (e.op == JournalOp::Aud) continue;
    std::string_view code = e.table();
    if (code != codes[last].code) {
      std::size_t k = 0;
      while (k < codes.size() && code != codes[k].code) ++k;
      if (k == codes.size()) continue;
      last = k;
    }
    tables_[i] = codes[last].id;
  }
}

std::uint64_t ReplayState::load_slots(const std::size_t* at, std::size_t count) const {
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = at[k];
    std::uint8_t t = tables_[i];
    if (t == NO_TABLE) continue;
    if (const Slot* s = dense_slot(rows_[t], entries_[i].row)) sum += s->src;
  }
  return sum;
}

// Old is the one operation that compares held texts. The slot is looked up afresh in each step,
// because an insert in between may have moved the dense list.
const ReplayState::Slot* ReplayState::held_slot(std::size_t i) const {
  std::uint8_t t = tables_[i];
  if (t == NO_TABLE || entries_[i].op != JournalOp::Old) return nullptr;
  const Slot* s = dense_slot(rows_[t], entries_[i].row);
  return s && s->ver != 0 ? s : nullptr;
}

std::uint64_t ReplayState::load_holders(const std::size_t* at, std::size_t count) const {
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (const Slot* s = held_slot(at[k])) {
      sum += reinterpret_cast<std::uintptr_t>(entries_[s->src].texts.data());
    }
  }
  return sum;
}

std::uint64_t ReplayState::load_held(const std::size_t* at, std::size_t count) const {
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = at[k];
    const Slot* s = held_slot(i);
    if (!s) continue;
    prefetch_bytes(entries_[i].texts.data(), TEXTS_GUESS);
    const auto* b = static_cast<const unsigned char*>(entries_[s->src].texts.data());
    if (!b) continue;
    sum += *b;
    prefetch_bytes(b, TEXTS_GUESS);
  }
  return sum;
}

ReplayState::Slot* ReplayState::live(Rows& r, std::uint64_t row) {
  // A row put in the map stays there even when the dense list later grows past its number, so a
  // dense slot of version 0 does not settle the matter and the map is asked too.
  if (row < r.dense.size() && r.dense[row].ver != 0) return &r.dense[row];
  if (r.sparse.empty()) return nullptr;
  auto it = r.sparse.find(row);
  return it == r.sparse.end() ? nullptr : &it->second;
}

// The caller must have found the row not live, or it could end up in both places. The reference
// holds until the next insert, which may move the list.
ReplayState::Slot& ReplayState::insert(Rows& r, std::uint64_t row) {
  ++r.inserts;
  if (row < r.dense.size()) return r.dense[row];
  // The first insert gives a limit of 1026: row 1025 still goes to the list, row 1026 to the map.
  // Inserts that land in the map raise the limit too.
  std::size_t limit = DENSE_PER_INSERT * r.inserts + DENSE_SLACK;
  if (row >= limit) return r.sparse[row];
  // Doubling keeps repeated growth cheap and the limit caps it. With 1000 slots, row 1000 as
  // insert 1001 grows the list to 2000, below the limit of 3026. As row is below the limit, its
  // slot exists after either choice.
  std::size_t grown = std::max<std::size_t>(row + 1, r.dense.size() * 2);
  r.dense.resize(std::min(limit, grown));
  return r.dense[row];
}

void ReplayState::erase(Rows& r, std::uint64_t row) {
  if (row < r.dense.size() && r.dense[row].ver != 0) {
    // Version 0 is enough to free the slot: live and finish pass over it, and a new insert
    // overwrites all of it.
    r.dense[row].ver = 0;
  } else {
    r.sparse.erase(row);
  }
}

// Has to accept and refuse just as apply_entry does, in the same order of checks, so a change to
// one belongs in the other.
Status ReplayState::apply(std::size_t i) {
  const JournalEntry& e = entries_[i];
  if (e.op == JournalOp::Aud) return Status::success();
  if (!e.has_rows) return refuse(e, "a line without row numbers (a local change history)");
  std::uint8_t tv = tables_[i];
  if (tv == NO_TABLE) return refuse(e, "unknown list");
  Rows& r = rows_[tv];
  TableId t{tv};

  // The first HEAD texts are not row values; an entry with no more than those counts as having
  // none.
  std::size_t given = e.texts.size() > JournalEntry::HEAD ? e.texts.size() - JournalEntry::HEAD : 0;
  if (e.op != JournalOp::Del && given > r.fields) return refuse(e, too_many(given, r.fields));

  // A row has a version exactly while it is live.
  Slot* s = live(r, e.row);
  switch (e.op) {
    case JournalOp::Ins: {
      if (s || e.ver != 1) return refuse(e, ALREADY_THERE);
      // The index stands for the values, so no text is copied. A number inserted again after its
      // deletion gets a new place in the row order.
      insert(r, e.row) = Slot{1, i, i};
      auto& last = last_row_[tv];
      last = std::max(last.value_or(0), e.row);
      return Status::success();
    }
    case JournalOp::Old: {
      if (!s) return refuse(e, NO_SUCH_ROW);
      const JournalEntry& held = entries_[s->src];
      bool same;
      // If either side is early, both are brought to the current layout first, since an early
      // entry and a current one can describe the same row.
      if (is_early_inventory(t, held.fields().size()) || is_early_inventory(t, given)) {
        same =
            current_values(t, held.fields(), r.fields) == current_values(t, e.fields(), r.fields);
      } else {
        // Both rows are their values padded with empty ones.
        same = held.texts.same_padded(JournalEntry::HEAD, e.texts, JournalEntry::HEAD);
      }
      if (!same || s->ver != e.ver) return refuse(e, NOT_MATCHING);
      return Status::success();
    }
    case JournalOp::Upd: {
      std::optional<std::uint64_t> version;
      if (s) version = s->ver;
      if (!follows(version, e.ver)) return refuse(e, not_following(version, e.ver));
      s->ver = e.ver;
      // The inserting entry is left alone, so an update does not move the row within its table.
      s->src = i;
      return Status::success();
    }
    case JournalOp::Del: {
      if (!s) return refuse(e, NO_SUCH_ROW);
      erase(r, e.row);
      return Status::success();
    }
    case JournalOp::Aud:
      break;
  }
  return Status::success();
}

void ReplayState::finish(model::Model& m) {
  // For each entry that holds a live row's values: where that row stands,
  // as (position + 1) * TABLE_SLOTS + table. Rows are then built in entry order, so
  // that the texts are read front to back rather than all over memory.
  std::vector<std::uint64_t> row_of(entries_.size(), 0);
  struct Live {
    std::size_t ins;
    std::uint64_t row;
    std::size_t src;
  };
  std::vector<Live> live;
  std::size_t count = 0;
  for (TableId id : model::TABLE_ORDER) {
    Rows& r = rows_[id.value];
    live.clear();
    for (std::size_t row = 0; row < r.dense.size(); ++row) {
      const Slot& s = r.dense[row];
      if (s.ver != 0) live.push_back(Live{s.ins, row, s.src});
    }
    for (const auto& [row, s] : r.sparse) live.push_back(Live{s.ins, row, s.src});
    // The rows stand in the order they were inserted, deleted ones left out.
    auto by_insert = [](const Live& a, const Live& b) { return a.ins < b.ins; };
    if (!std::is_sorted(live.begin(), live.end(), by_insert)) {
      std::sort(live.begin(), live.end(), by_insert);
    }
    model::Table& table = m.tables.table_of(id);
    table.rows.resize(live.size());
    for (std::size_t k = 0; k < live.size(); ++k) {
      model::Row& row = table.rows[k];
      row.row = live[k].row;
      if (!table.extra_columns.empty()) row.extra.assign(table.extra_columns.size(), std::string());
      row_of[live[k].src] = (k + 1) * model::TABLE_SLOTS + id.index();
    }
    count += live.size();
  }
  struct Fill {
    std::size_t src;
    model::Row* row;
    TableId id;
  };
  std::vector<Fill> fills;
  fills.reserve(count);
  for (std::size_t i = 0; i < row_of.size(); ++i) {
    if (row_of[i] == 0) continue;
    TableId id{static_cast<std::uint8_t>(row_of[i] % model::TABLE_SLOTS)};
    fills.push_back(Fill{i, &m.tables.table_of(id).rows[row_of[i] / model::TABLE_SLOTS - 1], id});
  }
  std::vector<std::uint64_t>().swap(row_of);
  // The rows are written all over their tables, and the entries stand
  // apart: both asked for ahead, the entries first. Each part of the fills
  // writes rows of its own, side by side with the others and with the
  // versions, which are kept apart from the rows.
  auto fill = [&](std::size_t from, std::size_t to) {
    constexpr std::size_t AHEAD = 16;
    for (std::size_t k = from; k < to; ++k) {
      if (k + 2 * AHEAD < to) __builtin_prefetch(&entries_[fills[k + 2 * AHEAD].src]);
      if (k + AHEAD < to) {
        __builtin_prefetch(fills[k + AHEAD].row, 1);
        prefetch_bytes(entries_[fills[k + AHEAD].src].texts.data(), 128);
      }
      const Fill& f = fills[k];
      f.row->values = row_values(f.id, entries_[f.src].fields(), rows_[f.id.value].fields);
    }
  };
  auto versions = [&] {
    m.versions.clear();
    for (TableId id : model::TABLE_ORDER) {
      const Rows& r = rows_[id.value];
      for (std::size_t row = 0; row < r.dense.size(); ++row) {
        if (r.dense[row].ver != 0) m.versions.set(model::RowKey{id, row}, r.dense[row].ver);
      }
      for (const auto& [row, s] : r.sparse) m.versions.set(model::RowKey{id, row}, s.ver);
    }
  };
  // Fewer rows than this per part are not worth a thread.
  constexpr std::size_t PART = 8192;
  const std::size_t parts =
      std::min<std::size_t>(std::max(1u, threads_), std::max<std::size_t>(1, fills.size() / PART));
  store::for_each_part(parts + 1, parts > 1 ? threads_ : 1, [&](std::size_t k) {
    if (k == 0) {
      versions();
    } else {
      fill(fills.size() * (k - 1) / parts, fills.size() * k / parts);
    }
  });
  std::vector<Fill>().swap(fills);
  for (TableId id : model::TABLE_ORDER) {
    model::Table& table = m.tables.table_of(id);
    table.index.rebuild(table.rows);
    // As inserting each row in turn leaves it, numbers of deleted rows
    // included.
    if (const std::optional<std::uint64_t>& last = last_row_[id.value]) {
      if (*last == UINT64_MAX) {
        table.next_row = UINT64_MAX;
        table.rows_used_up = true;
      } else {
        table.next_row = std::max(table.next_row, *last + 1);
      }
    }
  }
  for (Rows& r : rows_) r = Rows{};
  m.last_row = last_row_;
}

}  // namespace detail

}  // namespace journal
