/*
 * Builds the JSON text of answers by appending to strings. append_json_string does all the
 * escaping, and the other functions wrap it to give a single literal, an array or a complete error
 * answer.
 */
#include "web/http.h"

namespace web {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be signed, and bytes of 0x80 and above would then count
    // as below 0x20 and be escaped as control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      // Keeps a closing script tag within the text from ending the script element if the JSON is
      // placed inside a page.
      case '<': out += "\\u003c"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in older script engines.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  out.push_back('"');
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

std::string json_string_array(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out.push_back(',');
    append_json_string(out, texts[i]);
  }
  out.push_back(']');
  return out;
}

HttpResponse json_error(std::uint16_t status, std::string_view message) {
  HttpResponse r;
  r.body = "{\"error\":" + json_string(message) + "}";
  r.content_type = CONTENT_JSON;
  r.status = status;
  return r;
}

}  // namespace web
