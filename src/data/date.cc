/*
 * Converts dates between the Date struct, the eight stored digits and the screen form, with the
 * empty date standing for blanks in each direction.
 */
#include "data/date.h"

#include <cstdio>

namespace folian::data {

namespace {

bool isLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string toStoredDate(const Date& date) {
  if (date.empty()) return std::string(8, ' ');
  char text[16];
  // The remainders keep a large part from widening the text: year 12024 is written as 2024.
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  return std::string(text, 8);
}

Date fromStoredDate(std::string_view stored) {
  if (stored.size() != 8) return {};
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    if (stored[i] < '0' || stored[i] > '9') return {};
    digits[i] = stored[i] - '0';
  }
  Date date{digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
            digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]};
  // The month's range is tested before daysInMonth runs, since that indexes a twelve-entry array
  // with month - 1. 19870229 reads as empty, 19880229 as a date.
  if (date.year == 0 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > daysInMonth(date.year, date.month)) {
    return {};
  }
  return date;
}

std::string toDisplayDate(const Date& date) {
  if (date.empty()) return "  /  /  ";
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return std::string(text, 8);
}

}  // namespace folian::data
