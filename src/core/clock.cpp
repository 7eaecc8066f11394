/*
 * Reads the system clock and turns seconds since 1970 into UTC dates and time texts. Both utc_date
 * and time_text cut the seconds into whole days and hand these to civil_from_days, which works by
 * integer arithmetic alone, without the time zone database. They differ before 1970: utc_date
 * rounds down to the earlier day, time_text counts the time as 0.
 */
#include "core/clock.h"

#include <chrono>
#include <cstdio>

namespace core {

namespace {

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
  // Moves day 0 to 0000-03-01, so that a leap day ends its year. Day 0 becomes 719468: era 4, day
  // 135080 of it, year 1969 from March, day 306, hence 1970-01-01.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::uint64_t>(z - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year.
  return {y + (m <= 2), m, d};
}

}  // namespace

std::int64_t wall_seconds_signed() {
  return static_cast<std::int64_t>(
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

std::uint64_t wall_seconds() {
  const std::int64_t s = wall_seconds_signed();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::optional<text::Date> utc_date(std::int64_t seconds) {
  // Rounds towards the earlier day: -1 gives day -1, 1969-12-31, where plain division would give
  // 0.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const Civil c = civil_from_days(days);
  if (c.year < 1900 || c.year > 2200) return std::nullopt;
  return text::Date{static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day)};
}

std::string time_text(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  const Civil c = civil_from_days(days);
  const int hour = static_cast<int>(rest / 3600), minute = static_cast<int>(rest / 60 % 60),
            second = static_cast<int>(rest % 60);
  // A fifth year digit would not fit the fixed template below.
  if (c.year > 9999) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<long long>(c.year), c.month, c.day, hour, minute, second);
    return buf;
  }
  // Every entry carries one; the usual years are put digit by digit.
  std::string out = "0000-00-00T00:00:00Z";
  // Fills from the last digit backwards, so that short numbers keep their leading zeros.
  auto put = [&out](std::size_t at, unsigned v, int digits) {
    for (int k = digits - 1; k >= 0; --k, v /= 10) {
      out[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + v % 10);
    }
  };
  put(0, static_cast<unsigned>(c.year), 4);
  put(5, c.month, 2);
  put(8, c.day, 2);
  put(11, static_cast<unsigned>(hour), 2);
  put(14, static_cast<unsigned>(minute), 2);
  put(17, static_cast<unsigned>(second), 2);
  return out;
}

std::string now_text() { return time_text(static_cast<std::int64_t>(wall_seconds())); }

}  // namespace core
