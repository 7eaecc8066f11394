/*
 * Checks the JSON parser, name lookup and whole-number conversion by feeding in short texts and
 * comparing results exactly. Two tables drive the parse tests: one pairs a text with the full
 * error message, the other pairs it with the tree that describe() prints, so one string comparison
 * covers kinds, order and nesting. Generated objects then test member order and duplicate names at
 * sizes from 2 to 100000. The remaining tests call the lower-level readers directly at a chosen
 * position and probe number conversion at the edges of the 64-bit ranges. The tests share helpers
 * but no state, so they can run in any order.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using json::JsonValue;

// Builds deep nesting and long digit runs for the tables. A count of zero or less gives an empty
// string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A canonical text of a value, so that a case can state its whole tree.
// Strings show every byte outside printable ASCII as \xHH.
std::string describe(const JsonValue& v) {
  // Arrays and objects recurse through describe(), so the output nests as the value does.
  switch (v.kind()) {
    case json::Kind::Null:
      return "null";
    case json::Kind::Bool:
      return v.as_bool() ? "true" : "false";
    case json::Kind::Number: {
      char buf[40];
      // Seventeen significant digits tell any two different doubles apart, so a result that is off
      // by one bit fails the comparison. The price is that 0.1 shows as 0.10000000000000001. The
      // longest finite output has 24 characters, which fits the buffer.
      std::snprintf(buf, sizeof buf, "%.17g", v.as_number());
      return buf;
    }
    case json::Kind::String: {
      std::string out = "'";
      // The unsigned type matters: with a signed char, byte 0xC3 would be negative, fail the range
      // test as intended, but then print as \xFFFFFFC3.
      for (unsigned char c : v.as_string()) {
        // The backslash is escaped too, as \x5C, so a literal backslash in the value can't be
        // mistaken for the start of a \xHH made here.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
          out += static_cast<char>(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        }
      }
      return out + "'";
    }
    case json::Kind::Array: {
      std::string out = "[";
      for (const JsonValue& item : v.items()) {
        // A size above 1 means something already follows the opening bracket, so a comma is due.
        // This works because describe() never returns an empty string.
        if (out.size() > 1) out += ",";
        out += describe(item);
      }
      return out + "]";
    }
    case json::Kind::Object: {
      std::string out = "{";
      for (const json::JsonMember& m : v.members()) {
        if (out.size() > 1) out += ",";
        // Names go in raw and without quotes, so a member with an empty name shows as {:1}. The
        // colon keeps the text non-empty even then, which the comma test above relies on.
        out += m.name + ":" + describe(m.value);
      }
      return out + "}";
    }
  }
  // Reached only if kind() returns something outside the enumerators handled above; without it
  // that path would run off the end of a non-void function.
  return "?";
}

struct BadCase {
  // A std::string rather than a C string, because one case holds a raw NUL byte and needs its
  // explicit length.
  std::string text;
  // The whole message, compared for equality. Some errors carry no byte position, such as those
  // for bad UTF-8 or a text that ends inside an escape.
  std::string message;
};

// Positions are part of the contract and count bytes from 0, but what they point at depends on the
// error. An unexpected character is reported where it stands, a bad word at its first letter, and
// a number that is too large at its end.
TEST(JsonParse, RefusesWithMessageAndPosition) {
  const std::vector<BadCase> cases = {
      // Nothing there
      {"", "the text ended early at byte 0"},
      {"   ", "the text ended early at byte 3"},
      {" \t\n\r", "the text ended early at byte 4"},
      {"[", "the text ended early at byte 1"},
      {"[1,", "the text ended early at byte 3"},
      {"{\"a\":", "the text ended early at byte 5"},
      // Arrays
      {"[1,]", "unexpected character at byte 3"},
      {"[,1]", "unexpected character at byte 1"},
      {"[1 2]", "expected ',' or ']' at byte 3"},
      {"[1", "expected ',' or ']' at byte 2"},
      {"[1}", "expected ',' or ']' at byte 2"},
      // Objects
      {"{\"a\":1,\"a\":2}", "a name given twice at byte 12"},
      {"{\"a\":1,\"a\":2 }", "a name given twice at byte 12"},
      {"{\"a\":1,\"b\":{},\"a\":[1, 2]}", "a name given twice at byte 24"},
      {"{\"\\u0061\":1,\"a\":2}", "a name given twice at byte 17"},
      {"{\"a\":1,\"a\":tru}", "an unknown word at byte 11"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' at byte 7"},
      {"{\"a\":1", "expected ',' or '}' at byte 6"},
      {"{\"a\":1]", "expected ',' or '}' at byte 6"},
      {"{a:1}", "expected a name in quotes at byte 1"},
      {"{\"a\":1,}", "expected a name in quotes at byte 7"},
      {"{", "expected a name in quotes at byte 1"},
      {"{1:2}", "expected a name in quotes at byte 1"},
      {"{\"a\" 1}", "expected ':' at byte 5"},
      {"{\"a\"", "expected ':' at byte 4"},
      // Words
      {"tru", "an unknown word at byte 0"},
      {"nul", "an unknown word at byte 0"},
      {"True", "unexpected character at byte 0"},
      {"[true, fals]", "an unknown word at byte 7"},
      {"nullx", "unexpected text after the value at byte 4"},
      {"null x", "unexpected text after the value at byte 5"},
      {"truefalse", "unexpected text after the value at byte 4"},
      // Numbers
      {"01", "a malformed number at byte 2"},
      {"-01", "a malformed number at byte 3"},
      {"[00]", "a malformed number at byte 3"},
      {"-", "a malformed number at byte 1"},
      {"-a", "a malformed number at byte 1"},
      {"1.", "a malformed number at byte 2"},
      {"1.e5", "a malformed number at byte 2"},
      {"1e", "a malformed number at byte 2"},
      {"1e+", "a malformed number at byte 3"},
      {"1E-x", "a malformed number at byte 3"},
      {"+1", "unexpected character at byte 0"},
      {".5", "unexpected character at byte 0"},
      {"1e400", "a number too large at byte 5"},
      {"-1e400", "a number too large at byte 6"},
      {"[1" + repeat("0", 400) + "]", "a number too large at byte 402"},
      {"0.5.1", "unexpected text after the value at byte 3"},
      {"0x10", "unexpected text after the value at byte 1"},
      // Strings
      {"\"abc", "a string that does not end at byte 4"},
      {"\"", "a string that does not end at byte 1"},
      {"\"a\tb\"", "a control character inside a string at byte 2"},
      {"\"a\nb\"", "a control character inside a string at byte 2"},
      {std::string("\"a\0\"", 4), "a control character inside a string at byte 2"},
      {"\"\\x\"", "an unknown escape at byte 3"},
      {"\"\\U0041\"", "an unknown escape at byte 3"},
      {"\"\\", "the text ended early"},
      {"\"\\u12", "the text ended early"},
      {"\"\\u12G4\"", "a malformed escape at byte 3"},
      {"\"\\u-123\"", "a malformed escape at byte 3"},
      // Surrogates
      {"\"\\uD800\"", "half a surrogate pair at byte 7"},
      {"\"\\uDBFF", "half a surrogate pair at byte 7"},
      {"\"\\uD800x\"", "half a surrogate pair at byte 7"},
      {"\"\\uD800\\n\"", "half a surrogate pair at byte 7"},
      {"\"\\uD800\\u0041\"", "half a surrogate pair at byte 13"},
      {"\"\\uD800\\uD800\"", "half a surrogate pair at byte 13"},
      {"\"\\uD800\\uE000\"", "half a surrogate pair at byte 13"},
      {"\"\\uD800\\u12\"", "the text ended early"},
      {"\"\\uD800\\uZZZZ\"", "a malformed escape at byte 9"},
      {"\"\\uDC00\"", "a character that cannot be at byte 7"},
      {"\"a\\udfffb\"", "a character that cannot be at byte 8"},
      // Bytes that are not UTF-8, in values and in names
      {"\"\xff\"", "text that is not UTF-8"},
      {"\"\x80\"", "text that is not UTF-8"},
      {"\"\xc3\"", "text that is not UTF-8"},
      {"\"\xc3\\n\"", "text that is not UTF-8"},
      {"\"\xc0\xaf\"", "text that is not UTF-8"},
      {"\"\xe0\x80\xaf\"", "text that is not UTF-8"},
      {"\"\xed\xa0\x80\"", "text that is not UTF-8"},
      {"\"\xf4\x90\x80\x80\"", "text that is not UTF-8"},
      {"\"\xf0\x9f\x98\"", "text that is not UTF-8"},
      {"\"ok\\n\xe2\x82\"", "text that is not UTF-8"},
      {"{\"\xfe\":1}", "text that is not UTF-8"},
      {"\xff", "unexpected character at byte 0"},
      // Nesting
      {repeat("[", 33) + repeat("]", 33), "too deeply nested at byte 32"},
      {repeat("[", 40), "too deeply nested at byte 32"},
      {repeat("{\"a\":", 32) + "{}" + repeat("}", 32), "too deeply nested at byte 160"},
      // After the value
      {"1 2", "unexpected text after the value at byte 2"},
      {"{}}", "unexpected text after the value at byte 2"},
      {"[] ,", "unexpected text after the value at byte 3"},
      {"\"a\" \"b\"", "unexpected text after the value at byte 4"},
      {"1\xc2\xa0", "unexpected text after the value at byte 1"},
  };
  for (const BadCase& c : cases) {
    Result<JsonValue> v = json::parse(c.text);
    // The streamed text is evaluated only when the assertion fails, which is when a value exists,
    // so *v is never read on an error result.
    ASSERT_FALSE(v.ok()) << "text: " << c.text << " gave " << describe(*v);
    EXPECT_EQ(v.error(), c.message) << "text: " << c.text;
  }
}

// The expected side uses the notation of describe(), not JSON: strings in single quotes, names
// bare, other bytes as \xHH.
struct GoodCase {
  std::string text;
  std::string value;  // as describe() shows it
};

TEST(JsonParse, ReadsValues) {
  // Numbers must be judged by their final value, not by their parts: 300 zeros after the point
  // followed by 1e300 is 0.1, and 1 with 300 zeros and e-300 is 1. Underflow is accepted, so
  // 1e-400 reads as 0, while 1e400 is refused in the table above. 9007199254740993 is 2^53 + 1,
  // halfway between two doubles, and goes to the even one. The last two rows sit exactly at the
  // limit of 32 levels.
  const std::vector<GoodCase> cases = {
      {"null", "null"},
      {" \t\r\ntrue \n", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"1E+2", "100"},
      {"1e2", "100"},
      {"0.5", "0.5"},
      {"-12.5e-1", "-1.25"},
      {"1e-400", "0"},
      {"123456789012", "123456789012"},
      {"-999999999999999", "-999999999999999"},
      {"9007199254740993", "9007199254740992"},  // 16 digits: rounded to even
      {"0.1", "0.10000000000000001"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"4.9406564584124654e-324", "4.9406564584124654e-324"},
      {"0." + repeat("0", 300) + "1e300", "0.10000000000000001"},
      {"1" + repeat("0", 300) + "e-300", "1"},
      {"\"\"", "''"},
      {"\"plain text\"", "'plain text'"},
      {"\"a\\\"b\\\\c\\/d\"", "'a\"b\\x5Cc/d'"},
      {"\"\\b\\f\\n\\r\\t\"", "'\\x08\\x0C\\x0A\\x0D\\x09'"},
      {"\"\\u0000\"", "'\\x00'"},
      {"\"\\u0041\\u00e9\\u20AC\"", "'A\\xC3\\xA9\\xE2\\x82\\xAC'"},
      {"\"\\uD83D\\uDE00\"", "'\\xF0\\x9F\\x98\\x80'"},
      {"\"\\ud83d\\ude00\"", "'\\xF0\\x9F\\x98\\x80'"},
      {"\"\\uDBFF\\uDFFF\"", "'\\xF4\\x8F\\xBF\\xBF'"},
      {"\"\\uFFFF\"", "'\\xEF\\xBF\\xBF'"},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "'caf\\xC3\\xA9 \\xF0\\x9F\\x98\\x80'"},
      {"\"\x7f\"", "'\\x7F'"},
      {"[]", "[]"},
      {"[ ]", "[]"},
      {"{}", "{}"},
      {"{ \n}", "{}"},
      {"[1,[2,[]],{\"a\":null}]", "[1,[2,[]],{a:null}]"},
      {" [ 1 , \"x\" , true ] ", "[1,'x',true]"},
      {"{\"b\":1,\"a\":2,\"c\":3}", "{b:1,a:2,c:3}"},
      {"{ \"b\" : 1 , \"a\" : [ ] }", "{b:1,a:[]}"},
      {"[{\"a\":1},{\"a\":2}]", "[{a:1},{a:2}]"},
      {"{\"a\":{\"a\":1}}", "{a:{a:1}}"},
      {"{\"A\":1,\"a\":2}", "{A:1,a:2}"},
      {"{\"\":1}", "{:1}"},
      {repeat("[", 32) + repeat("]", 32), repeat("[", 32) + repeat("]", 32)},
      {repeat("{\"a\":", 31) + "[1]" + repeat("}", 31),
       repeat("{a:", 31) + "[1]" + repeat("}", 31)},
  };
  for (const GoodCase& c : cases) {
    Result<JsonValue> v = json::parse(c.text);
    ASSERT_TRUE(v.ok()) << "text: " << c.text << ": " << v.error();
    EXPECT_EQ(describe(*v), c.value) << "text: " << c.text;
  }
}

TEST(JsonParse, MinusZeroKeepsItsSign) {
  Result<JsonValue> v = json::parse("-0");
  ASSERT_TRUE(v.ok());
  // Comparing with 0 would prove nothing, since -0.0 == 0.0 is true; only the sign bit shows the
  // difference.
  EXPECT_TRUE(std::signbit(v->as_number()));
}

TEST(JsonParse, NulInsideNameAndValueIsKept) {
  Result<JsonValue> v = json::parse("{\"a\\u0000b\":\"x\\u0000\"}");
  ASSERT_TRUE(v.ok()) << v.error();
  ASSERT_EQ(v->members().size(), 1u);
  // The explicit length 3 is needed because a string built from the bare literal would stop at the
  // NUL and hold just "a".
  EXPECT_EQ(v->members()[0].name, std::string("a\0b", 3));
  EXPECT_EQ(v->members()[0].value.as_string(), std::string("x\0", 2));
  EXPECT_EQ(v->get(std::string_view("a\0b", 3))->as_string(), std::string("x\0", 2));
  // Finding a member here would mean that the lookup stops comparing at the NUL.
  EXPECT_EQ(v->get("a"), nullptr);
}

TEST(JsonGet, MatchesNamesExactlyOnObjectsOnly) {
  Result<JsonValue> obj = json::parse("{\"Row\":1,\"row\":2,\"n\":null}");
  ASSERT_TRUE(obj.ok());
  ASSERT_NE(obj->get("row"), nullptr);
  EXPECT_EQ(obj->get("row")->as_number(), 2);
  EXPECT_EQ(obj->get("Row")->as_number(), 1);
  // A member whose value is null still gives a non-null pointer, so callers can tell a present
  // null from an absent name.
  ASSERT_NE(obj->get("n"), nullptr);
  EXPECT_TRUE(obj->get("n")->is_null());
  EXPECT_EQ(obj->get("ROW"), nullptr);
  EXPECT_EQ(obj->get("ro"), nullptr);

  // The lookup doesn't search inside array elements, and on values that aren't objects it returns
  // nullptr instead of failing.
  Result<JsonValue> arr = json::parse("[{\"row\":1}]");
  ASSERT_TRUE(arr.ok());
  EXPECT_EQ(arr->get("row"), nullptr);
  EXPECT_EQ(JsonValue::string("row").get("row"), nullptr);
  EXPECT_EQ(JsonValue().get(""), nullptr);
}

// Returns the object without its closing brace, so a caller can append another member or close it;
// n = 2 gives {"k0":0,"k1":1. Callers that append a member starting with a comma need n to be at
// least 1.
std::string large_object(int n) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) {
    if (i) text += ",";
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text;
}

TEST(JsonParse, LargeObjectKeepsOrder) {
  const int n = 100000;
  Result<JsonValue> v = json::parse(large_object(n) + "}");
  ASSERT_TRUE(v.ok()) << v.error();
  const JsonValue::Object& members = v->members();
  ASSERT_EQ(members.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(members[i].name, "k" + std::to_string(i));
    ASSERT_EQ(members[i].value.as_number(), i);
  }
  ASSERT_NE(v->get("k99999"), nullptr);
  EXPECT_EQ(v->get("k99999")->as_number(), 99999);
}

// The sizes straddle 16 so that duplicates are found on both sides of it, and the repeated name is
// either the first or the last one already present.
TEST(JsonParse, FindsTheSecondNameOnEitherSideOfSixteenMembers) {
  for (int n : {2, 15, 16, 17, 40}) {
    for (int again : {0, n - 1}) {
      std::string text = large_object(n) + ",\"k" + std::to_string(again) + "\":7";
      // Measured before the brace is added, so it is the offset just past the second value. For n
      // = 2 and again = 0 the text is 21 bytes long and the error must say byte 21.
      const std::size_t after_value = text.size();
      Result<JsonValue> v = json::parse(text + "}");
      ASSERT_FALSE(v.ok()) << n << " " << again;
      EXPECT_EQ(v.error(), "a name given twice at byte " + std::to_string(after_value));
    }
    // The counterpart with a new name must parse, so a check that refused every added member would
    // not pass.
    Result<JsonValue> fine = json::parse(large_object(n) + ",\"k" + std::to_string(n) + "\":7}");
    EXPECT_TRUE(fine.ok()) << n;
  }
}

// The repeated name is the very first of 100000, so a search that looked back over only some
// recent members would miss it.
TEST(JsonParse, LargeObjectFindsDuplicateAtTheEnd) {
  std::string text = large_object(100000) + ",\"k0\":7";
  const std::size_t after_value = text.size();
  Result<JsonValue> v = json::parse(text + "}");
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(), "a name given twice at byte " + std::to_string(after_value));
}

TEST(JsonParse, LowLevelReadersWorkFromThePosition) {
  // Starting at 2 puts the reader on the opening quote. Both quotes are consumed, so it ends at 6,
  // on the first y.
  json::JsonReader r{"xx\"ab\"yy", 2};
  Result<std::string> s = json::parse_string(r);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, "ab");
  EXPECT_EQ(r.pos, 6u);

  // Exactly four digits are taken and the reader stops on the exclamation mark.
  json::JsonReader h{"00e9!", 0};
  Result<std::uint16_t> unit = json::parse_hex4(h);
  ASSERT_TRUE(unit.ok());
  EXPECT_EQ(*unit, 0x00e9);
  EXPECT_EQ(h.pos, 4u);

  json::JsonReader w{"[nul]", 1};
  Result<JsonValue> word = json::expect_word(w, "null", JsonValue::null());
  ASSERT_FALSE(word.ok());
  EXPECT_EQ(word.error(), "an unknown word at byte 1");

  json::JsonReader deep{"[]", 0};
  // At the maximum depth another container is refused, even an empty one, but a plain number still
  // parses: the limit counts arrays and objects, not values.
  Result<JsonValue> nested = json::parse_value(deep, json::MAX_DEPTH);
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error(), "too deeply nested at byte 0");
  json::JsonReader flat{"7", 0};
  Result<JsonValue> seven = json::parse_value(flat, json::MAX_DEPTH);
  ASSERT_TRUE(seven.ok());
  EXPECT_EQ(seven->as_number(), 7);
}

struct WholeCase {
  JsonValue value;
  std::uint64_t max;
  // Empty when the conversion must refuse the value.
  std::optional<std::uint64_t> want;
};

TEST(JsonWholeNumber, GivesOnlyFiniteWholeValuesInRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
  // The largest uint64 has no exact double and rounds up to 2^64, so a plain comparison in double
  // would let 18446744073709551616.0 through. 18446744073709549568 is 2^64 - 2048, the largest
  // double below that, and must convert exactly. Negative zero counts as 0, and strings and
  // booleans are not converted.
  const std::vector<WholeCase> cases = {
      {JsonValue::number(0), 10, 0},
      {JsonValue::number(-0.0), 10, 0},
      {JsonValue::number(10), 10, 10},
      {JsonValue::number(11), 10, std::nullopt},
      {JsonValue::number(1.5), 10, std::nullopt},
      {JsonValue::number(-1), 10, std::nullopt},
      {JsonValue::number(1e300), u64max, std::nullopt},
      {JsonValue::number(18446744073709551616.0), u64max, std::nullopt},
      {JsonValue::number(18446744073709549568.0), u64max, 18446744073709549568ull},
      {JsonValue::number(inf), u64max, std::nullopt},
      {JsonValue::number(-inf), u64max, std::nullopt},
      {JsonValue::number(std::nan("")), u64max, std::nullopt},
      {JsonValue::string("5"), 10, std::nullopt},
      {JsonValue::boolean(true), 10, std::nullopt},
      {JsonValue(), 10, std::nullopt},
  };
  for (const WholeCase& c : cases) {
    EXPECT_EQ(json::whole_number(c.value, c.max), c.want) << describe(c.value);
  }
}

struct SignedCase {
  JsonValue value;
  std::int64_t min;
  std::int64_t max;
  std::optional<std::int64_t> want;
};

TEST(JsonWholeNumber, SignedVariant) {
  const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  // The range is lopsided in double: -2^63 is exact and equals the minimum, but the maximum, 2^63
  // - 1, rounds up to 2^63, which must be refused. -9223372036854777856 is the next double below
  // the minimum.
  const std::vector<SignedCase> cases = {
      {JsonValue::number(-5), -10, 10, -5},
      {JsonValue::number(-11), -10, 10, std::nullopt},
      {JsonValue::number(11), -10, 10, std::nullopt},
      {JsonValue::number(-0.0), -10, 10, 0},
      {JsonValue::number(2.5), -10, 10, std::nullopt},
      {JsonValue::number(-9223372036854775808.0), lo, hi, lo},
      {JsonValue::number(9223372036854775808.0), lo, hi, std::nullopt},
      {JsonValue::number(-9223372036854777856.0), lo, hi, std::nullopt},
      {JsonValue::number(std::numeric_limits<double>::infinity()), lo, hi, std::nullopt},
      {JsonValue::string("-5"), -10, 10, std::nullopt},
  };
  for (const SignedCase& c : cases) {
    EXPECT_EQ(json::whole_number_signed(c.value, c.min, c.max), c.want) << describe(c.value);
  }
}

// Wholeness depends on the value and not on how it was written, so 1e2 gives 100, while 2.5 has a
// fraction and 1e30 exceeds even the widest limit.
TEST(JsonWholeNumber, FromParsedText) {
  Result<JsonValue> v = json::parse("{\"row\":12,\"ver\":1e2,\"qty\":2.5,\"big\":1e30}");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(json::whole_number(*v->get("row"), 1000), 12u);
  EXPECT_EQ(json::whole_number(*v->get("ver"), 1000), 100u);
  EXPECT_EQ(json::whole_number(*v->get("qty"), 1000), std::nullopt);
  EXPECT_EQ(json::whole_number(*v->get("big"), std::numeric_limits<std::uint64_t>::max()),
            std::nullopt);
}

}  // namespace
