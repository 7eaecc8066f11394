// What a form offers for one field: fixed choices, rows of the lists and the
// values already in use, narrowed by what the form holds so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/model.h"
#include "model/schema.h"

namespace ops {

struct Choice {
  std::string value;  // never empty
  std::string note;   // may be empty

  friend bool operator==(const Choice&, const Choice&) = default;
};

// Choices in the order added, with the folded values already in it so that
// the duplicate test stays constant-time.
struct ChoiceList {
  std::vector<Choice> choices;
  std::unordered_set<std::string> seen;
};

// Appends unless the value is empty or equal by fold to one already listed;
// the first spelling and note stay.
void add_choice(ChoiceList& list, std::string_view value, std::string_view note);

// The distinct non-empty values of a field in table order (first spelling
// of each folded value), then sorted stably in natural order.
std::vector<std::string> distinct_values(const model::Table& table, std::size_t field);

// The choices for field of table, given the form's current values (possibly
// fewer than the fields) and the row being edited, when it exists.
std::vector<Choice> column_choices(const model::TableSet& tables, model::TableId table,
                                   std::size_t field, const std::vector<std::string>& current,
                                   std::optional<std::uint64_t> editing);

}  // namespace ops
