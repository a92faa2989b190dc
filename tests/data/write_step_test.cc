// Every write of records cut off at every call it makes to the disk: a write or sync that fails
// (a full disk, an I/O error, once or from then on), a kill there (whole or with the write half
// landed), a second kill at every write of the next open that completes it, and a power cut
// there. The indexes have pages of 4 keys, so the writes split and merge pages. After each, the
// table is opened afresh: it and both indexes agree (the index files checked by the independent
// walker), every record is there once, and the cut-off write is whole or absent: whole when it
// had returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/error.h"
#include "data/memory_env.h"
#include "data/ntx.h"
#include "data/table.h"
#include "support/fault_env.h"
#include "support/ntx_walker.h"
#include "table_entries.h"

namespace folian::data {
namespace {

using testing::Call;
using testing::Calls;
using testing::Fault;
using testing::FaultEnv;
using testing::Trigger;

namespace fs = std::filesystem;

const fs::path kFolder = "/catalog";
constexpr int kPageKeys = 4;
constexpr std::uint32_t kRecords = 40;

// One table of the folder and its indexes, each keyed on a field of the same name's letter.
struct TestTable {
  std::string name;
  std::vector<std::string> indexes;
};
const TestTable kBooks{"BOOKS", {"BTITLE", "BTYPE"}};
const TestTable kTrash{"TRASH", {"TTITLE"}};

using Files = std::map<std::string, std::string>;
// The live records of each table, as "TITLE|TYPE".
using Live = std::map<std::string, std::multiset<std::string>>;

std::string title(std::uint32_t i) {
  return "T" + std::to_string(100 + (i * 7) % kRecords);
}
std::string type(std::uint32_t i) {
  static const char* const kTypes[] = {"NOVEL", "TEXT", "POEMS", "ESSAY", "PLAY"};
  return kTypes[i % 5];
}

void writeIndex(MemoryEnv& env, const DbfFile& dbf, const std::string& index,
                std::string_view field) {
  const std::vector<testing::WalkedEntry> entries = testing::entriesOf(dbf, field);
  std::size_t next = 0;
  NtxIndex::buildWithMaxItem(*env.openFile(kFolder / (index + ".NTX"), OpenMode::kCreate, false),
                             field, dbf.findField(field)->length, kPageKeys,
                             [&]() -> std::optional<IndexEntry> {
                               if (next == entries.size()) return std::nullopt;
                               const auto& entry = entries[next++];
                               return IndexEntry{entry.key, entry.record};
                             });
}

// BOOKS with 40 records, records 5, 17 and 30 marked deleted, TRASH with 3, their indexes of
// pages of 4 keys: the bytes of every file.
Files startingFiles() {
  MemoryEnv env;
  std::error_code error;
  env.makeFolder(kFolder, error);
  const std::vector<DbfFieldSpec> fields{{"TITLE", 'C', 12}, {"TYPE", 'C', 8}};
  for (const auto& [shape, records] : {std::pair{kBooks, kRecords}, {kTrash, 3u}}) {
    DbfFile dbf =
        DbfFile::create(env.openFile(kFolder / (shape.name + ".DBF"), OpenMode::kCreate, false),
                        fields, {1999, 1, 2});
    for (std::uint32_t i = 1; i <= records; ++i) {
      std::string record = dbf.blankRecord();
      record.replace(1, title(i).size(), title(i));
      record.replace(13, type(i).size(), type(i));
      dbf.append(record);
    }
    if (shape.name == "BOOKS") {
      for (std::uint32_t r : {5u, 17u, 30u}) dbf.writeInRecord(r, 0, "*");
    }
    for (const std::string& index : shape.indexes) {
      writeIndex(env, dbf, index, index == "BTYPE" ? "TYPE" : "TITLE");
    }
  }
  Files files;
  for (const std::string& name : env.list(kFolder, error)) {
    files[name] = env.fileBytes(kFolder / name);
  }
  return files;
}

void putFiles(MemoryEnv& env, const Files& files) {
  for (const auto& [name, bytes] : files) env.setFile(kFolder / name, bytes);
}

Files filesOf(MemoryEnv& env) {
  std::error_code error;
  Files files;
  for (const std::string& name : env.list(kFolder, error)) {
    files[name] = env.fileBytes(kFolder / name);
  }
  return files;
}

// The tables opened afresh (which completes what a crash left), their live records read, and
// every index checked against its table, by the open and by the walker. Failures name `when`.
Live opened(MemoryEnv& env, const std::string& when) {
  Live live;
  for (const TestTable& shape : {kBooks, kTrash}) {
    std::multiset<std::string>& records = live[shape.name];
    try {
      Table table(kFolder, env);
      table.hold(shape.name, shape.indexes);
      table.open(shape.name, shape.indexes);
      for (; !table.eof(); table.skip()) {
        records.insert(table.field("TITLE") + "|" + table.field("TYPE"));
      }
      EXPECT_EQ(table.countAll(), records.size()) << when << ", " << shape.name;
    } catch (const DataError& error) {
      ADD_FAILURE() << when << ": " << shape.name << " does not open: " << error.what();
      continue;
    }
    const DbfFile dbf =
        DbfFile::open(env.openFile(kFolder / (shape.name + ".DBF"), OpenMode::kRead, false));
    for (const std::string& index : shape.indexes) {
      const std::string& bytes = env.fileBytes(kFolder / (index + ".NTX"));
      // Pages of 4 keys, or of the standard size once a pack has rebuilt the index.
      testing::WalkOptions options;
      options.maxItem =
          bytes.size() > 19 && bytes[18] == kPageKeys && bytes[19] == 0 ? kPageKeys : 0;
      const testing::WalkReport report = testing::walkNtx(bytes, options);
      EXPECT_TRUE(report.problems.empty()) << when << ", " << index << testing::describe(report);
      EXPECT_TRUE(report.entries == testing::entriesOf(dbf, index == "BTYPE" ? "TYPE" : "TITLE"))
          << when << ", " << index << " differs from " << shape.name;
    }
  }
  std::error_code error;
  for (const std::string& name : env.list(kFolder, error)) {
    EXPECT_EQ(name.find("journal"), std::string::npos) << when << ": " << name << " is left";
  }
  return live;
}

std::string describe(const Live& live) {
  std::string out;
  for (const auto& [table, records] : live) {
    out += table + ":";
    for (const std::string& record : records) out += " [" + record + "]";
    out += "\n";
  }
  return out;
}

// The tables an operation works on, open as FOLIAN holds a catalog.
struct Tables {
  explicit Tables(Env& env) : books(kFolder, env), trash(kFolder, env) {
    books.hold(kBooks.name, kBooks.indexes);
    books.open(kBooks.name, kBooks.indexes);
  }
  void openTrash() { trash.open(kTrash.name, kTrash.indexes); }
  Table books;
  Table trash;
};

// One operation and the live records it leaves.
struct Operation {
  const char* name;
  std::function<void(Tables&)> run;
  std::function<void(Live&)> change;
};

std::string record(std::uint32_t i) {
  std::string t = title(i), y = type(i);
  t.resize(12, ' ');
  y.resize(8, ' ');
  return t + "|" + y;
}

std::string stored(std::string t, std::string y) {
  t.resize(12, ' ');
  y.resize(8, ' ');
  return t + "|" + y;
}

void drop(std::multiset<std::string>& records, const std::string& one) {
  records.erase(records.find(one));
}

// The records of titles T100 to T109.
constexpr std::uint32_t kLeastTitles[] = {40, 23, 6, 29, 12, 35, 18, 1, 24, 7};

std::vector<Operation> operations() {
  return {
      {"append",
       [](Tables& t) {
         t.books.appendRecord({{"TITLE", "T1035"}, {"TYPE", "NOVEL"}});
       },
       [](Live& live) { live["BOOKS"].insert(stored("T1035", "NOVEL")); }},
      {"replace TITLE",
       [](Tables& t) {
         ASSERT_TRUE(t.books.goRecord(12));
         t.books.replace("TITLE", "A NEW ONE");
       },
       [](Live& live) {
         drop(live["BOOKS"], record(12));
         live["BOOKS"].insert(stored("A NEW ONE", type(12)));
       }},
      {"replace TYPE",
       [](Tables& t) {
         ASSERT_TRUE(t.books.goRecord(12));
         t.books.replace("TYPE", "ATLAS");
       },
       [](Live& live) {
         drop(live["BOOKS"], record(12));
         live["BOOKS"].insert(stored(title(12), "ATLAS"));
       }},
      {"deletion mark",
       [](Tables& t) {
         ASSERT_TRUE(t.books.goRecord(12));
         t.books.deleteRecord();
       },
       [](Live& live) { drop(live["BOOKS"], record(12)); }},
      {"undelete", [](Tables& t) { t.books.undelete(17); },
       [](Live& live) { live["BOOKS"].insert(record(17)); }},
      {"pack", [](Tables& t) { t.books.pack(); }, [](Live&) {}},
      // Many writes of one table in one step, as an import makes them: the ten least titles
      // out of their pages (borrows and merges), and in among others (splits).
      {"step of several writes",
       [](Tables& t) {
         WriteStep step({&t.books});
         for (std::uint32_t r : kLeastTitles) {
           ASSERT_TRUE(t.books.goRecord(r));
           t.books.replace("TITLE", "Z" + std::to_string(r));
         }
         for (int i = 0; i < 4; ++i) {
           t.books.appendRecord({{"TITLE", "T1" + std::to_string(i) + "5"}, {"TYPE", "TEXT"}});
         }
         step.commit();
       },
       [](Live& live) {
         for (std::uint32_t r : kLeastTitles) {
           drop(live["BOOKS"], record(r));
           live["BOOKS"].insert(stored("Z" + std::to_string(r), type(r)));
         }
         for (int i = 0; i < 4; ++i) {
           live["BOOKS"].insert(stored("T1" + std::to_string(i) + "5", "TEXT"));
         }
       }},
      // A record deleted from one table and its copy appended to another, as one step.
      {"two-table step",
       [](Tables& t) {
         t.openTrash();
         ASSERT_TRUE(t.books.goRecord(12));
         const std::string title = t.books.field("TITLE"), type = t.books.field("TYPE");
         WriteStep step({&t.books, &t.trash});
         t.books.deleteRecord();
         t.trash.appendRecord({{"TITLE", title}, {"TYPE", type}});
         step.commit();
       },
       [](Live& live) {
         drop(live["BOOKS"], record(12));
         live["TRASH"].insert(record(12));
       }},
  };
}

// What a run of `operation` on `env` did: whether it returned (and its tables were closed).
struct Outcome {
  bool returned = false;
  std::string error;
};

Outcome runOperation(const Operation& operation, Env& env) {
  Outcome run;
  try {
    Tables tables(env);
    operation.run(tables);
    run.returned = true;
  } catch (const DataError& error) {
    run.error = error.what();
  }
  return run;
}

class WriteStepTest : public ::testing::Test {
 protected:
  WriteStepTest() : files_(startingFiles()) {
    MemoryEnv env;
    putFiles(env, files_);
    before_ = opened(env, "the starting files");
  }

