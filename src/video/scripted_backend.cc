/*
 * Plays a scripted session: the builder calls queue steps in steps_, and the input calls take them
 * off the front, handing out keys and pastes or moving the clock. Those calls share nextStep(),
 * which runs the checks at the head of the queue first. Presents and commands are recorded as they
 * arrive and use up no step. Dates become day counts, so the clock crosses midnights and leap days
 * by plain addition.
 */
#include "video/scripted_backend.h"

#include <utility>

#include "video/key_codes.h"

namespace folian::video {
namespace {

constexpr long kSecondsPerDay = 24L * 60 * 60;

// Days since 1970-01-01 of a Gregorian date, and back (the civil-calendar algorithms that count
// in 400-year eras starting on 1 March).
long daysFromCivil(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end, where it shifts no other month.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // For 22 December the month index is 9, (153 * 9 + 2) / 5 gives the 275 days since 1 March, and
  // the result is 296.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<long>(era) * 146097 + dayOfEra - 719468;
}

data::Date civilFromDays(long days) {
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = days - era * 146097;
  // The corrections take out the leap days, so a leap year's last day stays in its year: day 1460
  // gives 1459 / 365 = 3, not 4.
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return data::Date{year, month, day};
}

// Rounds down where C++ division rounds towards zero: one second before 1970 falls on day -1,
// which leaves 86399 as the second within the day, not -1.
long floorDiv(long a, long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

// Fields past their range carry over, since all are summed into one count: 23:59:75 becomes
// 00:00:15 on the next day.
LocalTime addSeconds(const LocalTime& time, long seconds) {
  const long total =
      daysFromCivil(time.date.year, time.date.month, time.date.day) * kSecondsPerDay +
      time.hour * 3600L + time.minute * 60L + time.second + seconds;
  const long days = floorDiv(total, kSecondsPerDay);
  const long inDay = total - days * kSecondsPerDay;
  LocalTime out;
  out.date = civilFromDays(days);
  out.hour = static_cast<int>(inDay / 3600);
  out.minute = static_cast<int>(inDay / 60 % 60);
  out.second = static_cast<int>(inDay % 60);
  out.weekday = weekdayOf(out.date);
  return out;
}

ScriptedBackend::ScriptedBackend() {
  LocalTime start;
  start.date = data::Date{2026, 12, 22};
  start.hour = 9;
  setTime(start);
}

ScriptedBackend& ScriptedBackend::key(int code) {
  steps_.push_back(Step{Step::Kind::kKey, code, {}});
  return *this;
}

ScriptedBackend& ScriptedBackend::text(std::string_view printable) {
  for (char ch : printable) key(static_cast<unsigned char>(ch));
  return *this;
}

ScriptedBackend& ScriptedBackend::paste(std::string_view text) {
  Paste pasted;
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    pasted.characters.push_back(byte == '\n'   ? key::kEnter
                                : byte == '\t' ? key::kTab
                                               : key::typedCharacter(byte));
  }
  return paste(std::move(pasted));
}

ScriptedBackend& ScriptedBackend::paste(Paste pasted) {
  Step step{Step::Kind::kPaste, 0, {}, std::move(pasted)};
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedBackend& ScriptedBackend::advance(int seconds) {
  steps_.push_back(Step{Step::Kind::kAdvance, seconds, {}});
  return *this;
}

ScriptedBackend& ScriptedBackend::idle(int polls) {
  for (int i = 0; i < polls; ++i) steps_.push_back(Step{Step::Kind::kIdle, 1, {}});
  return *this;
}

ScriptedBackend& ScriptedBackend::check(std::function<void()> callback) {
  steps_.push_back(Step{Step::Kind::kCheck, 0, std::move(callback)});
  return *this;
}

void ScriptedBackend::setTime(const LocalTime& time) {
  clock_ = addSeconds(time, 0);
}

// The frame is stored and counted before the hook runs, so a hook that reads lastScreen() or
// presentCount() finds it included.
void ScriptedBackend::present(const Screen& screen, const Cursor& cursor) {
  ++presents_;
  lastScreen_ = screen;
  lastCursor_ = cursor;
  if (presentHook_) presentHook_(screen, cursor);
}

void ScriptedBackend::repaint(const Screen& screen, const Cursor& cursor) {
  ++repaints_;
  present(screen, cursor);
}

ScriptedBackend::Step ScriptedBackend::nextStep() {
  // Run before the test for an empty queue, so that checks after the last key are still reached
  // when one more key is asked for.
  runPendingChecks();
  if (steps_.empty()) throw ScriptExhausted{};
  Step step = std::move(steps_.front());
  steps_.pop_front();
  return step;
}

int ScriptedBackend::pollKey() {
  for (;;) {
    const Step step = nextStep();
    if (step.kind == Step::Kind::kPaste) continue;
    if (step.kind == Step::Kind::kKey) return step.value;
    moveClock(step.value);
    return 0;
  }
}

int ScriptedBackend::waitKey() {
  // Clock steps on the way still move the clock; only a key ends the wait.
  for (;;) {
    // 0 is how pollKey() reports a clock step, so a scripted key with code 0 is passed over too.
    if (const int key = pollKey(); key != 0) return key;
  }
}

Input ScriptedBackend::waitInput() {
  for (;;) {
    Step step = nextStep();
    if (step.kind == Step::Kind::kKey) return Input{step.value, std::nullopt};
    if (step.kind == Step::Kind::kPaste) return Input{0, std::move(step.pasted)};
    moveClock(step.value);
  }
}

int ScriptedBackend::runCommand(const std::vector<std::string>& argv) {
  return runCommand(argv, CommandNotice{});
}

int ScriptedBackend::runCommand(const std::vector<std::string>& argv, const CommandNotice& notice) {
  commands_.push_back(argv);
  notices_.push_back(notice);
  // The command is recorded by now, so the action finds it in commands(); the status is read
  // afterwards, so the action can still set it.
  if (commandAction_) commandAction_();
  return commandStatus_;
}

void ScriptedBackend::runPendingChecks() {
  while (!steps_.empty() && steps_.front().kind == Step::Kind::kCheck) {
    // Taken off first, so a check that throws (a failed assertion) does not run again.
    const std::function<void()> callback = std::move(steps_.front().callback);
    steps_.pop_front();
    callback();
  }
}

void ScriptedBackend::moveClock(long seconds) {
  passed_ += seconds;
  clock_ = addSeconds(clock_, seconds);
}

}  // namespace folian::video
