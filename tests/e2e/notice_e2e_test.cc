// The real program's first screen, the notice, as a terminal shows it.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_terminal.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

const std::string kTitle = "[ \"FOLIAN\" Text/Reference Book And Software Documentation Catalog ]";
const std::string kPrompt = "[ Press Any Key To Continue ]";

// The tests declare the TempDir before the PtyTerminal, so the terminal is destroyed first and its
// child is gone before the directory object is.
PtyOptions inDirectory(const TempDir& dir, const std::string& term = "xterm-256color") {
  PtyOptions options;
  options.term = term;
  options.directory = dir.path();
  return options;
}

// Leaves the notice with `key`, waits for the selection screen and ends the program there with
// Esc: exit status 0.
::testing::AssertionResult leaveNoticeAndEnd(PtyTerminal& term, std::string_view key) {
  term.send(key);
  // Esc waits for the selection screen. Sent at once, it could reach the notice along with `key`
  // and leave nothing to end the program with.
  if (auto shown = term.waitForText(8, 5, "Regular "); !shown) return shown;
  term.send("\x1b");
  const std::optional<int> status = term.waitExit();
  // An empty optional compares unequal to 0, so a program still running at the timeout fails here
  // too, reported as status -1.
  if (status != 0) {
    return ::testing::AssertionFailure() << "exit status " << (status ? *status : -1);
  }
  return ::testing::AssertionSuccess();
}

TEST(NoticeE2eTest, TitleInYellowOnBlackWithTheCursorHidden) {
  TempDir dir;  // empty: no table or index file is needed for the notice
  PtyTerminal term({FOLIAN_EXE}, inDirectory(dir));
  ASSERT_TRUE(term.waitForText(23, 27, kPrompt));
  EXPECT_TRUE(term.waitForText(1, 6, kTitle));
  for (int col = 6; col < 6 + 67; ++col) {
    const TermCell cell = term.cell(1, col);
    // Index 11 is bright yellow in the 16-colour palette. The blanks inside the title are checked
    // as well, and the loop stops at the first wrong column.
    ASSERT_EQ(cell.foreground, TermColour::indexed(11))
        << "column " << col << ": " << cell.foreground.describe();
    // Black has to be set as index 0: the terminal's default background comes back from cell() as
    // another kind of colour.
    ASSERT_EQ(cell.background, TermColour::indexed(0))
        << "column " << col << ": " << cell.background.describe();
  }
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_TRUE(term.alternateScreen());
  EXPECT_TRUE(leaveNoticeAndEnd(term, "a"));
}

TEST(NoticeE2eTest, OnAnEightColourTerminalTheTitleIsBoldBrown) {
  TempDir dir;
  PtyTerminal term({FOLIAN_EXE}, inDirectory(dir, "linux"));
  ASSERT_TRUE(term.waitForText(23, 27, kPrompt));
  ASSERT_TRUE(term.waitForText(1, 6, kTitle));
  const TermCell cell = term.cell(1, 6);
  // With eight colours index 11 is out of reach, so the title takes 11 - 8 = 3, brown, and bold
  // stands for the brightness.
  EXPECT_EQ(cell.foreground, TermColour::indexed(3)) << cell.foreground.describe();
  EXPECT_TRUE(cell.bold);
  EXPECT_TRUE(leaveNoticeAndEnd(term, "\r"));
}

