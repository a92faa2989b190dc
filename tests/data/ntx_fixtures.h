#pragma once

// Shared setup of the index tests: keys, indexes built from lists, and opening bytes.

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/memory_env.h"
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
  data::MemoryEnv env;
  const std::unique_ptr<data::File> file = env.openFile("TEST.NTX", data::OpenMode::kCreate, false);
  std::size_t next = 0;
  const auto source = [&]() -> std::optional<data::IndexEntry> {
    if (next == entries.size()) return std::nullopt;
    return entries[next++];
  };
  if (maxItem == 0) {
    data::NtxIndex::build(*file, expression, keySize, source);
  } else {
    data::NtxIndex::buildWithMaxItem(*file, expression, keySize, maxItem, source);
  }
  return env.fileBytes("TEST.NTX");
}

// An index opened on `bytes`, held in memory (its file outlives the MemoryEnv it came from).
inline data::NtxIndex openBytes(std::string bytes, std::string name = "TEST.NTX") {
  data::MemoryEnv env;
  env.setFile(name, std::move(bytes));
  return data::NtxIndex::open(env.openFile(name, data::OpenMode::kReadWrite, false));
}

// The bytes of the index's file, which must be held in memory (openBytes).
inline const std::string& bytesOf(data::NtxIndex& index) {
  return data::MemoryEnv::bytesOf(index.file());
}

// Every entry from first() on.
inline std::vector<data::IndexEntry> scan(const data::NtxIndex& index) {
  std::vector<data::IndexEntry> out;
  for (auto c = index.first(); c.valid(); c.next()) out.push_back(c.entry());
  return out;
}

}  // namespace folian::testing
