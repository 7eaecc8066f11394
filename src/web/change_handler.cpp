/*
 * Turns one JSON change request into at most one committed transaction. The body is parsed first,
 * then table, row and version are checked against the live model. The operation named in the
 * request runs inside an ops::Trial on the live tables, and the rows it wrote become change
 * records before the trial's scope closes. Those records go to core::apply_transaction, whose
 * errors are mapped to HTTP answers. A refusal travels as a finished HttpResponse inside a
 * variant, so a stage that fails hands its answer straight up to handle_change.
 */
#include "web/change_handler.h"

#include <utility>
#include <variant>

#include "core/clock.h"
#include "core/transaction.h"
#include "json/json.h"
#include "json/write.h"
#include "model/labels.h"
#include "ops/ops.h"
#include "text/utf8.h"

namespace web {

namespace {

using model::Row;
using model::TableId;

// Row numbers and versions come from a script: whole, not negative, and
// exact in a double.
constexpr std::uint64_t MAX_EXACT = 9007199254740992ULL;

constexpr std::string_view CHANGED_FIRST =
    "Someone else changed it first. The page now shows it as it is; make your change again if it "
    "still applies.";

HttpResponse json_answer(std::uint16_t status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Builds the 200 answer by hand, for example {"done":true,"row":7,"last":42,"message":"..."}. The
// "unchanged" key is present only when it is true, and row is a JSON null when there is no number
// to give.
HttpResponse done(std::optional<std::uint64_t> row, std::uint64_t last, std::string_view message,
                  bool unchanged) {
  std::string out = "{\"done\":true,";
  if (unchanged) out += "\"unchanged\":true,";
  out += "\"row\":" + number_or_text(row, "null");
  out += ",\"last\":" + std::to_string(last);
  out += ",\"message\":" + json::string_literal(message) + "}";
  return json_answer(200, std::move(out));
}

// Only an "s" is appended, so the word must have a regular plural: 1 gives "1 port", while 0 and 3
// give "0 ports" and "3 ports".
std::string plural(std::uint64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// A row with no recorded version counts as version 1. The request check and the change records
// both go through here, so they agree on that default.
std::uint64_t live_version(const model::Model& m, TableId t, std::uint64_t row) {
  return m.version_of(t, row).value_or(1);
}

// The outcome of the operation: the message for a success, or
// the answer that refuses it.
using Worked = std::variant<std::string, HttpResponse>;

// Deletion has two stages. A row that is_live accepts is decommissioned, which the message reports
// as a move to Decom; any other row is really deleted. Refusals are tested before std::get takes
// the success result, because std::get throws when the variant holds something else.
Worked work_delete(ops::Trial& trial, TableId table, std::uint64_t row) {
  model::TableSet& tables = trial.tables();
  const std::string_view noun = table.schema().singular;
  if (ops::is_live(tables, table, row)) {
    auto out = ops::decommission(tables, table, row, &trial);
    if (auto* f = std::get_if<Failure>(&out)) return json_error(400, f->message);
    if (std::holds_alternative<ops::Gone>(out))
      return conflict_response("That row is gone: someone deleted it.");
    const auto& d = std::get<ops::DecommissionResult>(out);
    std::string msg = "Moved " + std::string(noun) + " " + d.label + " to Decom";
    if (d.left_rack) msg += "; it left its rack";
    if (d.decommissioned_connections != 0) {
      msg += "; " + plural(d.decommissioned_connections, "connection") + " decommissioned with it";
    }
    return msg;
  }
  auto out = ops::delete_row(tables, table, row, &trial);
  // Rows that still name this one block the delete. The answer has a null field because no single
  // input is to blame; the counts tell the user what to change first.
  if (auto* named = std::get_if<ops::NamedBy>(&out)) {
    return field_error_response("It is still named by " + ops::describe_counts(named->counts) +
                                    "; change or delete those first.",
                                std::nullopt);
  }
  if (std::holds_alternative<ops::Gone>(out))
    return conflict_response("That row is gone: someone deleted it.");
  const auto& d = std::get<ops::DeleteResult>(out);
  std::string msg = "Deleted " + std::string(noun) + " " + d.label;
  if (d.ports_removed != 0) msg += " and its " + plural(d.ports_removed, "port");
  return msg;
}

// The texts of a list, or none when one element is not a text.
std::optional<std::vector<std::string>> text_list(const json::JsonValue& list) {
  std::vector<std::string> out;
  out.reserve(list.items().size());
  for (const json::JsonValue& v : list.items()) {
    // One element that is not text rejects the whole list instead of being skipped, since dropping
    // it would shift the later values to other positions. An empty list yields an empty vector,
    // not none.
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.as_string());
  }
  return out;
}

// Saves a row from the request's "fields" list. A missing row number is passed on to put_row as
// none, and the result's inserted flag then chooses between "Added" and "Saved" in the message.
Worked work_save(ops::Trial& trial, TableId table, std::optional<std::uint64_t> row,
                 const json::JsonValue& request, const model::Indexes* lookups) {
  model::TableSet& tables = trial.tables();
  const json::JsonValue* fields = request.get("fields");
  if (!fields || !fields->is_array()) return json_error(400, "fields must be a list");
  auto values = text_list(*fields);
  if (!values) return json_error(400, "every field must be text");
  auto out = ops::put_row(tables, table, row, std::move(*values), today(), lookups, &trial);
  if (auto* e = std::get_if<model::FieldError>(&out)) {
    return field_error_response(e->message, e->field);
  }
  const auto& p = std::get<ops::PutResult>(out);
  // The label is made from the row as it now stands in the trial's tables, so this must happen
  // before the trial ends. The label put_row returned is used only if the row cannot be found.
  const Row* stored = tables.table_of(table).row_by_number(p.row);
  const std::string label = stored ? model::row_label(table, stored->values) : p.label;
  std::string msg = std::string(p.inserted ? "Added " : "Saved ") +
                    std::string(table.schema().singular) + " " + label;
  if (!p.updated.empty()) msg += "; " + ops::describe_counts(p.updated) + " updated to match";
  return msg;
}

Worked work_stock(ops::Trial& trial, std::uint64_t row, std::int64_t delta) {
  model::Table& supplies = trial.tables().supplies;
  auto out = ops::apply_stock(supplies, row, delta, &trial);
  if (std::holds_alternative<ops::NotANumber>(out)) {
    return field_error_response("The quantity on record is not a number; edit the line to fix it.",
                                std::nullopt);
  }
  // Both ends of the range arrive as AtLimit; raising tells whether the count could not go up or
  // could not go down.
  if (auto* at = std::get_if<ops::AtLimit>(&out)) {
    return field_error_response(
        at->raising ? "That is as many as can be recorded." : "There are none left to take.",
        std::nullopt);
  }
  if (std::holds_alternative<ops::Gone>(out))
    return conflict_response("That row is gone: someone deleted it.");
  const auto& c = std::get<ops::Changed>(out);
  const Row* stored = supplies.row_by_number(row);
  std::string msg = (stored ? model::row_label(TableId::Supplies, stored->values) : std::string()) +
                    ": " + std::to_string(c.quantity) + " on hand";
  // The minimum is mentioned once stock is at or below it. With a minimum of 3, a quantity of 3
  // reads "3 on hand (minimum 3)", while 4 reads just "4 on hand".
  if (c.minimum && c.quantity <= *c.minimum) {
    msg += " (minimum " + std::to_string(*c.minimum) + ")";
  }
  return msg;
}

// The operation the request names, in the trial.
Worked work_on(ops::Trial& trial, const std::string& op, TableId table,
               std::optional<std::uint64_t> row, const json::JsonValue& request,
               const model::Indexes* lookups) {
  if (op == "delete") {
    if (!row) return json_error(400, "delete needs a row");
    return work_delete(trial, table, *row);
  }
  if (op == "save") return work_save(trial, table, row, request, lookups);
  if (op == "stock") {
    const json::JsonValue* d = request.get("delta");
    // A missing delta, a fraction or a number outside the exact range all end as an empty
    // optional. The next test refuses that, so delta and row can be dereferenced below it.
    const auto delta = d ? json::whole_number_signed(*d, -static_cast<std::int64_t>(MAX_EXACT),
                                                     static_cast<std::int64_t>(MAX_EXACT))
                         : std::nullopt;
    if (!delta || !row) return json_error(400, "stock needs a row and a delta");
    // The table may have been named by the request, so it is checked here as well; work_stock
    // writes to supplies whatever table was asked for.
    if (table != TableId::Supplies || (*delta != 1 && *delta != -1)) {
      return json_error(400, "stock changes a supply by one");
    }
    return work_stock(trial, *row, *delta);
  }
  return json_error(400, "op must be save, delete or stock");
}

}  // namespace

HttpResponse conflict_response(std::string_view message) {
  return json_answer(409, "{\"error\":" + json::string_literal(message) + ",\"conflict\":true}");
}

HttpResponse field_error_response(std::string_view message, std::optional<std::size_t> field) {
  return json_answer(422, "{\"error\":" + json::string_literal(message) +
                              ",\"field\":" + number_or_text(field, "null") + "}");
}

// WEB_FALLBACK_DAY stands in when the clock's seconds cannot be turned into a date, so callers get
// a date in every case.
text::Date today() {
  return core::utc_date(static_cast<std::int64_t>(core::wall_seconds()))
      .value_or(core::WEB_FALLBACK_DAY);
}

std::string number_or_text(std::optional<std::uint64_t> n, std::string_view text) {
  return n ? std::to_string(*n) : std::string(text);
}

// Takes the rows by value so that their texts can be moved into the records, not copied. An insert
// carries neither row number nor version; the number is taken from the commit's result afterwards.
std::vector<core::Change> change_records(const model::Model& live,
                                         std::vector<ops::RowChange> rows) {
  // Built in place and filled field by field: clang 14 has no aggregate
  // initialisation from parentheses, and GCC 12 warns falsely about a
  // moved-in change.
  std::vector<core::Change> out;
  out.reserve(rows.size());
  for (ops::RowChange& r : rows) {
    switch (r.kind) {
      case ops::RowChange::Kind::Delete: {
        auto& d = std::get<core::Delete>(out.emplace_back(std::in_place_type<core::Delete>));
        d.table = r.table;
        d.row = r.row;
        d.ver = live_version(live, r.table, r.row);
        break;
      }
      case ops::RowChange::Kind::Update: {
        auto& u = std::get<core::Update>(out.emplace_back(std::in_place_type<core::Update>));
        u.table = r.table;
        u.row = r.row;
        u.ver = live_version(live, r.table, r.row);
        u.values = std::move(r.values);
        break;
      }
      case ops::RowChange::Kind::Insert: {
        auto& i = std::get<core::Insert>(out.emplace_back(std::in_place_type<core::Insert>));
        i.table = r.table;
        i.values = std::move(r.values);
        break;
      }
    }
  }
  return out;
}

ChangeBody read_change_body(std::string_view body) {
  // The encoding is checked before parsing, so the parser is only given valid UTF-8. Both failures
  // answer 400, and a parse error adds the parser's own text.
  if (!text::is_valid_utf8(body)) return json_error(400, "the change is not UTF-8");
  auto parsed = json::parse(body);
  if (!parsed) return json_error(400, "the change is not JSON: " + parsed.error());
  return std::move(*parsed);
}

HttpResponse handle_change(core::ServerState& st, const std::string& actor, std::string_view body,
                           const std::string& time_text) {
  return handle_change(st, actor, read_change_body(body), time_text);
}

HttpResponse handle_change(core::ServerState& st, const std::string& actor, ChangeBody body,
                           const std::string& time_text) {
  // A body that was refused while being read is answered here, before the server state is looked
  // at.
  if (auto* refused = std::get_if<HttpResponse>(&body)) return std::move(*refused);
  const json::JsonValue& request = std::get<json::JsonValue>(body);

  const json::JsonValue* op_member = request.get("op");
  const std::string op = op_member && op_member->is_string() ? op_member->as_string() : "";
  const json::JsonValue* table_member = request.get("table");
  std::string code;
  if (table_member && table_member->is_string()) {
    code = table_member->as_string();
  } else if (op == "stock") {
    // A stock request may leave the table out, because it can only concern supplies. A table it
    // does name is kept, and work_on refuses it if it is another one.
    code = "supplies";
  }
  const auto table = TableId::from_code(code);
  if (!table) return json_error(400, "no table '" + code + "'");

  model::Model& m = st.model;
  std::optional<std::uint64_t> row;
  // A missing row and a null row mean the same: no existing row is addressed. Once a row is given,
  // its version must come with it.
  if (const json::JsonValue* r = request.get("row"); r && !r->is_null()) {
    row = json::whole_number(*r, MAX_EXACT);
    if (!row) return json_error(400, "row must be a number");
    // Existence is checked before the version, because live_version answers 1 when nothing is
    // recorded and could not by itself tell a missing row from a first version.
    if (!m.tables.table_of(*table).find_row(*row)) {
      return conflict_response("That row is gone: someone deleted it.");
    }
    const json::JsonValue* v = request.get("ver");
    const auto ver = v ? json::whole_number(*v, MAX_EXACT) : std::nullopt;
    if (!ver) return json_error(400, "ver must be given with row");
    // Guards against overwriting an edit the page has not seen: if the page sends ver 3 and the
    // live row is at 4, the answer is a 409 and no operation is run.
    if (*ver != live_version(m, *table, *row)) return conflict_response(CHANGED_FIRST);
  }

  // The operation runs on the live tables and every write is undone before
  // the commit; the rule lookups fit until the operation writes, which is
  // after put_row has judged the row.
  const model::Indexes* lookups = &m.rule_indexes();
  // Both results are declared outside the block because they must outlive the trial, whose scope
  // ends before anything is committed.
  std::vector<core::Change> changes;
  Worked worked;
  {
    ops::Trial trial(m.tables);
    worked = work_on(trial, op, *table, row, request, lookups);
    // The records are collected only for a success. After a refusal changes stays empty, and the
    // refusal is returned before that emptiness could be read as "nothing was changed".
    if (std::holds_alternative<std::string>(worked)) changes = change_records(m, trial.finish());
  }
  if (auto* refused = std::get_if<HttpResponse>(&worked)) return std::move(*refused);
  const std::string& message = std::get<std::string>(worked);

  // An operation that wrote no difference commits no transaction. The page still gets a 200,
  // marked unchanged, with the newest sequence number.
  if (changes.empty()) return done(row, st.newest_seq(), "Nothing was changed", true);

  // put_row has judged the row it stored against the live tables; alone in
  // the transaction, it has nothing new to be judged against.
  const std::optional<std::size_t> judged =
      op == "save" ? std::optional<std::size_t>(0) : std::nullopt;
  const core::CommitResult result =
      core::apply_transaction(st, std::move(changes), actor, "web", time_text, judged);
  if (result.error) {
    const core::CommitError& e = *result.error;
    // The commit can still refuse what the trial accepted. Conflict gives the same 409 as a stale
    // version above, Invalid 400, NotAccepting 503, and Refused 422 with a null field, as the
    // error is passed on without one.
    switch (e.kind) {
      case core::CommitError::Kind::Conflict:
        return conflict_response(CHANGED_FIRST);
      case core::CommitError::Kind::Invalid:
        return json_error(400, e.text);
      case core::CommitError::Kind::NotAccepting:
        return json_error(503, "The server is not taking changes: " + e.text);
      case core::CommitError::Kind::Refused:
        return field_error_response(e.text, std::nullopt);
    }
  }
  std::optional<std::uint64_t> answered = row;
  // For a new row the request had no number, so the first one the commit reports is sent back. If
  // there is none, the answer carries null.
  if (!answered && !result.rows.empty()) answered = result.rows.front();
  return done(answered, st.newest_seq(), message, false);
}

}  // namespace web
