// The server's version, as its command line, its socket greeting and the
// web page's answers name it.
#pragma once

#include <string_view>

namespace core {

inline constexpr std::string_view VERSION = "v0.1.17a";

}  // namespace core
