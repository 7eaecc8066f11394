// The server's one shared state (the model, the journal, why no change is
// taken, the session refusal gate) and what the session socket runs with.
#pragma once

#include <optional>
#include <string>

#include "journal/entry.h"
#include "model/model.h"
#include "result.h"
#include "core/repeat_gate.h"

namespace core {

struct ServerState {
  model::Model model;
  journal::Journal journal;
  // Once set, no change is taken until the process ends.
  std::optional<std::string> not_accepting;
  RepeatGate session_gate;

  // The seq of the last committed entry, 0 for an empty journal.
  std::uint64_t newest_seq() const {
    return journal.entries.empty() ? 0 : journal.entries.back().seq;
  }
};

struct SessionConfig {
  std::optional<std::string> session_key;
  double idle_people = 900;
  double idle_admins = 600;
};

inline constexpr const char* JOURNAL_NAME = "corvane.journal";

Result<ServerState> open_data_folder(const std::string& folder, bool read_only);

}  // namespace core
