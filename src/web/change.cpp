/*
 * Carries out one change request: it parses the JSON, checks the row and its version, and runs the
 * operation on a WorkingCopy instead of the live tables. The copy is then compared with the live
 * model, and the differences go as deletes, updates and inserts to core::apply_transaction, which
 * is where the live state is changed. The operations therefore need not record what they touched,
 * but tables_written must name beforehand each table they may write. A refusal at any stage
 * becomes an HTTP answer and leaves nothing to commit.
 */
#include "web/change.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/clock.h"
#include "core/transaction.h"
#include "json/json.h"
#include "json/write.h"
#include "model/labels.h"
#include "ops/ops.h"
#include "text/unicode.h"
#include "web/answers.h"

namespace web {

namespace {

using model::Row;
using model::Table;
using model::TableId;

// Row numbers and versions come from a script: whole, not negative, and
// exact in a double.
constexpr std::uint64_t MAX_EXACT = 9007199254740992ULL;

// Used at both points where a version can turn out stale: the check before the work starts, and a
// conflict reported by the commit.
constexpr std::string_view CHANGED_FIRST =
    "Someone else changed it first. The page now shows it as it is; make your change again if it "
    "still applies.";

HttpResponse json_answer(std::uint16_t status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The row is written as a bare number or null, and "unchanged" appears only when it is true. Row 7
// at seq 12 gives {"done":true,"row":7,"last":12,"message":"..."}.
HttpResponse done(std::optional<std::uint64_t> row, std::uint64_t last, std::string_view message,
                  bool unchanged) {
  std::string out = "{\"done\":true,";
  if (unchanged) out += "\"unchanged\":true,";
  out += "\"row\":" + number_or_text(row, "null");
  out += ",\"last\":" + std::to_string(last);
  out += ",\"message\":" + json::string_literal(message) + "}";
  return json_answer(200, std::move(out));
}

std::string plural(std::uint64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The fallback of 1 matches what append_rows in answers.cpp sends for a row without a recorded
// version, so a page can hand that number back and pass the check.
std::uint64_t live_version(const model::Model& m, TableId t, std::uint64_t row) {
  return m.version_of(t, row).value_or(1);
}

// The outcome of the operation on the copy: the message for a success, or
// the answer that refuses it.
using Worked = std::variant<std::string, HttpResponse>;

// What a delete does depends on the row's state: a live row is decommissioned and stays on record,
// while one that is not live is removed outright. tables_written makes the same distinction for
// items, so the two must change together.
Worked work_delete(model::TableSet& copy, TableId table, std::uint64_t row) {
  const std::string_view noun = table.schema().singular;
  if (ops::is_live(copy, table, row)) {
    auto out = ops::decommission(copy, table, row);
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
  auto out = ops::delete_row(copy, table, row);
  // A row that others still name is not removed. The answer lists the counts of those that name it
  // and points to no field, since no single input is at fault.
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
    // An empty list gives an empty vector, so no value here means exactly that an element was not
    // text.
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.as_string());
  }
  return out;
}

Worked work_save(model::TableSet& copy, TableId table, std::optional<std::uint64_t> row,
                 const json::JsonValue& request, const model::Indexes* lookups) {
  const json::JsonValue* fields = request.get("fields");
  if (!fields || !fields->is_array()) return json_error(400, "fields must be a list");
  auto values = text_list(*fields);
  if (!values) return json_error(400, "every field must be text");
  // Without a row number this is an insert, with one an update; p.inserted tells which for the
  // message. The lookups were built from the live tables and are handed on for judging the row.
  auto out = ops::put_row(copy, table, row, std::move(*values), today(), lookups);
  if (auto* e = std::get_if<model::FieldError>(&out)) {
    return field_error_response(e->message, e->field);
  }
  const auto& p = std::get<ops::PutResult>(out);
  // The label is taken from the row as it now stands in the copy, with p.label used if the row is
  // not found there.
  const Row* stored = copy.table_of(table).row_by_number(p.row);
  const std::string label = stored ? model::row_label(table, stored->values) : p.label;
  std::string msg = std::string(p.inserted ? "Added " : "Saved ") +
                    std::string(table.schema().singular) + " " + label;
  if (!p.updated.empty()) msg += "; " + ops::describe_counts(p.updated) + " updated to match";
  return msg;
}

Worked work_stock(model::TableSet& copy, std::uint64_t row, std::int64_t delta) {
  auto out = ops::apply_stock(copy.supplies, row, delta);
  if (std::holds_alternative<ops::NotANumber>(out)) {
    return field_error_response("The quantity on record is not a number; edit the line to fix it.",
                                std::nullopt);
  }
  // The same result covers both ends of the range, and `raising` picks the wording.
  if (auto* at = std::get_if<ops::AtLimit>(&out)) {
    return field_error_response(
        at->raising ? "That is as many as can be recorded." : "There are none left to take.",
        std::nullopt);
  }
  if (std::holds_alternative<ops::Gone>(out))
    return conflict_response("That row is gone: someone deleted it.");
  const auto& c = std::get<ops::Changed>(out);
  const Row* stored = copy.supplies.row_by_number(row);
  std::string msg = (stored ? model::row_label(TableId::Supplies, stored->values) : std::string()) +
                    ": " + std::to_string(c.quantity) + " on hand";
  // The minimum is shown once the quantity reaches it, not just below it: with a minimum of 5,
  // both 5 and 4 on hand mention it, and 6 does not.
  if (c.minimum && c.quantity <= *c.minimum) {
    msg += " (minimum " + std::to_string(*c.minimum) + ")";
  }
  return msg;
}

// The operation the request names, on the copy.
Worked work_on(model::TableSet& copy, const std::string& op, TableId table,
               std::optional<std::uint64_t> row, const json::JsonValue& request,
               const model::Indexes* lookups) {
  if (op == "delete") {
    if (!row) return json_error(400, "delete needs a row");
    return work_delete(copy, table, *row);
  }
  if (op == "save") return work_save(copy, table, row, request, lookups);
  if (op == "stock") {
    // The delta is read with a wide range first and narrowed to one step afterwards, so that 5 is
    // told that stock changes by one, while a missing delta is told that one is needed.
    const json::JsonValue* d = request.get("delta");
    const auto delta = d ? json::whole_number_signed(*d, -static_cast<std::int64_t>(MAX_EXACT),
                                                     static_cast<std::int64_t>(MAX_EXACT))
                         : std::nullopt;
    if (!delta || !row) return json_error(400, "stock needs a row and a delta");
    if (table != TableId::Supplies || (*delta != 1 && *delta != -1)) {
      return json_error(400, "stock changes a supply by one");
    }
    return work_stock(copy, *row, *delta);
  }
  return json_error(400, "op must be save, delete or stock");
}

// Makes a table whose rows borrow their values from the live rows, so a written table can be set
// up without building every text again. The row counters and extra columns come along, so the
// operation starts from the same numbering as the live table.
Table borrowed_table(const Table& live) {
  Table out(*live.schema);
  out.extra_columns = live.extra_columns;
  out.next_row = live.next_row;
  out.rows_used_up = live.rows_used_up;
  out.rows.reserve(live.rows.size());
  for (const Row& r : live.rows) {
    out.rows.push_back(Row{model::SharedValues::borrow(r.values), r.extra, r.row});
  }
  return out;
}

// The records of one table, in three runs: deletes, updates, inserts.
struct TableChanges {
  std::vector<core::Change> deletes, updates, inserts;
};

// Collects the differences of one table as change records. The versions come from the live model,
// since the copy is a bare table set and carries none.
class TableDiff {
 public:
  TableDiff(const model::Model& live, TableId id) : live_(live), id_(id) {}

  // Built in place and filled field by field: clang 14 has no aggregate
  // initialisation from parentheses, and GCC 12 warns falsely about a
  // moved-in change.
  void gone(const Row& was) {
    auto& d = std::get<core::Delete>(out.deletes.emplace_back(std::in_place_type<core::Delete>));
    d.table = id_;
    d.row = was.row;
    d.ver = live_version(live_, id_, was.row);
  }
  void kept(const Row& was, const Row& now) {
    // Rows with equal values leave no record. A save that alters nothing thus ends with an empty
    // change list, which handle_change answers as unchanged. The comparison covers `values` and
    // not `extra`.
    if (was.values == now.values) return;
    auto& u = std::get<core::Update>(out.updates.emplace_back(std::in_place_type<core::Update>));
    u.table = id_;
    u.row = now.row;
    u.ver = live_version(live_, id_, now.row);
    u.values = now.values;
  }
  void added(const Row& now) {
    // An insert carries no row number. handle_change takes the number for its answer from the
    // commit's result.
    auto& i = std::get<core::Insert>(out.inserts.emplace_back(std::in_place_type<core::Insert>));
    i.table = id_;
    i.values = now.values;
  }

  TableChanges out;

 private:
  const model::Model& live_;
  TableId id_;
};

// One walk in step over both tables, as the model keeps its rows in rising
// row order; false (with nothing kept) once either is out of that order.
bool diff_in_step(TableDiff& d, const std::vector<Row>& was, const std::vector<Row>& now) {
  std::size_t i = 0, j = 0;
  while (i < was.size() || j < now.size()) {
    // Each side is checked against its own previous row as the walk advances, and an equal number
    // counts as out of order too, so a repeated row also leads to diff_by_maps.
    if ((i > 0 && i < was.size() && was[i].row <= was[i - 1].row) ||
        (j > 0 && j < now.size() && now[j].row <= now[j - 1].row)) {
      // Records gathered so far must go, because diff_by_maps starts again from the first row with
      // the same TableDiff and would add them twice.
      d.out = {};
      return false;
    }
    // The lower row number goes first. Rows 1, 2, 4 before and 1, 4, 5 after give kept(1),
    // gone(2), kept(4) and added(5). The end tests come before the comparisons so that neither
    // index reads past its vector.
    if (j == now.size() || (i < was.size() && was[i].row < now[j].row)) {
      d.gone(was[i++]);
    } else if (i == was.size() || now[j].row < was[i].row) {
      d.added(now[j++]);
    } else {
      d.kept(was[i++], now[j++]);
    }
  }
  return true;
}

void diff_by_maps(TableDiff& d, const std::vector<Row>& was, const std::vector<Row>& now) {
  std::unordered_map<std::uint64_t, const Row*> was_by, now_by;
  was_by.reserve(was.size());
  now_by.reserve(now.size());
  // The maps point into the two vectors, which must not change during the comparison. For a
  // repeated row number, emplace keeps the first row.
  for (const Row& r : was) was_by.emplace(r.row, &r);
  for (const Row& r : now) now_by.emplace(r.row, &r);
  for (const Row& r : was) {
    if (!now_by.count(r.row)) d.gone(r);
  }
  for (const Row& r : now) {
    auto it = was_by.find(r.row);
    if (it == was_by.end()) {
      d.added(r);
    } else {
      d.kept(*it->second, r);
    }
  }
}

void diff_table(const model::Model& live, const Table& before, const Table& after,
                std::vector<core::Change>& out) {
  TableDiff d(live, before.id());
  if (!diff_in_step(d, before.rows, after.rows)) diff_by_maps(d, before.rows, after.rows);
  // Within a table the order is deletes, then updates, then inserts, whatever order the walk met
  // them in.
  for (auto* run : {&d.out.deletes, &d.out.updates, &d.out.inserts}) {
    std::move(run->begin(), run->end(), std::back_inserter(out));
  }
}

}  // namespace

// The "conflict" member lets the page tell this answer from other errors without reading the
// message.
HttpResponse conflict_response(std::string_view message) {
  return json_answer(409, "{\"error\":" + json::string_literal(message) + ",\"conflict\":true}");
}

HttpResponse field_error_response(std::string_view message, std::optional<std::size_t> field) {
  return json_answer(422, "{\"error\":" + json::string_literal(message) +
                              ",\"field\":" + number_or_text(field, "null") + "}");
}

// The first ten characters of the time text are the date. The fixed date is returned only if they
// do not parse, so callers always get a date and need no error path.
text::Date today() {
  const std::string day = core::time_text(static_cast<std::int64_t>(core::wall_seconds()));
  if (auto d = text::parse_date(std::string_view(day).substr(0, 10))) return *d;
  return text::Date{2026, 10, 20};
}

std::string number_or_text(std::optional<std::uint64_t> n, std::string_view text) {
  return n ? std::to_string(*n) : std::string(text);
}

// Names the tables the operation may write. This must not miss one: WorkingCopy lends the unmarked
// tables themselves, so a write to one would land in the live table, and the difference would skip
// it. Marking one too many costs only a copy. It has to run before the WorkingCopy is made, while
// the live tables are all in place.
TableMask tables_written(model::Model& live, std::string_view op, TableId table,
                         std::optional<std::uint64_t> row, const std::vector<std::string>* values) {
  TableMask out{};
  auto mark = [&](TableId t) { out[t.index()] = true; };
  if (op == "stock") {
    mark(TableId::Supplies);
    return out;
  }
  mark(table);
  // Only an update carries a new name; an insert names nothing yet.
  if (op == "save" && row && table.is_list()) {
    // Renaming a list entry also changes the rows that use the name, so each table that refers to
    // this list is marked.
    for (const model::ListRef& ref : model::list_refs(table.list_id())) mark(ref.table);
  }
  if (table != TableId::Items) return out;
  if (op == "delete") {
    // Decommissioning a live item can take its connections with it, while deleting one that is not
    // live can remove its ports.
    mark(row && ops::is_live(live.tables, table, *row) ? TableId::Connections : TableId::Ports);
  } else if (op == "save" && row && values && values->size() == table.schema().fields.size()) {
    // The ports follow only a new name; the row rules give the name the
    // row will have, and a row they refuse is not stored at all.
    const model::Row* stored = live.tables.table_of(table).row_by_number(*row);
    // check_row is given a copy, so the values from the request stay as they came while the judged
    // name is compared with the stored one.
    std::vector<std::string> judged = *values;
    if (stored && !model::check_row(live, table, judged, row, today()) &&
        model::item_name(stored->values) != model::item_name(judged)) {
      mark(TableId::Ports);
    }
  }
  return out;
}

WorkingCopy::WorkingCopy(model::TableSet& live, const TableMask& writes)
    : live_(live), writes_(writes) {
  // The copies first: should one fail, no live table has been lent yet.
  for (TableId id : model::TABLE_ORDER) {
    if (writes_[id.index()]) copy_.table_of(id) = borrowed_table(live_.table_of(id));
  }
  // Tables that are not written change places with the empty ones in the copy, which avoids
  // copying them. While this object lives, the live set lacks those tables, so nothing else may
  // read them there.
  for (TableId id : model::TABLE_ORDER) {
    if (!writes_[id.index()]) std::swap(copy_.table_of(id), live_.table_of(id));
  }
}

// Gives the lent tables back on every way out of the scope, an exception included. It relies on
// writes_ being the same as when they were lent.
WorkingCopy::~WorkingCopy() {
  for (TableId id : model::TABLE_ORDER) {
    if (!writes_[id.index()]) std::swap(copy_.table_of(id), live_.table_of(id));
  }
}

std::vector<core::Change> WorkingCopy::difference(const model::Model& live) const {
  // The mask is needed for correctness, not just speed: a lent table is empty on the live side for
  // now, so comparing it would report each of its rows as an insert.
  return table_difference(live, copy_, &writes_);
}

// Without a mask all tables are compared, which needs both sides to be whole.
std::vector<core::Change> table_difference(const model::Model& live, const model::TableSet& copy,
                                           const TableMask* only) {
  std::vector<core::Change> out;
  for (TableId id : model::TABLE_ORDER) {
    if (only && !(*only)[id.index()]) continue;
    diff_table(live, live.tables.table_of(id), copy.table_of(id), out);
  }
  return out;
}

HttpResponse handle_change(core::ServerState& st, const std::string& actor, std::string_view body,
                           const std::string& time_text) {
  if (!text::unicode::is_valid_utf8(body)) return json_error(400, "the change is not UTF-8");
  auto parsed = json::parse(body);
  if (!parsed) return json_error(400, "the change is not JSON: " + parsed.error());
  const json::JsonValue& request = *parsed;

  const json::JsonValue* op_member = request.get("op");
  const std::string op = op_member && op_member->is_string() ? op_member->as_string() : "";
  const json::JsonValue* table_member = request.get("table");
  std::string code;
  // A stock request may leave the table out, as it can only concern supplies; a table given as
  // text is still used and checked later in work_on.
  if (table_member && table_member->is_string()) {
    code = table_member->as_string();
  } else if (op == "stock") {
    code = "supplies";
  }
  const auto table = TableId::from_code(code);
  if (!table) return json_error(400, "no table '" + code + "'");

  model::Model& m = st.model;
  std::optional<std::uint64_t> row;
  if (const json::JsonValue* r = request.get("row"); r && !r->is_null()) {
    row = json::whole_number(*r, MAX_EXACT);
    if (!row) return json_error(400, "row must be a number");
    // Existence is checked before the version because live_version gives 1 for a row it does not
    // know, so a request with ver 1 for a missing row would otherwise pass.
    if (!m.tables.table_of(*table).find_row(*row)) {
      return conflict_response("That row is gone: someone deleted it.");
    }
    const json::JsonValue* v = request.get("ver");
    const auto ver = v ? json::whole_number(*v, MAX_EXACT) : std::nullopt;
    if (!ver) return json_error(400, "ver must be given with row");
    // The versions must be equal: a page that read version 3 is turned away once the live row is
    // at 4, so it cannot overwrite values it has not shown.
    if (*ver != live_version(m, *table, *row)) return conflict_response(CHANGED_FIRST);
  }

  // The live lookups fit the copy until the operation writes to it, which
  // is after put_row has judged the row.
  const model::Indexes* lookups = &m.rule_indexes();
  std::vector<core::Change> changes;
  Worked worked;
  {
    const json::JsonValue* fields = request.get("fields");
    // Fields that are missing or malformed simply give no values here; work_save reads them again
    // and produces the error answer.
    const auto values = fields && fields->is_array() ? text_list(*fields) : std::nullopt;
    WorkingCopy copy(m.tables, tables_written(m, op, *table, row, values ? &*values : nullptr));
    worked = work_on(copy.tables(), op, *table, row, request, lookups);
    // The difference has to be taken inside this block, while the copy exists. The block's end
    // returns the lent tables, so that the commit below finds the live model whole.
    if (std::holds_alternative<std::string>(worked)) changes = copy.difference(m);
  }
  // Refusals leave `changes` empty as well, so they must be answered before the test for an empty
  // list, which would report them as a success.
  if (auto* refused = std::get_if<HttpResponse>(&worked)) return std::move(*refused);
  const std::string& message = std::get<std::string>(worked);

  if (changes.empty()) return done(row, st.newest_seq(), "Nothing was changed", true);

  const core::CommitResult result =
      core::apply_transaction(st, std::move(changes), actor, "web", time_text);
  if (result.error) {
    const core::CommitError& e = *result.error;
    // A stale version gives 409, an invalid change 400, a server not accepting changes 503, and a
    // refusal by the rules 422 without a field.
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
  // For an insert the request had no row, so the answer names the first row the commit reports.
  // The seq in the answer is read after the commit and so includes this change.
  if (!answered && !result.rows.empty()) answered = result.rows.front();
  return done(answered, st.newest_seq(), message, false);
}

}  // namespace web
