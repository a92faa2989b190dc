/*
 * Reads and writes dBASE III table files: a header, field descriptors closed by 0Dh, records of
 * one length and a closing 1Ah. Opening a file decodes its header into a DbfLayout and refuses
 * lengths, fields or a count that contradict each other or the file size. Later reads and writes
 * take their file offsets from that layout, so it must follow the file whenever the count moves.
 * The header's count decides which records exist, so append writes the record before the count.
 * stepWrites only lists writes for its caller, and tookStepWrites then updates the layout.
 */
#include "data/dbf.h"

#include <algorithm>
#include <limits>

#include "data/ascii.h"
#include "data/dbf_format.h"
#include "data/error.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// More fields than any table has: the descriptors are looked for within this many.
constexpr std::size_t kMostFields = 255;

// Low byte first, as the format stores its numbers: 61h 00h is 97. The casts to unsigned keep a
// byte above 7Fh from being sign-extended into the high bits.
std::uint16_t get16(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

// Starts at the highest byte, which stands last, and shifts it up as the lower ones follow: 03h
// 00h 00h 00h gives 3.
std::uint32_t get32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

void put16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The year is stored as one byte counted from 1900, so 1988 becomes 88 and 2024 becomes 124. Years
// outside 1900 to 2155 are held at the nearest end instead of wrapping.
std::string dateBytes(const Date& date) {
  const int year = std::clamp(date.year - 1900, 0, 255);
  return {static_cast<char>(year), static_cast<char>(date.month), static_cast<char>(date.day)};
}

// Checks one field's type and length; `where` names it in messages.
void checkFieldKind(const std::filesystem::path& path, const std::string& where, char type,
                    int length, int decimals, Kind badLength) {
  // The caller picks the error kind for a bad length: corruption when the descriptor came from a
  // file, an invalid argument when a new table is being described. An unsupported type is
  // kUnsupported in both cases.
  auto bad = [&](const std::string& what) { throw DataError(badLength, path, where + what); };
  switch (type) {
    case 'C':
      if (length < 1 || length > dbf::kMaxCharacterLength) {
        bad(" is a character field of length " + std::to_string(length) + " (1 to 254 allowed)");
      }
      return;
    case 'D':
      if (length != dbf::kDateLength) {
        bad(" is a date field of length " + std::to_string(length) + " (8 required)");
      }
      return;
    case 'L':
      if (length != dbf::kLogicalLength) {
        bad(" is a logical field of length " + std::to_string(length) + " (1 required)");
      }
      return;
    case 'N':
      if (length < 1 || length > dbf::kMaxNumericLength || decimals >= length) {
        bad(" is a numeric field of length " + std::to_string(length) + " with " +
            std::to_string(decimals) + " decimals (length 1 to 20, fewer decimals)");
      }
      return;
    case 'M':
      throw DataError(Kind::kUnsupported, path,
                      where + " is a memo field; the catalog has no memo fields");
    default:
      throw DataError(Kind::kUnsupported, path,
                      where + " has type '" + std::string(1, type) +
                          "'; only C, D, N and L fields are supported");
  }
}

// Decodes the descriptor at `offset` of the header. `recordOffset` is where the field's bytes
// start within a record; the descriptor's own bytes are not asked for it, so the caller has to add
// up the lengths of the fields before it.
DbfField decodeField(const std::filesystem::path& path, const std::string& header,
                     std::size_t offset, std::size_t recordOffset) {
  const std::string where = "field descriptor at offset " + std::to_string(offset);
  std::string name;
  for (std::size_t i = 0; i < dbf::kFieldNameSize; ++i) {
    const char c = header[offset + dbf::kFieldNameOffset + i];
    // The name ends at its first zero byte; whatever follows in the name's space is ignored.
    if (c == '\0') break;
    if (!isNameCharacter(c)) {
      throw DataError(Kind::kCorruption, path,
                      where + ": the name holds byte " + hexByte(static_cast<std::uint8_t>(c)));
    }
    name += c;
  }
  if (name.empty() || name.size() > dbf::kMaxNameLength) {
    throw DataError(Kind::kCorruption, path,
                    where + ": the field name is " + (name.empty() ? "empty" : "longer than 10"));
  }
  DbfField field;
  field.name = name;
  field.type = header[offset + dbf::kFieldTypeOffset];
  field.length = static_cast<std::uint8_t>(header[offset + dbf::kFieldLengthOffset]);
  field.decimals = static_cast<std::uint8_t>(header[offset + dbf::kFieldDecimalsOffset]);
  field.offset = recordOffset;
  checkFieldKind(path, where + " (" + name + ")", field.type, field.length, field.decimals,
                 Kind::kCorruption);
  return field;
}

}  // namespace

