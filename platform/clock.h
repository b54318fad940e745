// The clock: the current local date and time as a day count, day 0 being
// 30 December 1899, the fraction the time of day, in whole milliseconds.
//
// Tests fix the time by installing a clock of their own for a scope:
//   FixedClock at{encode_date_time({2024, 2, 29, 13, 5, 9, 250})};
//   ClockOverride scoped(at);        // Now() reads `at` until scoped ends
// The override belongs to the installing thread only.
#pragma once

#include <quarnel/date_time.h>

#include <cstdint>

namespace quarnel::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime Now() const = 0;
};

// The system's clock in local time.
const Clock& system_clock();

#ifndef _WIN32
// The moment `unix_ms` (milliseconds since 1 January 1970, UTC) in the
// process's time zone, as the system clock reads it: the wall time of that
// zone, with its daylight-saving rules; 0 when the system cannot tell it.
TDateTime local_date_time(std::int64_t unix_ms);
#endif

// A clock that always reads the same moment.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(TDateTime at) : at_(at) {}
  TDateTime Now() const override { return at_; }

 private:
  TDateTime at_;
};

// Makes Now() read `clock` on this thread while the override lives;
// overrides nest, the innermost wins.
class ClockOverride {
 public:
  explicit ClockOverride(const Clock& clock);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  const Clock* previous_;
};

// The current local date and time from the clock in effect.
TDateTime Now();

// The calendar conversions of the public date type, under this layer's names too.
using quarnel::CivilTime;
using quarnel::decode_date_time;
using quarnel::encode_date_time;

}  // namespace quarnel::platform
