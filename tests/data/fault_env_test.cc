// The Env the failure tests run on: a fault at a chosen call of a chosen kind, and a crash
// after which nothing changes.
#include "support/fault_env.h"

#include <gtest/gtest.h>

#include <string>

#include "data/error.h"
#include "data/memory_env.h"

namespace folian::testing {
namespace {

using data::DataError;
using data::MemoryEnv;
using data::OpenMode;

void write(data::File& file, std::uint64_t at, std::string_view bytes) {
  file.writeAt(at, bytes.data(), bytes.size());
}

std::string failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const DataError& error) {
    EXPECT_EQ(error.kind(), DataError::Kind::kIOError);
    return error.what();
  }
  return "";
}

// The trigger's call fails as a full disk does and changes nothing (or, torn, lands half); the
// calls of other kinds, and of its kind after it, go through; every call is counted by kind.
TEST(FaultEnvTest, FailsTheChosenCallOfItsKindAndCountsEveryCall) {
  MemoryEnv memory;
  memory.setFile("F", "........");
  for (const Fault fault : {Fault::kFail, Fault::kTornFail}) {
    FaultEnv env(memory, {Call::kWrite | Call::kTruncate, 3, fault});
    const auto file = env.openFile("F", OpenMode::kReadWrite, false);
    write(*file, 0, "AA");
    file->truncate(8);
    EXPECT_NE(failure([&] { write(*file, 2, "BBBB"); }).find("cannot write at offset 2: No space"),
              std::string::npos);
    EXPECT_EQ(memory.fileBytes("F"), fault == Fault::kFail ? "AA......" : "AABB....");
    write(*file, 6, "CC");
    file->sync();
    EXPECT_EQ(env.count(Call::kWrite), 3);
    EXPECT_EQ(env.count(Call::kWrite | Call::kTruncate | Call::kSync | Call::kOpen), 6);
    memory.setFile("F", "........");
  }
}

// With `onward` every counted call from the chosen one fails; calls that answer with an error
// code report it and do nothing.
TEST(FaultEnvTest, FailsEveryCallFromTheChosenOneOnward) {
  MemoryEnv memory;
  memory.setFile("A", "a");
  memory.setFile("B", "b");
  FaultEnv env(memory, {Call::kRename, 2, Fault::kFail, EXDEV, /*onward=*/true});
  std::error_code error;
  env.rename("A", "A2", error);
  EXPECT_FALSE(error);
  for (int i = 0; i < 3; ++i) {
    env.rename("B", "B2", error);
    EXPECT_EQ(error.value(), EXDEV);
  }
  EXPECT_EQ(memory.fileBytes("B"), "b");
  EXPECT_EQ(env.count(Call::kRename), 4);
}

// A crash: the chosen call and every call after it, of any kind, fail and change nothing, as
// they would in a process that died there; the test can then cut the power of what lies below.
TEST(FaultEnvTest, ACrashLeavesEverythingAsItWasAtTheChosenCall) {
  MemoryEnv memory;
  memory.setFile("T", "table");
  FaultEnv env(memory, {Call::kSync, 1, Fault::kCrash});
  const auto file = env.openFile("T", OpenMode::kReadWrite, false);
  write(*file, 0, "TABLE");
  EXPECT_NE(failure([&] { file->sync(); }).find("cut off"), std::string::npos);
  EXPECT_TRUE(env.crashed());
  EXPECT_FALSE(failure([&] { write(*file, 0, "xxxxx"); }).empty());
  EXPECT_FALSE(failure([&] { env.openFile("T", OpenMode::kRead, false); }).empty());
  EXPECT_FALSE(failure([&] { env.today(); }).empty());
  std::error_code error;
  EXPECT_TRUE(env.remove("T", error) == false && error);
  EXPECT_FALSE(env.mayWrite("T"));
  EXPECT_EQ(memory.fileBytes("T"), "TABLE");
  memory.cutPower();
  EXPECT_EQ(memory.fileBytes("T"), "table");  // the write was never synced
}

}  // namespace
}  // namespace folian::testing
