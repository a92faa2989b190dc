// Finding a book in the real programs: in FOLIAN's title picker in a pseudo-terminal, and with
// folian-admin find when what it prints cannot be written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "admin/maintenance.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

constexpr const char* kUp = "\x1bOA";
constexpr const char* kDown = "\x1bOB";

// Locate, "*", "/", a word of an author, Enter, a pick, and the view form of that record: the
// sample holds two copies of THE SALT ROAD by Margaret Ellerby, the second in the attic.
TEST(FindEndToEnd, LocateAllTypesFindAnAuthorAndViewTheRecordPicked) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()});
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 14, "Number of Records"));
  terminal.send("l");
  ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
  terminal.send(kUp);  // from the first type to Return, then to "*"
  terminal.send(kUp);
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 5, "List Of All Items for Type: All Types"));

  terminal.send("/");
  ASSERT_TRUE(rowHas(terminal, 23, "Find:"));
  EXPECT_TRUE(rowHas(terminal, 23, "<◄─┘> Find  <ESC> Close"));
  EXPECT_TRUE(terminal.waitFor([&] { return terminal.cursorVisible(); }, "the cursor shown"));
  terminal.send("Ellerby");
  ASSERT_TRUE(rowHas(terminal, 23, "Find: Ellerby"));
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 5, "Found 2 for \"Ellerby\""));
  EXPECT_TRUE(rowHas(terminal, 7, "1.  THE SALT ROAD"));
  EXPECT_TRUE(rowHas(terminal, 8, "2.  THE SALT ROAD"));
  EXPECT_TRUE(rowHas(terminal, 24, "[ Enter <◄─┘> for Selection, <F1> for Help, <ESC> for Exit ]"));
  EXPECT_FALSE(terminal.cursorVisible());

  terminal.send(kDown);
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 14, "[ VIEW a Record ]"));
  EXPECT_TRUE(rowHas(terminal, 16, "THE SALT ROAD"));
  EXPECT_TRUE(rowHas(terminal, 17, "MARGARET ELLERBY"));
  EXPECT_TRUE(rowHas(terminal, 20, "ATTIC BOX 1"));
  terminal.send("x");
  backToTheMainMenu(terminal);
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
}

// The exit status of folian-admin find on the catalog in `dir`, its standard output `out`, its
// standard error kept in dir/err.
int findInto(const TempDir& dir, int out) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execl(FOLIAN_ADMIN_EXE, FOLIAN_ADMIN_EXE, "find", (dir / "catalog").c_str(), "e", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What find prints goes to a reader that has gone (a pipe into "head -c 0"), or to a full disk:
// the command fails and says so on its standard error.
TEST(FindEndToEnd, AFailedWriteOfWhatWasFoundIsAFailureSaidOnStandardError) {
  TempDir dir;
  admin::initCatalogs(dir / "catalog", true);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);  // the reader has gone
  EXPECT_EQ(findInto(dir, pipeEnds[1]), 2);
  ::close(pipeEnds[1]);
  EXPECT_EQ(testing::readBytes(dir / "err"),
            "folian-admin: cannot write to standard output: Broken pipe\n");

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(findInto(dir, full), 2);
  ::close(full);
  EXPECT_EQ(testing::readBytes(dir / "err"),
            "folian-admin: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace folian::e2e
