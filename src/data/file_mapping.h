#pragma once

#include <cstdint>
#include <memory>

#include "data/file.h"

namespace folian::data {

// A shared read-only mapping of the first `size` bytes of the open file `fd`; null when `size`
// is 0 or the system refuses (the caller then reads through the file instead).
std::unique_ptr<FileMapping> mapForReading(int fd, std::uint64_t size);

}  // namespace folian::data