  Live after(const Operation& operation) const {
    Live live = before_;
    operation.change(live);
    return live;
  }

  // The operation's calls of `kinds`, its open and the closing of its tables included.
  int callsOf(const Operation& operation, Calls kinds) const {
    MemoryEnv memory;
    putFiles(memory, files_);
    FaultEnv counting(memory);
    const Outcome run = runOperation(operation, counting);
    EXPECT_TRUE(run.returned) << operation.name << ": " << run.error;
    return counting.count(kinds);
  }

  // After a run cut off as `when` says: the tables hold what they held before or what the
  // whole operation leaves, the latter when it returned.
  void expectWholeOrAbsent(MemoryEnv& memory, const Operation& operation, const Outcome& run,
                           const std::string& when) const {
    const Live found = opened(memory, when);
    const Live whole = after(operation);
    if (run.returned) {
      EXPECT_EQ(found, whole) << when << ": the operation returned, and is not whole:\n"
                              << describe(found);
    } else {
      EXPECT_TRUE(found == before_ || found == whole)
          << when << ": neither before nor after (" << run.error << "):\n"
          << describe(found);
    }
  }

  Files files_;
  Live before_;
};

constexpr Calls kDiskCalls = Call::kWrite | Call::kTruncate | Call::kSync | Call::kSyncFolder |
                             Call::kRename | Call::kRemove;

TEST_F(WriteStepTest, EachOperationLeavesTheTablesAsItSays) {
  for (const Operation& operation : operations()) {
    MemoryEnv memory;
    putFiles(memory, files_);
    const Outcome run = runOperation(operation, memory);
    ASSERT_TRUE(run.returned) << operation.name << ": " << run.error;
    EXPECT_EQ(opened(memory, operation.name), after(operation)) << operation.name;
  }
}

// The writes split and merge pages.
TEST_F(WriteStepTest, TheOperationsSplitAndMergePages) {
  NtxIndex::Stats made;
  for (const Operation& operation : operations()) {
    MemoryEnv memory;
    putFiles(memory, files_);
    Tables tables(memory);
    operation.run(tables);
    if (!tables.books.isOpen()) continue;
    for (const std::string& index : kBooks.indexes) {
      const NtxIndex::Stats stats = tables.books.indexStats(index);
      made.splits += stats.splits;
      made.merges += stats.merges;
      made.borrows += stats.borrows;
    }
  }
  EXPECT_GT(made.splits, 2u);
  EXPECT_GT(made.merges, 0u);
  EXPECT_GT(made.borrows, 0u);
}

// A write or a sync that fails (a full disk, an I/O error; once, or that call and every one
// after it): the operation says so, or it completed; once the tables are opened again they hold
// what they held before, or all of the operation where it returned (or said it was saved).
TEST_F(WriteStepTest, AFailedWriteOrSyncLeavesTheWriteWholeOrAbsent) {
  for (const Operation& operation : operations()) {
    const int calls = callsOf(operation, Call::kWrite | Call::kSync);
    ASSERT_GT(calls, 3) << operation.name;
    for (const int error : {ENOSPC, EIO}) {
      for (const bool onward : {false, true}) {
        for (int at = 1; at <= calls; ++at) {
          const std::string when = std::string(operation.name) + ", " + std::strerror(error) +
                                   (onward ? " from " : " at ") + "write or sync " +
                                   std::to_string(at);
          MemoryEnv memory;
          putFiles(memory, files_);
          Outcome run;
          bool saved = false;
          {
            FaultEnv failing(
                memory, Trigger{Call::kWrite | Call::kSync, at, Fault::kTornFail, error, onward});
            try {
              Tables tables(failing);
              operation.run(tables);
              run.returned = true;
            } catch (const StepSavedError& failure) {
              saved = true;
              run.error = failure.what();
            } catch (const DataError& failure) {
              run.error = failure.what();
              EXPECT_NE(run.error.find(std::strerror(error)), std::string::npos)
                  << when << ": " << run.error;
            }
          }
          const Live found = opened(memory, when);
          if (run.returned || saved) {
            EXPECT_EQ(found, after(operation)) << when << " (" << run.error << ")";
          } else {
            EXPECT_TRUE(found == before_ || found == after(operation)) << when << ": " << run.error;
          }
        }
      }
    }
  }
}

// A kill before any write or sync, or in the middle of a write; a power cut there.
TEST_F(WriteStepTest, AKillOrAPowerCutAtAnyCallLeavesTheWriteWholeOrAbsent) {
  for (const Operation& operation : operations()) {
    const int calls = callsOf(operation, kDiskCalls);
    for (const Fault kill : {Fault::kCrash, Fault::kTornCrash}) {
      for (const bool powerCut : {false, true}) {
        for (int at = 1; at <= calls; ++at) {
          const std::string when = std::string(operation.name) +
                                   (powerCut ? ", power cut at call " : ", killed at call ") +
                                   std::to_string(at) +
                                   (kill == Fault::kTornCrash ? " (torn)" : "");
          MemoryEnv memory;
          putFiles(memory, files_);
          Outcome run;
          {
            FaultEnv crashing(memory, Trigger{kDiskCalls, at, kill});
            run = runOperation(operation, crashing);
          }
          if (powerCut) memory.cutPower();
          expectWholeOrAbsent(memory, operation, run, when);
        }
      }
    }
  }
}

// The open that completes a killed write, killed itself at each of its writes (whole or torn):
// the open after it ends where an open that was not cut off ends.
TEST_F(WriteStepTest, AKillDuringTheCompletionIsCompletedAgainWithTheSameResult) {
  int completions = 0;
  for (const Operation& operation : operations()) {
    const int calls = callsOf(operation, kDiskCalls);
    for (int at = 1; at <= calls; ++at) {
      MemoryEnv first;
      putFiles(first, files_);
      {
        FaultEnv crashing(first, Trigger{kDiskCalls, at, Fault::kTornCrash});
        runOperation(operation, crashing);
      }
      const Files killed = filesOf(first);
      MemoryEnv clean;
      putFiles(clean, killed);
      const std::string when =
          std::string(operation.name) + ", killed at call " + std::to_string(at);
      const Live expected = opened(clean, when);
      // The completion's own writes, counted on an open that runs to its end.
      MemoryEnv counted;
      putFiles(counted, killed);
      int writes = 0;
      {
        FaultEnv counting(counted);
        Table table(kFolder, counting);
        table.open(kBooks.name, kBooks.indexes);
        writes = counting.count(Call::kWrite | Call::kTruncate);
      }
      if (writes > 0) ++completions;
      for (int again = 1; again <= writes; ++again) {
        for (const Fault kill : {Fault::kCrash, Fault::kTornCrash}) {
          MemoryEnv second;
          putFiles(second, killed);
          {
            FaultEnv crashing(second, Trigger{Call::kWrite | Call::kTruncate, again, kill});
            try {
              Table table(kFolder, crashing);
              table.open(kBooks.name, kBooks.indexes);
            } catch (const DataError&) {
            }
          }
          EXPECT_EQ(opened(second,
                           when + ", the completion killed at its write " + std::to_string(again)),
                    expected)
              << when;
        }
      }
    }
  }
  EXPECT_GT(completions, 10);
}

// A write that returned is durable: a power cut right after it keeps it, without a sync.
TEST_F(WriteStepTest, AWriteThatReturnedSurvivesAPowerCut) {
  for (const Operation& operation : operations()) {
    MemoryEnv memory;
    putFiles(memory, files_);
    Tables tables(memory);
    operation.run(tables);
    memory.cutPower();
    EXPECT_EQ(opened(memory, operation.name), after(operation)) << operation.name;
  }
}

// A two-table step leaves the second table's files unsynced, its bytes in the first table's
// journal; a later write of the second table alone goes into its own journal, and a power cut
// right after the writes keeps both in their order, whichever table is opened first: the first
// table's journal was made the files' own before the second took a step of its own.
TEST_F(WriteStepTest, AStepOfOneTableAfterATwoTableStepSurvivesAPowerCutInItsOrder) {
  for (const bool trashFirst : {true, false}) {
    MemoryEnv memory;
    putFiles(memory, files_);
    {
      Tables t(memory);
      t.openTrash();
      ASSERT_TRUE(t.books.goRecord(12));
      const std::string title = t.books.field("TITLE"), type = t.books.field("TYPE");
      WriteStep step({&t.books, &t.trash});
      t.books.deleteRecord();
      t.trash.appendRecord({{"TITLE", title}, {"TYPE", type}});
      step.commit();
      t.trash.replace("TITLE", "CHANGED");
      memory.cutPower();
    }
    if (trashFirst) Table(kFolder, memory).open(kTrash.name, kTrash.indexes);
    Live whole = before_;
    drop(whole["BOOKS"], record(12));
    whole["TRASH"].insert(stored("CHANGED", type(12)));
    EXPECT_EQ(opened(memory, trashFirst ? "the trash opened first" : "the books opened first"),
              whole);
  }
}

}  // namespace
}  // namespace folian::data
