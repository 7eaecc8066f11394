// The session protocol's lines: the first is a request, each later one a
// line inside a transaction. What they read as is written back as a line
// and must read the same again.
#include "fuzz/fuzz.h"
#include "server/session.h"
#include "text/codec.h"

using fuzz::require;

namespace {

// Gives the fields of a change's protocol line: tag, table, then row and ver where the kind has
// them, and the values last because their number varies. An Update of row 7, ver 3, with values a
// and b becomes UPD, the table code, 7, 3, a, b. The fuzz target rebuilds lines from it, and
// same_change compares by it.
std::vector<std::string> line_of(const core::Change& c) {
  std::vector<std::string> f;
  auto add = [&f](const std::vector<std::string>& values) {
    f.insert(f.end(), values.begin(), values.end());
  };
  if (const auto* i = std::get_if<core::Insert>(&c)) {
    f = {"INS", std::string(i->table.code())};
    add(i->values);
  } else if (const auto* u = std::get_if<core::Update>(&c)) {
    f = {"UPD", std::string(u->table.code()), std::to_string(u->row), std::to_string(u->ver)};
    add(u->values);
  } else if (const auto* d = std::get_if<core::Delete>(&c)) {
    f = {"DEL", std::string(d->table.code()), std::to_string(d->row), std::to_string(d->ver)};
  } else {
    // std::get throws for a change that is none of the four kinds handled here, so a new kind
    // needs its own branch above.
    const auto& a = std::get<core::Audit>(c);
    f = {"AUD", a.table, a.key};
    add(a.values);
  }
  return f;
}

bool same_change(const core::Change& a, const core::Change& b) {
  return a.index() == b.index() && line_of(a) == line_of(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The use of lines[0] below needs split to give at least one piece, even for empty input.
  std::vector<std::string_view> lines = fuzz::split(fuzz::bytes_of(data, size), '\n');
  Result<server::Request> r = server::parse_request(lines[0]);
  if (r) {
    if (const auto* s = std::get_if<server::SinceReq>(&*r)) {
      auto back = server::parse_request(text::encode_line({"SINCE", std::to_string(s->n)}));
      require(back && std::get<server::SinceReq>(*back).n == s->n, "SINCE does not come back");
    } else if (const auto* h = std::get_if<server::HelloReq>(&*r)) {
      auto back = server::parse_request(text::encode_line({"HELLO", "1", h->name}));
      require(back && std::get<server::HelloReq>(*back).name == h->name,
              "HELLO does not come back");
    } else if (const auto* s = std::get_if<server::SessionReq>(&*r)) {
      std::vector<std::string> f{"SESSION", s->name};
      if (s->key) f.push_back(*s->key);
      auto back = server::parse_request(text::encode_line(f));
      // get_if gives null when the line comes back as another kind of request, so that case fails
      // the require instead of throwing. Keys are compared as optionals: a missing key must stay
      // missing.
      const auto* b = back ? std::get_if<server::SessionReq>(&*back) : nullptr;
      require(b && b->name == s->name && b->key == s->key, "SESSION does not come back");
    } else if (const auto* t = std::get_if<server::TxnReq>(&*r)) {
      require(t->changes.empty(), "a TXN line with changes");
    }
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto c = server::parse_transaction_line(lines[i]);
    // Two cases are passed over: a line that is refused, and one that reads without error but
    // holds no change.
    if (!c || !*c) continue;
    auto back = server::parse_transaction_line(text::encode_line(line_of(**c)));
    require(back && *back && same_change(**back, **c), "a change does not come back from its line");
  }
  return 0;
}
