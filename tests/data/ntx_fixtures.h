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

inline void PrintTo(const IndexEntry& entry, std::ostream* out) {
  *out << "{\"" << entry.key << "\", " << entry.record << "}";
}

}  // namespace folian::data

namespace folian::data::testing {

// A key of `size` bytes: `n` in decimal, zero-filled to five digits, then blanks.
inline std::string numberedKey(int n, int size) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", n);
  std::string key(digits);
  key.resize(static_cast<std::size_t>(size), ' ');
  return key;
}

// The bytes of an index built from `entries` (sorted) with pages of `maxItem` keys (0: standard).
inline std::string buildBytes(const std::vector<IndexEntry>& entries, int keySize, int maxItem = 0,
                              std::string_view expression = "TITLE") {
  MemoryFile file("TEST.NTX");
  std::size_t next = 0;
  const auto source = [&]() -> std::optional<IndexEntry> {
    if (next == entries.size()) return std::nullopt;
    return entries[next++];
  };
  if (maxItem == 0) {
    NtxIndex::build(file, expression, keySize, source);
  } else {
    NtxIndex::buildWithMaxItem(file, expression, keySize, maxItem, source);
  }
  return file.bytes();
}

inline NtxIndex openBytes(std::string bytes, std::string name = "TEST.NTX") {
  return NtxIndex::open(std::make_unique<MemoryFile>(std::move(name), std::move(bytes)));
}

// The bytes of the index's file, which must be a MemoryFile.
inline const std::string& bytesOf(NtxIndex& index) {
  return dynamic_cast<MemoryFile&>(index.file()).bytes();
}

// Every entry from first() on.
inline std::vector<IndexEntry> scan(const NtxIndex& index) {
  std::vector<IndexEntry> out;
  for (auto c = index.first(); c.valid(); c.next()) out.push_back(c.entry());
  return out;
}

}  // namespace folian::data::testing
