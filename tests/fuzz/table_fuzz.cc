// Feeds arbitrary bytes to the Table as a table and its index (held in memory): open either
// refuses with a DataError or gives a table whose walks, counts, locates and writes either work
// or fail with a DataError, never a crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "data/error.h"
#include "data/memory_file.h"
#include "data/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folian::data;
  if (size < 2) return 0;
  // The first two bytes give the length of the table's bytes; the index takes the rest.
  const std::size_t tableSize = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::map<std::string, std::string> files = {{"T.DBF", bytes.substr(0, tableSize)},
                                              {"I.NTX", bytes.substr(tableSize)}};
  Table table("/nonexistent-fuzz-folder");
  table.setFileOpener([&](const std::filesystem::path& path, OpenMode, bool) {
    return std::unique_ptr<File>(
        std::make_unique<MemoryFile>(path, files[path.filename().string()]));
  });
  for (const std::vector<std::string>& indexes :
       {std::vector<std::string>{}, std::vector<std::string>{"I"}}) {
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
