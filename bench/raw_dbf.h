#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"

// The benchmarks' own handling of the dBASE III bytes, apart from the engine: it writes the
// benchmark tables in one sequential pass and lets the reference loops find fields by offset.
//
//   header (32 bytes): 0 version 03h | 1 date YY MM DD | 4 record count u32 | 8 header length u16
//                      | 10 record length u16 | 29 code page mark 01h
//   field descriptors (32 bytes each): 0 name | 11 type | 16 length; then 0Dh
//   records: deletion flag (20h live, 2Ah deleted) and the fields; then 1Ah
namespace folian::bench {

// A file descriptor that closes itself.
class Fd {
 public:
  Fd(const std::filesystem::path& path, int flags, int mode = 0644);
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) const;
  // Flushes what was written to disk.
  void sync() const;

 private:
  std::filesystem::path path_;
  int fd_;
};

struct RawField {
  std::string name;
  char type = 'C';
  std::size_t offset = 0;  // within the record, after the deletion flag
  std::size_t width = 0;
};

struct RawDbfLayout {
  std::uint32_t records = 0;
  std::uint32_t headerLength = 0;
  std::uint32_t recordLength = 0;
  std::vector<RawField> fields;

  // REQUIRES: the table has a field `name` (throws otherwise).
  const RawField& field(std::string_view name) const;
};

// Reads the header and field descriptors of the table open in `fd`.
RawDbfLayout readRawDbfLayout(const Fd& fd);

// Writes a new table record by record through a large buffer.
class RawDbfWriter {
 public:
  RawDbfWriter(const std::filesystem::path& path, std::span<const catalog::FieldLayout> fields);
  // One value per field, in field order; each is cut or blank-padded to its width.
  void append(std::span<const std::string_view> values);
  // Writes the remaining records, the 1Ah and then the header.
  void finish();
  const RawDbfLayout& layout() const { return layout_; }

 private:
  void flush();

  Fd fd_;
  RawDbfLayout layout_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

// The header and descriptors of a table with `fields` holding `records` records.
std::string rawDbfHeader(std::span<const RawField> fields, std::uint32_t records);

}  // namespace folian::bench
