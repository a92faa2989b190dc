#pragma once

// The bytes a write step puts into one file: runs of bytes at offsets, and the size the file has
// once they are written. A step gathers these for every file it changes, journals them, and only
// then writes them in place (write_journal.h, write_step.h).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/file.h"

namespace folian::data {

// Bytes to write at an offset of a file.
struct ByteRun {
  std::uint64_t offset = 0;
  std::string bytes;
  bool operator==(const ByteRun&) const = default;
};

// What one step writes into one file, named without a folder (the step's files are all in one).
struct FileWrites {
  std::string name;
  std::uint64_t size = 0;  // the file's size once every run is written
  std::vector<ByteRun> runs;
  bool operator==(const FileWrites&) const = default;
};

// Writes every run of `writes` into `file`, then gives it its size where it differs (the file's
// size before is `size` where the caller knows it, else it is asked). Writing the same writes
// again leaves the same bytes: a run cut off part way is run again from the start.
inline void applyWrites(File& file, const FileWrites& writes,
                        std::optional<std::uint64_t> size = std::nullopt) {
  std::uint64_t reached = size.value_or(0);
  for (const ByteRun& run : writes.runs) {
    file.writeAt(run.offset, run.bytes.data(), run.bytes.size());
    reached = std::max(reached, run.offset + run.bytes.size());
  }
  if ((size ? reached : file.size()) != writes.size) file.truncate(writes.size);
}

}  // namespace folian::data
