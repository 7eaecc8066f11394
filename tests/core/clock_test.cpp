/*
 * Checks the conversion of seconds since 1970 into a UTC day, which exists only from 1900 to 2200,
 * and into a full time text, which has no such upper limit.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace core {
namespace {

TEST(UtcDate, DaysOfTheClockWithinTheYearsTheRulesTake) {
  struct Case {
    std::int64_t seconds;
    std::optional<std::string> day;
  };
  // Second -1 belongs to the day before, so the division into days must round down, not towards
  // zero. Each end of the range is paired with the second just outside it.
  const std::vector<Case> cases = {
      {0, "1970-01-01"},          {86399, "1970-01-01"},       {-1, "1969-12-31"},
      {951782400, "2000-02-29"},  {-2208988800, "1900-01-01"}, {-2208988801, std::nullopt},
      {7289654399, "2200-12-31"}, {7289654400, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto d = utc_date(c.seconds);
    ASSERT_EQ(d.has_value(), c.day.has_value()) << c.seconds;
    if (d) {
      EXPECT_EQ(d->text(), *c.day) << c.seconds;
    }
  }
  EXPECT_EQ(time_text(951782400).substr(0, 10), "2000-02-29");
}

TEST(TimeText, EverySecondOfTheDayAndTheFarYears) {
  // Negative times are written as second 0, and a year past 9999 simply takes a fifth digit.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00Z"},
      {-5, "1970-01-01T00:00:00Z"},
      {59, "1970-01-01T00:00:59Z"},
      {86399, "1970-01-01T23:59:59Z"},
      {951825600, "2000-02-29T12:00:00Z"},
      {1773039900, "2026-03-09T07:05:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(time_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace core
