/*
 * Implements calendar arithmetic, time zone conversion, formatting and parsing on one tick count.
 * Calendar fields are derived from the ticks on demand through CivilOf, and DaysOf leads back from
 * a date to a day number. Results pass through the constructors, whose range checks keep the ticks
 * between 0 and MaxTicks. The arithmetic keeps the kind, while the two conversions set it. Parse
 * relies on the constructor's exceptions to reject impossible dates and turns them into an empty
 * result.
 */
#include "base/DateTime.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orv {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kDaysBeforeUnixEpoch = DateTime::UnixEpochTicks / DateTime::TicksPerDay;

// Ticks are not negative here, so the division rounds down to the start of the day. Tick 0 gives
// day -719162 counted from 1970, which is 0001-01-01.
year_month_day CivilOf(std::int64_t ticks) {
  const std::int64_t days = ticks / DateTime::TicksPerDay - kDaysBeforeUnixEpoch;
  return year_month_day(sys_days(std::chrono::days(days)));
}

// Inverse of CivilOf for whole days: 1970-01-01 gives 719162. The parts must already form a valid
// date, which callers ensure beforehand.
std::int64_t DaysOf(int y, int m, int d) {
  return sys_days(year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))))
             .time_since_epoch()
             .count() +
         kDaysBeforeUnixEpoch;
}

// Returns its argument so that it can guard a value inside an initializer or expression.
std::int64_t Checked(std::int64_t ticks) {
  if (ticks < 0 || ticks > DateTime::MaxTicks)
    throw std::out_of_range("the time is outside the calendar (years 1 to 9999)");
  return ticks;
}

// scale is the tick length of one unit. Adding 1.5 seconds gives 1.5 * 1000 = 1500 milliseconds,
// or 15,000,000 ticks; 0.0004 seconds rounds to nothing.
std::int64_t Add(std::int64_t ticks, double value, std::int64_t scale) {
  // Rounded to the millisecond, as dates count.
  const double milliseconds = std::round(value * static_cast<double>(scale / DateTime::TicksPerMillisecond));
  const double limit = static_cast<double>(DateTime::MaxTicks / DateTime::TicksPerMillisecond) + 1.0;
  // Written as a negated "less than" so that NaN is refused too. The limit also has to be tested
  // before the cast, since converting an oversized double to an integer is undefined; within it
  // the sum below fits 64 bits.
  if (!(std::fabs(milliseconds) < limit)) throw std::out_of_range("the time is outside the calendar (years 1 to 9999)");
  return Checked(ticks + static_cast<std::int64_t>(milliseconds) * DateTime::TicksPerMillisecond);
}

// Seconds east of UTC of the system's time zone at a UTC moment.
std::int64_t LocalOffsetSeconds(std::int64_t utcTicks) {
  const time_t seconds = static_cast<time_t>((utcTicks - DateTime::UnixEpochTicks) / DateTime::TicksPerSecond);
  struct tm local {};
  // When the system cannot convert the moment, local time is treated as UTC.
  if (!localtime_r(&seconds, &local)) return 0;
  return local.tm_gmtoff;
}

std::int64_t NowUtcTicks() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 are ticks; the epoch constant moves the count from 1970 to year 1.
  return DateTime::UnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

// digits is a minimum width filled with zeros, so a longer number is printed in full: 7 with width
// 2 gives "07".
void AppendNumber(std::string& out, std::int64_t value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%0*lld", digits, static_cast<long long>(value));
  out += buffer;
}

// Reads exactly count digits and moves at past them. Returns -1 when one is missing, which cannot
// clash with a value because no sign is accepted.
int ParseDigits(std::string_view text, std::size_t& at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i, ++at) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return -1;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

// Moves at only on a match.
bool Expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(Checked(ticks)), kind_(kind) {}

