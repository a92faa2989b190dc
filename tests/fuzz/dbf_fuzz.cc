// Feeds arbitrary bytes to the table reader as a DBF file: decoding must either refuse the file
// with a DataError or give a layout whose every record can be read and decoded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/date.h"
#include "data/dbf.h"
#include "data/error.h"
#include "data/memory_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folian::data;
  try {
    MemoryEnv env;
    env.setFile("FUZZ.DBF", std::string(reinterpret_cast<const char*>(data), size));
    DbfFile dbf = DbfFile::open(env.openFile("FUZZ.DBF", OpenMode::kRead, false));
    std::string record(dbf.recordLength(), '\0');
    for (std::uint32_t r = 1; r <= dbf.recordCount() && r <= 4096; ++r) {
      dbf.readRecord(r, record.data());
      for (const DbfField& field : dbf.fields()) {
        const std::string value =
            record.substr(field.offset, static_cast<std::size_t>(field.length));
        if (field.type == 'D') (void)toDisplayDate(fromStoredDate(value));
      }
    }
  } catch (const DataError&) {
    // Refused: the expected outcome for most inputs.
  }
  return 0;
}
