// The bodies of the API answers without query parameters: who is asking,
// the schema, all rows, the newest seq and the consistency checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/access.h"
#include "core/state.h"
#include "journal/entry.h"
#include "model/schema.h"

namespace web {

// A body and the newest seq it was built at, shared by every answer that
// sends it; empty until the first build.
using AnswerCache = std::optional<std::pair<std::uint64_t, std::shared_ptr<const std::string>>>;

std::string me_json(const std::string& name, const core::RoleSet& roles, const std::string& token);

// The same text on every call: it reads only the static schema.
std::string schema_json();
// The values a new row of the table starts with, one per field.
std::vector<std::string> default_values(model::TableId table);

// Every row of the fourteen data tables with its version, as of the newest
// seq. The builder reads only the state; data_json serves the cached text
// while the newest seq is the one it was built at, and rebuilds otherwise.
std::string data_body(const core::ServerState& st);
std::shared_ptr<const std::string> data_json(AnswerCache& data_cache, const core::ServerState& st);

// {"last":N} with the newest seq.
std::string last_json(const journal::Journal& journal);

// Every finding of the consistency checks, most severe first; cached as the
// data answer is.
std::string checks_body(const core::ServerState& st);
std::shared_ptr<const std::string> checks_json(AnswerCache& checks_cache,
                                               const core::ServerState& st);

}  // namespace web
