// What a form offers for one field: fixed choices, rows of the lists and the
// values already in use, narrowed by what the form holds so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "model/schema.h"

namespace ops {

struct Choice {
  std::string value;  // never empty
  std::string note;   // may be empty

  friend bool operator==(const Choice&, const Choice&) = default;
};

// A set of texts compared by fold. Open addressing over one vector of keys:
// a whole inventory's names go in without an allocation per name.
class FoldedSet {
 public:
  void reserve(std::size_t n);
  // Adds fold(s); false when it was in the set already.
  bool insert(std::string_view s);
  bool contains(std::string_view s) const;
  std::size_t size() const { return keys_.size(); }

 private:
  static constexpr std::uint64_t EMPTY = 0;
  // The slot holding key, or the empty slot where it belongs.
  std::size_t probe(std::string_view key, std::uint64_t hash) const;
  void place(std::size_t key, std::uint64_t hash);

  std::vector<std::string> keys_;
  // Each slot holds a key's hash in its high half, so that most probes
  // settle without reading the key, and 1 + its position in the low half;
  // EMPTY for none.
  std::vector<std::uint64_t> slots_;
  std::string scratch_;
};

// Choices in the order added, with their folded values so that the duplicate
// test stays constant-time.
struct ChoiceList {
  std::vector<Choice> choices;
  FoldedSet seen;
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
