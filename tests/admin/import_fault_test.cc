// An import killed at every write and every step it makes, or failing with a full disk or an I/O
// error at every write, sync and rename: afterwards the catalog holds none of the rows or all of
// them, and once it is next opened check finds it sound. Both ways an import writes are taken:
// a few rows beside many records go in as one write step of the engine, more are written with
// the table and its indexes anew and renamed into place.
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
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace folian::admin {
namespace {

using testing::Call;
using testing::Fault;
using testing::TempDir;

const std::string kFewRows =
    "TITLE,AUTHOR,TYPE,DESC\r\n"
    "Imported One,An Author,Novel,first\r\n"
    "Imported Two,An Author,Text,second\r\n"
    "Imported Three,Another,Fiction,third\r\n";
// More than an eighth of the sample's 38 records: written anew and renamed.
const std::string kManyRows = kFewRows +
                              "Imported Four,Another,Novel,fourth\r\n"
                              "Imported Five,Another,Text,fifth\r\n"
                              "Imported Six,A Third,Fiction,sixth\r\n";

struct ImportWay {
  const char* name;
  const std::string* rows;
  bool rewritten;  // the table and its indexes written anew (else one write step)
};

class ImportFaultTest : public ::testing::TestWithParam<ImportWay> {
 protected:
  const std::string& kRows = *GetParam().rows;

  void SetUp() override {
    initCatalogs(dir_.path(), true);
    before_ = tableRecords(dir_ / "REGULAR.DBF");
    // What a whole import leaves, from a folder of its own.
    TempDir whole;
    initCatalogs(whole.path(), true);
    importText(whole.path(), catalog::regularCatalog(), kRows, {});
    after_ = tableRecords(whole / "REGULAR.DBF");
    ASSERT_EQ(after_.size(), before_.size() + (GetParam().rewritten ? 6 : 3));
  }

  // Runs the import in a child through `env` (with `step` after each step of its write); true
  // when the child was ended before the import finished.
  bool endedInChild(const std::function<data::Env&()>& env,
                    const std::function<void(std::string_view)>& step = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        importText(
            dir_.path(), catalog::regularCatalog(), kRows, {}, [](const std::string&) {}, env(),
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
  // records of before or of after. Returns true for after.
  bool expectNoneOrAll(const std::string& when) {
    // Where anything is left, check names what was cut off (whatever else it finds out of step
    // until then).
    const std::vector<std::string> lines = problemLines(checkCatalogs(dir_.path()));
    EXPECT_TRUE(lines.empty() || std::any_of(lines.begin(), lines.end(),
                                             [](const std::string& l) {
                                               return l.find("cut off") != std::string::npos ||
                                                      l.find("a temporary file") !=
                                                          std::string::npos;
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
    return records == after_;
  }

  void restore() {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    initCatalogs(dir_.path(), true);
  }

  TempDir dir_;
  std::vector<std::string> before_, after_;
};

TEST_P(ImportFaultTest, KilledAtAnyWriteLeavesNoneOrAll) {
  for (const Fault fault : {Fault::kExit, Fault::kTornExit}) {
    int write = 1;
    for (;; ++write) {
      const bool ended = endedInChild([&]() -> data::Env& {
        static testing::FaultEnv env(data::posixEnv(), {Call::kWrite, write, fault});
        return env;
      });
      if (!ended) break;
      expectNoneOrAll("killed at write " + std::to_string(write));
      restore();
    }
    EXPECT_GT(write, 5);
    restore();
  }
}

// The steps of the write that renames new files into place (a write step has none of its own).
class RewrittenImportFaultTest : public ImportFaultTest {};

TEST_P(RewrittenImportFaultTest, KilledAfterAnyStepLeavesNoneOrAll) {
  std::vector<std::string> steps;
  {
    TempDir other;
    initCatalogs(other.path(), true);
    importText(
        other.path(), catalog::regularCatalog(), kRows, {}, [](const std::string&) {},
        data::posixEnv(), [&](std::string_view step) { steps.emplace_back(step); });
  }
  ASSERT_GE(steps.size(), 6u);
  bool sawAll = false;
  for (const std::string& at : steps) {
    ASSERT_TRUE(endedInChild([]() -> data::Env& { return data::posixEnv(); },
                             [at](std::string_view name) {
                               if (name == at) ::_exit(0);
                             }));
    sawAll = expectNoneOrAll("killed after step '" + at + "'") || sawAll;
    restore();
  }
  EXPECT_TRUE(sawAll);  // once committed, the next open finishes the import
}

TEST_P(ImportFaultTest, AFullDiskOrAnIOErrorAtAnyWriteSyncOrRenameAddsNothingOrAll) {
  const testing::Calls calls = Call::kWrite | Call::kSync | Call::kSyncFolder | Call::kRename;
  for (const int error : {ENOSPC, EIO}) {
    int call = 1;
    for (;; ++call) {
      testing::FaultEnv env(data::posixEnv(), {calls, call, Fault::kTornFail, error});
      const std::string when =
          std::string(error == EIO ? "EIO" : "ENOSPC") + " at call " + std::to_string(call);
      try {
        importText(
            dir_.path(), catalog::regularCatalog(), kRows, {}, [](const std::string&) {}, env);
      } catch (const data::StepSavedError& saved) {
        // Durable in the journal: the next open writes it in place.
        EXPECT_FALSE(GetParam().rewritten) << when;
        EXPECT_TRUE(expectNoneOrAll(when)) << when;
        restore();
        continue;
      } catch (const data::DataError& failed) {
        const std::string what = failed.what();
        if (!GetParam().rewritten ||
            what.find("the import did not complete") != std::string::npos) {
          // Nothing is left for an open to settle.
          EXPECT_EQ(problemLines(checkCatalogs(dir_.path())), std::vector<std::string>{}) << when;
          EXPECT_EQ(tableRecords(dir_ / "REGULAR.DBF"), before_) << when;
        } else {
          EXPECT_NE(what.find("the import was committed"), std::string::npos)
              << when << ": " << what;
          EXPECT_TRUE(expectNoneOrAll(when)) << when;
        }
        restore();
        continue;
      }
      if (env.count(calls) < call) break;  // every call was made before this one's turn
      // A failure the write can do without (the journal's reserve on a full disk): whole.
      EXPECT_EQ(tableRecords(dir_ / "REGULAR.DBF"), after_) << when;
      restore();
    }
    EXPECT_GT(call, 10);
    EXPECT_EQ(tableRecords(dir_ / "REGULAR.DBF"), after_);
    restore();
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ImportFaultTest,
                         ::testing::Values(ImportWay{"InOneStep", &kFewRows, false},
                                           ImportWay{"Rewritten", &kManyRows, true}),
                         [](const ::testing::TestParamInfo<ImportWay>& info) {
                           return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Rewritten, RewrittenImportFaultTest,
                         ::testing::Values(ImportWay{"Rewritten", &kManyRows, true}),
                         [](const ::testing::TestParamInfo<ImportWay>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace folian::admin
