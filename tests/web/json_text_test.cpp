/*
 * Checks JSON strings, arrays and error answers against their exact text.
 */
#include <gtest/gtest.h>

#include "web/http.h"

namespace web {
namespace {

// Escaping < keeps a string from closing a script element it is embedded in.
TEST(JsonText, EscapesWhatScriptsAndParsersTrip) {
  EXPECT_EQ(json_string("a\"b\\c\td\x1b<e\xe2\x80\xa8\xe2\x80\xa9"),
            "\"a\\\"b\\\\c\\td\\u001b\\u003ce\\u2028\\u2029\"");
  EXPECT_EQ(json_string("\xc3\xa9/>&\x7f\n\r"), "\"\xc3\xa9/>&\x7f\\n\\r\"");
  // The explicit length keeps the NUL, which would otherwise end the literal.
  EXPECT_EQ(json_string(std::string_view("\0", 1)), "\"\\u0000\"");
}

TEST(JsonText, ArraysAndErrors) {
  EXPECT_EQ(json_string_array({}), "[]");
  EXPECT_EQ(json_string_array({"a", "b\""}), "[\"a\",\"b\\\"\"]");
  HttpResponse e = json_error(404, "no such address");
  EXPECT_EQ(e.body, "{\"error\":\"no such address\"}");
  EXPECT_EQ(e.status, 404);
  EXPECT_FALSE(e.cacheable);
  EXPECT_FALSE(e.allow_post);
  EXPECT_STREQ(e.content_type, CONTENT_JSON);
}

}  // namespace
}  // namespace web