// Gives exactly the field's width in bytes, cutting a longer value at the end. Numbers are set to
// the right and everything else to the left: in a field of width 5, "42" becomes "   42" for type
// N and "42   " for type C.
std::string encodeFieldValue(const DbfFile& dbf, const DbfField& field, std::string_view value) {
  const auto width = static_cast<std::size_t>(field.length);
  std::string out(value.substr(0, std::min(value.size(), width)));
  if (field.type == 'N') return std::string(width - out.size(), ' ') + out;
  out.resize(width, ' ');
  // A date field takes either all blanks, the empty date, or eight digits of a real date. The
  // padded text is what gets tested, so "1988" fails because of its four trailing blanks.
  if (field.type == 'D' && out != std::string(width, ' ') && fromStoredDate(out).empty()) {
    throw DataError(Kind::kInvalidArgument, dbf.file().path(),
                    "\"" + std::string(value) + "\" is not a date for field " + field.name);
  }
  return out;
}

std::string hexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The upper four bits pick the first digit and the lower four the second, so 26 gives "1Ah".
  return std::string{kDigits[value >> 4], kDigits[value & 15]} + "h";
}

namespace {

// The 32 bytes of the header: version, date, count and the two lengths. `header` holds them.
void decodeHeader(const std::filesystem::path& path, const std::string& header, DbfLayout& layout) {
  layout.version = static_cast<std::uint8_t>(header[dbf::kVersionOffset]);
  if (layout.version == dbf::kVersionWithMemo) {
    throw DataError(Kind::kUnsupported, path,
                    "the table has a memo file (version byte 83h); the catalog has no memo fields");
  }
  if (layout.version != dbf::kVersion) {
    throw DataError(Kind::kUnsupported, path,
                    "version byte " + hexByte(layout.version) +
                        " at offset 0: not a dBASE III table (03h expected)");
  }
  // A year byte of 80 or more counts from 1900 and a smaller one from 2000, so both 124, as
  // dateBytes writes it, and 24, from a writer that keeps two digits, read as 2024.
  const int year = static_cast<std::uint8_t>(header[dbf::kDateOffset]);
  layout.lastUpdate = {year < 80 ? 2000 + year : 1900 + year,
                       static_cast<std::uint8_t>(header[dbf::kDateOffset + 1]),
                       static_cast<std::uint8_t>(header[dbf::kDateOffset + 2])};
  layout.count = get32(header, dbf::kCountOffset);
  layout.headerLength = get16(header, dbf::kHeaderLengthOffset);
  layout.recordLength = get16(header, dbf::kRecordLengthOffset);
}

// The field descriptors from offset 32 up to their 0Dh, whatever the header length says, so a
// header length that disagrees with them is reported as such (and can be mended). Sets fields
// and descriptorEnd; returns 1 + the field lengths.
std::size_t decodeDescriptors(const std::filesystem::path& path, const std::string& header,
                              DbfLayout& layout) {
  std::size_t offset = dbf::kHeaderSize;
  // Starts at 1 because the first byte of a record is its deletion mark. Two fields of lengths 10
  // and 5 stand at offsets 1 and 11, and the returned record length is 16.
  std::size_t recordOffset = 1;
  for (;;) {
    if (offset < header.size() &&
        static_cast<std::uint8_t>(header[offset]) == dbf::kDescriptorEnd) {
      break;
    }
    const auto notClosed = [&] {
      return DataError(Kind::kCorruption, path,
                       "the field descriptors are not closed by 0Dh within the header length " +
                           std::to_string(layout.headerLength) + " (at offset 8)");
    };
    // `header` usually holds more than the header length covers, so the limit here is the bytes
    // actually read. Without this test decodeField would index past them.
    if (offset + dbf::kDescriptorSize > header.size()) throw notClosed();
    DbfField field;
    try {
      field = decodeField(path, header, offset, recordOffset);
    } catch (const DataError&) {
      // Past the header length, a descriptor that does not decode is where the records start.
      if (offset + dbf::kDescriptorSize <= layout.headerLength) throw;
      // With a header length of 97 and two descriptors ending at 96, a third one at 96 would reach
      // 128. If it does not decode, the missing 0Dh is the better report than a bad field name
      // made of record data.
      throw notClosed();
    }
    for (const DbfField& other : layout.fields) {
      // Compared without case because findField looks names up that way too; of two such fields it
      // could not tell which one a caller means.
      if (sameIgnoringCase(other.name, field.name)) {
        throw DataError(
            Kind::kCorruption, path,
            "field " + field.name + " is described twice (offset " + std::to_string(offset) + ")");
      }
    }
    recordOffset += static_cast<std::size_t>(field.length);
    layout.fields.push_back(std::move(field));
    offset += dbf::kDescriptorSize;
  }
  if (layout.fields.empty()) {
    throw DataError(Kind::kCorruption, path, "the table describes no fields");
  }
  // This is the offset of the 0Dh itself, not of the byte after it; checkLengths relies on that
  // when it adds 1.
  layout.descriptorEnd = offset;
  return recordOffset;
}

// The header length against the 0Dh that closes the descriptors and against the file size,
// and the record length against the fields: each disagreement is one repair can mend.
void checkLengths(const std::filesystem::path& path, const std::string& header,
                  const DbfLayout& layout, std::size_t fieldBytes) {
  const std::size_t end = layout.descriptorEnd;
  // The 0Dh belongs to the header, so with it at offset 96 the header length must be at least 97.
  if (layout.headerLength <= end) {
    throw DataError(Kind::kCorruption, path,
                    "header length " + std::to_string(layout.headerLength) +
                        " at offset 8 ends before the 0Dh that closes the field descriptors at "
                        "offset " +
                        std::to_string(end) + " (it should be at least " + std::to_string(end + 1) +
                        ")",
                    DataError::Remedy::kRepairTable);
  }
  // This has to come before the padding loop and before measureRecords. Once the header length
  // lies within the file, decodeDbfLayout has read at least that many bytes, so header[at] exists,
  // and the file size minus the header length cannot wrap below zero.
  if (layout.headerLength > layout.fileSize) {
    throw DataError(Kind::kCorruption, path,
                    "header length " + std::to_string(layout.headerLength) +
                        " at offset 8 is beyond the end of the file (" +
                        std::to_string(layout.fileSize) + " bytes)",
                    DataError::Remedy::kRepairTable);
  }
  // Some writers pad the header after the 0Dh with zero bytes; anything else there is the start
  // of the records, which a header length too long would skip.
  for (std::size_t at = end + 1; at < layout.headerLength; ++at) {
    if (header[at] != '\0') {
      throw DataError(Kind::kCorruption, path,
                      "header length " + std::to_string(layout.headerLength) +
                          " at offset 8 runs past the field descriptors, which end with 0Dh at "
                          "offset " +
                          std::to_string(end) + ": byte " +
                          hexByte(static_cast<std::uint8_t>(header[at])) + " at offset " +
                          std::to_string(at) + " is not padding (it should be " +
                          std::to_string(end + 1) + ")",
                      DataError::Remedy::kRepairTable);
    }
  }
  // After this check the record length is at least 2, the deletion mark and one field byte, so
  // measureRecords can divide by it.
  if (fieldBytes != layout.recordLength) {
    throw DataError(
        Kind::kCorruption, path,
        "record length " + std::to_string(layout.recordLength) +
            " at offset 10 differs from 1 + the field lengths = " + std::to_string(fieldBytes),
        DataError::Remedy::kRepairTable);
  }
}

// The counted records against the file size; sets what stands after them.
void measureRecords(const File& file, DbfLayout& layout) {
  const std::uint64_t dataBytes = layout.fileSize - layout.headerLength;
  // Multiplied in 64 bits, since the count alone may fill 32.
  const std::uint64_t recordBytes = std::uint64_t{layout.count} * layout.recordLength;
  if (dataBytes < recordBytes) {
    throw DataError(Kind::kCorruption, file.path(),
                    "the header counts " + std::to_string(layout.count) + " records of " +
                        std::to_string(layout.recordLength) + " bytes (" +
                        std::to_string(recordBytes) + " bytes from offset " +
                        std::to_string(layout.headerLength) + ") but the file holds only " +
                        std::to_string(dataBytes) + " bytes after the header",
                    DataError::Remedy::kRepairTable);
  }
  // Take a header of 97 bytes and 3 records of 16, which end at 145. A file of 146 bytes leaves 1
  // trailing byte, the 1Ah, hence nothing. A file of 166 bytes ending in 1Ah leaves 20: one
  // uncommitted record and 4 partial bytes.
  std::uint64_t trailing = dataBytes - recordBytes;
  if (trailing > 0) {
    char last = 0;
    file.readAt(layout.fileSize - 1, &last, 1);
    if (static_cast<std::uint8_t>(last) == dbf::kEndOfFile) --trailing;
  }
  layout.uncommittedRecords = trailing / layout.recordLength;
  layout.partialBytes = trailing % layout.recordLength;
}

}  // namespace