TEST(NoticeE2eTest, AnyKeyLeavesItAndTheTerminalIsGivenBackAtTheEnd) {
  struct Row {
    const char* key;
    const char* bytes;
  };
  // A key of several bytes, such as the six of Ctrl-End, must count as one key press. Ctrl-C has
  // to act as a key too, and not end the program from the notice.
  const Row rows[] = {
      {"a letter", "a"}, {"Enter", "\r"},           {"Esc", "\x1b"},    {"F1", "\x1bOP"},
      {"F2", "\x1bOQ"},  {"Ctrl-End", "\x1b[1;5F"}, {"Ctrl-C", "\x03"}, {"Up", "\x1bOA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    TempDir dir;
    PtyTerminal term({FOLIAN_EXE}, inDirectory(dir));
    ASSERT_TRUE(term.waitForText(23, 27, kPrompt));
    EXPECT_TRUE(leaveNoticeAndEnd(term, row.bytes));
    // waitExit, called inside leaveNoticeAndEnd, has read the program's last output, so these
    // flags reflect what it did on its way out.
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_FALSE(term.alternateScreen());
  }
}

TEST(NoticeE2eTest, SigtermWhileShowingGivesTheTerminalBack) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    TempDir dir;
    PtyTerminal term({FOLIAN_EXE}, inDirectory(dir));
    ASSERT_TRUE(term.waitForText(23, 27, kPrompt));
    term.signal(sig);
    // SIGTERM is 15 and SIGHUP 1, giving 143 and 129. waitExit reports the same number for a
    // program killed outright by the signal, so only the two checks below show that the terminal
    // was restored first.
    EXPECT_EQ(term.waitExit(), 128 + sig);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_FALSE(term.alternateScreen());
  }
}

TEST(NoticeE2eTest, TooSmallTerminalShowsTheMessageThenTheNotice) {
  TempDir dir;
  PtyOptions options = inDirectory(dir);
  options.rows = 24;
  PtyTerminal term({FOLIAN_EXE}, options);
  ASSERT_TRUE(
      term.waitForText(0, 0, "FOLIAN needs a terminal of at least 80x25 (this one is 80x24)"));
  term.resize(25, 80);
  ASSERT_TRUE(term.waitForText(23, 27, kPrompt));
  EXPECT_EQ(term.text(1, 6, 67), kTitle);
  EXPECT_TRUE(leaveNoticeAndEnd(term, " "));
}

TEST(NoticeE2eTest, EscOrCtrlCOnTheTooSmallMessageEndTheProgramCleanly) {
  for (const char* key : {"\x1b", "\x03"}) {
    SCOPED_TRACE(key[0] == 0x1b ? "Esc" : "Ctrl-C");
    TempDir dir;
    PtyOptions options = inDirectory(dir);
    options.rows = 20;
    options.cols = 60;
    PtyTerminal term({FOLIAN_EXE}, options);
    ASSERT_TRUE(term.waitForText(1, 0, "Enlarge it, or press Esc to leave FOLIAN."));
    term.send("x");  // any other key is discarded
    term.pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(term.exited());
    term.send(key);
    EXPECT_EQ(term.waitExit(), 0);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_FALSE(term.alternateScreen());
  }
}

TEST(NoticeE2eTest, UnknownMissingOrUnusableTerminalTypeIsReported) {
  const struct {
    const char* term;  // nullptr: TERM unset
    const char* message;
  } rows[] = {
      {"folian-no-such-terminal",
       "folian: the terminal type \"folian-no-such-terminal\" has no terminfo description"},
      {nullptr, "folian: TERM is not set, so the terminal type is not known"},
      {"dumb", "folian: the terminal type \"dumb\" cannot move its cursor"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.term != nullptr ? row.term : "TERM unset");
    TempDir dir;
    PtyOptions options = inDirectory(dir, row.term != nullptr ? row.term : "");
    // This works because setChildEnvironment sets TERM from options.term first and goes through
    // options.environment afterwards.
    if (row.term == nullptr) options.environment["TERM"] = "";  // removes it
    options.without_repeat = false;                             // there is no description to change
    PtyTerminal term({FOLIAN_EXE}, options);
    EXPECT_EQ(term.waitExit(), 1);
    // Read without waiting, since waitExit has drained the output. text() stops at the edge of the
    // row, so a message must fit on one row; the longest takes 79 columns.
    EXPECT_EQ(term.text(0, 0, static_cast<int>(std::string(row.message).size())), row.message)
        << term.dump();
    EXPECT_FALSE(term.alternateScreen());
  }
}

}  // namespace
}  // namespace folian::e2e
