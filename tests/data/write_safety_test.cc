// Each write the record forms make (an append, a replace, a delete and its pack, a pack) on the
// Regular catalog held as FOLIAN holds it, cut off at every write in turn: killed before the
// write, killed inside it (half its bytes landed), or failed by a full disk. After each the
// catalog is opened again as FOLIAN opens it: it holds the records as they were before the
// operation or as the whole operation leaves them, and its indexes match the table, or are
// reported and rebuilt with every record kept.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/dbf.h"
#include "data/error.h"
#include "data/table.h"
#include "support/fault_env.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"
#include "table_entries.h"

namespace folian::data {
namespace {

using testing::Call;
using testing::Fault;
using testing::TempDir;

// A live record's six fields as stored, in record order.
using Records = std::vector<std::vector<std::string>>;

// One operation of the forms and what it may leave: the records before it, and after it.
struct Operation {
  const char* name;
  std::function<void(Table&)> run;
  Records before, after;
};

std::string describe(const Records& records) {
  std::string out;
  for (const auto& record : records) {
    for (const std::string& field : record) out += "\"" + field + "\" ";
    out += "\n";
  }
  return out;
}

class WriteSafetyTest : public ::testing::Test {
 protected:
  WriteSafetyTest() {
    admin::initCatalogs(base_.path(), /*sample=*/true);
    {
      // A record another session marked deleted and did not pack.
      Table table(base_.path());
      table.open("REGULAR");
      table.skip(4);
      table.deleteRecord();
    }
    for (const auto& entry : std::filesystem::directory_iterator(base_.path())) {
      files_[entry.path().filename().string()] = testing::readBytes(entry.path());
    }
    std::string report;
    original_ = openedRecords(base_.path(), report);
    EXPECT_EQ(original_.size(), 37u) << report;
  }

  // The catalog as FOLIAN opens it: held by the counting, then opened in type order.
  static void holdAsFolian(Table& table) {
    catalog::SharedVariables vars;
    catalog::countRecords(table, catalog::regularCatalog(), vars);
    table.open("REGULAR", {"RTYPE", "RTITLE"});
  }

  // The live records of the catalog opened as FOLIAN opens it (every key checked), after the
  // rebuild folian-admin reindex makes where an index is reported; `report` gets each error.
  static Records openedRecords(const std::filesystem::path& dir, std::string& report) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        Table table(dir);
        holdAsFolian(table);
        table.open("REGULAR", {"RTITLE", "RTYPE"});  // the title index checked at its first open
        table.open("REGULAR");
        Records records;
        for (; !table.eof(); table.skip()) {
          std::vector<std::string>& record = records.emplace_back();
          for (std::string_view field : catalog::kRecordFields)
            record.push_back(table.field(field));
        }
        return records;
      } catch (const DataError& error) {
        report += std::string(error.what()) + "\n";
        if (attempt > 0 || error.remedy() != DataError::Remedy::kRebuildIndexes) break;
        admin::reindexCatalogs(dir);
      }
    }
    return {};
  }

  static void expectIndexesMatch(const std::filesystem::path& dir, const std::string& when) {
    for (const auto& [index, field] :
         {std::pair{"RTYPE.NTX", catalog::kType}, {"RTITLE.NTX", catalog::kTitle}}) {
      const auto report = testing::walkNtx(testing::readBytes(dir / index));
      EXPECT_TRUE(report.problems.empty()) << when << ", " << index << testing::describe(report);
      EXPECT_TRUE(report.entries == testing::entriesFromTable(dir / "REGULAR.DBF", field))
          << when << ", " << index;
    }
  }

  // A fresh copy of the catalog.
  void restore(const TempDir& dir) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files_) testing::writeBytes(dir / name, bytes);
  }

  // What each operation is given and may leave.
  std::vector<Operation> operations() const {
    const auto changed = [this](std::size_t index, std::string_view field, std::string value) {
      Records records = original_;
      const auto at =
          std::find(catalog::kRecordFields.begin(), catalog::kRecordFields.end(), field);
      std::string& stored =
          records[index][static_cast<std::size_t>(at - catalog::kRecordFields.begin())];
      value.resize(stored.size(), ' ');
      stored = value;
      return records;
    };
    Records appended = original_;
    appended.push_back(appended.front());
    appended.back()[0] = changed(0, catalog::kTitle, "A NEW BOOK")[0][0];
    Records deleted = original_;
    deleted.erase(deleted.begin() + 9);
    return {
        {"append",
         [this](Table& table) {
           std::vector<Table::FieldValue> values;
           for (std::size_t i = 0; i < catalog::kRecordFields.size(); ++i) {
             values.push_back({catalog::kRecordFields[i], original_.front()[i]});
           }
           values.front().value = "A NEW BOOK";
           table.appendRecord(values);
         },
         original_, appended},
        {"replace TITLE",
         [](Table& table) {
           ASSERT_TRUE(table.goRecord(11));
           table.replace(catalog::kTitle, "A NEW TITLE");
         },
         original_, changed(9, catalog::kTitle, "A NEW TITLE")},
        {"replace TYPE",
         [](Table& table) {
           ASSERT_TRUE(table.goRecord(11));
           table.replace(catalog::kType, "BIOGRAPHY");
         },
         original_, changed(9, catalog::kType, "BIOGRAPHY")},
        {"delete and pack",
         [](Table& table) {
           ASSERT_TRUE(table.goRecord(11));
           table.deleteRecord();
           table.pack();
         },
         original_, deleted},
        {"pack", [](Table& table) { table.pack(); }, original_, original_},
    };
  }

  // Runs `operation` on the held catalog in a child process whose files fail as `failure` says
  // at write `write`. Returns its exit code: 0 cut off, 3 finished, 4 it threw.
  int inChild(const TempDir& dir, const Operation& operation, int write, Fault failure) const {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        testing::FaultEnv counter(posixEnv(), {Call::kWrite, write, failure});
        Table table(dir.path(), counter);
        holdAsFolian(table);
        operation.run(table);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // After an operation cut off or failed: the catalog opens with what it held before or what
  // the whole operation leaves (`landed` says which, when known), and its indexes match it.
  void expectSafe(const TempDir& dir, const Operation& operation, const std::string& when,
                  std::optional<bool> landed) const {
    std::string report;
    const Records records = openedRecords(dir.path(), report);
    const bool before = records == operation.before, after = records == operation.after;
    EXPECT_TRUE(before || after) << when << ": the catalog holds neither what it held before "
                                 << "nor what the whole operation leaves:\n"
                                 << describe(records) << report;
    if (landed && operation.before != operation.after) {
      EXPECT_EQ(after, *landed) << when << "\n" << report;
    }
    expectIndexesMatch(dir.path(), when);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find("journal"), std::string::npos) << when << ": " << name << " is left";
    }
  }

  TempDir base_;
  std::map<std::string, std::string> files_;
  Records original_;
};

