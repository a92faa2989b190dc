// The F5 shell of the real program, in bash and in sh: the user's own start-up file is read as
// always, and EXIT, written in any case as the notice asks, brings the main menu back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "admin/maintenance.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Whether any row of the screen shows `text`.
bool screenHas(PtyTerminal& terminal, const std::string& text) {
  // Each row is searched by itself, so a text that wraps onto the next row is not found. 25 is the
  // default height in PtyOptions, which this test keeps.
  for (int row = 0; row < 25; ++row) {
    if (terminal.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

struct ShellCase {
  std::string shell;
  std::string startupName;  // the user's start-up file in HOME
  std::string exitWord;     // what the user types
};

class ShellExitEndToEnd : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellExitEndToEnd, TheUsersStartupIsReadAndExitInAnyCaseReturnsToTheMenu) {
  const ShellCase& c = GetParam();
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  const std::filesystem::path home = dir / "home";
  // A directory of its own, empty at the start, so that whatever is left in it at the end came
  // from the run.
  const std::filesystem::path temporary = dir / "tmp";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(temporary);
  // This prompt differs from the PS1 in the environment below, so seeing it proves that the shell
  // read this file and did not just inherit a prompt.
  const std::string startup = "PS1='own-startup$ '\n";
  writeBytes(home / c.startupName, startup);

  PtyOptions options;
  options.environment = {{"SHELL", c.shell},
                         {"HOME", home.string()},
                         {"TMPDIR", temporary.string()},
                         {"PS1", "inherited$ "}};
  // bash finds .bashrc in HOME by itself, but an interactive sh reads only the file that ENV
  // names.
  if (c.startupName == ".shinit") options.environment["ENV"] = (home / ".shinit").string();
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()}, options);
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send("\r");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));

  terminal.send("\x1b[15~");  // F5
  // Both texts must stand on the screen before anything is typed, as keys sent ahead of the prompt
  // might not reach the shell.
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        return screenHas(terminal, "Enter EXIT to return to \"FOLIAN\"") &&
               screenHas(terminal, "own-startup$ ");
      },
      "the notice, then the prompt of the user's own start-up file"));
  // The terminal echoes the line as typed, with $((6*7)) in it, so "shell-42" can come only from
  // the shell working out the sum.
  terminal.send("echo shell-$((6*7))\r");
  ASSERT_TRUE(terminal.waitFor([&] { return screenHas(terminal, "shell-42"); },
                               "the shell to run a command"));
  // Shells tell command names apart by case, so none of these spellings is the builtin exit by
  // itself.
  terminal.send(c.exitWord + "\r");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>")) << c.exitWord << " in " << c.shell;
  EXPECT_TRUE(terminal.alternateScreen());
  terminal.send("\x1b");
  EXPECT_EQ(terminal.waitExit(), 0);

  // Compared once the program has ended, so a change made on its way out would show too.
  EXPECT_EQ(readBytes(home / c.startupName), startup) << "the user's file is not changed";
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "FOLIAN's start-up file is gone";
}

// Each shell gets the word in capitals and in mixed case, so accepting EXIT alone would fail two
// of the four.
INSTANTIATE_TEST_SUITE_P(BashAndSh, ShellExitEndToEnd,
                         ::testing::Values(ShellCase{"/bin/bash", ".bashrc", "EXIT"},
                                           ShellCase{"/bin/bash", ".bashrc", "eXiT"},
                                           ShellCase{"/bin/sh", ".shinit", "EXIT"},
                                           ShellCase{"/bin/sh", ".shinit", "Exit"}));

}  // namespace
}  // namespace folian::e2e
