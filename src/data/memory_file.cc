/*
 * Keeps a file's contents as one byte string: reads copy out of it, writes and truncation resize
 * it, and failures are thrown as DataError with the file's path. Writing and truncating share one
 * size cap.
 */
#include "data/memory_file.h"

#include <cstring>

#include "data/error.h"

namespace folian::data {

namespace {
// Files in memory stay far below this; it keeps a damaged offset from asking for gigabytes.
constexpr std::uint64_t kMaxMemoryFileSize = std::uint64_t(1) << 32;
}  // namespace

// On a short read the bytes that exist are already in `buffer` when this throws.
void MemoryFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  const std::size_t got = readSome(offset, buffer, size);
  if (got != size) {
    throw DataError(DataError::Kind::kCorruption, path_,
                    "file ends at byte " + std::to_string(offset + got) + ", expected " +
                        std::to_string(size) + " bytes at offset " + std::to_string(offset));
  }
}

std::size_t MemoryFile::readSome(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (offset >= bytes_.size()) return 0;
  // With 10 bytes held, a read of 8 at offset 6 gives min(8, 4) = 4. The test above keeps the
  // subtraction from wrapping.
  const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, n);
  return n;
}

void MemoryFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t size) {
  // Counted before either check, so refused writes use up numbers too.
  ++writes_;
  if (failFrom_ > 0 && writes_ >= failFrom_) {
    throw DataError(
        DataError::Kind::kIOError, path_,
        "cannot write at offset " + std::to_string(offset) + ": No space left on device");
  }
  if (offset + size > kMaxMemoryFileSize) {
    throw DataError(DataError::Kind::kIOError, path_,
                    "cannot write at offset " + std::to_string(offset) + ": File too large");
  }
  // Only growth resizes; a write inside the file keeps its length.
  if (offset + size > bytes_.size()) bytes_.resize(offset + size, '\0');
  std::memcpy(bytes_.data() + offset, buffer, size);
}

void MemoryFile::truncate(std::uint64_t size) {
  if (size > kMaxMemoryFileSize) {
    throw DataError(DataError::Kind::kIOError, path_,
                    "cannot set the file size to " + std::to_string(size) + ": File too large");
  }
  bytes_.resize(size, '\0');
}

}  // namespace folian::data
