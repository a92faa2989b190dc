/*
 * Checks the texts made from a time of day and the weekday and names made from a date. The first
 * two tests pass times from one helper to the twelve-hour and the twenty-four-hour text. The third
 * works from dates alone: it takes the weekday from the date, stores it in the time and then asks
 * for the day and month names.
 */
#include "video/clock.h"

#include <gtest/gtest.h>

namespace folian::video {
namespace {

LocalTime at(int hour, int minute, int second) {
  LocalTime time;
  time.date = {1988, 7, 4};
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.weekday = 1;
  return time;
}

// The hour is padded with a blank, so each text is 11 characters wide. The hour after midnight
// stays 0 and noon stays 12; from 13 on, 12 is taken off, so 13:30 reads " 1:30:00 pm".
TEST(ClockText, TwelveHourClockWithZeroHourAfterMidnight) {
  struct Case {
    int hour, minute, second;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 0, " 0:00:00 am"},   {0, 15, 0, " 0:15:00 am"},   {0, 30, 0, " 0:30:00 am"},
      {9, 5, 33, " 9:05:33 am"},  {11, 59, 59, "11:59:59 am"}, {12, 0, 0, "12:00:00 pm"},
      {12, 30, 0, "12:30:00 pm"}, {12, 59, 59, "12:59:59 pm"}, {13, 30, 0, " 1:30:00 pm"},
      {18, 0, 0, " 6:00:00 pm"},  {23, 59, 59, "11:59:59 pm"},
  };
  for (const Case& c : cases) {
    const std::string text = clockText(at(c.hour, c.minute, c.second));
    EXPECT_EQ(text, c.expected) << c.hour << ":" << c.minute << ":" << c.second;
    EXPECT_EQ(text.size(), 11u);
  }
}

TEST(ClockText, TimeTextIsTwentyFourHour) {
  EXPECT_EQ(timeText(at(0, 0, 0)), "00:00:00");
  EXPECT_EQ(timeText(at(9, 5, 33)), "09:05:33");
  EXPECT_EQ(timeText(at(23, 59, 59)), "23:59:59");
}

// Weekdays count from Sunday as 0. The dates around the end of February matter most: 2000 has a
// 29th, while 1900 is no leap year, so 1 March 1900 directly follows the 28th.
TEST(ClockText, WeekdaysAndNames) {
  struct Case {
    data::Date date;
    int weekday;
    const char* day;
    const char* month;
  };
  const Case cases[] = {
      {{1988, 7, 4}, 1, "Monday", "July"},        {{2000, 1, 1}, 6, "Saturday", "January"},
      {{2000, 2, 29}, 2, "Tuesday", "February"},  {{1900, 3, 1}, 4, "Thursday", "March"},
      {{2026, 12, 22}, 2, "Tuesday", "December"}, {{2024, 3, 3}, 0, "Sunday", "March"},
      {{1970, 1, 1}, 4, "Thursday", "January"},   {{2023, 9, 15}, 5, "Friday", "September"},
  };
  for (const Case& c : cases) {
    LocalTime time;
    time.date = c.date;
    time.weekday = weekdayOf(c.date);
    EXPECT_EQ(time.weekday, c.weekday) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(dayName(time), c.day);
    EXPECT_EQ(monthName(time), c.month);
  }
}

}  // namespace
}  // namespace folian::video
