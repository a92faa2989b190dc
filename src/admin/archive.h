#pragma once

// A tar archive (ustar) compressed with gzip, written to and read from a File of an Env by
// libarchive, so that the files, their failures and a kill at any write come through the Env
// as every other write does.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "data/file.h"

struct archive;

namespace folian::admin {

// The gzip level archives are written with (gzip's own default).
inline constexpr int kArchiveCompressionLevel = 6;

// Writes an archive into `out` (empty) from its start.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(data::File& out);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Starts the entry of a regular file `name` of `size` bytes, dated `mtime` (seconds since
  // 1970); write() then gives its bytes, exactly `size` of them.
  void beginFile(const std::string& name, std::uint64_t size, std::int64_t mtime);
  void write(const char* bytes, std::size_t size);
  // Writes the end of the archive and of its compression. Every failure throws DataError naming
  // the archive (a failure of the File as it threw it).
  void finish();

 private:
  [[noreturn]] void fail(const std::string& what);
  static long writeBlock(struct archive*, void* self, const void* bytes, std::size_t size);

  data::File& out_;
  struct archive* archive_;
  std::uint64_t offset_ = 0;
  std::exception_ptr fileError_;
};

// One entry of an archive being read.
struct ArchiveEntry {
  std::string name;
  std::uint64_t size = 0;
  bool regularFile = false;
};

// Reads the entries of an archive from `in`. What is not a tar archive compressed with gzip,
// or is cut off or damaged, throws DataError (kCorruption) naming the archive; a failure of the
// File itself throws as the File threw it.
class ArchiveReader {
 public:
  explicit ArchiveReader(const data::File& in);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The next entry; false after the last one, once the whole of the compressed stream has been
  // read and found whole.
  bool next(ArchiveEntry& entry);
  // Up to `size` bytes of the current entry; 0 at its end.
  std::size_t read(char* bytes, std::size_t size);

 private:
  [[noreturn]] void fail(const std::string& what);
  static long readBlock(struct archive*, void* self, const void** bytes);

  const data::File& in_;
  struct archive* archive_;
  std::uint64_t offset_ = 0;
  std::string buffer_;
  std::exception_ptr fileError_;
  bool gzip_ = false;  // the file begins as a gzip stream does
  bool first_ = true;
};

}  // namespace folian::admin
