// Dates as ticks: the calendar's ends, month arithmetic, the text forms and
// the time zone conversions.

#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "base/DateTime.h"

namespace {

using orv::DateTime;
using orv::DateTimeKind;

TEST(DateTimeTest, TheCalendarRunsFromYearOneToTheEndOf9999) {
  const DateTime first(1, 1, 1);
  EXPECT_EQ(first.Ticks(), 0);
  EXPECT_EQ(first.DayOfWeekOf(), orv::DayOfWeek::Monday);
  const DateTime last(DateTime::MaxTicks);
  EXPECT_EQ(last.ToString("o"), "9999-12-31T23:59:59.9999999");
  EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
  // January's 31 days plus 29 make 60. The year 2000 is a leap year because it divides by 400.
  EXPECT_EQ(DateTime(2000, 2, 29, 23, 59, 59, 999).DayOfYear(), 60);
  EXPECT_THROW(DateTime(-1), std::out_of_range);
  EXPECT_THROW(last.AddTicks(1), std::out_of_range);
  EXPECT_THROW(first.AddMilliseconds(-1), std::out_of_range);
  // 1e300 days is far beyond a 64-bit tick count, so the range has to be checked before the value
  // becomes an integer.
  EXPECT_THROW(first.AddDays(1e300), std::out_of_range);
  EXPECT_THROW(first.AddYears(10000), std::out_of_range);
  // One date for each rule: no year 0, no 29 February outside a leap year, no month 13, no 31
  // April, and no year after 9999.
  for (const auto& bad : {std::make_tuple(0, 1, 1), std::make_tuple(2023, 2, 29), std::make_tuple(2024, 13, 1),
                          std::make_tuple(2024, 4, 31), std::make_tuple(10000, 1, 1)})
    EXPECT_THROW(DateTime(std::get<0>(bad), std::get<1>(bad), std::get<2>(bad)), std::out_of_range);
}

TEST(DateTimeTest, MonthsKeepTheDayOrTheMonthsLastDay) {
  // The 31st does not exist in February, so the day drops to 28, or to 29 when 13 months lead into
  // the leap year 2024. The time of day is kept.
  const DateTime end(2023, 1, 31, 8, 30, 0);
  EXPECT_EQ(end.AddMonths(1).ToString(), "2023-02-28 08:30:00");
  EXPECT_EQ(end.AddMonths(13).ToString(), "2024-02-29 08:30:00");
  EXPECT_EQ(end.AddMonths(-11).ToString(), "2022-02-28 08:30:00");
  EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1).ToString("yyyy-MM-dd"), "2025-02-28");
  // Fractions count: 8.5 hours is 8:30, which leads exactly back to midnight.
  EXPECT_EQ(end.AddHours(-8.5).ToString(), "2023-01-31 00:00:00");
  // 0.0004 s is 0.4 ms, which becomes 0 ms, so not even a tick is added.
  EXPECT_EQ(end.AddSeconds(0.0004).Ticks(), end.Ticks());  // rounded to the millisecond
}

TEST(DateTimeTest, FormatsAndParsing) {
  const DateTime t(2024, 3, 5, 0, 7, 9, 45, DateTimeKind::Utc);
  // Midnight shows as 12 with "h" and as 00 with "HH". Quotes and a backslash make letters
  // literal, and the fraction is cut to as many digits as there are f's: 45 ms is 0450 with four.
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyy-MM-dd HH:mm:ss.fff", "2024-03-05 00:07:09.045"},
      {"d/M/yy h:m:s tt", "5/3/24 12:7:9 AM"},
      {"'at' HH\\h", "at 00h"},
      {"o", "2024-03-05T00:07:09.0450000Z"},
      {"ffff K", "0450 Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.ToString(c.format), c.text) << c.format;

  EXPECT_EQ(DateTime::Parse("2024-03-05T00:07:09.045Z")->Ticks(), t.Ticks());
  // Text without a zone leaves the kind open instead of assuming UTC or local time.
  EXPECT_EQ(DateTime::Parse("2024-03-05 00:07:09.0450000")->Kind(), DateTimeKind::Unspecified);
  EXPECT_EQ(DateTime::Parse("2024-03-05")->Ticks(), t.Date().Ticks());
  // The last text is well formed, but its offset puts the UTC time one hour later, past the end of
  // the calendar.
  for (const char* bad : {"", "2024-3-05", "2024-03-05T", "2024-03-05T25:00:00", "2024-02-30", "2024-03-05T00:00:00.",
                          "2024-03-05T00:00:00+5", "2024-03-05 junk", "9999-12-31T23:59:59-01:00"})
    EXPECT_EQ(DateTime::Parse(bad), std::nullopt) << bad;
}

// The system's time zone decides local time; a POSIX rule needs no zone files.
class DateTimeZoneTest : public ::testing::Test {
 protected:
  // The rule means five hours behind UTC, and four from the second Sunday in March to the first in
  // November. tzset makes the C library read the changed variable.
  void SetUp() override {
    // Copied into a string, since the pointer from getenv may not survive the setenv below.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // Empty when TZ was not set at all, in which case TearDown removes the variable again.
  std::optional<std::string> saved_;
};

TEST_F(DateTimeZoneTest, LocalTimeFollowsTheZoneAndItsSummerTime) {
  const DateTime summer(2024, 7, 1, 12, 0, 0, 0, DateTimeKind::Utc);
  const DateTime winter(2024, 1, 1, 12, 0, 0, 0, DateTimeKind::Utc);
  // 12:00 UTC is 08:00 at four hours behind in July and 07:00 at five hours behind in January.
  EXPECT_EQ(summer.ToLocalTime().ToString("HH:mm K"), "08:00 -04:00");
  EXPECT_EQ(winter.ToLocalTime().ToString("HH:mm K"), "07:00 -05:00");
  EXPECT_EQ(summer.ToLocalTime().ToUniversalTime().Ticks(), summer.Ticks());
  EXPECT_EQ(winter.ToLocalTime().ToUniversalTime().Ticks(), winter.Ticks());
  // An offset in the text is turned into local time.
  EXPECT_EQ(DateTime::Parse("2024-07-01T14:00:00+02:00")->ToString("HH:mm K"), "08:00 -04:00");
  // Unspecified counts as local one way and as UTC the other.
  const DateTime plain(2024, 7, 1, 8, 0, 0);
  // Read as local time, 08:00 is 12:00 UTC; read as UTC in the next line, the same 08:00 is 04:00
  // local.
  EXPECT_EQ(plain.ToUniversalTime().Hour(), 12);
  EXPECT_EQ(plain.ToLocalTime().Hour(), 4);
}

}  // namespace
