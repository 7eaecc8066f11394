// Row validation: every row is cleaned, held to the length of its fields and
// judged by the rules of its table before it is stored. The rules rewrite as
// well as refuse: choices, numbers, dates, hostnames, places and item names
// take the form in which they are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "model/schema.h"
#include "result.h"
#include "text/text.h"

namespace model {

class Indexes;

// The one problem a check reports: the field at fault and a sentence for the
// form, without a final full stop.
struct FieldError {
  std::size_t field = 0;
  std::string message;

  friend bool operator==(const FieldError&, const FieldError&) = default;
};

// None when the row passes.
using RowProblem = std::optional<FieldError>;

// Cleans and judges values (one per field of the table, rewritten in place)
// against the other rows of tables; row names the row under check when it is
// stored already, so that it never collides with itself. After a problem
// the values may be partly rewritten.
//
// prepared: lookups built for exactly these tables (Indexes::build for a
// large pass, or the live indexes of the model that owns them). Without it
// every comparison scans the tables it needs, which suits one check on a
// copy of the tables. Lookups whose row counts disagree with the tables are
// not trusted and the tables are scanned instead.
[[nodiscard]] RowProblem check_row(const TableSet& tables, TableId table,
                                   std::vector<std::string>& values,
                                   std::optional<std::uint64_t> row, const text::Date& today,
                                   const Indexes* prepared = nullptr);
// The same against the model's own tables, with its live indexes.
[[nodiscard]] RowProblem check_row(Model& model, TableId table, std::vector<std::string>& values,
                                   std::optional<std::uint64_t> row, const text::Date& today);

// The first value longer than its field allows, in characters.
[[nodiscard]] RowProblem check_lengths(std::span<const FieldSchema> fields,
                                       const std::vector<std::string>& values);

// The rules of the table alone, on values that are already cleaned.
[[nodiscard]] RowProblem check_table_row(const TableSet& tables, TableId table,
                                         std::vector<std::string>& values,
                                         std::optional<std::uint64_t> row, const text::Date& today,
                                         const Indexes* prepared = nullptr);

// An empty value passes; any other must be a whole number from least to
// greatest and is rewritten in canonical decimal form.
Status check_whole_number(std::string& value, std::uint32_t least, std::uint32_t greatest,
                          std::string_view label);

// Which part of a place was wrong: 0 the site, 1 the room, 2 the location.
struct PlaceError {
  int part = 0;
  std::string message;

  friend bool operator==(const PlaceError&, const PlaceError&) = default;
};

// Finds the list rows that a site, room and location name and rewrites each
// named part to the spelling stored in its list. Empty parts stay empty.
[[nodiscard]] std::optional<PlaceError> resolve_place(const TableSet& tables, std::string& site,
                                                      std::string& room, std::string& location,
                                                      const Indexes* prepared = nullptr);

// Whether an item's rack units fit its rack and are free of other in-service
// items; row is the item's own row, passed over.
Status check_rack_fit(const TableSet& tables, const std::vector<std::string>& item,
                      std::optional<std::uint64_t> row, const Indexes* prepared = nullptr);

}  // namespace model
