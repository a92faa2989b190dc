// The terminal backend as a user's terminal sees it: the driver program of backend_driver.h
// runs on a pseudo-terminal and the screen is read back through a terminal emulator.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "e2e/backend_driver.h"
#include "e2e/pty_terminal.h"

namespace folian::e2e {
namespace {

using std::chrono::milliseconds;

PtyTerminal startDriver(const PtyOptions& options = {}, bool clock = false) {
  return PtyTerminal([clock] { return runBackendDriver(clock); }, options);
}

// The driver draws its whole screen in one present; the last cell written is 24,79.
::testing::AssertionResult waitDrawn(PtyTerminal& term) {
  return term.waitForText(24, 79, "Z");
}

TEST(BackendE2eTest, DrawsGlyphsAndColoursInUtf8) {
  PtyTerminal term([] { return runBackendDriver(false); });
  ASSERT_TRUE(waitDrawn(term));
  EXPECT_TRUE(term.alternateScreen());
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_EQ(term.text(0, 0, 3), "╔══");
  EXPECT_EQ(term.text(0, 78, 2), "═╗");
  // Control bytes are glyphs: nothing moved, nothing rang, the row stays in place.
  EXPECT_EQ(term.text(4, 0, 10), "►◄↑↓•←\u2007⌂♪◙");
  EXPECT_EQ(term.text(24, 79, 1), "Z");

  const TermCell yellow = term.cell(1, 6);
  EXPECT_EQ(yellow.foreground, TermColour::indexed(11)) << yellow.foreground.describe();
  EXPECT_EQ(yellow.background, TermColour::indexed(0)) << yellow.background.describe();
  EXPECT_FALSE(yellow.bold);
  const TermCell bar = term.cell(2, 0);
  EXPECT_EQ(bar.foreground, TermColour::indexed(0)) << bar.foreground.describe();
  EXPECT_EQ(bar.background, TermColour::indexed(7)) << bar.background.describe();
  const TermCell box = term.cell(3, 0);
  EXPECT_EQ(box.foreground, TermColour::indexed(11)) << box.foreground.describe();
  EXPECT_EQ(box.background, TermColour::indexed(1)) << box.background.describe();

  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

TEST(BackendE2eTest, ColoursFollowTheTerminalsDepth) {
  struct Row {
    const char* term;
    const char* no_colour;
    TermColour yellow_foreground;
    bool yellow_bold;
    bool bar_reverse;
  };
  const Row rows[] = {
      {"xterm-256color", "", TermColour::indexed(11), false, false},
      {"linux", "", TermColour::indexed(3), true, false},
      {"screen", "", TermColour::indexed(3), true, false},
      {"xterm-256color", "1", TermColour{}, true, true},
      {"vt100", "", TermColour{}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.term) + (*row.no_colour ? " with NO_COLOR" : ""));
    PtyOptions options;
    options.term = row.term;
    options.environment["NO_COLOR"] = row.no_colour;
    PtyTerminal term = startDriver(options);
    ASSERT_TRUE(waitDrawn(term));
    const TermCell yellow = term.cell(1, 6);
    EXPECT_EQ(yellow.foreground, row.yellow_foreground) << yellow.foreground.describe();
    EXPECT_EQ(yellow.bold, row.yellow_bold);
    EXPECT_EQ(term.cell(2, 0).reverse, row.bar_reverse);
    EXPECT_FALSE(term.cell(4, 0).bold);  // plain grey text stays plain
    term.send("q");
    EXPECT_EQ(term.waitExit(), 0);
  }
}

TEST(BackendE2eTest, NonUtf8LocaleDrawsLinesFromTheAlternateCharacterSet) {
  PtyOptions options;
  options.environment["LANG"] = "C";
  options.environment["LC_ALL"] = "C";
  PtyTerminal term = startDriver(options);
  ASSERT_TRUE(waitDrawn(term));
  // The emulator shows the DEC line glyphs as Unicode: double lines become the single ones.
  EXPECT_EQ(term.text(0, 0, 2), "┌─");
  EXPECT_EQ(term.text(0, 79, 1), "┐") << term.dump();
  EXPECT_EQ(term.text(4, 0, 4), "><^v");
  EXPECT_EQ(term.text(24, 79, 1), "Z");
  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

TEST(BackendE2eTest, KeysArriveAsDosCodes) {
  struct Row {
    const char* bytes;
    const char* shown;
  };
  const Row rows[] = {
      {"\x1bOQ", "key -1"},
      {"\x1b[1;5F", "key 23"},
      {"\x17", "key 23"},
      {"\x1bOA", "key 5"},
      {"\r", "key 13"},
      {"\x03", "key 3"},
      {"\x1a", "key 26"},
      {"\xc3\xa9", "key 386"},
      {"\x1b", "key 27"},
      {"\x7f", "key 8"},
      // Typed characters beyond ASCII: 100h plus their code page 437 byte ("é" 82h, "↑" 18h),
      // and a character the page lacks as 1000000h plus its code point ("€", U+20AC).
      {"\xe2\x86\x91", "key 280"},
      {"\xe2\x82\xac", "key 16785580"},
  };
  PtyTerminal term = startDriver();
  ASSERT_TRUE(waitDrawn(term));
  for (const Row& row : rows) {
    term.send(row.bytes);
    EXPECT_TRUE(term.waitForText(10, 0, std::string(row.shown) + " ")) << "sent " << row.shown;
    term.send("0");  // a different key in between, so each row shows afresh
    ASSERT_TRUE(term.waitForText(10, 0, "key 48"));
  }
  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

TEST(BackendE2eTest, CursorShownAndHiddenByItsShape) {
  PtyTerminal term = startDriver();
  ASSERT_TRUE(waitDrawn(term));
  EXPECT_FALSE(term.cursorVisible());
  term.send("c");
  EXPECT_TRUE(term.waitFor(
      [&] { return term.cursorVisible() && term.cursorRow() == 12 && term.cursorCol() == 5; },
      "the cursor shown at 12,5"));
  term.send("h");
  EXPECT_TRUE(term.waitFor([&] { return !term.cursorVisible(); }, "the cursor hidden"));
  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

TEST(BackendE2eTest, TerminalRestoredOnEveryWayOut) {
  struct Row {
    const char* how;
    const char* key;  // typed, or nullptr to send `sig`
    int sig;
    int status;
  };
  const Row rows[] = {
      {"normal end", "q", 0, 0},
      {"exception unwinding", "t", 0, 2},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
      {"SIGINT", nullptr, SIGINT, 128 + SIGINT},
      {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
      {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT},
      {"SIGBUS", nullptr, SIGBUS, 128 + SIGBUS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    PtyTerminal term = startDriver();
    ASSERT_TRUE(waitDrawn(term));
    ASSERT_TRUE(term.alternateScreen());
    ASSERT_FALSE(term.cursorVisible());
    if (row.key != nullptr) {
      term.send(row.key);
    } else {
      term.signal(row.sig);
    }
    EXPECT_EQ(term.waitExit(), row.status);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_FALSE(term.alternateScreen());
  }
}

TEST(BackendE2eTest, HangUpWithSighupIgnoredEndsInsteadOfSpinning) {
  for (const bool clock : {false, true}) {
    SCOPED_TRACE(clock ? "polling" : "waiting");
    PtyTerminal term([clock] {
      signal(SIGHUP, SIG_IGN);  // as under nohup
      return runBackendDriver(clock);
    });
    ASSERT_TRUE(waitDrawn(term));
    term.hangUp();
    EXPECT_EQ(term.waitExit(), 2);  // the driver caught the backend's error
  }
}

TEST(BackendE2eTest, SmallTerminalShowsOnlyTheMessageUntilBigEnough) {
  PtyTerminal term = startDriver();
  ASSERT_TRUE(waitDrawn(term));
  term.resize(20, 70);
  ASSERT_TRUE(
      term.waitForText(0, 0, "FOLIAN needs a terminal of at least 80x25 (this one is 70x20)"));
  ASSERT_TRUE(term.waitForText(1, 0, "Enlarge it, or press Esc to leave FOLIAN."));
  EXPECT_EQ(term.text(2, 0, 70), std::string(70, ' '));
  term.send("z");  // discarded while too small
  term.pump(milliseconds(100));
  term.resize(25, 80);
  ASSERT_TRUE(waitDrawn(term));
  EXPECT_EQ(term.text(1, 6, 5), "Hello");
  EXPECT_EQ(term.text(0, 0, 2), "╔═");
  EXPECT_EQ(term.text(10, 0, 3), "   ");
  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

TEST(BackendE2eTest, RunCommandLeavesAndComesBack) {
  PtyTerminal term = startDriver();
  ASSERT_TRUE(waitDrawn(term));
  term.send("r");
  ASSERT_TRUE(term.waitForText(11, 0, "status 3 "));
  ASSERT_TRUE(waitDrawn(term));
  EXPECT_TRUE(term.alternateScreen());
  EXPECT_EQ(term.text(1, 6, 5), "Hello");
  EXPECT_EQ(term.text(0, 0, 2), "╔═");
  term.send("x");
  ASSERT_TRUE(term.waitForText(11, 0, "status -1 "));
  // The child that could not start is gone: it never came back into the driver's code.
  std::ifstream children("/proc/" + std::to_string(term.pid()) + "/task/" +
                         std::to_string(term.pid()) + "/children");
  std::string child_list;
  ASSERT_TRUE(children.is_open());
  std::getline(children, child_list);
  EXPECT_EQ(child_list, "");
  term.send("5");  // keys still arrive afterwards
  ASSERT_TRUE(term.waitForText(10, 0, "key 53"));
  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

// The polling clock loop wakes at each whole second and sleeps in between. Prints the CPU time
// the loop used over ten seconds.
TEST(BackendE2eTest, ClockLoopTicksEverySecondWhileIdle) {
  PtyTerminal term = startDriver({}, true);
  ASSERT_TRUE(term.waitFor([&] { return term.text(24, 2, 1) == ":"; }, "the clock"));
  std::set<std::string> seen;
  const auto cpu_before = term.cpuTime();
  const auto scheduled_before = term.scheduledTime();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    term.pump(milliseconds(100));
    seen.insert(term.text(24, 0, 8));
  }
  const auto cpu = term.cpuTime() - cpu_before;
  const auto scheduled = term.scheduledTime() - scheduled_before;
  std::printf("idle clock loop over 10 s: utime+stime %lld ms, on CPU %.3f ms\n",
              static_cast<long long>(cpu.count()), scheduled.count() / 1e6);
  RecordProperty("idle_cpu_ms_per_10s", static_cast<int>(cpu.count()));
  RecordProperty("idle_scheduled_us_per_10s", static_cast<int>(scheduled.count() / 1000));
  // Every second from the first shown to the last, none skipped.
  std::set<int> seconds;
  std::string shown;
  for (const std::string& text : seen) {
    shown += text + " ";
    if (text.size() == 8 && text[2] == ':' && text[5] == ':') {
      seconds.insert(std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 +
                     std::stoi(text.substr(6, 2)));
    }
  }
  ASSERT_FALSE(seconds.empty()) << shown;
  EXPECT_GE(seconds.size(), 9u) << shown;
  if (*seconds.rbegin() - *seconds.begin() < 60) {  // not across midnight
    EXPECT_EQ(static_cast<int>(seconds.size()), *seconds.rbegin() - *seconds.begin() + 1)
        << "a second was skipped: " << shown;
  }
  term.send("q");  // a pending key comes back at once from the poll
  EXPECT_EQ(term.waitExit(), 0);
}

}  // namespace
}  // namespace folian::e2e
