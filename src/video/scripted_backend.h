#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "video/backend.h"

namespace folian::video {

// Thrown when a screen asks for a key after the last step of the script: a loop that waits for
// keys ends there, so a test always ends. Deliberately not a std::exception, so that no
// handler of ordinary failures in the code under test catches it by accident.
struct ScriptExhausted {
  const char* what() const noexcept { return "the key script is exhausted"; }
};

// A headless backend for screen tests: keys come from a script, time from a virtual clock, and
// every present, beep and command is recorded.
//
// Steps run in order:
//   key(code)       a key; pollKey() or waitKey() returns it.
//   text("abc")     one key per byte.
//   paste(p)        a paste: waitInput() returns it; pollKey() and waitKey() drop it and go on to
//                   the next step, as the terminal does. paste("a\tb\n") pastes each byte as
//                   the character of that code page 437 byte, but a tab as key::kTab and a line
//                   feed as a line end (key::kEnter).
//   advance(s)      one poll returns 0 and the clock moves s seconds; waitKey() passes it,
//                   moving the clock all the same.
//   idle(n)         n polls that each return 0 and move the clock one second, as a terminal
//                   does while no key comes.
//   check(f)        calls f when reached, before the next key is handed out.
class ScriptedBackend : public Backend {
 public:
  ScriptedBackend();

  ScriptedBackend& key(int code);
  ScriptedBackend& text(std::string_view printable);
  ScriptedBackend& paste(std::string_view text);
  ScriptedBackend& paste(Paste pasted);
  ScriptedBackend& advance(int seconds);
  ScriptedBackend& idle(int polls);
  ScriptedBackend& check(std::function<void()> callback);

  // Sets the virtual clock; the weekday is worked out from the date.
  void setTime(const LocalTime& time);
  // The status runCommand() returns from now on (0 to start with).
  void setCommandStatus(int status) { commandStatus_ = status; }
  // What runCommand() does from now on while "the command runs" (nothing to start with): what
  // a user would do from the command, done by the test.
  void setCommandAction(std::function<void()> action) { commandAction_ = std::move(action); }

  // Calls `hook` at every present from now on with what is presented (a frame of a long
  // output, say); an empty hook calls nothing.
  void onPresent(std::function<void(const Screen&, const Cursor&)> hook) {
    presentHook_ = std::move(hook);
  }

  // Steps not reached yet.
  std::size_t pendingSteps() const { return steps_.size(); }
  int presentCount() const { return presents_; }
  const Screen& lastScreen() const { return lastScreen_; }
  const Cursor& lastCursor() const { return lastCursor_; }
  int beepCount() const { return beeps_; }
  int repaintCount() const { return repaints_; }
  const std::vector<std::vector<std::string>>& commands() const { return commands_; }
  // The notice of each command, in the order of commands() (empty text for none).
  const std::vector<CommandNotice>& commandNotices() const { return notices_; }

  void present(const Screen& screen, const Cursor& cursor) override;
  void repaint(const Screen& screen, const Cursor& cursor) override;
  int pollKey() override;
  int waitKey() override;
  Input waitInput() override;
  void beep() override { ++beeps_; }
  LocalTime now() override { return clock_; }
  // The virtual clock's seconds that passed since the script began (setTime() moves none).
  std::int64_t steadyMilliseconds() override { return passed_ * 1000; }
  int runCommand(const std::vector<std::string>& argv) override;
  int runCommand(const std::vector<std::string>& argv, const CommandNotice& notice) override;

 private:
  struct Step {
    enum class Kind { kKey, kPaste, kAdvance, kIdle, kCheck } kind;
    int value = 0;
    std::function<void()> callback;
    Paste pasted = {};
  };

  void runPendingChecks();
  // The next step that hands something out: a key, a paste, or a clock step.
  Step nextStep();
  void moveClock(long seconds);

  std::deque<Step> steps_;
  LocalTime clock_;
  std::int64_t passed_ = 0;  // seconds the clock steps moved
  int commandStatus_ = 0;
  std::function<void()> commandAction_;
  std::function<void(const Screen&, const Cursor&)> presentHook_;
  int presents_ = 0;
  int repaints_ = 0;
  int beeps_ = 0;
  Screen lastScreen_;
  Cursor lastCursor_;
  std::vector<std::vector<std::string>> commands_;
  std::vector<CommandNotice> notices_;
};

// The local time `seconds` after `time` (any number of days on, or back when negative), with the
// weekday worked out from the new date.
LocalTime addSeconds(const LocalTime& time, long seconds);

}  // namespace folian::video