// Decodes and checks the whole header without changing the file. The steps build on each other:
// the fixed part gives the lengths, the descriptors give the fields and where they end,
// checkLengths compares the two, and only then is it sound to measure the records.
DbfLayout decodeDbfLayout(const File& file) {
  const auto& path = file.path();
  DbfLayout layout;
  layout.fileSize = file.size();
  if (layout.fileSize < dbf::kHeaderSize) {
    throw DataError(Kind::kCorruption, path,
                    "the file is " + std::to_string(layout.fileSize) +
                        " bytes long, shorter than the 32-byte table header");
  }
  // The fixed part is read alone first, because its header length helps decide how much to read
  // next.
  std::string header(dbf::kHeaderSize, '\0');
  file.readAt(0, header.data(), header.size());
  decodeHeader(path, header, layout);
  // As far as the descriptors of the most fields a table can have reach, or the header length.
  const std::uint64_t most = dbf::kHeaderSize + dbf::kDescriptorSize * kMostFields + 2;
  // Reads 8194 bytes, or the header length when that is larger, but not beyond the file's end.
  // Reading past a header length that is too short lets decodeDescriptors find the real 0Dh, so
  // checkLengths can name the right value.
  header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
      layout.fileSize, std::max<std::uint64_t>(most, layout.headerLength))));
  file.readAt(0, header.data(), header.size());
  const std::size_t fieldBytes = decodeDescriptors(path, header, layout);
  checkLengths(path, header, layout, fieldBytes);
  measureRecords(file, layout);
  return layout;
}

