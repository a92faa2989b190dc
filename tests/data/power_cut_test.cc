// The engine on the power-cut Env: what sync() and a pack make durable survives a power cut at
// any call, and what a crash and a power cut leave opens as a sound table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/error.h"
#include "data/memory_env.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "support/fault_env.h"
#include "support/ntx_walker.h"

namespace folian::data {
namespace {

using testing::Fault;
using testing::FaultEnv;

const std::filesystem::path kFolder = "/catalog";
const std::vector<std::string> kIndexes = {"BTITLE", "BTYPE"};

// BOOKS with 30 records, every third marked deleted, and BTITLE and BTYPE, all synced: the
// bytes of each file.
std::map<std::string, std::string> syncedCatalog() {
  MemoryEnv env;
  std::error_code error;
  env.makeFolder(kFolder, error);
  DbfFile dbf = DbfFile::create(env.openFile(kFolder / "BOOKS.DBF", OpenMode::kCreate, false),
                                std::vector<DbfFieldSpec>{{"TITLE", 'C', 20}, {"TYPE", 'C', 8}},
                                {1999, 1, 2});
  buildIndexFile(*env.openFile(kFolder / "BTITLE.NTX", OpenMode::kCreate, false), dbf,
                 *dbf.findField("TITLE"), env);
  buildIndexFile(*env.openFile(kFolder / "BTYPE.NTX", OpenMode::kCreate, false), dbf,
                 *dbf.findField("TYPE"), env);
  Table table(kFolder, env);
  table.open("BOOKS", kIndexes);
  for (int i = 0; i < 30; ++i) {
    table.appendRecord({{"TITLE", "TITLE " + std::to_string(100 + (i * 7) % 30)},
                        {"TYPE", i % 2 ? "NOVEL" : "TEXT"}});
    if (i % 3 == 0) table.deleteRecord();
  }
  table.sync();
  std::map<std::string, std::string> files;
  for (const std::string& name : env.list(kFolder, error)) {
    files[name] = env.fileBytes(kFolder / name);
  }
  return files;
}

void putFiles(MemoryEnv& env, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) env.setFile(kFolder / name, bytes);
}

// The live titles of BOOKS opened afresh with both indexes, each index checked against the
// table by the open and by its first pass, and walked on its own.
std::multiset<std::string> liveTitles(MemoryEnv& env, const std::string& when) {
  Table table(kFolder, env);
  table.open("BOOKS", kIndexes);
  std::multiset<std::string> titles;
  for (; !table.eof(); table.skip()) titles.insert(table.field("TITLE"));
  EXPECT_EQ(table.countAll(), titles.size()) << when;
  for (const std::string& index : kIndexes) {
    const testing::WalkReport report = testing::walkNtx(env.fileBytes(kFolder / (index + ".NTX")));
    EXPECT_TRUE(report.problems.empty()) << when << ", " << index << "\n"
                                         << testing::describe(report);
  }
  return titles;
}

// A pack cut off by a crash at any call, and the power then cut: the next open finds either the
// old files or the packed ones, every live record in them, and no file the pack wrote beside
// them.
TEST(PowerCutTest, APackCrashedAtAnyCallThenAPowerCutKeepsEveryLiveRecord) {
  const std::map<std::string, std::string> synced = syncedCatalog();
  MemoryEnv before;
  putFiles(before, synced);
  const std::multiset<std::string> expected = liveTitles(before, "before the pack");
  ASSERT_EQ(expected.size(), 20u);
  std::set<std::uint32_t> counts;
  int crashes = 0;
  for (int call = 1;; ++call) {
    const std::string when = "crashed at call " + std::to_string(call);
    MemoryEnv memory;
    putFiles(memory, synced);
    {
      FaultEnv crashing(memory, {testing::kEveryCall, call, Fault::kCrash});
      Table table(kFolder, crashing);
      try {
        table.open("BOOKS", kIndexes);
        table.pack();
      } catch (const DataError&) {
        ASSERT_TRUE(crashing.crashed()) << when;
      }
      if (!crashing.crashed()) break;  // the pack ran to its end before that call
    }
    ++crashes;
    memory.cutPower();
    EXPECT_EQ(liveTitles(memory, when), expected) << when;
    const std::string& table = memory.fileBytes(kFolder / "BOOKS.DBF");
    counts.insert(static_cast<std::uint8_t>(table[4]));
    std::error_code error;
    for (const std::string& name : memory.list(kFolder, error)) {
      EXPECT_EQ(name.find(".pack-"), std::string::npos) << when << ": " << name;
    }
  }
  EXPECT_GT(crashes, 20);
  EXPECT_EQ(counts, (std::set<std::uint32_t>{20, 30})) << "both the old and the packed table";

  // The pack that ran to its end is on the disk whatever comes after it.
  MemoryEnv memory;
  putFiles(memory, synced);
  {
    Table table(kFolder, memory);
    table.open("BOOKS", kIndexes);
    table.pack();
  }
  memory.cutPower();
  EXPECT_EQ(liveTitles(memory, "packed, then the power cut"), expected);
  EXPECT_EQ(memory.fileBytes(kFolder / "BOOKS.DBF")[4], 20);
}

// What sync() made durable survives a power cut; the table opens sound with its indexes.
TEST(PowerCutTest, WritesSyncedSurviveAPowerCut) {
  MemoryEnv memory;
  putFiles(memory, syncedCatalog());
  std::multiset<std::string> expected = liveTitles(memory, "before");
  {
    Table table(kFolder, memory);
    table.open("BOOKS", kIndexes);
    for (const char* title : {"SYNCED ONE", "SYNCED TWO"}) {
      table.appendRecord({{"TITLE", title}, {"TYPE", "TEXT"}});
      expected.insert(table.field("TITLE"));
    }
    table.goTop();
    table.deleteRecord();
    expected.erase(expected.begin());
    table.sync();
    table.appendRecord({{"TITLE", "NOT SYNCED"}, {"TYPE", "NOVEL"}});
  }
  memory.cutPower();
  std::multiset<std::string> found = liveTitles(memory, "after the power cut");
  found.erase("NOT SYNCED          ");
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace folian::data
