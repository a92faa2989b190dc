// Writes that fail or are cut off: packs killed at each step and each write, full disks, and
// a second program opening a table in use.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "data/dbf.h"
#include "data/error.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "failing_file.h"
#include "temp_dir.h"

namespace folian::data {
namespace {

using testing::readBytes;
using testing::TempDir;

constexpr int kRecords = 30;

// BOOKS with 30 records, every third one marked deleted, and `indexes` over TYPE and TITLE.
class TableSafetyTest : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  void SetUp() override { build(dir_.path()); }

  void build(const std::filesystem::path& dir, int titleWidth = 20) {
    testing::createTable(dir, "BOOKS", {{"TITLE", 'C', titleWidth}, {"TYPE", 'C', 8}});
    for (const std::string& index : GetParam()) {
      DbfFile dbf = DbfFile::open(openFile(dir / "BOOKS.DBF", OpenMode::kRead));
      auto out = openFile(dir / (index + ".NTX"), OpenMode::kCreate);
      buildIndexFile(*out, dbf, *dbf.findField(index == "BTYPE" ? "TYPE" : "TITLE"));
    }
    Table table(dir);
    table.open("BOOKS", GetParam());
    for (int i = 0; i < kRecords; ++i) {
      table.appendBlank();
      table.replace("TITLE", "TITLE " + std::to_string(100 + (i * 7) % kRecords));
      table.replace("TYPE", i % 2 ? "NOVEL" : "TEXT");
      if (i % 3 == 0) table.deleteRecord();
    }
  }

  // Every file of the folder with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      files[entry.path().filename().string()] = readBytes(entry.path());
    }
    return files;
  }

  void restore(const std::map<std::string, std::string>& files) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files) testing::writeBytes(dir_ / name, bytes);
  }

  // The live titles in the controlling order after opening the table afresh.
  std::multiset<std::string> liveTitles() const {
    Table table(dir_.path());
    table.open("BOOKS", GetParam());
    std::multiset<std::string> titles;
    for (; !table.eof(); table.skip()) titles.insert(table.field("TITLE"));
    EXPECT_EQ(table.countAll(), titles.size());
    return titles;
  }

  std::uint32_t headerCount() const {
    const std::string bytes = readBytes(dir_ / "BOOKS.DBF");
    return static_cast<std::uint8_t>(bytes[4]) | static_cast<std::uint8_t>(bytes[5]) << 8;
  }

  // Runs `pack` in a child process and returns how it ended (waitpid status).
  template <typename Pack>
  int inChild(Pack&& pack) const {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        Table table(dir_.path());
        table.open("BOOKS", GetParam());
        pack(table);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  void expectNoLeftovers() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".pack-"), std::string::npos) << name;
    }
  }

  TempDir dir_;
};

TEST_P(TableSafetyTest, APackKilledAfterAnyStepLeavesEveryCommittedRecord) {
  const auto before = snapshot();
  const std::multiset<std::string> expected = liveTitles();
  ASSERT_EQ(expected.size(), 20u);
  std::vector<std::string> steps = {"journal started", "table written",     "temporaries synced",
                                    "committed",       "renamed BOOKS.DBF", "done"};
  for (const std::string& index : GetParam()) steps.push_back("renamed " + index + ".NTX");
  for (const std::string& step : steps) {
    restore(before);
    const int status = inChild([&](Table& table) {
      table.setPackStepHook([&](std::string_view at) {
        if (at == step) ::raise(SIGKILL);
      });
      table.pack();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << step;
    EXPECT_EQ(liveTitles(), expected) << step;
    const bool committed =
        step != "journal started" && step != "table written" && step != "temporaries synced";
    EXPECT_EQ(headerCount(), committed ? 20u : 30u) << step;
    expectNoLeftovers();
  }
}

TEST_P(TableSafetyTest, APackKilledInTheMiddleOfAnyWriteLeavesEveryCommittedRecord) {
  const auto before = snapshot();
  const std::multiset<std::string> expected = liveTitles();
  int killedAt = 0;
  for (int write = 1;; ++write) {
    restore(before);
    testing::WriteCounter counter(write, testing::Failure::kExit);
    const int status = inChild([&](Table& table) {
      table.setFileOpener(counter.opener());
      table.pack();
    });
    ASSERT_TRUE(WIFEXITED(status)) << write;
    EXPECT_EQ(liveTitles(), expected) << "killed at write " << write;
    expectNoLeftovers();
    if (WEXITSTATUS(status) == 3) break;  // the pack finished before that write
    ASSERT_EQ(WEXITSTATUS(status), 0) << write;
    killedAt = write;
  }
  EXPECT_GE(killedAt, 3);
}

TEST_P(TableSafetyTest, AFullDiskDuringAPackLeavesTheOldFilesAndSaysSo) {
  const auto before = snapshot();
  for (int write = 1;; ++write) {
    testing::WriteCounter counter(write, testing::Failure::kNoSpace);
    Table table(dir_.path());
    table.setFileOpener(counter.opener());
    table.open("BOOKS", GetParam());
    try {
      table.pack();
      EXPECT_GT(write, 3);
      break;
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kIOError) << write;
      const std::string message = error.what();
      EXPECT_NE(message.find("unchanged"), std::string::npos) << message;
      EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
    EXPECT_EQ(snapshot(), before) << "failed at write " << write;
    // The table stays open and usable as it was.
    EXPECT_EQ(table.countAll(), 20u);
  }
  EXPECT_EQ(headerCount(), 20u);
}

TEST(TablePackTest, AFullTmpfsDuringAPackLeavesTheOldFiles) {
  TempDir mountPoint;
  if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    const std::filesystem::path& path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mountPoint.path()};
  // A table that fills most of the 64 KiB, so a packed copy cannot fit beside it.
  testing::createTable(mountPoint.path(), "BOOKS", {{"TITLE", 'C', 250}, {"TYPE", 'C', 8}});
  {
    Table table(mountPoint.path());
    table.open("BOOKS");
    for (int i = 0; i < 200; ++i) {
      table.appendBlank();
      table.replace("TITLE", "TITLE " + std::to_string(i));
      if (i == 0) table.deleteRecord();
    }
  }
  const std::string before = readBytes(mountPoint / "BOOKS.DBF");
  Table table(mountPoint.path());
  table.open("BOOKS");
  try {
    table.pack();
    FAIL() << "the pack fitted";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("unchanged"), std::string::npos) << error.what();
  }
  table.close();
  EXPECT_EQ(readBytes(mountPoint / "BOOKS.DBF"), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_P(TableSafetyTest, ASecondProgramGetsLockedAndChangesNothing) {
  Table table(dir_.path());
  table.open("BOOKS", GetParam());
  const auto before = snapshot();
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      Table second(dir_.path());
      second.open("BOOKS", GetParam());
      ::_exit(1);
    } catch (const DataError& error) {
      const bool plain =
          std::string(error.what()).find("in use by another program") != std::string::npos;
      ::_exit(error.kind() == DataError::Kind::kLocked && plain ? 0 : 2);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Indexes, TableSafetyTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"BTYPE", "BTITLE"}),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("RecordOrder")
                                                     : std::string("TypeAndTitleIndexes");
                         });

}  // namespace
}  // namespace folian::data
