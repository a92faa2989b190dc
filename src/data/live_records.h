#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/dbf_format.h"

namespace folian::data {

// Closes up the live records among `count` records of `length` bytes at `block`, in place and
// in their order, dropping those marked deleted, and calls kept(bytes) for each where it then
// stands. Returns the bytes the live records fill from `block`. A pack reads each block of the
// table straight into the buffer it writes the new table from, so no record is copied twice.
template <typename Kept>
std::size_t closeUpLiveRecords(char* block, std::uint32_t count, std::size_t length, Kept&& kept) {
  char* end = block;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* record = block + std::size_t{i} * length;
    if (record[0] == dbf::kDeleted) continue;
    if (end != record) std::memmove(end, record, length);
    kept(static_cast<const char*>(end));
    end += length;
  }
  return static_cast<std::size_t>(end - block);
}

}  // namespace folian::data
