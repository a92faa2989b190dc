// The byte locks of lock_layout.h, the same on the machine (two views of it in this process,
// which the system treats as two programs, and a child process) and in memory: two programs'
// locks stand in each other's way as shared and exclusive locks do, one program's opens of a
// file share theirs, each byte is a lock of its own, and a lock goes with its File.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "data/env.h"
#include "data/error.h"
#include "data/lock_layout.h"
#include "data/memory_env.h"
#include "data/table_lock.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;

constexpr std::uint64_t kHolder = lock::kHolderByte;
constexpr std::uint64_t kPending = lock::kPendingByte;
constexpr std::uint64_t kWrite = lock::kWriteByte;

// Two programs on one file: on the disk, posixEnv() and a view of its own; in memory, a
// MemoryEnv and another program of it.
struct TwoPrograms {
  virtual ~TwoPrograms() = default;
  virtual Env& first() = 0;
  virtual Env& second() = 0;
  virtual std::filesystem::path file() const = 0;
};

struct OnDisk final : TwoPrograms {
  TempDir dir;
  std::unique_ptr<Env> other = newPosixEnv();
  OnDisk() { testing::writeBytes(file(), "table"); }
  Env& first() override { return posixEnv(); }
  Env& second() override { return *other; }
  std::filesystem::path file() const override { return dir / "A.DBF"; }
};

struct InMemory final : TwoPrograms {
  MemoryEnv env;
  std::unique_ptr<MemoryEnv> other = env.anotherProgram();
  InMemory() { env.setFile("A.DBF", "table"); }
  Env& first() override { return env; }
  Env& second() override { return *other; }
  std::filesystem::path file() const override { return "A.DBF"; }
};

class LockTest : public ::testing::TestWithParam<std::function<std::unique_ptr<TwoPrograms>()>> {
 protected:
  std::unique_ptr<TwoPrograms> programs = GetParam()();
  std::unique_ptr<File> open(Env& env) {
    return env.openFile(programs->file(), OpenMode::kReadWrite, false);
  }
};

TEST_P(LockTest, TwoProgramsShareSharedLocksAndNothingElse) {
  Env& a = programs->first();
  Env& b = programs->second();
  const auto readerA = open(a), readerB = open(b);
  EXPECT_TRUE(readerA->tryLock(kWrite, LockKind::kShared));
  EXPECT_TRUE(readerB->tryLock(kWrite, LockKind::kShared));
  const auto writerB = open(b);
  EXPECT_FALSE(readerA->tryLock(kHolder, LockKind::kExclusive) &&
               writerB->tryLock(kHolder, LockKind::kExclusive))
      << "two programs both hold the holder byte exclusively";
  // Each byte is a lock of its own: the write byte's readers keep no one from the holder byte.
  const auto holderB = open(b);
  readerA->unlock(kHolder);
  EXPECT_TRUE(holderB->tryLock(kHolder, LockKind::kExclusive));
  // An exclusive lock under another program's shared one is refused, and again after the
  // shared one is made exclusive by its own program.
  EXPECT_FALSE(readerA->tryLock(kWrite, LockKind::kExclusive));
  readerB->unlock(kWrite);
  EXPECT_TRUE(readerA->tryLock(kWrite, LockKind::kExclusive));
  EXPECT_FALSE(readerB->tryLock(kWrite, LockKind::kShared));
  // Made shared again, it lets the other program's reader in.
  EXPECT_TRUE(readerA->tryLock(kWrite, LockKind::kShared));
  EXPECT_TRUE(readerB->tryLock(kWrite, LockKind::kShared));
}

TEST_P(LockTest, OneProgramsOpensShareTheirLocksUntilTheLastLetsGo) {
  Env& a = programs->first();
  Env& b = programs->second();
  auto first = open(a), second = open(a);
  EXPECT_TRUE(first->tryLock(kHolder, LockKind::kExclusive));
  EXPECT_TRUE(second->tryLock(kHolder, LockKind::kExclusive)) << "the program refused itself";
  EXPECT_TRUE(second->tryLock(kWrite, LockKind::kShared));
  const auto other = open(b);
  first.reset();
  EXPECT_FALSE(other->tryLock(kHolder, LockKind::kShared)) << "let go while an open still held it";
  second.reset();
  EXPECT_TRUE(other->tryLock(kHolder, LockKind::kExclusive)) << "the lock outlived its Files";
  EXPECT_TRUE(other->tryLock(kWrite, LockKind::kExclusive));
}

