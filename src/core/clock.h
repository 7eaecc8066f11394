// The wall-clock text of every journal entry: YYYY-MM-DDTHH:MM:SSZ in UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/text.h"

namespace core {

std::string now_text();
// The same form for a given number of seconds since 1970 (negative counts as 0).
std::string time_text(std::int64_t seconds);
// Seconds since 1970 on the wall clock, 0 before 1970.
std::uint64_t wall_seconds();
// The same, negative before 1970.
std::int64_t wall_seconds_signed();

// The UTC date of a wall-clock reading, or none outside the years 1900 to
// 2200 that the date rules take.
std::optional<text::Date> utc_date(std::int64_t seconds);
// The days that stand in for a clock beyond those years, so that a broken
// clock never stops a change: the web page's today and a transaction's
// today have kept apart values, each callers' own.
inline constexpr text::Date WEB_FALLBACK_DAY{2026, 10, 20};
inline constexpr text::Date TRANSACTION_FALLBACK_DAY{2026, 1, 1};

}  // namespace core
