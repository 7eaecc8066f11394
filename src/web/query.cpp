/*
 * Answers the two API calls that take parameters, building the JSON text by hand. Each parameter
 * is checked before it is used as an index or a bound, and a bad one gives a 400 instead of a
 * guess, except row, which is dropped when it names no row. history_answer settles the bounds and
 * history_json walks the journal with them. Nothing here locks, so the caller must keep the model
 * and the journal still meanwhile.
 */
#include "web/query.h"

#include <limits>
#include <optional>
#include <string_view>

#include "json/write.h"
#include "ops/choices.h"
#include "text/text.h"
#include "web/answers.h"

namespace web {

namespace {

std::optional<std::string_view> first_param(const NameValues& query, std::string_view name) {
  for (const auto& [n, v] : query) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

// Digits after at most one plus sign, within 64 bits.
std::optional<std::uint64_t> whole(std::optional<std::string_view> s) {
  // A missing parameter and a malformed one both come out as none, so callers refuse or ignore
  // them alike.
  if (!s) return std::nullopt;
  return text::parse_u64(*s);
}

HttpResponse ok(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

void append_entry(std::string& out, const journal::JournalEntry& e) {
  out += "{\"seq\":";
  json::append_number(out, e.seq);
  out += ",\"txn\":";
  json::append_number(out, e.txn);
  out += ",\"time\":";
  json::append_string(out, e.time());
  out += ",\"actor\":";
  json::append_string(out, e.actor());
  out += ",\"origin\":";
  json::append_string(out, e.origin());
  out += ",\"op\":\"";
  out += journal::op_word(e.op);
  out += "\",\"table\":";
  json::append_string(out, e.table());
  out += ",\"row\":";
  // Audit entries and entries without rows give row 0, so the key is there in every entry.
  json::append_number(out, e.op == journal::JournalOp::Aud || !e.has_rows ? 0 : e.row);
  out += ",\"key\":";
  json::append_string(out, e.key());
  out += ",\"fields\":[";
  const auto fields = e.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    json::append_string(out, fields[i]);
  }
  out += "]}";
}

}  // namespace

HttpResponse choices_json(model::Model& model, const NameValues& query) {
  const auto code = first_param(query, "table");
  const auto table = code ? model::TableId::from_code(*code) : std::nullopt;
  if (!table) return json_error(400, "no such table");
  const model::TableSchema& schema = table->schema();
  const auto field = whole(first_param(query, "field"));
  if (!field || *field >= schema.fields.size()) return json_error(400, "no such field");

  std::vector<std::string> values;
  for (const auto& [n, v] : query) {
    // The values are matched to fields by their order in the query. With four fields, v=a&v=b
    // gives a, b and two empty values; a fifth v would be dropped.
    if (n == "v" && values.size() < schema.fields.size()) values.push_back(v);
  }
  values.resize(schema.fields.size());

  std::optional<std::uint64_t> editing = whole(first_param(query, "row"));
  if (editing && !model.tables.table_of(*table).find_row(*editing)) editing.reset();

  const auto list =
      ops::column_choices(model.tables, *table, static_cast<std::size_t>(*field), values, editing);
  std::string out = "{\"menu\":";
  out += schema.fields[*field].kind == model::FieldKind::Menu ? "true" : "false";
  out += ",\"choices\":[";
  for (std::size_t i = 0; i < list.size() && i < MAX_CHOICES; ++i) {
    if (i) out.push_back(',');
    out += "{\"value\":";
    json::append_string(out, list[i].value);
    out += ",\"note\":";
    json::append_string(out, list[i].note);
    out += "}";
  }
  out += "]}";
  return ok(std::move(out));
}

std::string history_json(journal::EntrySpan entries, const core::RoleSet& roles,
                         std::uint64_t before, std::uint64_t limit) {
  std::string out = "{\"entries\":[";
  std::uint64_t listed = 0;
  bool more = false;
  // Seqs rise through the file: start below the bound without walking the
  // newer part of a long journal.
  std::size_t low = 0, high = entries.size();
  // Ends with low at the first entry whose seq is not below before. For seqs 1, 2, 4, 5 and before
  // 4, low ends at 2, and the walk down starts at index 1, which is seq 2.
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (entries[mid].seq < before) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  for (std::size_t i = low; i-- > 0;) {
    const journal::JournalEntry* it = &entries[i];
    // Skipped before the limit is tested, so hidden entries neither use up places nor set more.
    // With limit 2, more is true only when a third entry the person may see exists.
    if (it->op == journal::JournalOp::Aud && !roles.admin) continue;
    if (listed == limit) {
      more = true;
      break;
    }
    if (listed++) out.push_back(',');
    append_entry(out, *it);
  }
  out += "],\"more\":";
  out += more ? "true" : "false";
  out += "}";
  return out;
}

HttpResponse history_answer(journal::EntrySpan entries, const core::RoleSet& roles,
                            const NameValues& query) {
  std::uint64_t before = std::numeric_limits<std::uint64_t>::max();
  if (const auto b = first_param(query, "before")) {
    // Parsed here and not through whole, which would make a malformed number look like a missing
    // one and quietly give the newest page. To go on, a page sends the lowest seq it has as
    // before; that entry is not repeated.
    const auto n = text::parse_u64(*b);
    if (!n) return json_error(400, "before must be a number");
    before = *n;
  }
  std::uint64_t limit = DEFAULT_HISTORY;
  if (const auto l = first_param(query, "limit")) {
    const auto n = text::parse_u64(*l);
    if (!n || *n < 1 || *n > MAX_HISTORY) return json_error(400, "limit must be 1 to 500");
    limit = *n;
  }
  return ok(history_json(entries, roles, before, limit));
}

}  // namespace web
