// Day counts and the local clock.
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace quarnel::platform {
namespace {

// Null means the system clock. Each thread has its own pointer, so an override on one thread
// leaves the others on the system clock.
thread_local const Clock* installed = nullptr;

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 1 January 1970 back to day 0, 30 December 1899.
constexpr std::int64_t kUnixEpochDay = 25'569;

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count to the year before, which puts the leap day at the end of the
  // counted year.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first: year -1 gives era -1,
  // not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of a year that starts in March: 1 March gives 0, 1 January gives 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing, so that the last day of an era, 146096, becomes
  // 145999 and gives year 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

class SystemClock final : public Clock {
 public:
#ifdef _WIN32
  // The local time as Windows keeps it, from the system's own time zone
  // settings (the C run-time's TZ variable plays no part).
  TDateTime Now() const override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    return encode_date_time({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                             local.wSecond > 59 ? 59 : local.wSecond, local.wMilliseconds});
  }
#else
  TDateTime Now() const override {
    using namespace std::chrono;
    return local_date_time(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  }
#endif
};

}  // namespace

#ifndef _WIN32
TDateTime local_date_time(std::int64_t unix_ms) {
  const std::time_t secs = static_cast<std::time_t>(unix_ms / 1000 - (unix_ms % 1000 < 0));
  std::tm local{};
  if (::localtime_r(&secs, &local) == nullptr) return 0;
  std::int64_t ms_of_second = unix_ms % 1000;
  if (ms_of_second < 0) ms_of_second += 1000;
  return encode_date_time({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms_of_second)});
}
#endif

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

// Keeps the address only, so `clock` must outlive the override. Nested overrides must end in
// reverse order, on the thread that made them.
ClockOverride::ClockOverride(const Clock& clock) : previous_(installed) {
  installed = &clock;
}
ClockOverride::~ClockOverride() {
  installed = previous_;
}

TDateTime Now() {
  return (installed ? *installed : system_clock()).Now();
}

}  // namespace quarnel::platform

namespace quarnel {

using platform::civil_from_days;
using platform::days_from_civil;
using platform::kMsPerDay;
using platform::kUnixEpochDay;

// Fields are not range-checked. Noon on 1 January 1970 gives 25569.5.
TDateTime encode_date_time(const CivilTime& t) {
  const std::int64_t day = days_from_civil(t.year, t.month, t.day) + kUnixEpochDay;
  const std::int64_t ms = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  return static_cast<double>(day) + static_cast<double>(ms) / kMsPerDay;
}

// The negated test also turns NaN away.
std::optional<CivilTime> decode_date_time(TDateTime d) {
  // 2958466 is 1 January 10000.
  if (!(d >= 0.0 && d < 2958466.0)) return std::nullopt;
  // Rounds the whole count, not the fraction alone, so a time that rounds up to midnight carries
  // into the next day.
  std::int64_t total_ms = std::llround(d * kMsPerDay);
  // A value just under the limit can round up to it; it becomes 31 December 9999, 23:59:59.999.
  if (total_ms >= 2958466 * kMsPerDay) total_ms = 2958466 * kMsPerDay - 1;
  const std::int64_t day = total_ms / kMsPerDay;
  std::int64_t ms = total_ms % kMsPerDay;
  CivilTime t{};
  civil_from_days(day - kUnixEpochDay, t.year, t.month, t.day);
  t.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  t.second = static_cast<int>(ms % 60);
  ms /= 60;
  t.minute = static_cast<int>(ms % 60);
  t.hour = static_cast<int>(ms / 60);
  return t;
}

}  // namespace quarnel
