// Until the identity, answers, change and query code arrives: the calls the
// request pipeline makes, with just enough behind them to serve.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/access.h"
#include "core/state.h"
#include "result.h"
#include "web/http.h"
#include "web/web_state.h"

namespace web {

Result<std::string> certificate_name(const NameValues& headers);
Result<std::string> page_token_for(WebInner& inner, const std::string& name);
bool check_page_token(const WebInner& inner, const std::string& name, std::string_view presented);
Status check_change_origin(const NameValues& headers);

std::string me_json(const std::string& name, const core::RoleSet& roles, const std::string& token);
std::string schema_json();
std::shared_ptr<const std::string> data_json(std::optional<CachedAnswer>& cache,
                                             const core::ServerState& st);
std::string last_json(const journal::Journal& journal);
std::shared_ptr<const std::string> checks_json(std::optional<CachedAnswer>& cache,
                                               const core::ServerState& st);

HttpResponse choices_json(const model::Model& model, const NameValues& query);
HttpResponse history_json(const std::vector<journal::JournalEntry>& entries,
                          const core::RoleSet& roles, std::uint64_t before, std::uint64_t limit);
HttpResponse handle_change(core::ServerState& st, const std::string& name, std::string_view body,
                           const std::string& time_text);

}  // namespace web
