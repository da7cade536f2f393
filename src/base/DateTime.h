#pragma once
// A calendar date and time of day for scripts, kept as ticks: units of
// 100 ns since 0001-01-01 00:00:00 of the proleptic Gregorian calendar, up to
// the end of 9999-12-31. A kind says whether the time is the local time, UTC
// or unspecified; the conversions between local time and UTC use the
// system's time zone for that moment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };
enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class DateTime {
 public:
  static constexpr std::int64_t TicksPerMillisecond = 10'000;
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerMinute = TicksPerSecond * 60;
  static constexpr std::int64_t TicksPerHour = TicksPerMinute * 60;
  static constexpr std::int64_t TicksPerDay = TicksPerHour * 24;
  static constexpr std::int64_t MaxTicks = 3'652'059 * TicksPerDay - 1;  // 9999-12-31 23:59:59.9999999
  // 1970-01-01 00:00:00 in ticks.
  static constexpr std::int64_t UnixEpochTicks = 719'162 * TicksPerDay;

  DateTime() = default;
  // Throws std::out_of_range for ticks outside 0 .. MaxTicks.
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // Throws std::out_of_range naming the part that is not a valid date or time.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);

  static DateTime Now();
  static DateTime UtcNow();
  static DateTime Today();
  static bool IsLeapYear(int year);
  // Throws std::out_of_range for a month outside 1 .. 12 or a year outside 1 .. 9999.
  static int DaysInMonth(int year, int month);
  // ISO 8601: "2024-02-29", "2024-02-29T13:05:09", with ".fffffff" and a
  // "Z" (UTC) or "+hh:mm" offset (then converted to local time), or a blank
  // for the "T". None for anything else.
  static std::optional<DateTime> Parse(std::string_view text);

  std::int64_t Ticks() const { return ticks_; }
  DateTimeKind Kind() const { return kind_; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const { return static_cast<int>(ticks_ / TicksPerHour % 24); }
  int Minute() const { return static_cast<int>(ticks_ / TicksPerMinute % 60); }
  int Second() const { return static_cast<int>(ticks_ / TicksPerSecond % 60); }
  int Millisecond() const { return static_cast<int>(ticks_ / TicksPerMillisecond % 1000); }
  orv::DayOfWeek DayOfWeekOf() const;
  int DayOfYear() const;
  DateTime Date() const { return DateTime(ticks_ - ticks_ % TicksPerDay, kind_); }

  // Each throws std::out_of_range when the result leaves the calendar.
  DateTime AddTicks(std::int64_t ticks) const;
  DateTime AddMilliseconds(double value) const;
  DateTime AddSeconds(double value) const;
  DateTime AddMinutes(double value) const;
  DateTime AddHours(double value) const;
  DateTime AddDays(double value) const;
  // The day is kept, or the month's last day when the month is shorter.
  DateTime AddMonths(int months) const;
  DateTime AddYears(int years) const;

  // A UTC time is kept; an unspecified one counts as local.
  DateTime ToUniversalTime() const;
  // A local time is kept; an unspecified one counts as UTC.
  DateTime ToLocalTime() const;

  // Custom format patterns: yyyy, yy, MM, M, dd, d, HH, H, hh, h, mm, m, ss,
  // s, f to fffffff, tt, K (Z or the offset), text in quotes, \c; any other
  // character stands for itself. "o" is the round-trip form
  // "yyyy-MM-ddTHH:mm:ss.fffffffK"; the default "yyyy-MM-dd HH:mm:ss".
  std::string ToString(std::string_view format = "yyyy-MM-dd HH:mm:ss") const;

  int CompareTo(const DateTime& other) const { return ticks_ < other.ticks_ ? -1 : ticks_ > other.ticks_ ? 1 : 0; }
  // Equal ticks, whatever the kinds.
  bool Equals(const DateTime& other) const { return ticks_ == other.ticks_; }

 private:
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace orv
