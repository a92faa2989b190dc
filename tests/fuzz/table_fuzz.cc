// Feeds arbitrary bytes to the Table as a table, its index and its write journal (held in
// memory): open either refuses with a DataError or gives a table whose walks, counts, locates and
// writes either work or fail with a DataError, never a crash.
//
// The input: two bytes giving the length of the table's bytes (low byte first), the table, then
// the index; where the rest holds the journal's mark "FOLWRIT2", the index ends there and the
// journal, mark and all, is what follows, so the open's completion of the journalled steps and
// the journal's decoder see it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/memory_env.h"
#include "data/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folian::data;
  if (size < 2) return 0;
  const std::size_t tableSize = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string_view rest = bytes.substr(tableSize);
  const std::size_t mark = rest.find("FOLWRIT2");
  const std::filesystem::path folder = "/fuzz";
  for (const std::vector<std::string>& indexes :
       {std::vector<std::string>{}, std::vector<std::string>{"I"}}) {
    MemoryEnv env;
    env.setFile(folder / "T.DBF", std::string(bytes.substr(0, tableSize)));
    env.setFile(folder / "I.NTX", std::string(rest.substr(0, mark)));
    if (mark != std::string_view::npos) {
      env.setFile(folder / "T.DBF.write-journal", std::string(rest.substr(mark)));
    }
    Table table(folder, env);
    try {
      table.open("T", indexes);
      int steps = 0;
      for (table.goTop(); !table.eof() && steps < 2000; table.skip(), ++steps) {
        (void)table.field("TITLE");
      }
      table.skip(-3);
      (void)table.countAll();
      (void)table.count("TITLE", "A");
      table.locate("TITLE", "");
      table.appendBlank();
      table.replace("TITLE", "FUZZ");
      table.deleteRecord();
    } catch (const DataError&) {
      // Refused or failed with a message: expected for most inputs.
    }
  }
  return 0;
}
