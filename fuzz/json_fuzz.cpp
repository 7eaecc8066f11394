// The JSON reader: every text it takes holds UTF-8 strings, nests no deeper
// than allowed, and written out again reads as the same tree; each string
// written by the server's JSON writer reads back the same.
#include <cmath>
#include <cstdio>

#include "fuzz/fuzz.h"
#include "json/json.h"
#include "json/write.h"
#include "text/utf8.h"

using fuzz::require;

namespace {

void write_string(const std::string& s, std::string& out) {
  out += '"';
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass the
    // test for control characters and break up UTF-8 text.
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Checks the value on the way.
void write(const json::JsonValue& v, int depth, std::string& out) {
  // Each case checks its value before or while appending it, so a broken invariant stops the run
  // before the text is parsed again.
  switch (v.kind()) {
    case json::Kind::Null:
      out += "null";
      break;
    case json::Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      break;
    case json::Kind::Number: {
      // An infinity or NaN would print as a word that JSON has no number for.
      require(std::isfinite(v.as_number()), "a number that is not finite");
      char buf[40];
      // 17 significant digits bring any finite double back exactly: 0.1 is written as
      // 0.10000000000000001 and reads as the same value.
      std::snprintf(buf, sizeof buf, "%.17g", v.as_number());
      out += buf;
      if (auto w = json::whole_number(v, UINT64_MAX)) {
        require(static_cast<double>(*w) == v.as_number(), "a whole number that is another value");
      }
      break;
    }
    case json::Kind::String: {
      require(text::is_valid_utf8(v.as_string()), "a string that is not UTF-8");
      write_string(v.as_string(), out);
      // The server's own writer gives a literal that reads back the same.
      Result<json::JsonValue> lit = json::parse(json::string_literal(v.as_string()));
      require(lit && lit->is_string() && lit->as_string() == v.as_string(),
              "the server's JSON string does not read back");
      break;
    }
    case json::Kind::Array: {
      // depth counts the containers around this one: in [[1]] the outer array has 0 and the inner
      // 1. MAX_DEPTH nested containers pass and one more fails; scalars are not counted.
      require(depth < json::MAX_DEPTH, "nested deeper than allowed");
      out += '[';
      bool first = true;
      for (const json::JsonValue& item : v.items()) {
        if (!first) out += ',';
        first = false;
        write(item, depth + 1, out);
      }
      out += ']';
      break;
    }
    case json::Kind::Object: {
      require(depth < json::MAX_DEPTH, "nested deeper than allowed");
      out += '{';
      bool first = true;
      for (const json::JsonMember& m : v.members()) {
        if (!first) out += ',';
        first = false;
        require(text::is_valid_utf8(m.name), "a name that is not UTF-8");
        write_string(m.name, out);
        out += ':';
        write(m.value, depth + 1, out);
        // Compares addresses, not values, so two members of one object sharing a name could not
        // both pass.
        require(v.get(m.name) == &m.value, "a member that its name does not find");
      }
      out += '}';
      break;
    }
  }
}

// Members are compared by position, so their order must survive the round trip too. Numbers
// compare with ==, under which 0 and -0 are equal.
bool same(const json::JsonValue& a, const json::JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::Null:
      return true;
    case json::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case json::Kind::Number:
      return a.as_number() == b.as_number();
    case json::Kind::String:
      return a.as_string() == b.as_string();
    case json::Kind::Array:
      // Equal sizes keep the index into b within range below.
      if (a.items().size() != b.items().size()) return false;
      for (std::size_t i = 0; i < a.items().size(); ++i) {
        if (!same(a.items()[i], b.items()[i])) return false;
      }
      return true;
    case json::Kind::Object:
      if (a.members().size() != b.members().size()) return false;
      for (std::size_t i = 0; i < a.members().size(); ++i) {
        if (a.members()[i].name != b.members()[i].name) return false;
        if (!same(a.members()[i].value, b.members()[i].value)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Result<json::JsonValue> v = json::parse(fuzz::bytes_of(data, size));
  // Refused text is no finding; the checks apply to accepted text only.
  if (!v) return 0;
  std::string out;
  write(*v, 0, out);
  Result<json::JsonValue> back = json::parse(out);
  // Must precede the comparison, which dereferences the result.
  require(back.ok(), "a written tree does not read");
  require(same(*back, *v), "a written tree reads as another");
  return 0;
}