TEST_F(WriteSafetyTest, EveryOperationKilledBeforeOrInsideAnyWriteLosesNothing) {
  const TempDir dir;
  for (const Operation& operation : operations()) {
    for (const Fault failure : {Fault::kExit, Fault::kTornExit}) {
      int cut = 0;
      for (int write = 1;; ++write) {
        const std::string when =
            std::string(operation.name) +
            (failure == Fault::kExit ? ", killed before write " : ", killed inside write ") +
            std::to_string(write);
        restore(dir);
        const int code = inChild(dir, operation, write, failure);
        ASSERT_TRUE(code == 0 || code == 3) << when << ": the child ended with " << code;
        expectSafe(dir, operation, when, code == 3 ? std::optional<bool>(true) : std::nullopt);
        if (code == 3) break;
        ++cut;
      }
      EXPECT_GE(cut, 3) << operation.name;
    }
  }
}

// A full disk at a write: the operation says so, and the catalog keeps what it held before; or
// the write was made whole (written again where it failed in place), or said it was saved.
TEST_F(WriteSafetyTest, EveryOperationOnAFullDiskKeepsTheCatalogAsItWasOrSavesItWhole) {
  const TempDir dir;
  for (const Operation& operation : operations()) {
    int failed = 0;
    for (int write = 1;; ++write) {
      const std::string when =
          std::string(operation.name) + ", full at write " + std::to_string(write);
      restore(dir);
      testing::FaultEnv counter(posixEnv(), {Call::kWrite, write, Fault::kTornFail});
      bool threw = false, saved = false;
      {
        Table table(dir.path(), counter);
        holdAsFolian(table);
        try {
          operation.run(table);
        } catch (const StepSavedError&) {
          saved = true;
        } catch (const DataError& error) {
          threw = true;
          EXPECT_NE(std::string(error.what()).find("No space left"), std::string::npos)
              << when << ": " << error.what();
        }
      }
      if (counter.count(Call::kWrite) < write) break;  // no write failed
      expectSafe(dir, operation, when, !threw || saved);
      if (threw) ++failed;
    }
    EXPECT_GE(failed, 1) << operation.name;
  }
}

// A write cut off once its journal held it is what folian-admin check reports, and reindex,
// opening the table, completes it before it rebuilds the indexes.
TEST_F(WriteSafetyTest, CheckReportsAWriteCutOffAndReindexCompletesIt) {
  const TempDir dir;
  const Operation replace = operations()[2];
  std::vector<std::string> problems;
  for (int write = 1; write < 40 && problems.empty(); ++write) {
    restore(dir);
    ASSERT_EQ(inChild(dir, replace, write, Fault::kTornExit), 0);
    problems = admin::problemLines(admin::checkCatalogs(dir.path()));
  }
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front(),
            "REGULAR.DBF: 1 write a crash cut off is kept in its journal "
            "REGULAR.DBF.write-journal; opening the table completes it");
  admin::reindexCatalogs(dir.path());
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{});
  expectSafe(dir, replace, "after reindex", true);
}

// A disk that fails every write once a write is journalled: the write says it is saved, the
// session makes no other write, and the next open of the held catalog completes it.
TEST_F(WriteSafetyTest, AWriteSavedButNotInPlaceStopsTheWritesUntilTheCatalogIsOpenedAgain) {
  const TempDir dir;
  const Operation replace = operations()[1];
  int saved = 0;
  for (int write = 1; write < 40; ++write) {
    restore(dir);
    testing::FaultEnv counter(posixEnv(), {Call::kWrite, write, Fault::kTornFail, EIO, true});
    {
      Table table(dir.path(), counter);
      holdAsFolian(table);
      try {
        replace.run(table);
        break;  // the whole operation ran
      } catch (const StepSavedError& error) {
        EXPECT_NE(std::string(error.what()).find("opening the table again completes it"),
                  std::string::npos)
            << error.what();
      } catch (const DataError&) {
        continue;  // not journalled: nothing changed
      }
      ++saved;
      ASSERT_TRUE(table.goRecord(12));
      EXPECT_THROW(table.replace(catalog::kTitle, "ANOTHER TITLE"), DataError);
      table.useEnv(posixEnv());
      table.open("REGULAR", {"RTYPE", "RTITLE"});
      ASSERT_TRUE(table.goRecord(11));
      EXPECT_EQ(table.field(catalog::kTitle).substr(0, 11), "A NEW TITLE");
    }
    expectSafe(dir, replace, "failing from write " + std::to_string(write), true);
  }
  EXPECT_GE(saved, 1);
}

}  // namespace
}  // namespace folian::data
