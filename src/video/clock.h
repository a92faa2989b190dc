#pragma once

#include <string>

#include "data/date.h"

namespace folian::video {

// The local wall-clock time, broken down.
struct LocalTime {
  data::Date date;
  int hour = 0;     // 0-23
  int minute = 0;   // 0-59
  int second = 0;   // 0-59
  int weekday = 0;  // 0 Sunday ... 6 Saturday
  bool operator==(const LocalTime&) const = default;
};

// "hh:mm:ss", 24-hour.
std::string timeText(const LocalTime& time);
// "Sunday" ... "Saturday".
std::string dayName(const LocalTime& time);
// "January" ... "December".
std::string monthName(const LocalTime& time);
// The weekday (0 Sunday) of a date in the Gregorian calendar.
int weekdayOf(const data::Date& date);
// The 11-character clock text: the 12-hour hour right-aligned in two characters (0 and 12 shown
// as they are, 13-23 less 12), ":mm:ss", then " am" (hours 0-11) or " pm".
std::string clockText(const LocalTime& time);

}  // namespace folian::video
