// The real program and the terminal it shares with the shell and the commands it runs: keys typed
// ahead never reach the shell, a paste stays in its entry, an invalid byte costs nothing but a
// bell, and Ctrl-Z in the manual or the shell stops the command, not the program.

#include <sys/types.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

// How many rows of the screen read `line` (or, `at_end`, end with it), trailing blanks aside.
int rowsReading(const PtyTerminal& terminal, const std::string& line, bool at_end = false) {
  int rows = 0;
  for (int row = 0; row < 25; ++row) {
    std::string text = terminal.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    if (at_end ? text.ends_with(line) : text == line) ++rows;
  }
  return rows;
}

::testing::AssertionResult showsLine(PtyTerminal& terminal, const std::string& line) {
  return terminal.waitFor([&] { return rowsReading(terminal, line) > 0; },
                          "a row reading \"" + line + "\"");
}

// The processes `pid` started, from /proc.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) children.push_back(child);
  return children;
}

// The one process `pid` started, once there is one; -1 when none came.
pid_t onlyChildOf(PtyTerminal& terminal, pid_t pid) {
  std::vector<pid_t> children;
  const bool came = terminal.waitFor([&] { return (children = childrenOf(pid)).size() == 1; },
                                     "a process started");
  return came ? children.front() : -1;
}

// The fields of /proc/PID/stat after the command name: the state letter (S sleeping, T stopped
// ...), the parent, the process group, the session, the terminal, the terminal's foreground
// process group ...; none when the process is gone.
std::vector<std::string> statOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

char stateOf(pid_t pid) {
  const std::vector<std::string> fields = statOf(pid);
  return fields.empty() ? '?' : fields[0][0];
}

// Once `pid` leads the process group in the terminal's foreground, what is typed reaches it.
::testing::AssertionResult leadsTheForeground(PtyTerminal& terminal, pid_t pid) {
  return terminal.waitFor(
      [&] {
        const std::vector<std::string> fields = statOf(pid);
        const std::string group = std::to_string(pid);
        return fields.size() > 5 && fields[2] == group && fields[5] == group;
      },
      "process " + std::to_string(pid) + " in the foreground");
}

::testing::AssertionResult reachesState(PtyTerminal& terminal, pid_t pid, bool stopped) {
  return terminal.waitFor([&] { return (stateOf(pid) == 'T') == stopped; },
                          "process " + std::to_string(pid) + (stopped ? " stopped" : " running"));
}

// The F5 shell's prompt on the terminal: what is typed from now on is the shell's (what came
// before it may have been typed for FOLIAN, and dropped).
::testing::AssertionResult shellPrompts(PtyTerminal& terminal) {
  return terminal.waitFor(
      [&] {
        if (terminal.alternateScreen()) return false;
        bool notice = false;
        for (int row = 0; row < 25; ++row) {
          const std::string text = terminal.rowText(row);
          if (text.starts_with("Enter EXIT to return to \"FOLIAN\"")) notice = true;
          if (notice && text.starts_with("$ ")) return true;
        }
        return false;
      },
      "the shell's prompt under its notice");
}

void reachTheMainMenu(PtyTerminal& terminal) {
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
}

void writeFile(const std::filesystem::path& path, const std::string& text, bool executable) {
  std::ofstream(path) << text;
  if (executable) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// bash, which runs the line it reads on Enter, as the shell that reads whatever FOLIAN leaves
// in the terminal: after FOLIAN ends, and as its F5 shell. Its line editor asks for bracketed
// pastes of its own unless told not to.
class TypeAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_.path(), true);
    writeFile(dir_ / "inputrc", "set enable-bracketed-paste off\n", false);
    writeFile(dir_ / "shell", "#!/bin/sh\nexec bash --norc --noprofile -i\n", true);
    options_.environment = {{"SHELL", (dir_ / "shell").string()},
                            {"INPUTRC", (dir_ / "inputrc").string()},
                            {"PS1", "$ "},
                            {"HOME", dir_.path().string()}};
  }

  TempDir dir_;
  PtyOptions options_;
};

