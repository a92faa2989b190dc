#include "terminal/idle.h"

#include <gtest/gtest.h>

namespace folian::terminal {
namespace {

TEST(IdleTest, WaitEndsAtTheNextWholeSecond) {
  struct Row {
    long nanos;
    int expected_ms;
  };
  const Row rows[] = {
      {0, 1000},  // exactly on a second: a full second to the next
      {1, 1000},  // rounded up, so the wait never ends before the second
      {999'999, 1000},  {1'000'000, 999}, {250'000'000, 750}, {500'000'001, 500},
      {998'000'000, 2}, {999'000'001, 1}, {999'999'999, 1},
  };
  for (const Row& row : rows) {
    const std::timespec now{1700000000, row.nanos};
    EXPECT_EQ(millisecondsToNextSecond(now), row.expected_ms) << "at " << row.nanos << " ns";
  }
}

TEST(IdleTest, CurrentClockGivesAWaitWithinOneSecond) {
  const int wait = millisecondsToNextSecond();
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 1000);
}

}  // namespace
}  // namespace folian::terminal
