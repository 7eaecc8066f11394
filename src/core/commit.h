// Commit: a list of changes becomes one numbered journal transaction,
// appended with a full sync, then remembered and applied to the model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/change.h"
#include "core/state.h"
#include "journal/entry.h"

namespace core {

struct CommitError {
  enum class Kind { Conflict, Invalid, NotAccepting, Refused };
  Kind kind = Kind::Invalid;
  model::TableId table;   // Conflict only
  std::uint64_t row = 0;  // Conflict only
  std::string text;       // every other kind
};

// The row numbers of the inserts, in list order, or why nothing was committed.
struct CommitResult {
  std::vector<std::uint64_t> rows;
  std::optional<CommitError> error;
  bool ok() const { return !error; }
};

CommitResult commit_changes(ServerState& st, std::span<const Change> changes,
                            const std::string& actor, const std::string& origin,
                            const std::string& time);

// The same in two steps, for a caller that must look at the entries before
// they are written: first the refusals and the numbered entries, then the
// append and the application. Nothing may change the state in between.
struct PreparedCommit {
  CommitResult result;  // the insert row numbers, or the refusal
  std::vector<journal::JournalEntry> entries;
};
PreparedCommit prepare_commit(ServerState& st, std::span<const Change> changes,
                              const std::string& actor, const std::string& origin,
                              const std::string& time);
CommitResult commit_prepared(ServerState& st, PreparedCommit prepared);
// As commit_prepared into a journal that holds nothing yet, where the caller
// has already replayed the entries: `replayed`, what journal::replay gives
// for them, takes the model's place instead of the entries being applied a
// second time. With entries already in the journal it is commit_prepared.
CommitResult commit_prepared_replayed(ServerState& st, PreparedCommit prepared,
                                      model::Model replayed);

std::string commit_error_text(const CommitError& e);

journal::JournalEntry entry_for_row(journal::JournalOp op, model::TableId table, std::uint64_t row,
                                    std::uint64_t ver, std::span<const std::string> values);

}  // namespace core
