// Applying entries with deletions held back, for replay: removing a row from
// the middle of a table moves every row after it, so a replay of many
// deletes marks rows dead and closes the gaps once at the end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "journal/entry.h"
#include "model/model.h"
#include "result.h"

namespace journal::detail {

class DeadRows {
 public:
  bool is_dead(model::TableId t, std::size_t pos) const {
    const auto& d = dead_[t.value & 15];
    return pos < d.size() && d[pos];
  }
  void mark(model::TableId t, std::size_t pos, std::size_t rows);
  // Removes the dead rows of one table, keeping the order of the others.
  void sweep(model::Table& t);
  void sweep_all(model::TableSet& tables);

 private:
  std::array<std::vector<std::uint8_t>, 16> dead_;
  std::array<std::size_t, 16> count_{};
};

// Model::apply_entry, with deletions held in `dead` when it is given.
Status apply(model::Model& m, const JournalEntry& e, DeadRows* dead);

}  // namespace journal::detail