DateTime::DateTime(int y, int mo, int d, int h, int mi, int s, int ms, DateTimeKind kind) : kind_(kind) {
  // Year and month are checked before the day because the length of the month depends on both.
  if (y < 1 || y > 9999) throw std::out_of_range("year " + std::to_string(y) + " is not within 1 to 9999");
  if (mo < 1 || mo > 12) throw std::out_of_range("month " + std::to_string(mo) + " is not within 1 to 12");
  if (d < 1 || d > DaysInMonth(y, mo))
    throw std::out_of_range("day " + std::to_string(d) + " is not a day of " + std::to_string(y) + "-" +
                            std::to_string(mo));
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
    throw std::out_of_range("the time of day is not within 00:00:00.000 to 23:59:59.999");
  ticks_ = DaysOf(y, mo, d) * TicksPerDay + h * TicksPerHour + mi * TicksPerMinute + s * TicksPerSecond +
           ms * TicksPerMillisecond;
}

DateTime DateTime::UtcNow() { return DateTime(NowUtcTicks(), DateTimeKind::Utc); }
DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }
// Midnight of the local day, with kind Local.
DateTime DateTime::Today() { return Now().Date(); }

bool DateTime::IsLeapYear(int y) {
  if (y < 1 || y > 9999) throw std::out_of_range("year " + std::to_string(y) + " is not within 1 to 9999");
  return year(y).is_leap();
}

int DateTime::DaysInMonth(int y, int mo) {
  if (mo < 1 || mo > 12) throw std::out_of_range("month " + std::to_string(mo) + " is not within 1 to 12");
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The year matters, and is range-checked, only for February.
  return mo == 2 && IsLeapYear(y) ? 29 : kDays[mo - 1];
}

int DateTime::Year() const { return static_cast<int>(CivilOf(ticks_).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(CivilOf(ticks_).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(CivilOf(ticks_).day())); }

DayOfWeek DateTime::DayOfWeekOf() const {
  // 0001-01-01 was a Monday.
  return static_cast<orv::DayOfWeek>((ticks_ / TicksPerDay + 1) % 7);
}

// DaysOf gives January 1 of the same year, so the difference is 0 on that day and the 1 makes the
// count start at one.
int DateTime::DayOfYear() const { return static_cast<int>(ticks_ / TicksPerDay - DaysOf(Year(), 1, 1)) + 1; }

DateTime DateTime::AddTicks(std::int64_t ticks) const {
  // Compares with the room left on either side instead of adding first, since the sum of two large
  // counts could overflow.
  if ((ticks > 0 && ticks > MaxTicks - ticks_) || (ticks < 0 && ticks < -ticks_))
    throw std::out_of_range("the time is outside the calendar (years 1 to 9999)");
  return DateTime(ticks_ + ticks, kind_);
}
DateTime DateTime::AddMilliseconds(double v) const { return DateTime(Add(ticks_, v, TicksPerMillisecond), kind_); }
DateTime DateTime::AddSeconds(double v) const { return DateTime(Add(ticks_, v, TicksPerSecond), kind_); }
DateTime DateTime::AddMinutes(double v) const { return DateTime(Add(ticks_, v, TicksPerMinute), kind_); }
DateTime DateTime::AddHours(double v) const { return DateTime(Add(ticks_, v, TicksPerHour), kind_); }
DateTime DateTime::AddDays(double v) const { return DateTime(Add(ticks_, v, TicksPerDay), kind_); }

DateTime DateTime::AddMonths(int months) const {
  // Wide enough to span the whole calendar, and keeps the int sum below from overflowing.
  if (months < -120000 || months > 120000)
    throw std::out_of_range("the time is outside the calendar (years 1 to 9999)");
  // Months are numbered from year 0, with January as 0. For 2024-01-31 plus 1 month the index is
  // 2024 * 12 + 0 + 1 = 24289, which gives year 2024 and month 2, and the day drops from 31 to 29.
  const int index = Year() * 12 + (Month() - 1) + months;
  const int y = index / 12;
  const int mo = index % 12 + 1;
  // Must come before DaysInMonth: a negative index also yields a month that is out of range.
  if (y < 1 || y > 9999) throw std::out_of_range("the time is outside the calendar (years 1 to 9999)");
  const int d = std::min(Day(), DaysInMonth(y, mo));
  return DateTime(DaysOf(y, mo, d) * TicksPerDay + ticks_ % TicksPerDay, kind_);
}

DateTime DateTime::AddYears(int years) const {
  // The bound keeps years * 12 within AddMonths' own limit. February 29 becomes February 28 in a
  // common year.
  if (years < -10000 || years > 10000) throw std::out_of_range("the time is outside the calendar (years 1 to 9999)");
  return AddMonths(years * 12);
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  const std::int64_t local = ticks_ + LocalOffsetSeconds(ticks_) * TicksPerSecond;
  // Clamped because the offset can push a time near either end of the calendar past it, where the
  // constructor would throw.
  return DateTime(std::clamp<std::int64_t>(local, 0, MaxTicks), DateTimeKind::Local);
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) return *this;
  // The offset of the moment itself: guessed from the local reading, then
  // taken again at the guess, which settles it outside a clock change.
  std::int64_t utc = ticks_ - LocalOffsetSeconds(ticks_) * TicksPerSecond;
  // The offset is subtracted from the original reading again, not from the first guess, so it is
  // applied once.
  utc = ticks_ - LocalOffsetSeconds(utc) * TicksPerSecond;
  return DateTime(std::clamp<std::int64_t>(utc, 0, MaxTicks), DateTimeKind::Utc);
}

