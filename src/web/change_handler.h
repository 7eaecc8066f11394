// The handler of a change request from the web page: a row saved, deleted or
// restocked, worked out by the row operations in a trial on the live tables,
// and the rows they wrote committed as one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/change.h"
#include "core/state.h"
#include "json/json.h"
#include "ops/trial.h"
#include "text/text.h"
#include "web/http.h"

namespace web {

// A change request's body read as JSON, or the answer that refuses it. It
// needs no lock, so the pipeline reads it before taking one.
using ChangeBody = std::variant<json::JsonValue, HttpResponse>;
ChangeBody read_change_body(std::string_view body);

// The caller holds the server state's mutex. The live tables are lent to the
// operation and given back as they were; the model and the journal change
// only through the commit.
HttpResponse handle_change(core::ServerState& st, const std::string& actor, std::string_view body,
                           const std::string& time_text);
HttpResponse handle_change(core::ServerState& st, const std::string& actor, ChangeBody body,
                           const std::string& time_text);

// 409 {"error":...,"conflict":true}.
HttpResponse conflict_response(std::string_view message);
// 422 {"error":...,"field":N} or with a null field.
HttpResponse field_error_response(std::string_view message, std::optional<std::size_t> field);

// Today's date in UTC from the wall clock.
text::Date today();

// The number in decimal, else the text as it is.
std::string number_or_text(std::optional<std::uint64_t> n, std::string_view text);

// The records that commit the rows a trial changed, in its order; deletes and
// updates carry the live version (1 when none is recorded).
std::vector<core::Change> change_records(const model::Model& live,
                                         std::vector<ops::RowChange> rows);

}  // namespace web
