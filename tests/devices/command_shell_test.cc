#include "devices/command_shell.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/run_command.h"
#include "support/temp_dir.h"

namespace folian::devices {
namespace {

using testing::TempDir;
using testing::writeBytes;

// Every spelling of EXIT, with the status it should end the shell with.
TEST(CommandShellTest, TheStartupTeachesBashAndShEveryCaseOfExit) {
  TempDir dir;
  writeBytes(dir / ".bashrc", "echo bashrc >> \"$HOME/read\"\n");
  writeBytes(dir / "own-env", "echo own-env >> \"$HOME/read\"\n");
  const std::string home = "HOME='" + dir.path().string() + "' ";
  for (const char* shell : {"bash", "sh"}) {
    const std::string file = (dir / (std::string(shell) + "-startup")).string();
    writeBytes(file, shellStartup(shell, (dir / "own-env").c_str()));
    for (int mask = 0; mask < 16; ++mask) {
      std::string word = "exit";
      for (int i = 0; i < 4; ++i) {
        if ((mask >> i & 1) != 0) word[static_cast<std::size_t>(i)] -= 'a' - 'A';
      }
      const std::string script = home + "; . '" + file + "'; " + word + " 7; exit 0";
      EXPECT_EQ(runProgram({std::string("/bin/") + shell, "-c", script}), 7)
          << shell << " " << word;
    }
  }
  // Each read the user's own start-up file once a run.
  const std::string read = testing::readBytes(dir / "read");
  EXPECT_EQ(read.find("bashrc\n"), 0u) << read;
  EXPECT_NE(read.find("own-env\n"), std::string::npos) << read;
  EXPECT_EQ(shellStartup("zsh", nullptr), "") << "other shells run as they are";
  // A shell started from the F5 shell reads the user's ENV again, or none, not ours.
  const std::string file = (dir / "sh-startup").string();
  const std::string own = (dir / "own-env").string();
  EXPECT_EQ(
      runProgram({"/bin/sh", "-c", home + "; . '" + file + "'; test \"$ENV\" = '" + own + "'"}), 0);
  writeBytes(file, shellStartup("sh", nullptr));
  EXPECT_EQ(runProgram({"/bin/sh", "-c", ". '" + file + "'; test -z \"${ENV+set}\""}), 0);
}

}  // namespace
}  // namespace folian::devices
