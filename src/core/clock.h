// The wall-clock text of every journal entry: YYYY-MM-DDTHH:MM:SSZ in UTC.
#pragma once

#include <cstdint>
#include <string>

namespace core {

std::string now_text();
// The same form for a given number of seconds since 1970 (negative counts as 0).
std::string time_text(std::int64_t seconds);
// Seconds since 1970 on the wall clock, 0 before 1970.
std::uint64_t wall_seconds();

}  // namespace core
