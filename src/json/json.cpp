/*
 * Reads a JSON text into a JsonValue tree by recursive descent, in one pass. parse hands a
 * JsonReader to parse_value, which chooses a branch by the byte at pos; arrays and objects call
 * parse_value again with depth + 1. The reader is the state the helpers share: each moves pos past
 * what it consumed, so its caller goes on from there, and a failure ends the whole parse. Numbers
 * are checked against the grammar first and converted afterwards. The two whole_number functions
 * work on a finished value, narrowing its double to an integer.
 */
#include "json/json.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace json {

// kind() casts the variant's index straight to Kind, so a kind added ahead of Object without
// thought for the stored types stops the build here.
static_assert(static_cast<int>(Kind::Object) == 5, "Kind follows the order of the stored types");

namespace {

// pos counts from 0: the text "x" fails with "unexpected character at byte 0".
Failure at(std::string_view message, std::size_t pos) {
  std::string text(message);
  text += " at byte ";
  text += std::to_string(pos);
  return fail(std::move(text));
}

bool at_end(const JsonReader& r) { return r.pos >= r.text.size(); }

// Only these four bytes; other Unicode white space is not JSON's.
void skip_ws(JsonReader& r) {
  while (!at_end(r)) {
    char c = r.text[r.pos];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++r.pos;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool digit_at(const JsonReader& r) { return !at_end(r) && is_digit(r.text[r.pos]); }

// Shortest forms only; no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // Only the second byte's range ever narrows, and that alone rules out overlong forms,
    // surrogates and values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c == 0xE0) {
      // E0 80 to E0 9F would spell values below U+0800, which have a shorter form.
      len = 3, lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      len = 3;
    } else if (c == 0xED) {
      // ED A0 would begin U+D800, the first surrogate.
      len = 3, hi = 0x9F;
    } else if (c == 0xF0) {
      len = 4, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      len = 4;
    } else if (c == 0xF4) {
      // F4 90 would begin U+110000.
      len = 4, hi = 0x8F;
    } else {
      // Bytes that cannot lead: the continuation bytes 80 to BF, C0 and C1 (their values fit one
      // byte), and F5 upward.
      return false;
    }
    // Must come before the reads at i + 1 and beyond. Since i < n, the subtraction cannot wrap.
    if (n - i < len) return false;
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Does not check for surrogates; parse_string refuses or combines them before calling. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text is known to match the number grammar. strtod gets it without a
// decimal point (digits, then "e" and the shifted exponent), so the locale's
// decimal separator can never change what it reads. Exponents are clamped far
// beyond any double; a clamped value overflows or underflows either way.
double to_double(std::string_view t) {
  // Whole numbers of up to 15 digits are exact as doubles: no rounding for
  // strtod to do.
  const bool negative_sign = t.front() == '-';
  const std::string_view whole = t.substr(negative_sign ? 1 : 0);
  // A point or an exponent also fails this test and takes the slower path below.
  if (whole.size() <= 15 && whole.find_first_not_of("0123456789") == std::string_view::npos) {
    std::uint64_t v = 0;
    for (char c : whole) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    const double d = static_cast<double>(v);
    // Negating the double rather than the integer keeps the sign of "-0".
    return negative_sign ? -d : d;
  }
  // exp is tested before it is multiplied, so it stays below 10^16 and neither it nor exp + shift
  // can overflow 64 bits, however many digits the text has.
  constexpr std::int64_t CLAMP = 1'000'000'000'000'000;
  std::string s;
  s.reserve(t.size() + 24);
  std::size_t i = 0;
  if (t[i] == '-') s += t[i++];
  while (i < t.size() && is_digit(t[i])) s += t[i++];
  std::int64_t shift = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) {
      s += t[i++];
      if (shift > -CLAMP) --shift;
    }
  }
  std::int64_t exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    // Reading t[i] without a bounds check relies on parse_number having seen a digit after the "e"
    // and its sign.
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    while (i < t.size()) {
      if (exp < CLAMP) exp = exp * 10 + (t[i] - '0');
      ++i;
    }
    if (negative) exp = -exp;
  }
  // "-12.50e3" has become "-1250" with shift -2 and exp 3, so strtod reads "-1250e1", which is
  // -12500.
  s += 'e';
  s += std::to_string(exp + shift);
  return std::strtod(s.c_str(), nullptr);
}

