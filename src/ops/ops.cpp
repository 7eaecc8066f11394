/*
 * Counts the rows that name a list row, and deletes, restocks and decommissions rows directly in
 * the caller's tables. The operations that change rows look their row up by number and return Gone
 * when there is none. delete_row asks count_references before it touches anything, so a refusal
 * leaves the tables as they were. Single values are written through set_field, which notes the row
 * in the trial before changing it, while removed rows are handed to the trial once they are out.
 * Names are compared by fold.
 */
#include "ops/ops.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ops/detail.h"
#include "text/text.h"

namespace ops {

using model::ListId;
using model::Row;
using model::Table;
using model::TableId;
using model::TableSet;
using namespace detail;

namespace {

constexpr std::string_view DECOMMISSIONED = "Decommissioned";

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text::eq_folded(s, w)) return true;
  }
  return false;
}

}  // namespace

TableCounts count_references(const TableSet& tables, ListId list, model::RowValues values) {
  TableCounts out;
  const auto keys = model::key_fields(list);
  // A list row without a name is named by nothing, not by every row that
  // leaves the field blank.
  if (keys.empty() || val(values, keys.back()).empty()) return out;
  std::vector<std::string> wanted;
  for (std::uint8_t k : keys) wanted.push_back(text::fold(val(values, k)));
  std::string scratch;
  for (const model::ListRef& ref : model::list_refs(list)) {
    const Table& t = tables.table_of(ref.table);
    // A reference may have fewer fields than the key has parts; only the leading ones are
    // compared, so a three-part key against two fields checks two.
    const std::size_t parts = std::min(keys.size(), ref.fields.size());
    std::uint64_t n = 0;
    for (const Row& r : t.rows) {
      bool names_it = true;
      for (std::size_t i = 0; i < parts && names_it; ++i) {
        text::fold_into(val(r.values, ref.fields[i]), scratch);
        names_it = scratch == wanted[i];
      }
      if (names_it) ++n;
    }
    // One entry per reference, not per table: a table that refers to the list through two
    // references can appear twice, and a row naming the list row through both counts in each.
    if (n > 0) out.push_back(TableCount{ref.table, n});
  }
  return out;
}

std::string describe_counts(std::span<const TableCount> counts) {
  std::vector<std::string> parts;
  parts.reserve(counts.size());
  for (const TableCount& c : counts) {
    const model::TableSchema& s = c.table.schema();
    parts.push_back(std::to_string(c.count) + " " +
                    std::string(c.count == 1 ? s.singular : s.plural));
  }
  if (parts.empty()) return {};
  std::string out = parts.front();
  // Stops before the last part, which is joined by "and" instead. With three parts only parts[1]
  // gets a comma here; with one or two the loop does not run.
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) out += ", " + parts[i];
  if (parts.size() > 1) out += " and " + parts.back();
  return out;
}

DeleteOutcome delete_row(TableSet& tables, TableId table, std::uint64_t row, Trial* trial) {
  Table& t = tables.table_of(table);
  const auto pos = t.find_row(row);
  if (!pos) return Gone{};
  const Row& r = t.rows[*pos];
  if (table.is_list() && cascading_list(table.list_id())) {
    TableCounts named = count_references(tables, table.list_id(), r.values);
    if (!named.empty()) return NamedBy{std::move(named)};
  }
  DeleteResult out;
  // Label and name are copied out while r still refers to the row: remove_at takes it out of the
  // vector, and carried_name returns only a view.
  out.label = model::row_label(table, r.values);
  std::string name;
  if (table == TableId::Items) name = std::string(carried_name(r.values));
  Row gone = t.remove_at(*pos);
  if (trial) trial->removed(t, {*pos}, {std::move(gone)});
  // Ends here for other tables and for an item without a usable name. An empty name would match
  // every port whose device is blank.
  if (name.empty()) return out;

  // One pass for all the item's ports; the order of the rest stays.
  const std::string wanted = text::fold(name);
  std::string scratch;
  auto& ports = tables.ports.rows;
  std::vector<std::size_t> positions;
  std::vector<Row> removed;
  // kept is where the next surviving port goes. If ports 1 and 3 of 0 to 3 match, port 2 moves to
  // slot 1, kept ends at 2 and the erase drops the rest. positions holds the indexes from before
  // any shift, {1, 3}, as the trial expects.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    text::fold_into(val(ports[i].values, ports::DEVICE), scratch);
    if (scratch == wanted) {
      positions.push_back(i);
      removed.push_back(std::move(ports[i]));
    } else {
      if (kept != i) ports[kept] = std::move(ports[i]);
      ++kept;
    }
  }
  out.ports_removed = removed.size();
  if (out.ports_removed > 0) {
    ports.erase(ports.begin() + static_cast<std::ptrdiff_t>(kept), ports.end());
    // The ports were shifted in the vector itself, not through the table, so its row index no
    // longer matches their positions.
    tables.ports.index.invalidate();
    if (trial) trial->removed(tables.ports, std::move(positions), std::move(removed));
  }
  return out;
}

