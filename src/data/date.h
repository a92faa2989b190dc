#pragma once

#include <compare>
#include <string>

namespace folian::data {

// A calendar date as a table's date field holds it. The empty date (all fields 0) is what a
// blank date field reads as.
struct Date {
  int year = 0;   // four digits, e.g. 1988
  int month = 0;  // 1-12
  int day = 0;    // 1-31

  bool empty() const { return year == 0 && month == 0 && day == 0; }
  auto operator<=>(const Date&) const = default;
};

// "YYYYMMDD" as stored in a date field; eight blanks for the empty date.
std::string toStoredDate(const Date& date);

// The reverse of toStoredDate; anything that is not eight digits of a real date reads as empty.
Date fromStoredDate(std::string_view stored);

// "MM/DD/YY" as dates are shown on the screen; "  /  /  " for the empty date.
std::string toDisplayDate(const Date& date);

}  // namespace folian::data