// Needs r.pos on a '-' or a digit, as parse_value ensures. It only walks the grammar; the span it
// covered is then converted in one go.
Result<JsonValue> parse_number(JsonReader& r) {
  const std::size_t start = r.pos;
  if (r.text[r.pos] == '-') ++r.pos;
  if (!digit_at(r)) return at("a malformed number", r.pos);
  // A leading zero stands alone: "0" and "0.5" pass, "01" does not.
  if (r.text[r.pos] == '0') {
    ++r.pos;
    if (digit_at(r)) {
      ++r.pos;
      return at("a malformed number", r.pos);
    }
  } else {
    while (digit_at(r)) ++r.pos;
  }
  if (!at_end(r) && r.text[r.pos] == '.') {
    ++r.pos;
    if (!digit_at(r)) return at("a malformed number", r.pos);
    while (digit_at(r)) ++r.pos;
  }
  if (!at_end(r) && (r.text[r.pos] == 'e' || r.text[r.pos] == 'E')) {
    ++r.pos;
    if (!at_end(r) && (r.text[r.pos] == '+' || r.text[r.pos] == '-')) ++r.pos;
    if (!digit_at(r)) return at("a malformed number", r.pos);
    while (digit_at(r)) ++r.pos;
  }
  double n = to_double(r.text.substr(start, r.pos - start));
  // "1e999" comes back from strtod as infinity, which JSON cannot express. A value too small, such
  // as 1e-999, is not refused and becomes 0.
  if (std::isinf(n)) return at("a number too large", r.pos);
  return JsonValue::number(n);
}

Result<JsonValue> parse_array(JsonReader& r, int depth) {
  ++r.pos;
  JsonValue::Array items;
  skip_ws(r);
  // The empty array is settled here because the loop demands a value on each round. That is also
  // why "[1,]" fails: after the comma, parse_value meets the ']'.
  if (!at_end(r) && r.text[r.pos] == ']') {
    ++r.pos;
    return JsonValue::array(std::move(items));
  }
  for (;;) {
    skip_ws(r);
    Result<JsonValue> item = parse_value(r, depth + 1);
    if (!item) return item;
    items.push_back(std::move(item).value());
    skip_ws(r);
    if (at_end(r) || (r.text[r.pos] != ',' && r.text[r.pos] != ']')) {
      return at("expected ',' or ']'", r.pos);
    }
    // Steps past the ',' as well as the ']', so the next round starts on the following item.
    if (r.text[r.pos++] == ']') return JsonValue::array(std::move(items));
  }
}

// Names already taken in one object, kept as indexes into its member list so
// that the set stays valid while the list grows; one lookup per member keeps
// large objects linear.
struct NameHash {
  const JsonValue::Object* members;
  std::size_t operator()(std::size_t i) const {
    return std::hash<std::string_view>{}((*members)[i].name);
  }
};
struct NameEq {
  const JsonValue::Object* members;
  bool operator()(std::size_t a, std::size_t b) const {
    return (*members)[a].name == (*members)[b].name;
  }
};

