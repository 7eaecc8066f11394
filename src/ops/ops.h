// The row operations behind the web page's changes: save, delete, restock and
// decommission, each with the rows that follow it, on tables the caller owns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "model/labels.h"
#include "model/model.h"
#include "model/schema.h"
#include "model/validate.h"
#include "ops/trial.h"
#include "result.h"
#include "text/text.h"

namespace ops {

// How many rows of one table an operation touched or found.
struct TableCount {
  model::TableId table;
  std::uint64_t count = 0;

  friend bool operator==(const TableCount&, const TableCount&) = default;
};
using TableCounts = std::vector<TableCount>;

// No row with the number asked for.
struct Gone {
  friend bool operator==(const Gone&, const Gone&) = default;
};

struct PutResult {
  // The tables rewritten to follow the row's new name or key, in the order
  // they were visited; empty when nothing followed.
  TableCounts updated;
  std::vector<std::string> values;  // as stored
  std::string label;
  std::optional<std::vector<std::string>> old_values;  // none for an insert
  std::uint64_t row = 0;
  bool inserted = false;
};
using PutOutcome = std::variant<PutResult, model::FieldError>;

struct DeleteResult {
  std::string label;
  std::uint64_t ports_removed = 0;
};
// The rows that still name a list row, in list_refs order.
struct NamedBy {
  TableCounts counts;
};
using DeleteOutcome = std::variant<DeleteResult, Gone, NamedBy>;

struct Changed {
  std::uint32_t quantity = 0;
  std::optional<std::uint32_t> minimum;
};
// The stored Quantity is not a whole number.
struct NotANumber {};
// The quantity cannot move that way: 0 when taking, the largest when adding.
struct AtLimit {
  bool raising = false;
  std::uint32_t quantity = 0;
};
using StockResult = std::variant<Changed, Gone, NotANumber, AtLimit>;

// The largest quantity a supply line records: nine digits.
inline constexpr std::uint32_t MAX_QUANTITY = 999999999;

struct DecommissionResult {
  std::string label;  // of the row as it was
  std::uint64_t decommissioned_connections = 0;
  bool left_rack = false;
};
// Failure: only items and connections are decommissioned.
using DecommissionOutcome = std::variant<DecommissionResult, Gone, Failure>;

// Adds a row (row none) or replaces one, after check_row has cleaned and
// judged the values. A list row's new key is carried into the rows that name
// it and an item's new name into its ports; those rows are left for the
// transaction to check. A refusal stores nothing. prepared: lookups built
// for exactly these tables as they stand at the call, as check_row takes them.
// Each operation below tells `trial`, when given, of every row it writes.
PutOutcome put_row(model::TableSet& tables, model::TableId table, std::optional<std::uint64_t> row,
                   std::vector<std::string> values, const text::Date& today,
                   const model::Indexes* prepared = nullptr, Trial* trial = nullptr);

// Removes a row, refusing a site, room, location or floor that other rows
// still name; an item takes its ports with it.
DeleteOutcome delete_row(model::TableSet& tables, model::TableId table, std::uint64_t row,
                         Trial* trial = nullptr);

// For each reference to the list, the rows of the referencing table that
// name the list row with these values; tables with none are left out.
TableCounts count_references(const model::TableSet& tables, model::ListId list,
                             model::RowValues values);

// "3 items, 2 locations and 1 room"; empty for no counts.
std::string describe_counts(std::span<const TableCount> counts);

// Moves a supply line's Quantity by delta, held within 0 and MAX_QUANTITY.
StockResult apply_stock(model::Table& supplies, std::uint64_t row, std::int64_t delta,
                        Trial* trial = nullptr);

// Takes an item or a connection out of service: a deployed item's live
// cables go with it and it leaves its rack.
DecommissionOutcome decommission(model::TableSet& tables, model::TableId table, std::uint64_t row,
                                 Trial* trial = nullptr);

// An item or connection that exists and is not decommissioned. Needs the
// tables for changing only because a lookup may rebuild a row index.
bool is_live(model::TableSet& tables, model::TableId table, std::uint64_t row);

}  // namespace ops
