#pragma once

// Shared setup of the index tests: keys, indexes built from lists, and opening bytes.

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/memory_file.h"
#include "data/ntx.h"

namespace folian::data {

inline void PrintTo(const data::IndexEntry& entry, std::ostream* out) {
  *out << "{\"" << entry.key << "\", " << entry.record << "}";
}

}  // namespace folian::data

namespace folian::testing {

// A key of `size` bytes: `n` in decimal, zero-filled to five digits, then blanks.
inline std::string numberedKey(int n, int size) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", n);
  std::string key(digits);
  key.resize(static_cast<std::size_t>(size), ' ');
  return key;
}

// The bytes of an index built from `entries` (sorted) with pages of `maxItem` keys (0: standard).
inline std::string buildBytes(const std::vector<data::IndexEntry>& entries, int keySize,
                              int maxItem = 0, std::string_view expression = "TITLE") {
  data::MemoryFile file("TEST.NTX");
  std::size_t next = 0;
  const auto source = [&]() -> std::optional<data::IndexEntry> {
    if (next == entries.size()) return std::nullopt;
    return entries[next++];
  };
  if (maxItem == 0) {
    data::NtxIndex::build(file, expression, keySize, source);
  } else {
    data::NtxIndex::buildWithMaxItem(file, expression, keySize, maxItem, source);
  }
  return file.bytes();
}

inline data::NtxIndex openBytes(std::string bytes, std::string name = "TEST.NTX") {
  return data::NtxIndex::open(
      std::make_unique<data::MemoryFile>(std::move(name), std::move(bytes)));
}

// The bytes of the index's file, which must be a MemoryFile.
inline const std::string& bytesOf(data::NtxIndex& index) {
  return dynamic_cast<data::MemoryFile&>(index.file()).bytes();
}

// Every entry from first() on.
inline std::vector<data::IndexEntry> scan(const data::NtxIndex& index) {
  std::vector<data::IndexEntry> out;
  for (auto c = index.first(); c.valid(); c.next()) out.push_back(c.entry());
  return out;
}

}  // namespace folian::testing
