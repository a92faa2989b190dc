#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/date.h"
#include "data/file.h"
#include "data/file_writes.h"

namespace folian::data {

// One field of a table as its descriptor gives it.
struct DbfField {
  std::string name;        // upper case as stored
  char type = 'C';         // C, D, N or L
  int length = 0;          // bytes in the record
  int decimals = 0;        // N only
  std::size_t offset = 0;  // offset within the record (the flag is byte 0)
};

// What the header and the file size say about a table, before anything is trusted.
struct DbfLayout {
  std::uint8_t version = 0;
  Date lastUpdate;
  std::uint32_t count = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::vector<DbfField> fields;
  std::size_t descriptorEnd = 0;  // offset of the 0Dh after the descriptors
  std::uint64_t fileSize = 0;
  // Whole records that stand after the header's count: left by an append that was cut off
  // before it committed the new count. They are not part of the table.
  std::uint64_t uncommittedRecords = 0;
  // Bytes after the last whole record that are not a 1Ah: a record cut off in the middle.
  std::uint64_t partialBytes = 0;

  std::uint64_t recordOffset(std::uint32_t record) const {
    return headerLength + static_cast<std::uint64_t>(record - 1) * recordLength;
  }
  // Where the 1Ah stands right after `count` records.
  std::uint64_t endOfRecords() const { return recordOffset(count + 1); }
};

// Decodes the header and descriptors of `file` in order (length, version, header length,
// descriptors, record length, count against the file size). Throws DataError: kCorruption
// with the numbers for a damaged header or a count the file cannot hold, kUnsupported for a
// memo table or a field type the catalog cannot use. A cut-off record is reported in
// partialBytes, not thrown, so a repair can see it.
DbfLayout decodeDbfLayout(const File& file);

// The header and descriptor bytes of a new, empty table with `fields` (version 03h, code
// page 437, reserved bytes zero), dated `today`. Throws kInvalidArgument for a bad layout.
struct DbfFieldSpec {
  std::string_view name;
  char type;
  int length;
  int decimals = 0;
};
std::string encodeDbfHeader(std::span<const DbfFieldSpec> fields, const Date& today,
                            std::uint32_t count = 0);

// A dBASE III table file: fixed-length records with the deletion flag, read and written as
// the raw bytes of the file (code page 437 bytes are never recoded).
class DbfFile {
 public:
  // Opens a table. Records after the header's count, whole or cut off part way, are an append
  // that was cut off before it counted its record: they are not part of the table (layout()
  // tells of them, for the tools that report and remove them).
  static DbfFile open(std::unique_ptr<File> file);
  // Writes a new empty table into `file` (which must be empty) and opens it.
  static DbfFile create(std::unique_ptr<File> file, std::span<const DbfFieldSpec> fields,
                        const Date& today);

  DbfFile(DbfFile&&) noexcept = default;
  DbfFile& operator=(DbfFile&&) noexcept = default;

  const std::vector<DbfField>& fields() const { return layout_.fields; }
  // The field called `name` (any case), or nullptr.
  const DbfField* findField(std::string_view name) const;
  std::uint32_t recordCount() const { return layout_.count; }
  std::size_t recordLength() const { return layout_.recordLength; }
  const DbfLayout& layout() const { return layout_; }
  File& file() { return *file_; }
  const File& file() const { return *file_; }

  // Reads record `record` (from 1) into `out`, which must hold recordLength() bytes.
  void readRecord(std::uint32_t record, char* out) const;
  // Reads `count` records from `first` into `out` (count * recordLength() bytes): one read.
  void readRecords(std::uint32_t first, std::uint32_t count, char* out) const;
  // Overwrites `bytes` at `offset` within record `record`.
  void writeInRecord(std::uint32_t record, std::size_t offset, std::string_view bytes);
  // Appends a whole record: the record and the 1Ah first, then the header count, so the count
  // never runs ahead of the records. Returns its record number.
  std::uint32_t append(std::string_view record);
  // Cuts the table back to its first `count` records (at most recordCount()), whatever stands
  // after them: the count first, then the end of the file with its 1Ah.
  void cutBackTo(std::uint32_t count);
  // Stores `today` as the date of last update.
  void setLastUpdate(const Date& today);

  // What a write step puts into the file (write_step.h): the images of `records` (record number,
  // whole record bytes, at most one past the last for each new record counted), the count `count`
  // (with the 1Ah after the last record) and, when given, the date of last update. Nothing is
  // written here. REQUIRES: records of recordLength() bytes, numbered up to `count`.
  FileWrites stepWrites(const std::vector<std::pair<std::uint32_t, std::string_view>>& records,
                        std::uint32_t count, const std::optional<Date>& lastUpdate) const;
  // Those writes have reached the file: the table has `count` records from now on.
  void tookStepWrites(std::uint32_t count, std::uint64_t fileSize,
                      const std::optional<Date>& lastUpdate);

  // A record with every field blank.
  std::string blankRecord() const;

 private:
  DbfFile(std::unique_ptr<File> file, DbfLayout layout)
      : file_(std::move(file)), layout_(std::move(layout)) {}
  void checkRecordNumber(std::uint32_t record, std::uint32_t count) const;
  void writeCount(std::uint32_t count);
  // Best effort after a failed write: the file ends at `end` with the 1Ah.
  void restoreEnd(std::uint64_t end) noexcept;

  std::unique_ptr<File> file_;
  DbfLayout layout_;
};

// `value` as field `field` of `dbf` stores it: character fields cut or blank-padded to the
// width, numeric ones right-aligned, date fields "YYYYMMDD" or blank (anything else throws
// kInvalidArgument naming the field).
std::string encodeFieldValue(const DbfFile& dbf, const DbfField& field, std::string_view value);

// A byte as the messages write it: two hex digits and "h" (2Ah).
std::string hexByte(std::uint8_t value);

}  // namespace folian::data
