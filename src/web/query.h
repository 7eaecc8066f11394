// The two API answers that take query parameters: the choices a form offers
// for one field, and the journal newest first, a page at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/access.h"
#include "journal/entry.h"
#include "model/model.h"
#include "web/http.h"

namespace web {

// The most that one answer carries.
inline constexpr std::size_t MAX_CHOICES = 500;
inline constexpr std::uint64_t MAX_HISTORY = 500;
inline constexpr std::uint64_t DEFAULT_HISTORY = 200;

// table, field, v (every one) and row from the query; 400 for an unknown
// table or field. A row lookup may rebuild a row index, hence the model is
// not const.
HttpResponse choices_json(model::Model& model, const NameValues& query);

// Entries below seq `before`, newest first, at most `limit` (1 to 500) of
// them; audit entries only for admins.
std::string history_json(journal::EntrySpan entries, const core::RoleSet& roles,
                         std::uint64_t before, std::uint64_t limit);

// The history answer from the query's before and limit, or their refusal.
HttpResponse history_answer(journal::EntrySpan entries, const core::RoleSet& roles,
                            const NameValues& query);

}  // namespace web
