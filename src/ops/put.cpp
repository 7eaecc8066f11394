#include <string>
#include <utility>
#include <vector>

#include "ops/detail.h"
#include "ops/ops.h"
#include "text/text.h"

namespace ops {

using model::ListId;
using model::Row;
using model::Table;
using model::TableId;
using model::TableSet;
using namespace detail;

namespace {

// Writes a list row's new key into every row that names its old key, one
// pass over each referencing table. Only rows whose text changes count, as
// only they become part of the change. A key whose name part is empty names
// no row: carrying it would claim every row that leaves that field blank.
TableCounts carry_key(TableSet& tables, ListId list, const std::vector<std::string>& before,
                      const std::vector<std::string>& after, Trial* trial) {
  TableCounts updated;
  const auto keys = model::key_fields(list);
  if (keys.empty() || val(before, keys.back()).empty()) return updated;
  std::vector<std::string> old_folded, fresh;
  for (std::uint8_t k : keys) {
    old_folded.push_back(text::fold(val(before, k)));
    fresh.emplace_back(val(after, k));
  }
  std::string scratch;
  for (const model::ListRef& ref : model::list_refs(list)) {
    Table& target = tables.table_of(ref.table);
    const std::size_t parts = std::min(keys.size(), ref.fields.size());
    std::uint64_t n = 0;
    for (Row& r : target.rows) {
      bool names_it = true;
      for (std::size_t i = 0; i < parts && names_it; ++i) {
        text::fold_into(val(r.values, ref.fields[i]), scratch);
        names_it = scratch == old_folded[i];
      }
      if (!names_it) continue;
      bool changed = false;
      for (std::size_t i = 0; i < parts; ++i) {
        if (val(r.values, ref.fields[i]) == fresh[i]) continue;
        set_field(r, target, ref.fields[i], fresh[i], trial);
        changed = true;
      }
      if (changed) ++n;
    }
    if (n > 0) updated.push_back(TableCount{ref.table, n});
  }
  return updated;
}

bool same_key(ListId list, const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::uint8_t k : model::key_fields(list)) {
    if (val(a, k) != val(b, k)) return false;
  }
  return true;
}

// Gives the ports of a renamed item its new name. The names are those the
// ports carry (a placeholder tag names nothing), so that a port stays with
// its item however the item's tag and serial change.
TableCounts carry_item_name(TableSet& tables, const std::vector<std::string>& before,
                            const std::vector<std::string>& after, Trial* trial) {
  TableCounts updated;
  const std::string_view old_name = carried_name(before);
  const std::string_view new_name = carried_name(after);
  // Without a new name the ports keep the old one: no text would find the
  // item again, and the old name at least says which item they were on.
  if (old_name.empty() || new_name.empty() || old_name == new_name) return updated;
  const std::string old_folded = text::fold(old_name);
  const std::string fresh(new_name);
  std::string scratch;
  std::uint64_t n = 0;
  for (Row& r : tables.ports.rows) {
    text::fold_into(val(r.values, ports::DEVICE), scratch);
    if (scratch != old_folded || val(r.values, ports::DEVICE) == fresh) continue;
    set_field(r, tables.ports, ports::DEVICE, fresh, trial);
    ++n;
  }
  if (n > 0) updated.push_back(TableCount{TableId::Ports, n});
  return updated;
}

}  // namespace

PutOutcome put_row(TableSet& tables, TableId table, std::optional<std::uint64_t> row,
                   std::vector<std::string> values, const text::Date& today,
                   const model::Indexes* prepared, Trial* trial) {
  Table& t = tables.table_of(table);
  const std::size_t fields = t.schema->fields.size();
  if (values.size() != fields) {
    return model::FieldError{0, std::to_string(values.size()) +
                                    " values were given; this table has " + std::to_string(fields)};
  }
  if (row && !t.find_row(*row)) {
    return model::FieldError{0, "that row is gone; someone deleted it"};
  }
  if (auto problem = model::check_row(tables, table, values, row, today, prepared)) {
    return *problem;
  }

  PutResult out;
  out.values = values;
  if (!row) {
    const std::uint64_t next_before = t.next_row;
    const bool used_up_before = t.rows_used_up;
    auto added = t.add_row(std::move(values));
    if (!added) return model::FieldError{0, added.error()};
    if (trial) trial->added(t, next_before, used_up_before);
    out.row = *added;
    out.inserted = true;
    out.label = model::row_label(table, out.values);
    return out;
  }

  // check_row only reads the tables, so the row still stands where it was.
  Row& r = t.rows[*t.find_row(*row)];
  note_write(trial, t, r);
  std::vector<std::string> before = std::exchange(r.values, values).get();
  out.row = *row;
  if (table.is_list() && cascading_list(table.list_id()) &&
      !same_key(table.list_id(), before, out.values)) {
    out.updated = carry_key(tables, table.list_id(), before, out.values, trial);
  } else if (table == TableId::Items) {
    out.updated = carry_item_name(tables, before, out.values, trial);
  }
  out.label = model::row_label(table, out.values);
  out.old_values = std::move(before);
  return out;
}

}  // namespace ops
