// init, reindex and repair killed at every write they make (in a child process, through the
// files they open), each followed by running the same command again: the folder then holds a
// sound catalog with every record. And the locks: the commands that write are refused while a
// FOLIAN session holds the catalog, and work once it is left.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/error.h"
#include "data/table.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace folian::admin {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

using Command = std::function<void(const std::filesystem::path&, data::Env&)>;

// Runs `command` in a child that ends at its `write`-th write. True when it was ended there,
// false when it finished before reaching that write.
bool killedAt(const Command& command, const std::filesystem::path& dir, int write) {
  const pid_t child = ::fork();
  if (child == 0) {
    testing::FaultEnv counter(data::posixEnv(),
                              {testing::Call::kWrite, write, testing::Fault::kTornExit});
    try {
      command(dir, counter);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 4) << "the command failed before write " << write;
  return WEXITSTATUS(status) == 0;
}

std::pair<std::uint64_t, std::uint64_t> recordCounts(const std::filesystem::path& dir) {
  data::Table table(dir);
  catalog::SharedVariables vars;
  catalog::countRecords(table, catalog::regularCatalog(), vars);
  const std::uint64_t regular = vars.HOWMANY;
  catalog::countRecords(table, catalog::computerCatalog(), vars);
  return {regular, vars.HOWMANY};
}

void expectSoundWithEveryRecord(const std::filesystem::path& dir, const std::string& when) {
  EXPECT_EQ(problemLines(checkCatalogs(dir)), std::vector<std::string>{}) << when;
  EXPECT_EQ(recordCounts(dir), (std::pair<std::uint64_t, std::uint64_t>{38, 31})) << when;
}

TEST(MaintenanceKillTest, InitKilledAtAnyWriteLeavesNoCatalogFileAndInitAgainMakesOne) {
  TempDir dir;
  int write = 1;
  for (;
       killedAt([](const auto&d, data::Env&env) { initCatalogs(d, true, env); }, dir.path(), write);
       ++write) {
    const std::string when = "init killed at write " + std::to_string(write);
    // Only init's own leftovers, which the next run recognises: no half catalog to open.
    data::Table table(dir.path());
    catalog::SharedVariables vars;
    EXPECT_THROW(catalog::countRecords(table, catalog::regularCatalog(), vars), data::DataError)
        << when;
    EXPECT_FALSE(problemLines(checkCatalogs(dir.path())).empty()) << when;
    initCatalogs(dir.path(), true);
    expectSoundWithEveryRecord(dir.path(), when);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
  }
  EXPECT_GT(write, 20);
}

TEST(MaintenanceKillTest, ReindexAndRepairKilledAtAnyWriteAreMendedByRunningThemAgain) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  // A catalog each command has work on: a stale index for reindex; for repair, a record count
  // one too low and a record cut off after the last one.
  std::string regular = readBytes(dir / "REGULAR.DBF");
  std::string stale = regular;
  stale.replace(32 + 6 * 32 + 1 + 19 * 277 + 1 + 64 + 40, 4, "TEXT");
  std::string lowCount = regular;
  lowCount[4] = 37;
  lowCount = lowCount.substr(0, lowCount.size() - 1) + " HALF";
  struct Case {
    const char* command;
    std::string damaged;
    Command run;
  };
  const std::vector<Case> cases = {
      {"reindex", stale, [](const auto& d, data::Env& env) { reindexCatalogs(d, env); }},
      {"repair", lowCount, [](const auto& d, data::Env& env) { repairTables(d, env); }},
  };
  const std::string rtype = readBytes(dir / "RTYPE.NTX"), rtitle = readBytes(dir / "RTITLE.NTX");
  for (const Case& c : cases) {
    int write = 1;
    for (;; ++write) {
      writeBytes(dir / "REGULAR.DBF", c.damaged);
      writeBytes(dir / "RTYPE.NTX", rtype);
      writeBytes(dir / "RTITLE.NTX", rtitle);
      if (!killedAt(c.run, dir.path(), write)) break;
      const std::string when = std::string(c.command) + " killed at write " + std::to_string(write);
      for (const char* index : {"RTYPE.NTX", "RTITLE.NTX"}) {
        const std::filesystem::path left = dir / (std::string(index) + ".pack-new");
        if (!std::filesystem::exists(left)) continue;
        // Reported by check, and removed by the next open of the catalog.
        std::string lines;
        for (const std::string& line : problemLines(checkCatalogs(dir.path()))) lines += line;
        EXPECT_NE(lines.find(left.filename().string() + ": a temporary file"), std::string::npos)
            << when << ": " << lines;
        data::Table table(dir.path());
        catalog::SharedVariables vars;
        try {
          catalog::countRecords(table, catalog::regularCatalog(), vars);
        } catch (const data::DataError&) {
          // The stale index is reported; the temporary is gone all the same.
        }
        EXPECT_FALSE(std::filesystem::exists(left)) << when;
      }
      c.run(dir.path(), data::posixEnv());
      if (std::string_view(c.command) == "repair") {
        // The stale type is the repair's own business no more than reindex's: both run here.
        reindexCatalogs(dir.path());
      }
      expectSoundWithEveryRecord(dir.path(), when);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("-new"), std::string::npos) << when;
      }
    }
    EXPECT_GT(write, 2) << c.command;
  }
}

TEST(MaintenanceKillTest, CommandsThatWriteAreRefusedWhileASessionHoldsTheCatalog) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  const std::string rtype = readBytes(dir / "RTYPE.NTX");
  {
    data::Table session(dir.path());
    catalog::SharedVariables vars;
    catalog::countRecords(session, catalog::regularCatalog(), vars);
    session.open(catalog::kUsageTable);  // the main menu's table: the catalog stays held
    for (const auto& [name, command] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"reindex", [&] { reindexCatalogs(dir.path()); }},
             {"repair", [&] { repairTables(dir.path()); }},
             {"init", [&] { initCatalogs(dir.path(), false); }}}) {
      try {
        command();
        FAIL() << name << " ran under a session";
      } catch (const data::DataError& error) {
        if (std::string_view(name) == "init") {
          EXPECT_NE(std::string(error.what()).find("already holds"), std::string::npos);
        } else {
          EXPECT_EQ(error.kind(), data::DataError::Kind::kLocked) << name << ": " << error.what();
          EXPECT_EQ(error.remedy(), data::DataError::Remedy::kLeaveOther) << name;
        }
      }
    }
    EXPECT_EQ(readBytes(dir / "RTYPE.NTX"), rtype);
    session.release();  // F3: the catalog is left (and UTILITY closed with the main menu)
    session.close();
    EXPECT_NO_THROW(reindexCatalogs(dir.path()));
    EXPECT_NO_THROW(repairTables(dir.path()));
  }
}

}  // namespace
}  // namespace folian::admin