// Builds the header in memory, from its first byte to the 0Dh. Fields of lengths 10 and 5 give a
// header length of 32 + 2 * 32 + 1 = 97 and a record length of 16. Errors carry an empty path, as
// no file is involved yet.
std::string encodeDbfHeader(std::span<const DbfFieldSpec> fields, const Date& date,
                            std::uint32_t count) {
  const std::filesystem::path none;
  if (fields.empty()) throw DataError(Kind::kInvalidArgument, none, "a table needs a field");
  const std::size_t headerLength = dbf::kHeaderSize + fields.size() * dbf::kDescriptorSize + 1;
  std::size_t recordLength = 1;
  std::string header(headerLength, '\0');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const DbfFieldSpec& wanted = fields[i];
    const std::string name = upperAscii(wanted.name);
    if (name.empty() || name.size() > dbf::kMaxNameLength ||
        !std::all_of(name.begin(), name.end(), isNameCharacter)) {
      throw DataError(Kind::kInvalidArgument, none, "bad field name \"" + name + "\"");
    }
    checkFieldKind(none, "field " + name, wanted.type, wanted.length, wanted.decimals,
                   Kind::kInvalidArgument);
    const std::size_t at = dbf::kHeaderSize + i * dbf::kDescriptorSize;
    // The buffer was filled with zeros, so the bytes after a short name are already the zeros at
    // which decodeField stops.
    std::copy(name.begin(), name.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
    header[at + dbf::kFieldTypeOffset] = wanted.type;
    header[at + dbf::kFieldLengthOffset] = static_cast<char>(wanted.length);
    header[at + dbf::kFieldDecimalsOffset] = static_cast<char>(wanted.decimals);
    recordLength += static_cast<std::size_t>(wanted.length);
  }
  // Both lengths are stored in 16 bits. A larger one would be cut by the casts below and the
  // header would describe a different table.
  if (headerLength > std::numeric_limits<std::uint16_t>::max() ||
      recordLength > std::numeric_limits<std::uint16_t>::max()) {
    throw DataError(Kind::kInvalidArgument, none, "too many or too long fields");
  }
  header[dbf::kVersionOffset] = static_cast<char>(dbf::kVersion);
  const std::string stamp = dateBytes(date);
  std::copy(stamp.begin(), stamp.end(), header.begin() + dbf::kDateOffset);
  put32(header, dbf::kCountOffset, count);
  put16(header, dbf::kHeaderLengthOffset, static_cast<std::uint16_t>(headerLength));
  put16(header, dbf::kRecordLengthOffset, static_cast<std::uint16_t>(recordLength));
  header[dbf::kCodePageOffset] = static_cast<char>(dbf::kCodePage437);
  header[headerLength - 1] = static_cast<char>(dbf::kDescriptorEnd);
  return header;
}