Result<JsonValue> parse_object(JsonReader& r, int depth) {
  ++r.pos;
  JsonValue::Object members;
  skip_ws(r);
  if (!at_end(r) && r.text[r.pos] == '}') {
    ++r.pos;
    return JsonValue::object(std::move(members));
  }
  // A few names are compared one by one; past them a set keeps the check
  // linear in the object's size.
  constexpr std::size_t COMPARED_UP_TO = 16;
  // Hashing and comparing look through &members, so an index may go in only once its member is in
  // the list, and the set must not be used after members is moved out.
  std::unordered_set<std::size_t, NameHash, NameEq> seen(0, NameHash{&members}, NameEq{&members});
  // Tells whether member i repeats an earlier name. Call it once per member, in order, since past
  // the threshold each call also records i.
  auto taken_before = [&](std::size_t i) {
    if (i < COMPARED_UP_TO) {
      for (std::size_t k = 0; k < i; ++k) {
        if (members[k].name == members[i].name) return true;
      }
      return false;
    }
    // First reached at i = 16: the sixteen earlier names, already known to differ, are loaded
    // before the new one is tried.
    if (seen.empty()) {
      for (std::size_t k = 0; k < i; ++k) seen.insert(k);
    }
    return !seen.insert(i).second;
  };
  for (;;) {
    skip_ws(r);
    if (at_end(r) || r.text[r.pos] != '"') return at("expected a name in quotes", r.pos);
    Result<std::string> name = parse_string(r);
    if (!name) return name.failure();
    skip_ws(r);
    if (at_end(r) || r.text[r.pos] != ':') return at("expected ':'", r.pos);
    ++r.pos;
    skip_ws(r);
    Result<JsonValue> value = parse_value(r, depth + 1);
    if (!value) return value;
    members.push_back(JsonMember{std::move(name).value(), std::move(value).value()});
    // The check works by index, so it follows the push; the byte reported is therefore the one
    // after the repeated member's value.
    if (taken_before(members.size() - 1)) return at("a name given twice", r.pos);
    skip_ws(r);
    if (at_end(r) || (r.text[r.pos] != ',' && r.text[r.pos] != '}')) {
      return at("expected ',' or '}'", r.pos);
    }
    if (r.text[r.pos++] == '}') return JsonValue::object(std::move(members));
  }
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a byte that is_hex accepted. The tests rely on ASCII order: digits, then capitals, then
// small letters.
unsigned hex_value(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  if (c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return static_cast<unsigned>(c - 'a' + 10);
}

}  // namespace

// Scans the members in order, so a lookup costs time in proportion to their number.
const JsonValue* JsonValue::get(std::string_view name) const {
  if (!is_object()) return nullptr;
  for (const JsonMember& m : members()) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

Result<JsonValue> parse(std::string_view text) {
  JsonReader r{text, 0};
  skip_ws(r);
  Result<JsonValue> v = parse_value(r, 0);
  if (!v) return v;
  skip_ws(r);
  // "1 2" is refused here, at byte 2.
  if (!at_end(r)) return at("unexpected text after the value", r.pos);
  return v;
}

Result<JsonValue> parse_value(JsonReader& r, int depth) {
  if (at_end(r)) return at("the text ended early", r.pos);
  const char c = r.text[r.pos];
  // Checked before descending, which bounds the recursion. The 32nd open container has depth 31
  // and passes, the 33rd is refused; plain values are still allowed inside the 32nd.
  if ((c == '{' || c == '[') && depth >= MAX_DEPTH) return at("too deeply nested", r.pos);
  switch (c) {
    case '"': {
      Result<std::string> s = parse_string(r);
      if (!s) return s.failure();
      return JsonValue::string(std::move(s).value());
    }
    case 't':
      return expect_word(r, "true", JsonValue::boolean(true));
    case 'f':
      return expect_word(r, "false", JsonValue::boolean(false));
    case 'n':
      return expect_word(r, "null", JsonValue::null());
    case '[':
      return parse_array(r, depth);
    case '{':
      return parse_object(r, depth);
    default:
      if (c == '-' || is_digit(c)) return parse_number(r);
      return at("unexpected character", r.pos);
  }
}

Result<JsonValue> expect_word(JsonReader& r, std::string_view word, JsonValue value) {
  // substr shortens itself near the end of the text, so a cut-off "tru" compares unequal instead
  // of reading too far. For "truex" the word matches, and the caller then refuses the "x".
  if (r.text.substr(r.pos, word.size()) != word) return at("an unknown word", r.pos);
  r.pos += word.size();
  return value;
}

Result<std::uint16_t> parse_hex4(JsonReader& r) {
  // pos never passes the end of the text, so the subtraction cannot wrap.
  if (r.text.size() - r.pos < 4) return fail("the text ended early");
  unsigned unit = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    char c = r.text[r.pos + k];
    if (!is_hex(c)) return at("a malformed escape", r.pos);
    unit = unit * 16 + hex_value(c);
  }
  // pos moves only after all four digits passed, so a malformed escape is reported at its first
  // digit.
  r.pos += 4;
  return static_cast<std::uint16_t>(unit);
}

Result<std::string> parse_string(JsonReader& r) {
  ++r.pos;
  std::string out;
  for (;;) {
    // Bytes that need no decoding are gathered as a run and copied together.
    const std::size_t run = r.pos;
    while (!at_end(r)) {
      unsigned char c = static_cast<unsigned char>(r.text[r.pos]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++r.pos;
    }
    std::string_view bytes = r.text.substr(run, r.pos - run);
    // Checking run by run is enough: a run ends at an ASCII byte or the end of the text, neither
    // of which can lie within a valid multi-byte character.
    if (!valid_utf8(bytes)) return fail("text that is not UTF-8");
    out.append(bytes);
    if (at_end(r)) return at("a string that does not end", r.pos);
    const char c = r.text[r.pos];
    if (c == '"') {
      ++r.pos;
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      return at("a control character inside a string", r.pos);
    }
    ++r.pos;  // the backslash
    if (at_end(r)) return fail("the text ended early");
    switch (r.text[r.pos++]) {
      case '"':
        out += '"';
        break;
      case '/':
        out += '/';
        break;
      case '\\':
        out += '\\';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        Result<std::uint16_t> unit = parse_hex4(r);
        if (!unit) return unit.failure();
        const char32_t u = *unit;
        // A low half may only follow a high one, and that pair is consumed together below.
        if (u >= 0xDC00 && u <= 0xDFFF) return at("a character that cannot be", r.pos);
        if (u < 0xD800 || u > 0xDBFF) {
          append_utf8(out, u);
          break;
        }
        if (r.text.substr(r.pos, 2) != "\\u") return at("half a surrogate pair", r.pos);
        r.pos += 2;
        Result<std::uint16_t> low = parse_hex4(r);
        if (!low) return low.failure();
        if (*low < 0xDC00 || *low > 0xDFFF) return at("half a surrogate pair", r.pos);
        append_utf8(out, 0x10000 + (u - 0xD800) * 0x400 + (*low - 0xDC00));
        break;
      }
      default:
        return at("an unknown escape", r.pos);
    }
  }
}

// The test is on the value, not the spelling: 1.0 and 1e2 count as whole, and -0 gives 0. Above
// 2^53 the double may already be rounded, so 9007199254740993 arrives as 9007199254740992.
std::optional<std::uint64_t> whole_number(const JsonValue& v, std::uint64_t max) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.as_number();
  // 2^64 is exact as a double; every whole double below it fits.
  if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= 18446744073709551616.0) {
    return std::nullopt;
  }
  const auto n = static_cast<std::uint64_t>(d);
  // Compared as integers, because max itself might round when turned into a double.
  if (n > max) return std::nullopt;
  return n;
}

// The bounds are uneven on purpose: -2^63 fits the type, 2^63 does not. The caller's min and max
// are applied after the conversion.
std::optional<std::int64_t> whole_number_signed(const JsonValue& v, std::int64_t min,
                                                std::int64_t max) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.as_number();
  // -2^63 and 2^63 are exact as doubles.
  if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
      d >= 9223372036854775808.0) {
    return std::nullopt;
  }
  const auto n = static_cast<std::int64_t>(d);
  if (n < min || n > max) return std::nullopt;
  return n;
}

}  // namespace json
