// An operation worked out on the live tables themselves: every row it adds,
// writes or removes is noted with what stood there before, so that what it
// did can be read back as row changes and then undone. A change of a few rows
// costs a few rows, however large the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/model.h"

namespace ops {

// One row that the operation removed, rewrote or added.
struct RowChange {
  enum class Kind { Delete, Update, Insert };
  Kind kind = Kind::Update;
  model::TableId table;
  std::uint64_t row = 0;            // Delete and Update
  std::vector<std::string> values;  // Update and Insert: the values now
};

// Lends the tables to the operations for as long as it lives, and gives them
// back as they were when it is dropped or undone. While it lives nothing else
// may read or write the tables: the model's rule lookups are not told of the
// writes, which are all undone before anything else looks.
class Trial {
 public:
  explicit Trial(model::TableSet& tables) : tables_(tables) {}
  ~Trial() { undo(); }
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;

  model::TableSet& tables() { return tables_; }

  // What turns the tables as they were into the tables as they are now,
  // table by table in TABLE_ORDER: the rows removed in the tables' order,
  // then the rows whose values differ in the tables' order, then the rows
  // added in the order they were added. Then undoes every write.
  std::vector<RowChange> finish();
  // Puts every row back as it was, newest step first.
  void undo();

  // Called by the row operations: before each write of a row of t; after a
  // table numbered a new row (its last), with the table's next_row and
  // rows_used_up from before; after rows were taken out, with the positions
  // they held (rising, each counted before any of them went) and the rows
  // themselves.
  void writing(const model::Table& t, const model::Row& r);
  void added(model::Table& t, std::uint64_t next_row_before, bool used_up_before);
  void removed(model::Table& t, std::vector<std::size_t> positions, std::vector<model::Row> rows);

 private:
  enum class Kind { Write, Add, Remove };
  struct Step {
    Kind kind = Kind::Write;
    model::TableId table;
    std::uint64_t row = 0;               // Write: the row written
    model::SharedValues before;          // Write: the values it had
    std::uint64_t next_row = 0;          // Add: the table's next_row before
    bool used_up = false;                // Add: and its rows_used_up
    std::vector<std::size_t> positions;  // Remove: rising
    std::vector<model::Row> rows;        // Remove: the rows taken out
  };

  model::TableSet& tables_;
  std::vector<Step> steps_;
  // Rows written or added so far: a row is noted at its first write only.
  std::unordered_set<model::RowKey, model::RowKeyHash> noted_;
  std::unordered_set<model::RowKey, model::RowKeyHash> added_;
};

// Notes the first write of a row when a trial is running.
inline void note_write(Trial* trial, model::Table& t, const model::Row& r) {
  if (trial) trial->writing(t, r);
}

}  // namespace ops