DbfFile DbfFile::open(std::unique_ptr<File> file) {
  // What stands after the counted records, whole records or part of one, is an append cut off
  // before it counted its record: not part of the table, and overwritten by the next append.
  DbfLayout layout = decodeDbfLayout(*file);
  return DbfFile(std::move(file), std::move(layout));
}

// Writes an empty table, header and 1Ah, and then opens it like an existing one, so its layout has
// passed the same checks. Nothing is synced here; a caller that renames the file into place, as
// createTrash does, syncs it first.
DbfFile DbfFile::create(std::unique_ptr<File> file, std::span<const DbfFieldSpec> fields,
                        const Date& date) {
  if (file->size() != 0) {
    throw DataError(Kind::kInvalidArgument, file->path(), "a new table needs an empty file");
  }
  std::string bytes = encodeDbfHeader(fields, date);
  bytes += static_cast<char>(dbf::kEndOfFile);
  file->writeAt(0, bytes.data(), bytes.size());
  return open(std::move(file));
}

const DbfField* DbfFile::findField(std::string_view name) const {
  // Every field read looks its field up by name: compared in place, with no upper-case copies.
  // The screens name fields as they are stored, upper case: that match is tried first.
  for (const DbfField& field : layout_.fields) {
    if (field.name == name) return &field;
  }
  for (const DbfField& field : layout_.fields) {
    if (sameIgnoringCase(field.name, name)) return &field;
  }
  // An unknown name gives null, not an error, so the result has to be tested before use.
  return nullptr;
}

void DbfFile::checkRecordNumber(std::uint32_t record, std::uint32_t count) const {
  // Record numbers start at 1. The sum is made in 64 bits because 32 would wrap: record 4294967295
  // with a count of 2 would end at 0 and pass.
  if (record < 1 || std::uint64_t{record} + count - 1 > layout_.count) {
    throw DataError(Kind::kInvalidArgument, file_->path(),
                    "records " + std::to_string(record) + " to " +
                        std::to_string(std::uint64_t{record} + count - 1) +
                        " asked for, the table has " + std::to_string(layout_.count));
  }
}