std::string DateTime::ToString(std::string_view format) const {
  // Only the single letter is a shorthand; inside a longer pattern "o" is copied as text.
  if (format == "o" || format == "O") format = "yyyy-MM-ddTHH:mm:ss.fffffffK";
  const year_month_day civil = CivilOf(ticks_);
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    std::size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    switch (c) {
      case 'y':
        // Three or more letters print the full year and fewer print it modulo 100: 2005 is "2005"
        // for yyyy, "05" for yy and "5" for y.
        if (run >= 3)
          AppendNumber(out, static_cast<int>(civil.year()), static_cast<int>(run));
        else
          AppendNumber(out, static_cast<int>(civil.year()) % 100, static_cast<int>(run));
        break;
      case 'M': AppendNumber(out, static_cast<unsigned>(civil.month()), run >= 2 ? 2 : 1); break;
      case 'd': AppendNumber(out, static_cast<unsigned>(civil.day()), run >= 2 ? 2 : 1); break;
      case 'H': AppendNumber(out, Hour(), run >= 2 ? 2 : 1); break;
      // Maps 0 to 12 and 13 to 1: (0 + 11) % 12 + 1 = 12 and (13 + 11) % 12 + 1 = 1.
      case 'h': AppendNumber(out, (Hour() + 11) % 12 + 1, run >= 2 ? 2 : 1); break;
      case 'm': AppendNumber(out, Minute(), run >= 2 ? 2 : 1); break;
      case 's': AppendNumber(out, Second(), run >= 2 ? 2 : 1); break;
      case 'f': {
        const std::size_t digits = std::min<std::size_t>(run, 7);
        std::int64_t fraction = ticks_ % TicksPerSecond;
        // Cuts the seven-digit fraction without rounding: 1234567 with "fff" is divided by ten
        // four times and prints 123. Letters beyond seven add nothing.
        for (std::size_t k = digits; k < 7; ++k) fraction /= 10;
        AppendNumber(out, fraction, static_cast<int>(digits));
        break;
      }
      case 't': out += Hour() < 12 ? (run >= 2 ? "AM" : "A") : (run >= 2 ? "PM" : "P"); break;
      case 'K':
        // An unspecified kind prints nothing for K.
        if (kind_ == DateTimeKind::Utc) {
          out += 'Z';
        } else if (kind_ == DateTimeKind::Local) {
          // The offset is looked up at the UTC moment, as LocalOffsetSeconds expects, and held in
          // minutes. With the sign written apart, -210 prints as "-03:30".
          const std::int64_t offset = LocalOffsetSeconds(ToUniversalTime().ticks_) / 60;
          out += offset < 0 ? '-' : '+';
          AppendNumber(out, std::llabs(offset) / 60, 2);
          out += ':';
          AppendNumber(out, std::llabs(offset) % 60, 2);
        }
        break;
      case '\'':
      case '"': {
        // Text up to the matching quote is copied as it stands; without a closing quote the rest
        // of the pattern is taken. The jump of i replaces the usual step by run, so "continue" is
        // needed.
        const std::size_t end = format.find(c, i + 1);
        out.append(format.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
        i = end == std::string_view::npos ? format.size() : end + 1;
        continue;
      }
      case '\\':
        if (i + 1 < format.size()) out += format[i + 1];
        // Steps over the escaped character as well, so it is not read as a pattern letter. A
        // backslash at the very end prints nothing.
        i += 2;
        continue;
      default: out.append(run, c); break;
    }
    i += run;
  }
  return out;
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  std::size_t at = 0;
  // The digit counts are fixed, so "2024-2-9" is refused. Whether the numbers form a real date is
  // left to the constructor below.
  const int y = ParseDigits(text, at, 4);
  if (y < 0 || !Expect(text, at, '-')) return std::nullopt;
  const int mo = ParseDigits(text, at, 2);
  if (mo < 0 || !Expect(text, at, '-')) return std::nullopt;
  const int d = ParseDigits(text, at, 2);
  if (d < 0) return std::nullopt;
  int h = 0, mi = 0, s = 0;
  std::int64_t fraction = 0;
  DateTimeKind kind = DateTimeKind::Unspecified;
  std::optional<std::int64_t> offset_minutes;
  // A date alone is midnight of unspecified kind; once a time begins, hours, minutes and seconds
  // are all required.
  if (at < text.size()) {
    if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
    ++at;
    h = ParseDigits(text, at, 2);
    if (h < 0 || !Expect(text, at, ':')) return std::nullopt;
    mi = ParseDigits(text, at, 2);
    if (mi < 0 || !Expect(text, at, ':')) return std::nullopt;
    s = ParseDigits(text, at, 2);
    if (s < 0) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
      ++at;
      int digits = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Digits after the seventh are finer than a tick and are read but dropped.
        if (digits < 7) fraction = fraction * 10 + (text[at] - '0');
        ++digits;
        ++at;
      }
      if (digits == 0) return std::nullopt;
      // Scales a short fraction up to ticks: ".5" becomes 5,000,000, half a second.
      for (; digits < 7; ++digits) fraction *= 10;
    }
    if (at < text.size() && text[at] == 'Z') {
      ++at;
      kind = DateTimeKind::Utc;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      const bool east = text[at] == '+';
      ++at;
      const int oh = ParseDigits(text, at, 2);
      if (oh < 0 || !Expect(text, at, ':')) return std::nullopt;
      const int om = ParseDigits(text, at, 2);
      // Offsets are accepted up to 14 hours plus 59 minutes on either side.
      if (om < 0 || oh > 14 || om > 59) return std::nullopt;
      offset_minutes = (east ? 1 : -1) * (oh * 60 + om);
    }
  }
  // Anything left over, such as a trailing blank, makes the whole text invalid.
  if (at != text.size()) return std::nullopt;
  try {
    DateTime parsed(y, mo, d, h, mi, s, 0, kind);
    // Added as ticks because the constructor's millisecond argument could not hold all seven
    // digits.
    parsed = parsed.AddTicks(fraction);
    if (offset_minutes) {
      // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00 UTC, which is then
      // converted to local time. A moment pushed outside the calendar throws in Checked and so
      // ends as no result.
      parsed = DateTime(Checked(parsed.ticks_ - *offset_minutes * TicksPerMinute), DateTimeKind::Utc).ToLocalTime();
    }
    return parsed;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace orv
