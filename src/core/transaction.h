// Transactions: a list of changes tried on the live model, every touched row
// judged and normalised by the row rules, the trial rolled back, and the
// normalised list committed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/change.h"
#include "core/commit.h"
#include "core/state.h"

namespace core {

// The caller holds the state's mutex for the whole call.
CommitResult apply_transaction(ServerState& st, std::span<const Change> changes,
                               const std::string& actor, const std::string& origin,
                               const std::string& time);
// The same, working on the caller's own list rather than a copy of it.
CommitResult apply_transaction(ServerState& st, std::vector<Change>&& changes,
                               const std::string& actor, const std::string& origin,
                               const std::string& time);

}  // namespace core