void DbfFile::readRecord(std::uint32_t record, char* out) const {
  readRecords(record, 1, out);
}

void DbfFile::readRecords(std::uint32_t first, std::uint32_t count, char* out) const {
  // Reading no records succeeds whatever `first` is, even in an empty table, where the check below
  // would refuse it.
  if (count == 0) return;
  checkRecordNumber(first, count);
  file_->readAt(layout_.recordOffset(first), out, std::size_t{count} * layout_.recordLength);
}

// Overwrites bytes inside one counted record; offset 0 is its deletion mark. The bound keeps a
// long value out of the next record, and as neither the count nor the file size changes, the
// layout stays as it is.
void DbfFile::writeInRecord(std::uint32_t record, std::size_t offset, std::string_view bytes) {
  checkRecordNumber(record, 1);
  if (offset + bytes.size() > layout_.recordLength) {
    throw DataError(Kind::kInvalidArgument, file_->path(), "write beyond the end of a record");
  }
  file_->writeAt(layout_.recordOffset(record) + offset, bytes.data(), bytes.size());
}

// Adds one whole record, deletion mark included, and returns its number. The record is not part of
// the table until the count is written, so a stop before that leaves the old table with extra
// bytes that the next open measures as uncommitted.
std::uint32_t DbfFile::append(std::string_view record) {
  if (record.size() != layout_.recordLength) {
    throw DataError(Kind::kInvalidArgument, file_->path(), "appended record has the wrong length");
  }
  if (layout_.count == std::numeric_limits<std::uint32_t>::max()) {
    throw DataError(Kind::kUnsupported, file_->path(), "the table holds the most records it can");
  }
  // The new record starts where the old 1Ah stands and brings its own. With a header of 97 and 3
  // records of 16 it goes to 145, the mark to 161, and the file becomes 162 bytes long.
  const std::uint64_t at = layout_.endOfRecords();
  std::string bytes(record);
  bytes += static_cast<char>(dbf::kEndOfFile);
  try {
    file_->writeAt(at, bytes.data(), bytes.size());
    // Records an earlier cut-off append left behind the count are not part of the table.
    if (file_->size() > at + bytes.size()) file_->truncate(at + bytes.size());
    writeCount(layout_.count + 1);
  } catch (const DataError&) {
    // Put the old count back (the write of the new one may have failed half way), then cut
    // off the part record a full disk leaves, which would make the table unreadable. When
    // even the count cannot be written, the record stays: whichever count the header holds
    // then has its records.
    try {
      writeCount(layout_.count);
    } catch (const DataError&) {
      throw;
    }
    restoreEnd(at);
    throw;
  }
  // The layout moves only after the writes have succeeded; the handler above depends on
  // layout_.count still being the old count.
  ++layout_.count;
  layout_.fileSize = at + bytes.size();
  layout_.uncommittedRecords = 0;
  return layout_.count;
}

// Changes the file only and leaves layout_.count to the caller, which lets append write the old
// count back after a failure.
void DbfFile::writeCount(std::uint32_t count) {
  std::string bytes(4, '\0');
  put32(bytes, 0, count);
  file_->writeAt(dbf::kCountOffset, bytes.data(), bytes.size());
}

// Cuts the file at `end` and closes it with 1Ah again. It runs while append handles an error, so a
// further DataError is swallowed here and cannot replace that one.
void DbfFile::restoreEnd(std::uint64_t end) noexcept {
  try {
    file_->truncate(end);
    const char mark = static_cast<char>(dbf::kEndOfFile);
    file_->writeAt(end, &mark, 1);
  } catch (const DataError&) {
    // The first error is the one reported; check and repair find what is left.
  }
}

