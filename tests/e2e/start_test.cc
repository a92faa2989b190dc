#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "e2e/pty_terminal.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::readBytes;
using testing::TempDir;

const std::string kTitle = "[ \"FOLIAN\" Text/Reference Book And Software Documentation Catalog ]";

// Runs folian with `arguments` (shell words) and stdin from /dev/null; returns the exit code and
// keeps stdout and stderr.
struct CommandRun {
  int status = -1;
  std::string out, err;
};

CommandRun runFolian(const TempDir& dir, const std::string& arguments) {
  const std::string command = std::string("'") + FOLIAN_EXE + "' " + arguments + " </dev/null >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  CommandRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readBytes(dir / "out");
  run.err = readBytes(dir / "err");
  return run;
}

TEST(StartEndToEnd, CommandLine) {
  TempDir dir;
  const CommandRun version = runFolian(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("folian ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');

  const CommandRun help = runFolian(dir, "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"-C DIR", "--version", "FOLIAN_MANUAL", "SHELL", "REGULAR.DBF", "COMPUTER.DBF",
        "UTILITY.DBF", "RTYPE.NTX", "RTITLE.NTX", "CTYPE.NTX", "CTITLE.NTX", "folian-admin"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(help.err.empty());

  const CommandRun unknown = runFolian(dir, "--colour");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--colour"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("Usage:"), std::string::npos) << unknown.err;
  EXPECT_TRUE(unknown.out.empty());

  const CommandRun missingDir = runFolian(dir, "-C '" + (dir / "nowhere").string() + "'");
  EXPECT_EQ(missingDir.status, 2);
  EXPECT_NE(missingDir.err.find("nowhere"), std::string::npos) << missingDir.err;

  const CommandRun noDirGiven = runFolian(dir, "-C");
  EXPECT_EQ(noDirGiven.status, 2);

  // Not on a terminal: a message and status 1, nothing drawn.
  const CommandRun noTerminal = runFolian(dir, "");
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_EQ(noTerminal.err.rfind("folian: ", 0), 0u) << noTerminal.err;
}

TEST(StartEndToEnd, NoticeShowsWithoutCatalogFilesAndAKeyGoesOn) {
  TempDir dir;
  PtyOptions options;
  options.term = "xterm";
  options.directory = "/";
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()}, options);
  ASSERT_TRUE(terminal.waitForText(23, 27, "[ Press Any Key To Continue ]"));
  EXPECT_EQ(terminal.rowText(1), "╔═════" + kTitle + "══════╗");
  EXPECT_EQ(terminal.rowText(23).substr(0, 3), "╚");
  EXPECT_EQ(terminal.rowText(18).substr(terminal.rowText(18).find("Warranty")),
            "Warranty: This program is provided AS IS    ║");
  EXPECT_NE(terminal.rowText(19).find("with no warranty, expressed or"), std::string::npos);
  EXPECT_NE(terminal.rowText(20).find("implied."), std::string::npos);

  // Esc leaves the notice; the next screen ends the program on Esc as well.
  terminal.send("\x1b");
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        return terminal.exited() || terminal.rowText(23).find("Press Any Key") == std::string::npos;
      },
      "the notice to be left"));
  if (!terminal.exited()) terminal.send("\x1b");
  EXPECT_EQ(terminal.waitExit(), 0);

  // The terminal is given back: the alternate screen left and the cursor shown again.
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_FALSE(terminal.alternateScreen());
}

}  // namespace
}  // namespace folian::e2e
