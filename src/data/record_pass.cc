/*
 * Builds the corruption error for a record whose flag byte is neither 20h nor 2Ah, and runs a
 * whole-table pass that checks those bytes alone.
 */
#include "data/record_pass.h"

#include "data/error.h"

namespace folian::data {

void throwBadFlag(const DbfFile& dbf, std::uint32_t record, char flag) {
  throw DataError(DataError::Kind::kCorruption, dbf.file().path(),
                  "record " + std::to_string(record) + " has deletion flag " +
                      hexByte(static_cast<std::uint8_t>(flag)) + " at offset " +
                      std::to_string(dbf.layout().recordOffset(record)) + " (20h or 2Ah expected)");
}

void checkRecordFlags(const DbfFile& dbf) {
  RecordCache records(dbf);
  // Passing no indexes leaves this empty: no key is hashed.
  std::vector<std::uint64_t> none;
  passRecords(records, dbf, {}, none, [](std::uint32_t, const char*) {});
}

}  // namespace folian::data
