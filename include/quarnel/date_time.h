// The component's date type: a day count, day 0 being 30 December 1899,
// the fraction the local time of day (0.5 is noon). Containers record their
// encryption date in it, and EncryptionDate reads it back.
#pragma once

#include <quarnel/export.h>

#include <optional>

using TDateTime = double;

namespace quarnel {

// A calendar date and time of day, field by field. It does not grow: a
// later form with more fields comes as a new struct with functions of its own.
struct CivilTime {
  int year, month, day;  // proleptic Gregorian calendar
  int hour, minute, second, millisecond;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// The day count of a calendar moment from 1 January 1 to 31 December 9999.
QUARNEL_API TDateTime encode_date_time(const CivilTime& t);

// The calendar moment of a day count from 0 (30 December 1899) to the end
// of 9999, rounded to the millisecond; nothing for any other value (a date
// read from a damaged container may be anything, including not a number).
QUARNEL_API std::optional<CivilTime> decode_date_time(TDateTime d);

// The local date and time now, as the day count a container records: the
// date to give EncryptStream for a container made now.
[[nodiscard]] QUARNEL_API TDateTime current_date_time();

}  // namespace quarnel
