/*
 * Checks the backend that plays a prepared script of keys, pastes, clock steps and callbacks in
 * place of a keyboard and a clock. A test queues steps with chained calls, then polls or waits;
 * each read moves on through the queue and may move the clock on the way. Reading past the end
 * throws ScriptExhausted. The date arithmetic of addSeconds and the record kept of screens,
 * commands and beeps are checked too.
 */
#include "video/scripted_backend.h"

#include <gtest/gtest.h>

#include <vector>

#include "video/key_codes.h"

namespace folian::video {
namespace {

// Leaves the weekday at its default, so a caller that compares a whole LocalTime has to set it.
LocalTime at(data::Date date, int hour, int minute, int second) {
  LocalTime time;
  time.date = date;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

TEST(ScriptedBackend, PollHandsOutKeysAndAdvancesInOrder) {
  ScriptedBackend backend;
  backend.setTime(at({2026, 12, 22}, 10, 0, 0));
  std::vector<int> order;
  backend.key(key::kDown)
      .advance(5)
      .text("Ab")
      .idle(2)
      .check([&] { order.push_back(99); })
      .key(key::kF1);

  EXPECT_EQ(backend.pollKey(), key::kDown);
  EXPECT_EQ(backend.now().second, 0) << "a key takes no time";
  // The seconds go 0, 5, 7: advance(5) takes one poll that returns 0, and idle(2) takes two polls
  // of a second each. The check uses up no poll; it runs inside the one that returns the key after
  // it.
  EXPECT_EQ(backend.pollKey(), 0);
  EXPECT_EQ(backend.now().second, 5);
  EXPECT_EQ(backend.pollKey(), 'A');
  EXPECT_EQ(backend.pollKey(), 'b');
  EXPECT_EQ(backend.pollKey(), 0);
  EXPECT_EQ(backend.pollKey(), 0);
  EXPECT_EQ(backend.now().second, 7);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(backend.pollKey(), key::kF1);
  EXPECT_EQ(order, std::vector<int>{99});
  EXPECT_THROW(backend.pollKey(), ScriptExhausted);
  EXPECT_THROW(backend.waitKey(), ScriptExhausted);
}

TEST(ScriptedBackend, WaitKeySkipsAdvancesButTheClockStillMoves) {
  ScriptedBackend backend;
  backend.setTime(at({2026, 12, 22}, 10, 0, 0));
  int checks = 0;
  backend.advance(30).idle(3).check([&] { ++checks; }).key(key::kEsc).advance(60).check([&] {
    ++checks;
  });
  // All 30 + 3 = 33 seconds pass in this one call, where polling would return 0 four times first.
  // The second wait adds 60, giving 10:01:33, and throws only after the remaining steps have run.
  EXPECT_EQ(backend.waitKey(), key::kEsc);
  EXPECT_EQ(backend.now().second, 33);
  EXPECT_EQ(checks, 1);
  EXPECT_THROW(backend.waitKey(), ScriptExhausted);
  EXPECT_EQ(checks, 2) << "checks at the end of the script still run";
  EXPECT_EQ(backend.now().minute, 1);
}

// waitInput returns a paste as one unit with key 0, its tab and newline turned into the Tab and
// Enter keys. pollKey and waitKey skip pastes, but a clock step they pass still counts.
TEST(ScriptedBackend, APasteReachesWaitInputOnlyAndTheKeyReadsPassOverIt) {
  ScriptedBackend backend;
  backend.paste("a\tb\n\x82").key('x').paste("dropped").key('y').paste("z").advance(2);
  const Input paste = backend.waitInput();
  EXPECT_EQ(paste.key, 0);
  ASSERT_TRUE(paste.paste.has_value());
  EXPECT_EQ(paste.paste->characters,
            (std::vector<int>{'a', key::kTab, 'b', key::kEnter, key::typedCharacter(0x82)}));
  EXPECT_FALSE(paste.paste->cut);
  const Input typed = backend.waitInput();
  EXPECT_EQ(typed.key, 'x');
  EXPECT_FALSE(typed.paste.has_value());
  EXPECT_EQ(backend.pollKey(), 'y') << "the paste before it dropped";
  EXPECT_THROW(backend.waitKey(), ScriptExhausted) << "nothing but a paste and a clock step left";
  EXPECT_EQ(backend.now().second, 2);
}

TEST(ScriptedBackend, ClockCarriesAcrossMidnightMonthsAndYearsWithTheWeekday) {
  struct Case {
    LocalTime start;
    long seconds;
    LocalTime expected;  // weekday filled in below
    int weekday;
  };
  // Weekdays count from 0 for Sunday. The starts carry just the default weekday, so the result has
  // to come from the date: the first two cases both cross one midnight, yet give 3 and 5. Negative
  // seconds go backwards, here onto 29 February 2000.
  const Case cases[] = {
      {at({2026, 12, 22}, 23, 59, 59), 1, at({2026, 12, 23}, 0, 0, 0), 3},
      {at({2026, 12, 31}, 23, 59, 30), 45, at({2027, 1, 1}, 0, 0, 15), 5},
      {at({2024, 2, 28}, 12, 0, 0), 86400, at({2024, 2, 29}, 12, 0, 0), 4},
      {at({2023, 2, 28}, 12, 0, 0), 86400, at({2023, 3, 1}, 12, 0, 0), 3},
      {at({1999, 12, 31}, 11, 59, 59), 3601, at({1999, 12, 31}, 13, 0, 0), 5},
      {at({2000, 3, 1}, 0, 0, 0), -1, at({2000, 2, 29}, 23, 59, 59), 2},
      {at({1988, 7, 4}, 8, 0, 0), 10L * 86400, at({1988, 7, 14}, 8, 0, 0), 4},
  };
  for (const Case& c : cases) {
    LocalTime expected = c.expected;
    expected.weekday = c.weekday;
    EXPECT_EQ(addSeconds(c.start, c.seconds), expected)
        << c.start.date.year << "-" << c.start.date.month << "-" << c.start.date.day << " "
        << c.start.hour << ":" << c.start.minute << ":" << c.start.second << " + " << c.seconds;
  }

  ScriptedBackend backend;
  backend.setTime(at({2026, 12, 31}, 23, 59, 58));
  backend.idle(3);
  // Three idle polls take 23:59:58 to 00:00:01 on 1 January 2027, a Friday.
  for (int i = 0; i < 3; ++i) backend.pollKey();
  EXPECT_EQ(backend.now(), (LocalTime{{2027, 1, 1}, 0, 0, 1, 5}));
}

TEST(ScriptedBackend, RecordsPresentsCommandsAndBeeps) {
  ScriptedBackend backend;
  Screen screen;
  screen.put(0, 0, 'Z', 0x1F);
  Cursor cursor{3, 4, 0x8F8F};
  backend.present(screen, cursor);
  EXPECT_EQ(backend.presentCount(), 1);
  EXPECT_EQ(backend.lastScreen(), screen);
  EXPECT_EQ(backend.lastCursor(), cursor);

  EXPECT_EQ(backend.runCommand({"manual"}), 0);
  // The status applies to the runs that follow. A run that returns -1 is recorded in commands()
  // like the others.
  backend.setCommandStatus(-1);
  EXPECT_EQ(backend.runCommand({"/bin/sh"}), -1);
  EXPECT_EQ(backend.commands(), (std::vector<std::vector<std::string>>{{"manual"}, {"/bin/sh"}}));
  backend.beep();
  EXPECT_EQ(backend.beepCount(), 1);
}

}  // namespace
}  // namespace folian::video
