// The system's version, stage and build date, as the server's command line,
// its socket greeting, the web page's answers and the SSH helper name them.
#pragma once

#include <string_view>

namespace core {

inline constexpr std::string_view VERSION = "v0.1.17a";
inline constexpr std::string_view STAGE = "alpha";
inline constexpr std::string_view BUILT = "2026-10-24";

}  // namespace core
