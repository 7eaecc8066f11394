// The strict JSON reader for the bodies the web page sends: a JsonValue tree,
// or a short message naming the byte where the text went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "result.h"

namespace json {

struct JsonMember;

enum class Kind { Null, Bool, Number, String, Array, Object };

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::vector<JsonMember>;  // input order, names unique

  // Defined below JsonMember: building the variant needs it complete.
  JsonValue();  // null
  static JsonValue null();
  static JsonValue boolean(bool b);
  static JsonValue number(double n);
  static JsonValue string(std::string s);
  static JsonValue array(Array items);
  static JsonValue object(Object members);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Each accessor requires the matching kind.
  bool as_bool() const { return std::get<1>(v_); }
  double as_number() const { return std::get<2>(v_); }
  const std::string& as_string() const { return std::get<3>(v_); }
  const Array& items() const { return std::get<4>(v_); }
  const Object& members() const { return std::get<5>(v_); }

  // The member with exactly this name (byte for byte); null for a missing name
  // and for anything that is not an object. The pointer lives as long as this
  // value.
  const JsonValue* get(std::string_view name) const;

 private:
  using Store = std::variant<std::monostate, bool, double, std::string, Array, Object>;
  template <std::size_t I, class A>
  JsonValue(std::in_place_index_t<I> kind, A&& a) : v_(kind, std::forward<A>(a)) {}
  Store v_;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

inline JsonValue::JsonValue() = default;
inline JsonValue JsonValue::null() { return JsonValue(); }
inline JsonValue JsonValue::boolean(bool b) { return JsonValue(std::in_place_index<1>, b); }
inline JsonValue JsonValue::number(double n) { return JsonValue(std::in_place_index<2>, n); }
inline JsonValue JsonValue::string(std::string s) {
  return JsonValue(std::in_place_index<3>, std::move(s));
}
inline JsonValue JsonValue::array(Array items) {
  return JsonValue(std::in_place_index<4>, std::move(items));
}
inline JsonValue JsonValue::object(Object members) {
  return JsonValue(std::in_place_index<5>, std::move(members));
}

// Arrays and objects open at once, the outermost included.
inline constexpr int MAX_DEPTH = 32;

struct JsonReader {
  std::string_view text;
  std::size_t pos = 0;  // byte offset from the start of text
};

// One whole text: white space, one value, white space, nothing more.
Result<JsonValue> parse(std::string_view text);

// One value at r.pos; depth 0 is the outermost value.
Result<JsonValue> parse_value(JsonReader& r, int depth);
// r.pos at the opening quotation mark.
Result<std::string> parse_string(JsonReader& r);
// The word true, false or null at r.pos, standing for value.
Result<JsonValue> expect_word(JsonReader& r, std::string_view word, JsonValue value);
// r.pos just after a backslash and u.
Result<std::uint16_t> parse_hex4(JsonReader& r);

// A number read from JSON as an integer, given only when it is finite, whole
// and within range; anything else (a fraction, a value out of range, another
// kind) gives none. Converting such a double straight to an integer type
// would be undefined behaviour.
std::optional<std::uint64_t> whole_number(const JsonValue& v, std::uint64_t max);
std::optional<std::int64_t> whole_number_signed(const JsonValue& v, std::int64_t min,
                                                std::int64_t max);

}  // namespace json
