// Writes a seed corpus for table_fuzz into a folder: a table with its index, and the same with
// a write journal holding a change or an append the files do not hold yet, so the fuzzer starts
// from inputs that reach the open's completion of journalled steps.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/memory_env.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "data/write_journal.h"

int main(int argc, char** argv) {
  using namespace folian::data;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  MemoryEnv env;
  std::error_code error;
  env.makeFolder("/seed", error);
  {
    DbfFile dbf = DbfFile::create(env.openFile("/seed/T.DBF", OpenMode::kCreate, false),
                                  std::vector<DbfFieldSpec>{{"TITLE", 'C', 10}}, {2026, 1, 2});
    buildIndexFile(*env.openFile("/seed/I.NTX", OpenMode::kCreate, false), dbf,
                   *dbf.findField("TITLE"), env);
  }
  {
    Table table("/seed", env);
    table.open("T", {"I"});
    for (const char* title : {"ALPHA", "BRAVO", "CHARLIE"}) table.appendRecord({{"TITLE", title}});
  }
  const std::string table = env.fileBytes("/seed/T.DBF"), index = env.fileBytes("/seed/I.NTX");
  const auto seed = [&](const std::string& name, const std::string& journal) {
    std::string bytes{static_cast<char>(table.size() & 0xFF), static_cast<char>(table.size() >> 8)};
    std::ofstream(dir / name, std::ios::binary) << bytes + table + index + journal;
  };
  // The journal a write leaves while its table is open: its steps, which the open completes
  // over the files as they were before them.
  const auto journalOf = [&](const std::function<void(Table&)>& write) {
    MemoryEnv copy;
    copy.setFile("/seed/T.DBF", table);
    copy.setFile("/seed/I.NTX", index);
    Table open("/seed", copy);
    open.open("T", {"I"});
    write(open);
    // The run of steps alone, without the zeros the file is reserved with.
    std::string steps;
    for (const JournalStep& step :
         decodeJournalSteps(copy.fileBytes("/seed/T.DBF.write-journal"))) {
      steps += encodeJournalStep(step);
    }
    return steps;
  };
  seed("table-index", "");
  seed("table-index-journal-change", journalOf([](Table& t) {
         t.goRecord(2);
         t.replace("TITLE", "ZULU");
       }));
  seed("table-index-journal-append", journalOf([](Table& t) {
         t.appendRecord({{"TITLE", "DELTA"}});
       }));
  return 0;
}