TEST_F(TypeAheadTest, KeysTypedAheadOfTheShellOrOfTheEndNeverReachTheShell) {
  const std::string script = quoted(FOLIAN_EXE) + " -C " + quoted(dir_.path()) +
                             "; echo FOLIAN ENDED; exec bash --norc --noprofile -i";
  PtyTerminal terminal({"/bin/sh", "-c", script}, options_);
  reachTheMainMenu(terminal);
  EXPECT_TRUE(terminal.pasteBracketed());

  // F5 and a command typed at once: the shell starts, the command typed for FOLIAN is gone.
  terminal.send(std::string(kF5) + "echo LEAKED\r");
  ASSERT_TRUE(shellPrompts(terminal));
  terminal.send("echo DONE\r");
  ASSERT_TRUE(showsLine(terminal, "DONE"));
  EXPECT_EQ(rowsReading(terminal, "LEAKED"), 0) << terminal.dump();
  terminal.send("exit\r");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  EXPECT_TRUE(terminal.pasteBracketed());

  // E and a command typed at once: FOLIAN ends, and the shell after it never sees the command.
  terminal.send("Eecho LEAKED\r");
  ASSERT_TRUE(showsLine(terminal, "FOLIAN ENDED"));
  terminal.send("echo DONE AGAIN\r");
  ASSERT_TRUE(showsLine(terminal, "DONE AGAIN"));
  EXPECT_EQ(rowsReading(terminal, "LEAKED"), 0) << terminal.dump();
  EXPECT_FALSE(terminal.pasteBracketed());
  terminal.send("exit\r");
  EXPECT_EQ(terminal.waitExit(), 0);
}

// 100 lines, with a tab and both kinds of line end, as the title entry shows them: line ends and
// tabs as blanks, upper-cased, cut at its 64 characters.
struct PastedLines {
  std::string text;
  std::string shown;
};

PastedLines hundredLines() {
  PastedLines lines;
  lines.text = "Line\t1\r\n";
  for (int i = 2; i <= 100; ++i) lines.text += "Line " + std::to_string(i) + "\n";
  std::string flat;
  for (int i = 1; i <= 100; ++i) flat += "LINE " + std::to_string(i) + " ";
  lines.shown = flat.substr(0, 64);
  return lines;
}

TEST(PasteEndToEnd, APasteStaysInTheTitleEntryAndAnInvalidByteIsDroppedAtOnce) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  catalog::SharedVariables counts;
  {
    data::Table table(dir.path());
    catalog::countRecords(table, catalog::regularCatalog(), counts);
  }
  const PastedLines lines = hundredLines();
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()});
  reachTheMainMenu(terminal);

  // Outside an entry a paste is nothing: no letter of it carries out an option, no box, no bell.
  terminal.paste(lines.text);
  terminal.send("a");
  ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
  terminal.send(kEnter);  // Novel
  ASSERT_TRUE(rowHas(terminal, 15, "[ Add a Record ]"));
  ASSERT_TRUE(terminal.waitFor(
      [&] { return terminal.cursorVisible() && terminal.cursorRow() == 17; }, "the title entry"));
  EXPECT_EQ(terminal.bells(), 0);

  // A Latin-1 "é": dropped with the bell, and the keys typed with it type at once.
  terminal.send(
      "\xe9"
      "ab");
  ASSERT_TRUE(terminal.waitForText(17, 15, "AB "));
  EXPECT_EQ(terminal.bells(), 1);

  // The paste overwrites the title from its start, up to its end, with one bell for the rest.
  terminal.send(kHome);
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.cursorCol() == 15; }, "the cursor home"));
  terminal.paste(lines.text);
  ASSERT_TRUE(terminal.waitForText(17, 15, lines.shown));
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.bells() == 2; }, "one more bell"));
  EXPECT_EQ(terminal.cursorRow(), 17);
  EXPECT_EQ(terminal.cursorCol(), 78);
  EXPECT_EQ(terminal.text(18, 15, 30), std::string(30, ' ')) << "the author entry untouched";
  EXPECT_TRUE(rowHas(terminal, 15, "[ Add a Record ]"));

  // Saved, it is one record.
  terminal.send(kCtrlEnd);
  ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
  terminal.send(kEsc);
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  terminal.send(kF4);
  EXPECT_TRUE(rowHas(terminal, 14, "Number of Records   :" + rightAligned(counts.HOWMANY + 1, 9)));
  EXPECT_TRUE(rowHas(terminal, 16, "Novel      /" + rightAligned(counts.NOVTYP + 1, 4)));
  EXPECT_EQ(terminal.bells(), 2);
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);

  data::Table table(dir.path());
  table.open("REGULAR", {"RTITLE"});
  table.locate(catalog::kTitle, lines.shown);
  EXPECT_FALSE(table.eof());
}

// The manual is `cat`, so the test can see it run, stop and read.
class CommandsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_.path(), true);
    options_.environment = {{"FOLIAN_MANUAL", "echo MANUAL RUNNING; exec cat"},
                            {"SHELL", "/bin/sh"},
                            {"PS1", "$ "},
                            {"HOME", dir_.path().string()}};
  }

  // F2 from the main menu, up to the manual's first line; its process.
  pid_t startTheManual(PtyTerminal& terminal, pid_t folian) {
    terminal.send(kF2);
    EXPECT_TRUE(terminal.waitFor(
        [&] { return !terminal.alternateScreen() && rowsReading(terminal, "MANUAL RUNNING") > 0; },
        "the manual"));
    const pid_t manual = onlyChildOf(terminal, folian);
    EXPECT_TRUE(leadsTheForeground(terminal, manual));
    return manual;
  }

  // A line typed to the manual comes back from it: the terminal echoes it (after the "^Z" it
  // echoes for a Ctrl-Z) and cat writes it.
  ::testing::AssertionResult manualReads(PtyTerminal& terminal, const std::string& line) {
    terminal.send(line + "\r");
    return terminal.waitFor([&] { return rowsReading(terminal, line, true) == 2; },
                            "\"" + line + "\" read by the manual");
  }

  TempDir dir_;
  PtyOptions options_;
};

