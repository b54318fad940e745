// The clock: the current local date and time as a day count, day 0 being
// 30 December 1899, the fraction the time of day, in whole milliseconds.
//
// Tests fix the time by installing a clock of their own for a scope:
//   FixedClock at{encode_date_time({2024, 2, 29, 13, 5, 9, 250})};
//   ClockOverride scoped(at);        // Now() reads `at` until scoped ends
// The override belongs to the installing thread only.
#pragma once

#include <cstdint>
#include <optional>

// A date-time: days since 30 December 1899, the fraction the local time of day.
using TDateTime = double;

namespace quarnel::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime Now() const = 0;
};

// The system's clock in local time.
const Clock& system_clock();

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

// A calendar date and time of day, field by field.
struct CivilTime {
  int year, month, day;                 // proleptic Gregorian calendar
  int hour, minute, second, millisecond;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// The day count of a calendar moment from 1 January 1 to 31 December 9999.
TDateTime encode_date_time(const CivilTime& t);

// The calendar moment of a day count from 0 (30 December 1899) to the end
// of 9999, rounded to the millisecond; nothing for any other value (a date
// read from a damaged container may be anything, including not a number).
std::optional<CivilTime> decode_date_time(TDateTime d);

}  // namespace quarnel::platform
