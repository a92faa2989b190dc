/*
 * Checks conversion between dates and their two text forms, stored and displayed, where an empty
 * date becomes blanks.
 */
#include "data/date.h"

#include <gtest/gtest.h>

namespace folian::data {
namespace {

TEST(DateTest, StoredFormRoundTripsAndRejectsNonDates) {
  EXPECT_EQ(toStoredDate({1988, 9, 21}), "19880921");
  EXPECT_EQ(fromStoredDate("19880921"), (Date{1988, 9, 21}));
  EXPECT_EQ(toStoredDate({}), "        ");
  // Covers blanks, month 13, February 30, wrong lengths or characters, and year zero.
  for (const char* bad : {"        ", "19881321", "19880230", "1988092", "1988-9-2", "00000101"}) {
    EXPECT_TRUE(fromStoredDate(bad).empty()) << bad;
  }
  // 2000 is a leap year, being divisible by 400; 1900 is not.
  EXPECT_EQ(fromStoredDate("20000229"), (Date{2000, 2, 29}));
  EXPECT_TRUE(fromStoredDate("19000229").empty());
}

TEST(DateTest, DisplayFormIsMonthDayTwoDigitYear) {
  EXPECT_EQ(toDisplayDate({1988, 9, 21}), "09/21/88");
  EXPECT_EQ(toDisplayDate({2026, 12, 2}), "12/02/26");
  EXPECT_EQ(toDisplayDate({}), "  /  /  ");
}

}  // namespace
}  // namespace folian::data