TEST_P(LockTest, TheHolderLockOfAnOpenRefusesAnotherProgramWithTheMessage) {
  Env& a = programs->first();
  Env& b = programs->second();
  const auto held = a.openFile(programs->file(), OpenMode::kReadWrite, true);
  EXPECT_NO_THROW(a.openFile(programs->file(), OpenMode::kReadWrite, true));
  for (const OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
    try {
      b.openFile(programs->file(), mode, true);
      ADD_FAILURE() << "a second program held the file";
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kLocked);
      EXPECT_EQ(std::string(error.what()),
                "A.DBF: is in use by another program (another FOLIAN or folian-admin has it open)");
    }
  }
  EXPECT_NO_THROW(b.openFile(programs->file(), OpenMode::kRead, false));
}

// A writer of another program waits for a reader (it holds the pending byte); a second reader of
// the reader's program (a backup's check beside its archive) still gets in at once, where waiting
// behind the writer would wait for ever; the writer gets the table once both are gone.
TEST_P(LockTest, ASecondReaderOfAReadingProgramIsNotKeptBehindAWaitingWriter) {
  Env& a = programs->first();
  Env& b = programs->second();
  auto reader = open(a);
  lockForReading(a, *reader);
  const auto writer = open(b);
  ASSERT_TRUE(writer->tryLock(lock::kPendingByte, LockKind::kExclusive));
  EXPECT_FALSE(writer->tryLock(kWrite, LockKind::kExclusive));
  auto second = open(a);
  EXPECT_NO_THROW(lockForReading(a, *second));
  reader.reset();
  EXPECT_FALSE(writer->tryLock(kWrite, LockKind::kExclusive)) << "the second reader let go";
  second.reset();
  EXPECT_TRUE(writer->tryLock(kWrite, LockKind::kExclusive));
}

INSTANTIATE_TEST_SUITE_P(
    Envs, LockTest,
    ::testing::Values([]() -> std::unique_ptr<TwoPrograms> { return std::make_unique<OnDisk>(); },
                      []() -> std::unique_ptr<TwoPrograms> {
                        return std::make_unique<InMemory>();
                      }),
    [](const auto& info) { return info.index == 0 ? "OnDisk" : "InMemory"; });

// A writer's pending and write bytes, taken as one run with one call where this program holds
// neither: all or none against another program, and left to one by one where one is held here.
TEST(ProcessLockTest, ARunOfBytesIsTakenWholeOrNotAtAll) {
  TempDir dir;
  testing::writeBytes(dir / "A.DBF", "table");
  const std::unique_ptr<Env> other = newPosixEnv();
  const auto open = [&](Env& env) {
    return env.openFile(dir / "A.DBF", OpenMode::kReadWrite, false);
  };
  const auto writer = open(posixEnv());
  EXPECT_EQ(writer->tryLockRun(kPending, 2, LockKind::kExclusive), std::optional<bool>(true));
  const auto reader = open(*other);
  EXPECT_FALSE(reader->tryLock(kPending, LockKind::kShared));
  EXPECT_FALSE(reader->tryLock(kWrite, LockKind::kShared));
  EXPECT_EQ(open(posixEnv())->tryLockRun(kPending, 2, LockKind::kExclusive), std::nullopt)
      << "a run with bytes held here was taken at once";
  writer->unlockRun(kPending, 2);
  ASSERT_TRUE(reader->tryLock(kWrite, LockKind::kShared));
  // Refused by the reader's write byte, the run leaves the pending byte free as well.
  EXPECT_EQ(writer->tryLockRun(kPending, 2, LockKind::kExclusive), std::optional<bool>(false));
  EXPECT_TRUE(open(*other)->tryLock(kPending, LockKind::kExclusive));
  // Taken one by one, the bytes are let go as a run all the same.
  reader->unlock(kWrite);
  ASSERT_TRUE(writer->tryLock(kPending, LockKind::kExclusive));
  ASSERT_TRUE(writer->tryLock(kWrite, LockKind::kExclusive));
  writer->unlockRun(kPending, 2);
  EXPECT_TRUE(reader->tryLock(kPending, LockKind::kExclusive));
  EXPECT_TRUE(reader->tryLock(kWrite, LockKind::kExclusive));
}

// A child process is a program of its own: it starts holding none of its parent's locks (its
// copies of the parent's descriptors take none), and the parent's stand in its way.
TEST(ProcessLockTest, AChildProcessIsAnotherProgram) {
  TempDir dir;
  testing::writeBytes(dir / "A.DBF", "table");
  const auto held = posixEnv().openFile(dir / "A.DBF", OpenMode::kReadWrite, true);
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 0;
    try {
      posixEnv().openFile(dir / "A.DBF", OpenMode::kReadWrite, true);
      status = 1;
    } catch (const DataError& error) {
      status = error.kind() == DataError::Kind::kLocked ? 0 : 2;
    }
    const auto file = posixEnv().openFile(dir / "A.DBF", OpenMode::kReadWrite, false);
    if (status == 0 && !file->tryLock(kWrite, LockKind::kExclusive)) status = 3;
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace folian::data
