#pragma once

// The bytes of a dBASE III table (.DBF). All integers little-endian.
//
// Header (32 bytes, offset 0):
//   OFFSET SIZE DESCRIPTION
//   0      1    version: 03h (no memo). 83h means a memo file exists: refused
//   1      3    date of last update: year - 1900, month, day
//   4      4    record count (uint32)
//   8      2    header length = offset of the first record
//   10     2    record length = 1 (deletion flag) + sum of the field lengths
//   12     17   reserved: zero in tables we create, kept as found in others
//   29     1    code page mark: 01h (code page 437) in tables we create
//   30     2    reserved
//
// Field descriptor (32 bytes each, from offset 32), the list closed by 0Dh:
//   OFFSET SIZE DESCRIPTION
//   0      11   name, upper-case ASCII, NUL padded (at most 10 characters)
//   11     1    type: C character, D date, N numeric, L logical (M memo: refused)
//   12     4    reserved, zero
//   16     1    length (C 1-254, D 8, L 1, N 1-20)
//   17     1    decimals (N only)
//   18     14   reserved, zero
//
// Record r (from 1) at header length + (r - 1) * record length:
//   OFFSET SIZE DESCRIPTION
//   0      1    flag: 20h live, 2Ah deleted
//   1      ...  the fields in descriptor order, no separators; C left-aligned and blank padded,
//               D "YYYYMMDD" or eight blanks, N right-aligned ASCII, L one of "TtFfYyNn?" or blank
//
// One 1Ah follows the last record (optional for readers). The writer keeps
// file size = header length + count * record length + 1 at every moment it is not appending.

#include <cstddef>
#include <cstdint>

namespace folian::data::dbf {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;

inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kDateOffset = 1;
inline constexpr std::size_t kCountOffset = 4;
inline constexpr std::size_t kHeaderLengthOffset = 8;
inline constexpr std::size_t kRecordLengthOffset = 10;
inline constexpr std::size_t kCodePageOffset = 29;

inline constexpr std::size_t kFieldNameOffset = 0;
inline constexpr std::size_t kFieldNameSize = 11;
inline constexpr std::size_t kFieldTypeOffset = 11;
inline constexpr std::size_t kFieldLengthOffset = 16;
inline constexpr std::size_t kFieldDecimalsOffset = 17;

inline constexpr std::uint8_t kVersion = 0x03;
inline constexpr std::uint8_t kVersionWithMemo = 0x83;
inline constexpr std::uint8_t kCodePage437 = 0x01;
inline constexpr std::uint8_t kDescriptorEnd = 0x0D;
inline constexpr std::uint8_t kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';

inline constexpr int kMaxCharacterLength = 254;
inline constexpr int kMaxNumericLength = 20;
inline constexpr int kDateLength = 8;
inline constexpr int kLogicalLength = 1;
inline constexpr std::size_t kMaxNameLength = 10;

}  // namespace folian::data::dbf