StockResult apply_stock(Table& supplies, std::uint64_t row, std::int64_t delta, Trial* trial) {
  if (supplies.id() != TableId::Supplies) return Gone{};
  const auto pos = supplies.find_row(row);
  if (!pos) return Gone{};
  Row& r = supplies.rows[*pos];
  const auto old = text::parse_whole(val(r.values, supplies::QUANTITY));
  if (!old) return NotANumber{};
  // The delta comes from outside: take its size without overflow (the most
  // negative value has no positive twin) and stop at either end.
  const std::uint64_t size =
      delta < 0 ? static_cast<std::uint64_t>(-(delta + 1)) + 1 : static_cast<std::uint64_t>(delta);
  // A stored quantity above MAX_QUANTITY is taken as MAX_QUANTITY, so that the unsigned
  // subtraction below cannot wrap. From 5, a delta of -8 gives size 8 and ends at 0; from
  // 999999990, a delta of 20 adds only 9.
  const std::uint64_t start = std::min<std::uint64_t>(*old, MAX_QUANTITY);
  std::uint64_t now = 0;
  if (delta > 0) {
    now = start + std::min<std::uint64_t>(size, MAX_QUANTITY - start);
  } else {
    now = start - std::min<std::uint64_t>(size, start);
  }
  const auto quantity = static_cast<std::uint32_t>(now);
  // Compared with the stored number rather than start, so a stored quantity above the maximum is
  // still written back as the maximum.
  if (quantity == *old) return AtLimit{delta > 0, quantity};
  set_field(r, supplies, supplies::QUANTITY, std::to_string(quantity), trial);
  return Changed{quantity, text::parse_whole(val(r.values, supplies::MINIMUM))};
}

DecommissionOutcome decommission(TableSet& tables, TableId table, std::uint64_t row, Trial* trial) {
  Table& t = tables.table_of(table);
  const auto pos = t.find_row(row);
  if (!pos) return Gone{};
  // r stays valid to the end: from here on values are written, but no row is added or removed.
  Row& r = t.rows[*pos];
  DecommissionResult out;
  out.label = model::row_label(table, r.values);

  if (table == TableId::Connections) {
    set_field(r, t, connections::STATUS, std::string(DECOMMISSIONED), trial);
    return out;
  }
  if (table != TableId::Items) return fail("only items and connections are decommissioned");

  // An item with one of these statuses leaves its connections alone; any other status, a blank one
  // included, takes them along.
  if (!one_of(val(r.values, items::STATUS), {"Stock", "Reserved", DECOMMISSIONED})) {
    // Both usable names are collected, where carried_name would settle for one, so a connection
    // matches whether it gives the tag or the serial. With neither, no connection matches.
    std::vector<std::string> names;
    for (std::size_t f : {items::TAG, items::SERIAL}) {
      if (model::is_usable_name(val(r.values, f))) names.push_back(text::fold(val(r.values, f)));
    }
    std::string scratch;
    auto named = [&](std::string_view device) {
      if (names.empty()) return false;
      text::fold_into(device, scratch);
      return std::find(names.begin(), names.end(), scratch) != names.end();
    };
    for (Row& c : tables.connections.rows) {
      if (!named(val(c.values, connections::A_DEVICE)) &&
          !named(val(c.values, connections::B_DEVICE))) {
        continue;
      }
      // Connections with these statuses keep them and are not counted.
      if (one_of(val(c.values, connections::STATUS),
                 {DECOMMISSIONED, "Spare", "Disabled", "Planned"})) {
        continue;
      }
      set_field(c, tables.connections, connections::STATUS, std::string(DECOMMISSIONED), trial);
      ++out.decommissioned_connections;
    }
  }
  // Asked before the writes below, because clearing the location removes what the rack is looked
  // up by. Site and room are kept.
  out.left_rack = model::is_rack(tables, val(r.values, items::SITE), val(r.values, items::ROOM),
                                 val(r.values, items::LOCATION));
  set_field(r, t, items::STATUS, std::string(DECOMMISSIONED), trial);
  if (out.left_rack) {
    set_field(r, t, items::LOCATION, std::string(), trial);
    set_field(r, t, items::POSITION, std::string(), trial);
  }
  return out;
}

bool is_live(TableSet& tables, TableId table, std::uint64_t row) {
  std::size_t status = 0;
  if (table == TableId::Items) {
    status = items::STATUS;
  } else if (table == TableId::Connections) {
    status = connections::STATUS;
  } else {
    return false;
  }
  const Row* r = tables.table_of(table).row_by_number(row);
  // A row with a blank status counts as live; only the one word, compared by fold, rules it out.
  return r && !text::eq_folded(val(r->values, status), DECOMMISSIONED);
}

}  // namespace ops
