// The line codec: fields escaped (backslash, LF, CR, TAB), joined by TAB and
// ended by LF. It frames every session-protocol line and every journal line.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace text {

std::string escape_field(std::string_view field);
// Fails with "a bad escape".
Result<std::string> unescape_field(std::string_view field);
std::string encode_line(std::span<const std::string> fields);
std::string encode_line(std::initializer_list<std::string_view> fields);
Result<std::vector<std::string>> decode_line(std::string_view line);

}  // namespace text
