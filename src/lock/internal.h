// Helpers shared by the lock file's sources; not part of the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lock {

bool is_utf8(std::string_view s);

// Decimal digits with an optional leading "+", fitting 32 unsigned bits.
std::optional<std::uint32_t> parse_pid(std::string_view s);

}  // namespace lock
