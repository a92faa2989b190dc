#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/file.h"

namespace folian::data {

// One entry of an index: the key bytes (exactly keySize() long) and the record number (from 1).
struct IndexEntry {
  std::string key;
  std::uint32_t record = 0;
};

// An NTX B-tree index file in the standard on-disk layout (see ntx_format.h for the bytes).
// Entries are ordered by key (unsigned bytes over the whole key), equal keys by record number.
class NtxIndex {
 public:
  // Opens an existing index over `file`. Throws DataError (kCorruption with the offset and what
  // is wrong, kUnsupported for a key expression that is not a field name) when the file is not
  // a well-formed NTX.
  static NtxIndex open(std::unique_ptr<File> file);

  // Writes a complete index into `file` (which must be empty) from entries delivered in order
  // by `next` (it returns std::nullopt at the end), bottom-up, pages filled evenly.
  // REQUIRES: the entries come sorted by (key, record) and each key is keySize bytes.
  static void build(File& file, std::string_view keyExpression, int keySize,
                    const std::function<std::optional<IndexEntry>()>& next);

  NtxIndex(NtxIndex&&) noexcept;
  NtxIndex& operator=(NtxIndex&&) noexcept;
  ~NtxIndex();

  // The field name the index is keyed on, upper case ("UPPER(TITLE)" gives "TITLE").
  const std::string& keyField() const;
  int keySize() const;

  void insert(std::string_view key, std::uint32_t record);
  // Removes the entry (key, record); throws kCorruption when it is not there.
  void remove(std::string_view key, std::uint32_t record);

  // A position in the ordered entries. Invalidated by insert() and remove().
  class Cursor {
   public:
    bool valid() const;
    const IndexEntry& entry() const;
    void next();
    void prev();  // from the first entry: becomes invalid

   private:
    friend class NtxIndex;
    struct State;
    std::shared_ptr<State> state_;
  };
  // The first entry, or an invalid cursor when the index is empty.
  Cursor first() const;
  // The first entry whose key is >= `key` (compared over key.size() bytes), or invalid.
  Cursor seek(std::string_view key) const;

  // Number of entries.
  std::uint64_t size() const;

  File& file();

 private:
  struct Impl;
  explicit NtxIndex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace folian::data
