// init crashed at every call it makes in turn (through the fault Env over the power-cut one),
// the power then cut: the folder holds the whole catalog or none of it, and where check finds
// anything, init again makes the catalog sound, with every record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/catalog_files.h"
#include "catalog/counting.h"
#include "data/error.h"
#include "data/memory_env.h"
#include "data/table.h"
#include "support/fault_env.h"

namespace folian::admin {
namespace {

const std::filesystem::path kFolder = "/catalog";

std::uint64_t records(data::Env& env, const catalog::Catalog& catalog) {
  data::Table table(kFolder, env);
  catalog::SharedVariables vars;
  catalog::countRecords(table, catalog, vars);
  return vars.HOWMANY;
}

TEST(MaintenancePowerCutTest, InitCrashedAtAnyCallThenAPowerCutLeavesAWholeCatalogOrNone) {
  int crashes = 0, whole = 0;
  for (int call = 1;; ++call) {
    const std::string when = "init crashed at call " + std::to_string(call);
    data::MemoryEnv memory;
    std::error_code error;
    memory.makeFolder(kFolder, error);
    memory.syncFolder("/");
    {
      testing::FaultEnv crashing(memory, {testing::kEveryCall, call, testing::Fault::kCrash});
      try {
        initCatalogs(kFolder, true, crashing);
      } catch (const data::DataError&) {
        ASSERT_TRUE(crashing.crashed()) << when;
      }
      if (!crashing.crashed()) break;  // init ran to its end before that call
    }
    ++crashes;
    memory.cutPower();
    int found = 0;
    for (const std::filesystem::path& path : catalog::catalogPaths(memory, kFolder)) {
      found += data::fileExists(memory, path) ? 1 : 0;
    }
    ASSERT_TRUE(found == 0 || found == 7) << when << ": " << found << " of the seven files";
    if (found == 0) {
      EXPECT_THROW(records(memory, catalog::regularCatalog()), data::DataError) << when;
    } else {
      ++whole;
    }
    // What check finds is only what init again mends: none of the files, or init's journal.
    const std::vector<Problem> problems = checkCatalogs(kFolder, memory);
    for (const Problem& problem : problems) {
      EXPECT_TRUE(problem.remedy == data::DataError::Remedy::kFinishInit ||
                  problem.remedy == data::DataError::Remedy::kCreateCatalog)
          << when << ": " << problem.text;
    }
    if (!problems.empty()) initCatalogs(kFolder, true, memory);
    EXPECT_EQ(problemLines(checkCatalogs(kFolder, memory)), std::vector<std::string>{}) << when;
    EXPECT_EQ(records(memory, catalog::regularCatalog()), 38u) << when;
    EXPECT_EQ(records(memory, catalog::computerCatalog()), 31u) << when;
  }
  EXPECT_GT(crashes, 50);
  EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace folian::admin
