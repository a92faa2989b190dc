// An import killed at every write and every step it makes, or failing with a full disk or an I/O
// error at every write: afterwards the catalog holds none of the rows or all of them, and once
// it is next opened check finds it sound.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "admin/import.h"
#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/error.h"
#include "data/table.h"
#include "import_export_fixture.h"
#include "support/failing_file.h"
#include "support/temp_dir.h"

namespace folian::admin {
namespace {

using testing::TempDir;

const std::string kRows =
    "TITLE,AUTHOR,TYPE,DESC\r\n"
    "Imported One,An Author,Novel,first\r\n"
    "Imported Two,An Author,Text,second\r\n"
    "Imported Three,Another,Fiction,third\r\n";

class ImportFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initCatalogs(dir_.path(), true);
    before_ = tableRecords(dir_ / "REGULAR.DBF");
    // What a whole import leaves, from a folder of its own.
    TempDir whole;
    initCatalogs(whole.path(), true);
    importText(whole.path(), catalog::regularCatalog(), kRows, {});
    after_ = tableRecords(whole / "REGULAR.DBF");
    ASSERT_EQ(after_.size(), before_.size() + 3);
  }

  // Runs the import in a child that `setUp` prepares to end it; true when it was ended before
  // the import finished.
  bool endedInChild(
      const std::function<void(FileOpener&, std::function<void(std::string_view)>&)>& setUp) {
    const pid_t child = ::fork();
    if (child == 0) {
      FileOpener open = openRealFile;
      std::function<void(std::string_view)> step;
      setUp(open, step);
      try {
        importText(
            dir_.path(), catalog::regularCatalog(), kRows, {}, [](const std::string&) {}, open,
            step);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 4) << "the import failed instead";
    return WEXITSTATUS(status) == 0;
  }

  // After an import was ended part way: once the catalog is opened, it is sound and holds the
  // records of before or of after.
  void expectNoneOrAll(const std::string& when) {
    // Where anything is left, check names what was cut off (whatever else it finds out of step
    // until then).
    const std::vector<std::string> lines = problemLines(checkCatalogs(dir_.path()));
    EXPECT_TRUE(lines.empty() ||
                std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("was cut off") != std::string::npos ||
                                     line.find("a temporary file") != std::string::npos;
                            }))
        << when << ": " << ::testing::PrintToString(lines);
    {
      data::Table table(dir_.path());
      catalog::SharedVariables vars;
      catalog::countRecords(table, catalog::regularCatalog(), vars);
    }
    EXPECT_EQ(problemLines(checkCatalogs(dir_.path())), std::vector<std::string>{}) << when;
    const std::vector<std::string> records = tableRecords(dir_ / "REGULAR.DBF");
    EXPECT_TRUE(records == before_ || records == after_)
        << when << ": " << records.size() << " records";
  }

  void restore() {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    initCatalogs(dir_.path(), true);
  }

  TempDir dir_;
  std::vector<std::string> before_, after_;
};

TEST_F(ImportFaultTest, KilledAtAnyWriteLeavesNoneOrAll) {
  for (const testing::Failure failure : {testing::Failure::kKill, testing::Failure::kExit}) {
    int write = 1;
    for (;; ++write) {
      const bool ended = endedInChild([&](FileOpener& open, auto&) {
        static std::optional<testing::WriteCounter> counter;
        counter.emplace(write, failure);
        open = counter->opener();
      });
      if (!ended) break;
      expectNoneOrAll("killed at write " + std::to_string(write));
      restore();
    }
    EXPECT_GT(write, 5);
    restore();
  }
}

TEST_F(ImportFaultTest, KilledAtAnyStepLeavesNoneOrAll) {
  std::vector<std::string> steps;
  {
    TempDir other;
    initCatalogs(other.path(), true);
    importRecords(
        other.path(), catalog::regularCatalog(), "in.csv", readerOf(kRows), {},
        [](const std::string&) {}, openRealFile,
        [&](std::string_view step) { steps.emplace_back(step); });
  }
  ASSERT_GE(steps.size(), 6u);
  bool sawAll = false;
  for (const std::string& at : steps) {
    ASSERT_TRUE(endedInChild([&](FileOpener&, std::function<void(std::string_view)>& step) {
      step = [at](std::string_view name) {
        if (name == at) ::_exit(0);
      };
    }));
    sawAll = sawAll || tableRecords(dir_ / "REGULAR.DBF").size() == after_.size();
    expectNoneOrAll("killed after step '" + at + "'");
    restore();
  }
  EXPECT_TRUE(sawAll);  // once committed, the next open finishes the import
}

TEST_F(ImportFaultTest, AFullDiskOrAnIOErrorAtAnyWriteAddsNothing) {
  for (const testing::Failure failure : {testing::Failure::kNoSpace, testing::Failure::kIOError}) {
    int write = 1;
    for (;; ++write) {
      testing::WriteCounter counter(write, failure);
      try {
        importText(
            dir_.path(), catalog::regularCatalog(), kRows, {}, [](const std::string&) {},
            counter.opener());
      } catch (const data::DataError& error) {
        const std::string when = "failed at write " + std::to_string(write);
        EXPECT_NE(std::string(error.what()).find("the import did not complete"), std::string::npos)
            << when << ": " << error.what();
        // Nothing is left for an open to settle.
        EXPECT_EQ(problemLines(checkCatalogs(dir_.path())), std::vector<std::string>{}) << when;
        EXPECT_EQ(tableRecords(dir_ / "REGULAR.DBF"), before_) << when;
        continue;
      }
      break;
    }
    EXPECT_GT(write, 5);
    EXPECT_EQ(tableRecords(dir_ / "REGULAR.DBF"), after_);
    restore();
  }
}

}  // namespace
}  // namespace folian::admin
