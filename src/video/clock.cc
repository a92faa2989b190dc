/*
 * Formats a given time or date as text and works out weekdays, without reading a clock itself. The
 * names come from tables indexed from 0, and a weekday or month out of range gives an empty name.
 */
#include "video/clock.h"

#include <array>
#include <cstdio>

namespace folian::video {
namespace {

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string timeText(const LocalTime& time) {
  char text[16];
  // The remainders keep each number short enough for the 16-byte buffer.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour % 100, time.minute % 100,
                time.second % 100);
  return text;
}

std::string dayName(const LocalTime& time) {
  if (time.weekday < 0 || time.weekday > 6) return "";
  return kDayNames[static_cast<std::size_t>(time.weekday)];
}

std::string monthName(const LocalTime& time) {
  if (time.date.month < 1 || time.date.month > 12) return "";
  return kMonthNames[static_cast<std::size_t>(time.date.month - 1)];
}

int weekdayOf(const data::Date& date) {
  // Sakamoto's method: months after February count from a year that starts in March.
  static constexpr std::array<int, 12> kMonthOffset = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (date.month < 1 || date.month > 12) return 0;
  int year = date.year;
  if (date.month < 3) --year;
  // For 1 January 2024 the year counts as 2023: 2023 + 505 - 20 + 5 + 0 + 1 = 2514, remainder 1,
  // Monday.
  const int weekday = (year + year / 4 - year / 100 + year / 400 +
                       kMonthOffset[static_cast<std::size_t>(date.month - 1)] + date.day) %
                      7;
  // A negative year can leave a negative remainder.
  return weekday < 0 ? weekday + 7 : weekday;
}

std::string clockText(const LocalTime& time) {
  // Hours up to 12 stay as they are, and 13:05:09 reads " 1:05:09 pm"; the blank-padded hour keeps
  // the width at 11.
  const int hour = time.hour > 12 ? time.hour - 12 : time.hour;
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d:%02d %s", hour % 100, time.minute % 100,
                time.second % 100, time.hour < 12 ? "am" : "pm");
  return text;
}

}  // namespace folian::video
