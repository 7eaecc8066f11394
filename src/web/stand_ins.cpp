// Stand-ins, replaced by the identity, answers, change and query code.
#include "web/stand_ins.h"

#if !__has_include("web/identity.h")

#include <fcntl.h>
#include <unistd.h>

#include "model/schema.h"
#include "text/text.h"

namespace web {

namespace {

// Rebuilds the body when the newest seq differs from the cached one, and otherwise hands out the
// same shared string. An answer still holding the old pointer keeps its body alive after a
// rebuild. The key does not record which builder made the body, so each builder needs a cache of
// its own.
std::shared_ptr<const std::string> cached(AnswerCache& cache, const core::ServerState& st,
                                          std::string (*build)(const core::ServerState&)) {
  const std::uint64_t seq = st.newest_seq();
  if (!cache || cache->first != seq)
    cache.emplace(seq, std::make_shared<const std::string>(build(st)));
  return cache->second;
}

std::string build_data(const core::ServerState& st) {
  std::string out = "{\"last\":" + std::to_string(st.newest_seq()) + ",\"tables\":{";
  bool first_table = true;
  for (model::TableId id : model::TABLE_ORDER) {
    if (!first_table) out += ',';
    first_table = false;
    out += json_string(id.code()) + ":[";
    bool first = true;
    for (const model::Row& r : st.model.tables.table_of(id).rows) {
      if (!first) out += ',';
      first = false;
      // A row with no version on record is sent as version 1.
      out += "{\"row\":" + std::to_string(r.row) +
             ",\"ver\":" + std::to_string(st.model.version_of(id, r.row).value_or(1)) +
             ",\"f\":" + json_string_array(r.values) + "}";
    }
    out += ']';
  }
  return out + "}}";
}

std::string build_checks(const core::ServerState&) { return "{\"checks\":[]}"; }

}  // namespace

// Accepts a name only after nginx's verify header says exactly SUCCESS. The subject is then cut
// into parts, and just one of them may be a common name: "CN=alice,O=Lab" gives alice, while
// "O=Lab" fails. A missing subject header is read as empty and so ends in the same refusal.
Result<std::string> certificate_name(const NameValues& headers) {
  auto verify = header_value(headers, "x-client-verify");
  if (!verify) return fail("no certificate was presented");
  if (*verify != "SUCCESS") return fail("the certificate did not check out (" + *verify + ")");
  const std::string dn = header_value(headers, "x-client-dn").value_or("");
  std::optional<std::string> name;
  std::size_t start = 0;
  for (;;) {
    // A plus sign joins several attributes within one element of a subject, so it ends a part just
    // as a comma does: "O=Lab+CN=alice" also gives alice.
    const std::size_t end = dn.find_first_of(",+", start);
    std::string part = dn.substr(start, end == std::string::npos ? end : end - start);
    // The length test keeps the three index reads in range and also leaves out a bare "CN=", which
    // has no name after it.
    if (part.size() >= 4 && (part[0] == 'C' || part[0] == 'c') &&
        (part[1] == 'N' || part[1] == 'n') && part[2] == '=') {
      // A second common name is refused instead of letting the order of the parts decide who the
      // person is.
      if (name) return fail("the certificate's subject has no single common name (" + dn + ")");
      name = part.substr(3);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!name) return fail("the certificate's subject has no single common name (" + dn + ")");
  return *name;
}

// A name keeps its first token for as long as the map holds it, so pages opened earlier go on
// matching. On failure nothing is stored, and the next call tries again.
Result<std::string> page_token_for(PageTokens& tokens, const std::string& name) {
  auto it = tokens.find(name);
  if (it != tokens.end()) return it->second;
  unsigned char bytes[16] = {};
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  // A short read counts as failure; otherwise the rest of the token would come from the zeroed
  // part of the buffer.
  if (fd < 0 || ::read(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) {
    if (fd >= 0) ::close(fd);
    return fail("cannot read /dev/urandom");
  }
  ::close(fd);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first, two digits a byte: 0x3f becomes "3f", and 16 bytes make 32 characters.
    token.push_back(HEX[b >> 4]);
    token.push_back(HEX[b & 15]);
  }
  tokens[name] = token;
  return token;
}

// A name that has not been issued a token fails whatever is presented, and the lookup adds no
// entry.
bool check_page_token(const PageTokens& tokens, const std::string& name,
                      std::string_view presented) {
  auto it = tokens.find(name);
  return it != tokens.end() && it->second == presented;
}

std::optional<std::string> check_change_origin(const NameValues&) { return std::nullopt; }

// "viewer" comes from roles.any(), not from a flag of its own. "writes" follows the editor role
// alone, so an admin who is not an editor gets false.
std::string me_json(const std::string& name, const core::RoleSet& roles, const std::string& token) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  return "{\"name\":" + json_string(name) + ",\"roles\":{\"viewer\":" + b(roles.any()) +
         ",\"editor\":" + b(roles.editor) + ",\"admin\":" + b(roles.admin) +
         "},\"version\":\"v0.1.17a\",\"writes\":" + b(roles.editor) +
         ",\"token\":" + json_string(token) + "}";
}

std::string schema_json() { return "{\"tables\":[]}"; }

std::shared_ptr<const std::string> data_json(AnswerCache& cache, const core::ServerState& st) {
  return cached(cache, st, build_data);
}

// The empty test must come first, since back() on an empty journal is undefined; an empty journal
// reports 0.
std::string last_json(const journal::Journal& journal) {
  return "{\"last\":" + std::to_string(journal.entries.empty() ? 0 : journal.entries.back().seq) +
         "}";
}

std::shared_ptr<const std::string> checks_json(AnswerCache& cache, const core::ServerState& st) {
  return cached(cache, st, build_checks);
}

HttpResponse choices_json(model::Model&, const NameValues&) {
  HttpResponse r;
  r.body = "{\"choices\":[]}";
  return r;
}

HttpResponse history_answer(const journal::EntryList&, const core::RoleSet&,
                            const NameValues& query) {
  std::uint64_t before = UINT64_MAX;
  if (auto b = query_param(query, "before")) {
    auto n = text::parse_u64(*b);
    if (!n) return json_error(400, "before must be a number");
    before = *n;
  }
  std::uint64_t limit = 200;
  if (auto l = query_param(query, "limit")) {
    auto n = text::parse_u64(*l);
    // The parse result is tested before it is read. 1 and 500 pass; 0 and 501 are refused.
    if (!n || *n < 1 || *n > 500) return json_error(400, "limit must be 1 to 500");
    limit = *n;
  }
  HttpResponse r;
  r.body = "{\"before\":" + std::to_string(before) + ",\"limit\":" + std::to_string(limit) +
           ",\"entries\":[]}";
  return r;
}

HttpResponse handle_change(core::ServerState&, const std::string&, std::string_view,
                           const std::string&) {
  return json_error(503, "changes from the web page are not taken yet");
}

}  // namespace web

#endif