void DbfFile::cutBackTo(std::uint32_t count) {
  if (count > layout_.count) {
    throw DataError(Kind::kInvalidArgument, file_->path(),
                    "cannot cut " + std::to_string(layout_.count) + " records back to " +
                        std::to_string(count));
  }
  // The count goes down before the file is cut. A stop in between leaves surplus records that are
  // measured as uncommitted; the other order would leave a header counting records the file no
  // longer holds, which measureRecords refuses.
  writeCount(count);
  layout_.count = count;
  const std::uint64_t end = layout_.endOfRecords();
  file_->truncate(end);
  const char mark = static_cast<char>(dbf::kEndOfFile);
  file_->writeAt(end, &mark, 1);
  layout_.fileSize = end + 1;
  layout_.uncommittedRecords = 0;
  layout_.partialBytes = 0;
}

// The file gets the one-byte year of dateBytes, while the layout keeps the date as given. The
// layout is set last, so a failed write leaves it alone.
void DbfFile::setLastUpdate(const Date& date) {
  const std::string stamp = dateBytes(date);
  file_->writeAt(dbf::kDateOffset, stamp.data(), stamp.size());
  layout_.lastUpdate = date;
}

// Lists the writes that would put `records` in place and set the count and date, without touching
// the file or the layout. Each entry pairs a record number with its bytes; neither is checked
// here. Neighbours join only when they are given in ascending order.
FileWrites DbfFile::stepWrites(
    const std::vector<std::pair<std::uint32_t, std::string_view>>& records, std::uint32_t count,
    const std::optional<Date>& lastUpdate) const {
  FileWrites writes{file_->path().filename().string(), layout_.fileSize, {}};
  // A copy with the new count, so that endOfRecords gives the end the table will have while the
  // real layout stays valid.
  DbfLayout after = layout_;
  after.count = count;
  // The records first, runs of neighbours as one, with the 1Ah after the last when the count
  // moves; the header last, as an append writes them.
  for (const auto& [record, bytes] : records) {
    const std::uint64_t at = after.recordOffset(record);
    // A record starting just where the last run ends extends it. With a header of 97 and records
    // of 16 bytes, records 4 and 5 start at 145 and 161 and make one run of 32 bytes.
    if (!writes.runs.empty() && writes.runs.back().offset + writes.runs.back().bytes.size() == at) {
      writes.runs.back().bytes += bytes;
    } else {
      writes.runs.push_back({at, std::string(bytes)});
    }
  }
  // With an unchanged count the 1Ah and the file size stay as they are. For records 4 and 5 above
  // and a count of 5, the mark joins their run at 177 and the size becomes 178.
  if (count != layout_.count) {
    const std::uint64_t end = after.endOfRecords();
    const std::string mark(1, static_cast<char>(dbf::kEndOfFile));
    if (!writes.runs.empty() &&
        writes.runs.back().offset + writes.runs.back().bytes.size() == end) {
      writes.runs.back().bytes += mark;
    } else {
      writes.runs.push_back({end, mark});
    }
    writes.size = end + 1;
    std::string bytes(4, '\0');
    put32(bytes, 0, count);
    writes.runs.push_back({dbf::kCountOffset, bytes});
  }
  if (lastUpdate) writes.runs.push_back({dbf::kDateOffset, dateBytes(*lastUpdate)});
  return writes;
}

// To be called once the writes listed by stepWrites are in the file, with the same count and date
// and the resulting size. Calling it earlier would make reads go by a count the file does not have
// yet.
void DbfFile::tookStepWrites(std::uint32_t count, std::uint64_t fileSize,
                             const std::optional<Date>& lastUpdate) {
  // With the same count, what stood after the records was not written over, so its measure still
  // holds.
  if (count != layout_.count) {
    layout_.uncommittedRecords = 0;
    layout_.partialBytes = 0;
  }
  layout_.count = count;
  layout_.fileSize = fileSize;
  if (lastUpdate) layout_.lastUpdate = *lastUpdate;
}

// The leading blank is the deletion mark of a record that is not deleted, so the result can be
// filled in and appended as a live record.
std::string DbfFile::blankRecord() const {
  return std::string(layout_.recordLength, ' ');
}

}  // namespace folian::data
