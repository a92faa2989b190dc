// Writes a seed corpus for table_fuzz into a folder: a table with its index, and the same with
// a write journal holding a cut-off change or a cut-off append, so the fuzzer starts from inputs
// that reach the take-back of a cut-off write.

#include <cstdio>
#include <filesystem>
#include <fstream>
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
  std::string before;
  {
    Table table("/seed", env);
    table.open("T", {"I"});
    for (const char* title : {"ALPHA", "BRAVO", "CHARLIE"}) table.appendRecord({{"TITLE", title}});
    table.goRecord(2);
    before = " " + table.field("TITLE");
    table.replace("TITLE", "ZULU");  // the change the journal below takes back
  }
  const std::string table = env.fileBytes("/seed/T.DBF"), index = env.fileBytes("/seed/I.NTX");
  const auto seed = [&](const std::string& name, const std::string& journal) {
    std::string bytes{static_cast<char>(table.size() & 0xFF), static_cast<char>(table.size() >> 8)};
    std::ofstream(dir / name, std::ios::binary) << bytes + table + index + journal;
  };
  seed("table-index", "");
  seed("table-index-journal-change", encodeRecordWrite({2, 3, before, " ZULU      ", {"I.NTX"}}));
  seed("table-index-journal-append", encodeRecordWrite({4, 3, "", " DELTA     ", {"I.NTX"}}));
  return 0;
}
