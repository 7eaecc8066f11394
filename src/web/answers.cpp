/*
 * Builds the JSON bodies of the API answers by appending text piece by piece to one string. The
 * data and checks bodies go through AnswerCache::get, which takes a plain builder function and
 * calls it when there is no text yet or when a row may have changed since the text was last
 * current. Otherwise the kept text is served again, and for the data answer restamp_last first
 * puts the newest seq at its front. Callers receive a pointer that shares the cached text, so the
 * cache must not alter a text while such a pointer is alive.
 */
#include "web/answers.h"

#include "checks/checks.h"
#include "core/version.h"
#include "journal/entry.h"
#include "json/write.h"
#include "model/field_index.h"
#include "model/model.h"
#include "text/unicode.h"

namespace web {

namespace {

using json::append_bool;
using json::append_number;
using json::append_string;
using model::TableId;

// One member of an object: its name, given with the punctuation before it
// and the colon, then the value.
void append_text_member(std::string& out, std::string_view lead, std::string_view value) {
  out += lead;
  append_string(out, value);
}
void append_bool_member(std::string& out, std::string_view lead, bool value) {
  out += lead;
  append_bool(out, value);
}

// Whether every entry after seq `from` changes no row: only then does a text
// built at `from` still show the rows. Reads only the entries since.
bool rows_unchanged_since(const journal::Journal& j, std::uint64_t from) {
  // Walks back from the newest entry, so the cost is the number of entries since `from`. With
  // `from` 5 and entries 5, 6 and 7, the result is true when 6 and 7 are both Aud. Meeting a seq
  // below `from` first means that `from` is not in the journal, which counts as a change.
  const auto& entries = j.entries;
  for (std::size_t i = entries.size(); i-- > 0;) {
    const journal::JournalEntry& e = entries[i];
    if (e.seq == from) return true;
    if (e.seq < from || e.op != journal::JournalOp::Aud) return false;
  }
  return from == 0;
}

// {"last":N,... with the new N.
void restamp_last(std::string& body, std::uint64_t seq) {
  constexpr std::string_view LEAD = "{\"last\":";
  // The number ends at the first comma after the 8 characters of LEAD. Going from 9 to 10, the
  // comma is found at index 9 and the one character at index 8 is replaced by two. A body that
  // does not begin with LEAD is left as it is.
  const std::size_t end = body.find(',', LEAD.size());
  if (!body.starts_with(LEAD) || end == std::string::npos) return;
  std::string digits;
  append_number(digits, seq);
  body.replace(LEAD.size(), end - LEAD.size(), digits);
}

}  // namespace

std::shared_ptr<const std::string> AnswerCache::get(const core::ServerState& st,
                                                    std::string (*build)(const core::ServerState&),
                                                    Restamp restamp) {
  const std::uint64_t seq = st.newest_seq();
  // A seq below seq_ means the state does not continue from the one the text stands for, so the
  // text is rebuilt. The journal is scanned last, and only when the seq has moved forward.
  if (!text_ || seq < seq_ || (seq != seq_ && !rows_unchanged_since(st.journal, seq_))) {
    // A new Text instead of a new body in the old one: earlier answers may still be reading the
    // old one, and their pointers keep it alive.
    text_ = std::make_shared<Text>();
    text_->body = build(st);
    ++builds_;
  } else if (seq != seq_ && restamp) {
    // The acquire pairs with the release of the last answer that gave the
    // text back: after it, no thread reads the text any more.
    if (text_->lent.load(std::memory_order_acquire) != 0) {
      // A text still held elsewhere is copied before the new seq goes in. That costs one copy of
      // the body but no walk over the rows.
      auto fresh = std::make_shared<Text>();
      fresh->body = text_->body;
      text_ = std::move(fresh);
    }
    restamp(text_->body, seq);
  }
  // This moves forward even when the text was kept without a restamp, so the next journal scan can
  // stop here.
  seq_ = seq;
  // Relaxed is enough for counting up, because the mutexes the caller holds keep calls of get
  // apart. The count must rise before the pointer whose deleter lowers it is made.
  text_->lent.fetch_add(1, std::memory_order_relaxed);
  // The answer owns the text with the cache; dropping it counts it back.
  return std::shared_ptr<const std::string>(&text_->body, [held = text_](const std::string*) {
    held->lent.fetch_sub(1, std::memory_order_release);
  });
}

namespace {

void append_rows(std::string& out, const model::Table& t, const model::Model& m) {
  const TableId table = t.id();
  const std::size_t fields = t.schema->fields.size();
  const auto& vers = m.versions;
  out.push_back('[');
  bool first = true;
  for (const model::Row& r : t.rows) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"row\":";
    append_number(out, r.row);
    out += ",\"ver\":";
    // A row without a recorded version is sent as 1. live_version in change.cpp falls back to the
    // same number, and the two must agree or a change to such a row would be refused as a
    // conflict.
    append_number(out, vers.get(model::RowKey{table, r.row}).value_or(1));
    out += ",\"f\":[";
    // Only the schema's fields: extra CSV columns stay out, and a short row
    // is written as it stands.
    const std::size_t n = std::min(fields, r.values.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.push_back(',');
      append_string(out, r.values[i]);
    }
    out += "]}";
  }
  out.push_back(']');
}

}  // namespace

std::string me_json(const std::string& name, const core::RoleSet& roles, const std::string& token) {
  std::string out;
  append_text_member(out, "{\"name\":", name);
  append_bool_member(out, ",\"roles\":{\"viewer\":", roles.any());
  append_bool_member(out, ",\"editor\":", roles.editor);
  append_bool_member(out, ",\"admin\":", roles.admin);
  append_text_member(out, "},\"version\":", core::VERSION);
  append_bool_member(out, ",\"writes\":", roles.editor);
  append_text_member(out, ",\"token\":", token);
  out += "}";
  return out;
}

