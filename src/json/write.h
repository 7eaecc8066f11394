// The JSON writers every answer is built with: strings escaped so that the
// text is safe inside a page's script, numbers in plain decimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Valid UTF-8 in; the literal with its quotes out. Besides what JSON needs,
// '<' and U+2028/U+2029 are escaped, so the text may stand in a script.
// Runs of bytes that need nothing are copied whole: most texts are one run.
void append_string(std::string& out, std::string_view text);
std::string quoted(std::string_view text);
// An array of such literals.
std::string string_array(const std::vector<std::string>& texts);

void append_number(std::string& out, std::uint64_t n);
void append_bool(std::string& out, bool b);

}  // namespace json
