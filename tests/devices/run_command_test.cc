#include "devices/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace folian::devices {
namespace {

TEST(RunCommandTest, ReturnsTheExitStatus) {
  EXPECT_EQ(runProgram({"true"}), 0);
  EXPECT_EQ(runProgram({"false"}), 1);
  EXPECT_EQ(runProgram({"sh", "-c", "exit 7"}), 7);
  // A shell that cannot find its command says 127 itself: that is a status, not a failure.
  EXPECT_EQ(runProgram({"sh", "-c", "exit 127"}), 127);
}

TEST(RunCommandTest, ProgramThatCannotStartGivesMinusOne) {
  EXPECT_EQ(runProgram({"folian-no-such-program-anywhere"}), -1);
  EXPECT_EQ(runProgram({"/dev/null"}), -1);  // not executable
}

TEST(RunCommandTest, ChildInheritsNoDescriptorOfOurs) {
  const int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  const std::string check = "test ! -e /proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(runProgram({"sh", "-c", check}), 0);
  close(fd);
  EXPECT_EQ(runProgram({"sh", "-c", "test -e /proc/self/fd/2"}), 0);
}

TEST(RunCommandTest, ChildStartsWithDefaultSignalsAndWeSurviveItsInterrupt) {
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved);
  // An ignored signal would stay ignored across exec and the shell would carry on to exit 0.
  EXPECT_EQ(runProgram({"sh", "-c", "kill -PIPE $$; exit 0"}), 128 + SIGPIPE);
  sigaction(SIGPIPE, &saved, nullptr);
  // A Ctrl-C reaches both the child and us: only the child ends.
  EXPECT_EQ(runProgram({"sh", "-c", "kill -INT $PPID; kill -QUIT $PPID; kill -INT $$; exit 0"}),
            128 + SIGINT);
  EXPECT_EQ(runProgram({"true"}), 0);
}

}  // namespace
}  // namespace folian::devices