std::vector<std::string> default_values(TableId table) {
  std::vector<std::string> out(table.schema().fields.size());
  auto set = [&](std::size_t i, const char* v) {
    // An index past the end is ignored, so the result keeps exactly one value per field, empty
    // where no default is set.
    if (i < out.size()) out[i] = v;
  };
  namespace f = model::fields;
  if (table == TableId::Items) set(f::items::STATUS, "Deployed");
  if (table == TableId::Connections) set(f::connections::STATUS, "Active");
  if (table == TableId::Ports) set(f::ports::KIND, "Network");
  if (table == TableId::list(model::ListId::Locations)) set(f::locations::UNITS, "42");
  if (table == TableId::list(model::ListId::PortTypes)) set(f::port_types::CLASS, "Network");
  return out;
}

std::string schema_json() {
  std::string out = "{\"tables\":[";
  bool first_table = true;
  for (TableId id : model::TABLE_ORDER) {
    const model::TableSchema& s = id.schema();
    if (!first_table) out.push_back(',');
    first_table = false;
    append_text_member(out, "{\"code\":", id.code());
    append_text_member(out, ",\"title\":", s.title);
    append_text_member(out, ",\"singular\":", s.singular);
    append_text_member(out, ",\"plural\":", s.plural);
    out += ",\"fields\":[";
    const std::vector<std::string> defaults = default_values(id);
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
      const model::FieldSchema& f = s.fields[i];
      if (i) out.push_back(',');
      append_text_member(out, "{\"label\":", f.label);
      append_text_member(out, ",\"col\":", f.col);
      append_text_member(out, ",\"key\":", f.key);
      out += ",\"align\":";
      out += f.right ? "\"right\"" : "\"left\"";
      std::string kind(model::field_kind_name(f.kind));
      for (char& c : kind) c = text::unicode::ascii_lower(c);
      append_text_member(out, ",\"kind\":", kind);
      append_text_member(out, ",\"default\":", defaults[i]);
      out += "}";
    }
    out += "],\"cols\":[";
    for (std::size_t i = 0; i < s.cols.size(); ++i) {
      if (i) out.push_back(',');
      append_number(out, s.cols[i]);
    }
    out += "],\"sort\":";
    append_number(out, s.sort);
    out += "}";
  }
  out += "]}";
  return out;
}

std::string data_body(const core::ServerState& st) {
  const model::Model& m = st.model;
  std::size_t bytes = 64;
  for (TableId id : model::TABLE_ORDER) {
    const model::Table& t = m.tables.table_of(id);
    // A guess from the first rows, so that the text grows once or twice
    // rather than many times.
    std::size_t sample = 0, seen = 0;
    // Each row is taken as 32 bytes of wrapping plus its values, with 3 more per value for two
    // quotes and a comma. Ten values of 5 bytes give 32 + 10 * 8 = 112, so 1000 such rows add
    // 112000 + 16.
    for (std::size_t i = 0; i < t.rows.size() && i < 64; ++i, ++seen) {
      sample += 32;
      for (const std::string_view v : t.rows[i].values) sample += v.size() + 3;
    }
    if (seen) bytes += sample / seen * t.rows.size() + 16;
  }
  std::string out;
  out.reserve(bytes + bytes / 8);
  // "last" has to stay the first member, followed by a comma: restamp_last finds the number by
  // that position.
  out += "{\"last\":";
  append_number(out, st.newest_seq());
  out += ",\"tables\":{";
  bool first = true;
  for (TableId id : model::TABLE_ORDER) {
    if (!first) out.push_back(',');
    first = false;
    append_string(out, id.code());
    out.push_back(':');
    append_rows(out, m.tables.table_of(id), m);
  }
  out += "}}";
  return out;
}

std::shared_ptr<const std::string> data_json(AnswerCache& data_cache, const core::ServerState& st) {
  return data_cache.get(st, data_body, restamp_last);
}

std::string last_json(const journal::Journal& journal) {
  std::string out = "{\"last\":";
  append_number(out, journal.entries.empty() ? 0 : journal.entries.back().seq);
  out += "}";
  return out;
}

std::string checks_body(const core::ServerState& st) {
  const std::vector<checks::Finding> found = checks::run_checks(st.model.tables);
  std::string out = "{\"checks\":[";
  for (std::size_t i = 0; i < found.size(); ++i) {
    const checks::Finding& f = found[i];
    if (i) out.push_back(',');
    append_text_member(out, "{\"sev\":", checks::severity_word(f.sev));
    out += ",\"table\":";
    // A finding without a table of its own is placed by its page, using the table that page stands
    // for; any other page gives null.
    if (!f.table.is_none()) {
      append_string(out, f.table.code());
    } else if (f.page == checks::PAGE_STOCK) {
      out += "\"supplies\"";
    } else if (f.page == checks::PAGE_INVENTORY) {
      out += "\"items\"";
    } else if (f.page == checks::PAGE_CONNECTIONS) {
      out += "\"connections\"";
    } else {
      out += "null";
    }
    out += ",\"row\":";
    if (f.row) {
      append_number(out, *f.row);
    } else {
      out += "null";
    }
    out += ",\"msg\":";
    append_string(out, f.msg);
    out += "}";
  }
  out += "]}";
  return out;
}

// No restamp is passed because this body holds no seq, so the same text can be served unchanged
// across entries that touch no row.
std::shared_ptr<const std::string> checks_json(AnswerCache& checks_cache,
                                               const core::ServerState& st) {
  // The findings read only the rows.
  return checks_cache.get(st, checks_body, nullptr);
}

}  // namespace web
