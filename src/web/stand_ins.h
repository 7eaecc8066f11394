// Until the identity, answers, change and query code arrives: the calls the
// request pipeline makes, with just enough behind them to serve. Once that
// code is here, this header gives it instead and the stand-ins build to
// nothing; the file then goes.
#pragma once

#if __has_include("web/identity.h")
#include "web/answers.h"
#include "web/change.h"
#include "web/identity.h"
#include "web/query.h"
#else

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/access.h"
#include "core/state.h"
#include "journal/entry.h"
#include "model/model.h"
#include "result.h"
#include "web/http.h"

namespace web {

using PageTokens = std::unordered_map<std::string, std::string>;
// A body and the newest seq it was built at, shared by every answer that
// sends it; empty until the first build.
using AnswerCache = std::optional<std::pair<std::uint64_t, std::shared_ptr<const std::string>>>;

Result<std::string> certificate_name(const NameValues& headers);
Result<std::string> page_token_for(PageTokens& tokens, const std::string& name);
bool check_page_token(const PageTokens& tokens, const std::string& name,
                      std::string_view presented);
std::optional<std::string> check_change_origin(const NameValues& headers);

std::string me_json(const std::string& name, const core::RoleSet& roles, const std::string& token);
std::string schema_json();
std::shared_ptr<const std::string> data_json(AnswerCache& data_cache, const core::ServerState& st);
std::string last_json(const journal::Journal& journal);
std::shared_ptr<const std::string> checks_json(AnswerCache& checks_cache,
                                               const core::ServerState& st);

HttpResponse choices_json(model::Model& model, const NameValues& query);
HttpResponse history_answer(const journal::EntryList& entries, const core::RoleSet& roles,
                            const NameValues& query);
HttpResponse handle_change(core::ServerState& st, const std::string& actor, std::string_view body,
                           const std::string& time_text);

}  // namespace web

#endif
