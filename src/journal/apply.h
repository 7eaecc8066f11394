// Applying entries, one at a time to a model, or all of a journal at start.
// Replay owns the model it builds and so checks against cheaper forms than
// the model's own: for each row number its version and the entry that gave
// its current values. The model's rows are built once, at the end, from the
// entries that hold their last values; so an update copies no text and a
// deleted row leaves no gap to close.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "journal/entry.h"
#include "model/model.h"
#include "result.h"
#include "store/parallel.h"

namespace journal::detail {

inline constexpr std::uint8_t NO_TABLE = 255;

class ReplayState {
 public:
  // Entries taken per thread at a time while noting tables.
  static constexpr std::size_t SIDE_BY_SIDE = 1 << 16;

  // The entries must outlive the state. Both steps work on up to `threads`
  // threads (0: one per usable processor) once there are at least `fewest`
  // entries (tests give fewer).
  explicit ReplayState(EntrySpan entries, unsigned threads = 0,
                       std::size_t fewest = 2 * SIDE_BY_SIDE)
      : entries_(entries),
        threads_(threads == 0 ? static_cast<unsigned>(store::core_count()) : threads),
        fewest_(fewest) {}

  // Applies the entries in order; the first that does not apply ends it
  // with the message that applying it to the model would give.
  Status apply_all();

  // Builds the model's rows, versions and row numbers given.
  void finish(model::Model& m);

 private:
  // Entries are applied in batches of this many, read ahead for together.
  static constexpr std::size_t BATCH = 32;

  // A row number that has been given. ver 0: not live (never inserted, or
  // deleted); every live row has a version of at least 1.
  struct Slot {
    std::uint64_t ver = 0;
    std::size_t src = 0;  // the entry whose values the row holds
    std::size_t ins = 0;  // the entry that inserted it: orders the rows
  };
  // Commit numbers rows densely from 1, so a list by row number serves;
  // numbers far beyond the inserts so far go to a map instead, so that a
  // few of them cannot make a huge list.
  struct Rows {
    std::vector<Slot> dense;
    std::unordered_map<std::uint64_t, Slot> sparse;
    std::size_t inserts = 0;
    std::size_t fields = 0;  // of the table's schema
  };

  // The first entry of a list that did not apply, and why.
  struct Failure {
    std::size_t at = SIZE_MAX;
    Status status = Status::success();
  };
  // Applies the entries at these positions in turn until one fails.
  Failure apply_in_order(const std::vector<std::size_t>& list);

  // Notes the tables of the entries from `from` to `to`.
  void note_tables(std::size_t from, std::size_t to);
  // Reading ahead runs in three steps over a list of entries, each a batch
  // further ahead than the next: load their rows' slots; load the entries
  // that hold the rows' values; load those values. Replay touches rows all
  // over memory, and waiting for each in turn costs more than the rest of
  // the work, while loads that do not wait for one another overlap. Each
  // gives a sum of what it read, so that the reads are not left out.
  std::uint64_t load_slots(const std::size_t* at, std::size_t count) const;
  std::uint64_t load_holders(const std::size_t* at, std::size_t count) const;
  std::uint64_t load_held(const std::size_t* at, std::size_t count) const;
  // The slot of an old line's row, when it is live and dense.
  const Slot* held_slot(std::size_t i) const;
  Status apply(std::size_t i);

  Slot* live(Rows& r, std::uint64_t row);
  const Slot* dense_slot(const Rows& r, std::uint64_t row) const {
    return row < r.dense.size() ? &r.dense[row] : nullptr;
  }
  Slot& insert(Rows& r, std::uint64_t row);
  void erase(Rows& r, std::uint64_t row);

  EntrySpan entries_;
  unsigned threads_;
  std::size_t fewest_;
  // Per entry: its table's TableId value, or NO_TABLE.
  std::vector<std::uint8_t> tables_;
  std::array<Rows, model::TABLE_ORDER.size()>
      rows_;  // by TableId value: the data tables are 0 to 13
  std::array<std::optional<std::uint64_t>, model::TABLE_SLOTS> last_row_;
  // What the loads ahead read, kept so that they are not left out.
  std::atomic<std::uint64_t> touched_{0};
};

}  // namespace journal::detail