// Under a shell with job control, Ctrl-Z in the manual stops it and FOLIAN with it, as a job of
// that shell; fg gives the manual back, with nothing drawn over it. Ctrl-C ends only the manual.
// In the F5 shell, Ctrl-Z stops the shell's command, and neither the shell nor FOLIAN.
TEST_F(CommandsEndToEnd, CtrlZAndCtrlCReachTheCommandAndFgBringsItBack) {
  PtyTerminal terminal({"/bin/bash", "--norc", "--noprofile", "-i"}, options_);
  ASSERT_TRUE(showsLine(terminal, "$"));
  terminal.send(quoted(FOLIAN_EXE) + " -C " + quoted(dir_.path()) + "\r");
  reachTheMainMenu(terminal);
  const pid_t folian = onlyChildOf(terminal, terminal.pid());
  ASSERT_GT(folian, 0);

  const pid_t manual = startTheManual(terminal, folian);
  ASSERT_GT(manual, 0);
  EXPECT_FALSE(terminal.pasteBracketed());
  terminal.send(kCtrlZ);
  ASSERT_TRUE(reachesState(terminal, manual, true));
  ASSERT_TRUE(reachesState(terminal, folian, true));
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        for (int row = 0; row < 25; ++row) {
          if (terminal.rowText(row).find("Stopped") != std::string::npos) return true;
        }
        return false;
      },
      "the shell's word that its job stopped"));
  terminal.send("fg\r");
  ASSERT_TRUE(reachesState(terminal, manual, false));
  ASSERT_TRUE(manualReads(terminal, "typed after fg"));
  EXPECT_FALSE(terminal.alternateScreen()) << "the main menu drawn over the manual";
  EXPECT_EQ(terminal.rowText(21).find("Quit"), std::string::npos);
  terminal.send("\x03");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  EXPECT_TRUE(terminal.alternateScreen());
  EXPECT_TRUE(terminal.pasteBracketed());
  EXPECT_EQ(stateOf(manual), '?') << "the manual has ended";

  terminal.send(kF5);
  ASSERT_TRUE(shellPrompts(terminal));
  const pid_t shell = onlyChildOf(terminal, folian);
  ASSERT_GT(shell, 0);
  terminal.send("cat\r");
  const pid_t command = onlyChildOf(terminal, shell);
  ASSERT_GT(command, 0);
  ASSERT_TRUE(leadsTheForeground(terminal, command));
  terminal.send(kCtrlZ);
  ASSERT_TRUE(reachesState(terminal, command, true));
  // What the shell writes, after its prompt: not the line typed, which the terminal echoes.
  terminal.send("echo SHELL GOES ON $((1 + 1))\r");
  ASSERT_TRUE(terminal.waitFor([&] { return rowsReading(terminal, "SHELL GOES ON 2", true) == 1; },
                               "the shell's answer"));
  EXPECT_NE(stateOf(shell), 'T');
  EXPECT_NE(stateOf(folian), 'T');
  terminal.send("fg\r");
  ASSERT_TRUE(reachesState(terminal, command, false));
  terminal.send("\x04");  // Ctrl-D ends cat
  terminal.send("exit\r");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));

  terminal.send(kEsc);
  ASSERT_TRUE(terminal.waitFor([&] { return stateOf(folian) == '?'; }, "FOLIAN ended"));
  terminal.send("exit\r");
  EXPECT_EQ(terminal.waitExit(), 0);
}

// Started with nothing above it that could continue it, FOLIAN never stops: Ctrl-Z in the manual
// stops the manual only for a moment, and it goes on reading.
TEST_F(CommandsEndToEnd, WithoutAShellAboveCtrlZLeavesTheManualRunning) {
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir_.path().string()}, options_);
  reachTheMainMenu(terminal);
  const pid_t manual = startTheManual(terminal, terminal.pid());
  ASSERT_GT(manual, 0);
  terminal.send(kCtrlZ);
  ASSERT_TRUE(manualReads(terminal, "typed after Ctrl-Z"));
  EXPECT_NE(stateOf(manual), 'T');
  EXPECT_NE(stateOf(terminal.pid()), 'T');
  terminal.send("\x04");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
}

}  // namespace
}  // namespace folian::e2e
