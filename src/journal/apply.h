// Applying entries for replay, which owns the model it builds and so keeps
// what it checks in forms cheaper than the model's own: versions by row
// number in a flat list, and deleted rows marked dead in place, their gaps
// closed once at the end (removing a row from the middle of a table moves
// every row after it).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "journal/entry.h"
#include "model/model.h"
#include "result.h"

namespace journal::detail {

class ReplayState {
 public:
  // Sizes the flat version lists from the inserts that the entries hold.
  explicit ReplayState(const std::vector<JournalEntry>& entries);

  std::optional<model::TableId> table_of(std::string_view code);

  std::optional<std::uint64_t> version(model::TableId t, std::uint64_t row) const;
  void set_version(model::TableId t, std::uint64_t row, std::uint64_t v);
  void erase_version(model::TableId t, std::uint64_t row);
  // Where the live row stands in the table, if it is held.
  std::optional<std::size_t> find_live(model::Table& table, std::uint64_t row) const;
  // Notes the position of a row just appended to its table.
  void appended(model::Table& table, std::uint64_t row);

  bool is_dead(model::TableId t, std::size_t pos) const {
    const auto& d = dead_[t.value & 15];
    return pos < d.size() && d[pos];
  }
  void mark_dead(model::TableId t, std::size_t pos, std::size_t rows);
  // Removes the dead rows of one table, keeping the order of the others.
  void sweep(model::Table& t);

  // Asks the processor early for what applying a later entry will read:
  // replay touches rows all over memory, and waiting for each costs more
  // than the rest of the work. `stage` 0 is the farthest ahead.
  void prefetch(model::Model& m, const JournalEntry& e, int stage);

  // Closes every gap and gives the model its versions.
  void finish(model::Model& m);

 private:
  struct Slot {
    std::uint64_t ver = 0;  // 0: no version
    std::size_t pos = 0;    // position in the table plus 1; 0: not there
  };
  struct Versions {
    std::vector<Slot> dense;  // by row number
    std::size_t limit = 0;    // rows from here on live in sparse
    std::unordered_map<std::uint64_t, std::uint64_t> sparse;
  };
  Slot* slot(model::TableId t, std::uint64_t row);
  const Slot* slot(model::TableId t, std::uint64_t row) const;
  std::array<Versions, 16> versions_;
  std::array<std::vector<std::uint8_t>, 16> dead_;
  std::array<std::size_t, 16> dead_count_{};
  std::string last_code_;
  std::optional<model::TableId> last_id_;
  std::string ahead_code_;  // the same memo for prefetch()
  std::optional<model::TableId> ahead_id_;
};

// Model::apply_entry; with a replay state, against that state.
Status apply(model::Model& m, const JournalEntry& e, ReplayState* replay);

}  // namespace journal::detail
