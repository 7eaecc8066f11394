// One change from the web page: a row saved, deleted or restocked, worked
// out by the row operations on a copy of the tables, and the difference
// committed as one transaction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/change.h"
#include "core/state.h"
#include "model/model.h"
#include "text/text.h"
#include "web/http.h"

namespace web {

// The caller holds the server state's mutex; the live model and journal
// change only through the commit.
HttpResponse handle_change(core::ServerState& st, const std::string& actor, std::string_view body,
                           const std::string& time_text);

// 409 {"error":...,"conflict":true}.
HttpResponse conflict_response(std::string_view message);
// 422 {"error":...,"field":N} or with a null field.
HttpResponse field_error_response(std::string_view message, std::optional<std::size_t> field);

// Today's date in UTC from the wall clock.
text::Date today();

// The number in decimal, else the text as it is.
std::string number_or_text(std::optional<std::uint64_t> n, std::string_view text);

// The tables an operation may write, by TableId value: the table it names,
// and those its rows carry over to (the rows naming a renamed list row, the
// ports of an item deleted or given a new name, a deployed item's cables).
// values: a save's values as sent, when they are all texts.
using TableMask = std::array<bool, model::TABLE_SLOTS>;
TableMask tables_written(model::Model& live, std::string_view op, model::TableId table,
                         std::optional<std::uint64_t> row, const std::vector<std::string>* values);

// The tables one change is worked out on. The tables it may write are
// copies whose rows read the live rows' values until the operation writes
// them, so that no text is copied; the others are the live tables
// themselves, lent while the copy lives and given back when it is dropped.
// Nothing reads the live tables meanwhile but the difference below.
class WorkingCopy {
 public:
  WorkingCopy(model::TableSet& live, const TableMask& writes);
  ~WorkingCopy();
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  model::TableSet& tables() { return copy_; }
  // The records that turn the live tables into the copy.
  std::vector<core::Change> difference(const model::Model& live) const;

 private:
  model::TableSet& live_;
  TableMask writes_;
  model::TableSet copy_;
};

// The records that turn the live tables into `copy`, table by table in
// TABLE_ORDER: deletes in live order, then updates and inserts in the
// copy's order. Rows are matched by row number and compared by their
// values; extra columns do not count. Rows that still read the live
// values are equal without a look at their texts. With `only`, the other
// tables are passed over.
std::vector<core::Change> table_difference(const model::Model& live, const model::TableSet& copy,
                                           const TableMask* only = nullptr);

}  // namespace web
