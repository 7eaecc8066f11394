// Transactions: a list of changes tried on the live model, every touched row
// judged and normalised by the row rules, the trial rolled back, and the
// normalised list committed.
#pragma once

#include <cstddef>
#include <optional>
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
// judged: the index of an Insert or Update whose values the caller has just
// cleaned and judged with the row rules against the live model, as it stands
// under the same lock. When it is the only change, the trial has nothing new
// to judge it against and takes its values as they are.
CommitResult apply_transaction(ServerState& st, std::vector<Change>&& changes,
                               const std::string& actor, const std::string& origin,
                               const std::string& time,
                               std::optional<std::size_t> judged = std::nullopt);

}  // namespace core
