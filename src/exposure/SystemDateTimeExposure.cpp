// Dates and times for scripts, in the table "System": DateTime with its kind
// and day-of-week enumerations, over <chrono>.

#include <optional>
#include <stdexcept>
#include <string>

#include "base/DateTime.h"
#include "binding/namespace.h"
#include "exposure/Exposure.h"

namespace exposure {

// Binds orv::DateTime and its two enumerations, for the larger part by handing member functions
// straight to the class builder. Lambdas appear where an overload has to be picked, a value built
// or a parse result turned into what the script expects. Instants are counted in ticks, and the
// constants and fixed dates are taken from DateTime itself, so scripts and C++ share one scale.
void RegisterSystemDateTime(const Env& env) {
  using orv::DateTime;
  using orv::DateTimeKind;
  using orv::DayOfWeek;
  binding::Namespace ns(env, "System");
  // The enumerations are registered ahead of DateTime, whose constructors and properties use them.
  ns.Enum<DateTimeKind>("DateTimeKind")
      .Value("Unspecified", DateTimeKind::Unspecified)
      .Value("Utc", DateTimeKind::Utc)
      .Value("Local", DateTimeKind::Local);
  ns.Enum<DayOfWeek>("DayOfWeek")
      .Value("Sunday", DayOfWeek::Sunday)
      .Value("Monday", DayOfWeek::Monday)
      .Value("Tuesday", DayOfWeek::Tuesday)
      .Value("Wednesday", DayOfWeek::Wednesday)
      .Value("Thursday", DayOfWeek::Thursday)
      .Value("Friday", DayOfWeek::Friday)
      .Value("Saturday", DayOfWeek::Saturday);

  // The constructors differ in their number of arguments: 1 or 2 for ticks, then 3, 6, 7 or 8 for
  // calendar parts. A new one should keep to a free count, because the numbers alone would not
  // tell a script's intent apart. MinValue is tick 0 and MaxValue is MaxTicks, both with the
  // constructor's default kind, while UnixEpoch is marked as Utc.
  ns.Class<DateTime>("DateTime")
      .Constructor([](std::int64_t ticks) { return DateTime(ticks); })
      .Constructor([](std::int64_t ticks, DateTimeKind kind) { return DateTime(ticks, kind); })
      .Constructor([](int y, int mo, int d) { return DateTime(y, mo, d); })
      .Constructor([](int y, int mo, int d, int h, int mi, int s) { return DateTime(y, mo, d, h, mi, s); })
      .Constructor([](int y, int mo, int d, int h, int mi, int s, int ms) { return DateTime(y, mo, d, h, mi, s, ms); })
      .Constructor([](int y, int mo, int d, int h, int mi, int s, int ms, DateTimeKind kind) {
        // The longest form is the one that takes a kind along with calendar parts; the shorter
        // calendar forms leave the kind to DateTime.
        return DateTime(y, mo, d, h, mi, s, ms, kind);
      })
      .Constant("TicksPerMillisecond", DateTime::TicksPerMillisecond)
      .Constant("TicksPerSecond", DateTime::TicksPerSecond)
      .Constant("TicksPerDay", DateTime::TicksPerDay)
      .StaticProperty("Now", [] { return DateTime::Now(); })
      .StaticProperty("UtcNow", [] { return DateTime::UtcNow(); })
      .StaticProperty("Today", [] { return DateTime::Today(); })
      .StaticProperty("MinValue", [] { return DateTime(0); })
      .StaticProperty("MaxValue", [] { return DateTime(DateTime::MaxTicks); })
      .StaticProperty("UnixEpoch", [] { return DateTime(DateTime::UnixEpochTicks, DateTimeKind::Utc); })
      .StaticFunction("IsLeapYear", &DateTime::IsLeapYear)
      .StaticFunction("DaysInMonth", &DateTime::DaysInMonth)
      .StaticFunction("Compare", [](const DateTime& a, const DateTime& b) { return a.CompareTo(b); })
      .StaticFunction("Parse",
                      [](std::string text) {
                        // DateTime::Parse reports bad text with an empty optional and not with an
                        // exception, so both script functions can share it: Parse turns the empty
                        // result into an error, TryParse into false.
                        auto parsed = DateTime::Parse(text);
                        // The text is quoted in the message so that a script's author can see
                        // which input failed. This check must stay ahead of the dereference below.
                        if (!parsed) throw std::invalid_argument("'" + text + "' is not an ISO 8601 date and time");
                        return *parsed;
                      })
      .StaticFunction("TryParse",
                      [](std::string text, std::optional<DateTime>& result) {
                        // result is an output taken by reference. It is assigned in both cases, so
                        // after a failed parse it is empty and keeps no earlier value.
                        result = DateTime::Parse(text);
                        return result.has_value();
                      })
      .Property("Ticks", &DateTime::Ticks)
      .Property("Kind", &DateTime::Kind)
      .Property("Year", &DateTime::Year)
      .Property("Month", &DateTime::Month)
      .Property("Day", &DateTime::Day)
      .Property("Hour", &DateTime::Hour)
      .Property("Minute", &DateTime::Minute)
      .Property("Second", &DateTime::Second)
      .Property("Millisecond", &DateTime::Millisecond)
      .Property("DayOfWeek", &DateTime::DayOfWeekOf)
      .Property("DayOfYear", &DateTime::DayOfYear)
      .Property("Date", &DateTime::Date)
      .Method("AddTicks", &DateTime::AddTicks)
      .Method("AddMilliseconds", &DateTime::AddMilliseconds)
      .Method("AddSeconds", &DateTime::AddSeconds)
      .Method("AddMinutes", &DateTime::AddMinutes)
      .Method("AddHours", &DateTime::AddHours)
      .Method("AddDays", &DateTime::AddDays)
      .Method("AddMonths", &DateTime::AddMonths)
      .Method("AddYears", &DateTime::AddYears)
      .Method("ToUniversalTime", &DateTime::ToUniversalTime)
      .Method("ToLocalTime", &DateTime::ToLocalTime)
      .Method("ToString", [](const DateTime& t) { return t.ToString(); })
      .Method("ToString", [](const DateTime& t, std::string format) { return t.ToString(format); })
      .Method("CompareTo", &DateTime::CompareTo)
      .Method("Equals", &DateTime::Equals);
}

}  // namespace exposure
