#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/file.h"
#include "data/file_writes.h"

namespace folian::data {

// One entry of an index: the key bytes (exactly keySize() long) and the record number (from 1).
struct IndexEntry {
  std::string key;
  std::uint32_t record = 0;
  bool operator==(const IndexEntry&) const = default;
};

// An NTX B-tree index file in the standard on-disk layout (see ntx_format.h for the bytes).
// Entries are ordered by key (unsigned bytes over the whole key). The layout leaves the order of
// equal keys open: this engine writes them in ascending record number, other writers newest
// first or in any order, and every operation here accepts any order.
class NtxIndex {
 public:
  // Opens an existing index over `file`. Throws DataError (kCorruption with the offset and what
  // is wrong, kUnsupported for a key expression that is not a field name) when the file is not
  // a well-formed NTX. Open reads every page of the tree once, checking that each is reached
  // once, the leaves are level and the entries in order, and counts the entries; after that
  // only the most recently used pages stay in memory.
  static NtxIndex open(std::unique_ptr<File> file);
  // Opens the index with its header checked but its pages not yet read: walk() does the rest
  // of open(), and no other operation may be used before it. For indexes held open that may
  // never be used.
  static NtxIndex openHeader(std::unique_ptr<File> file);
  void walk();
  bool walked() const;

  // Writes a complete index into `file` (which must be empty) from entries delivered in order
  // by `next` (it returns std::nullopt at the end), bottom-up, pages filled evenly and written
  // in runs of many pages.
  // REQUIRES: the entries come sorted by (key, record) and each key is keySize bytes.
  static void build(File& file, std::string_view keyExpression, int keySize,
                    const std::function<std::optional<IndexEntry>()>& next);

  // One entry without a copy of its key, valid until the next one: handed to a build, or by a
  // walk (Cursor::forEachRun).
  struct EntryView {
    std::string_view key;
    std::uint32_t record = 0;
  };
  // What a build wrote: enough to use the file without reading its pages again.
  struct Built {
    std::uint64_t count = 0;
    std::uint64_t digest = 0;  // see digest()
    int depth = 1;
  };
  // As build(), from `next` filling in each entry in turn (false at the end).
  static Built buildFrom(File& file, std::string_view keyExpression, int keySize,
                         const std::function<bool(EntryView&)>& next);
  // Opens an index built into `file` by buildFrom(), which returned `built`, and held by this
  // process ever since: its header is read and checked, its pages are taken as written.
  static NtxIndex openBuilt(std::unique_ptr<File> file, const Built& built);
  // As build(), with pages that hold at most `maxItem` keys, fewer than the standard layout gives
  // for the key size: tests use it to grow deep trees from a few dozen keys. Such files open
  // here like any other. REQUIRES: 2 <= maxItem <= the standard max_item for keySize.
  static void buildWithMaxItem(File& file, std::string_view keyExpression, int keySize, int maxItem,
                               const std::function<std::optional<IndexEntry>()>& next);

  NtxIndex(NtxIndex&&) noexcept;
  NtxIndex& operator=(NtxIndex&&) noexcept;
  ~NtxIndex();

  // The field name the index is keyed on, upper case ("UPPER(TITLE)" gives "TITLE").
  const std::string& keyField() const;
  // True iff the key expression is UPPER(field): keys then hold the field in upper case.
  bool keyIsUpper() const;
  int keySize() const;
  // Most keys in one page, and the number of page levels (1 for a single root leaf).
  int maxItem() const;
  int depth() const;

  // Counts of the structural changes made since open, so tests can tell which ones happened.
  struct Stats {
    std::uint64_t splits = 0;       // a full page split in two (the root included)
    std::uint64_t rootSplits = 0;   // the root split: the tree grew a level
    std::uint64_t borrows = 0;      // a page under half_page took a key from a sibling
    std::uint64_t merges = 0;       // two siblings became one
    std::uint64_t rootShrinks = 0;  // the root emptied: the tree lost a level
  };
  const Stats& stats() const;

  // Adds the entry (key, record); where equal keys stand in record order they stay so. Throws
  // kInvalidArgument when the key is not keySize() bytes, the record is 0, or the entry is
  // already there. Every page change is written through to the
  // file at once. After a failed write the index refuses further use (reopen it).
  void insert(std::string_view key, std::uint32_t record);
  // Removes the entry (key, record); throws kCorruption when it is not there.
  void remove(std::string_view key, std::uint32_t record);

  // ---- Staged changes, for a journalled write step (write_step.h).
  // From beginStaging() on, insert() and remove() write nothing to the file: the pages they
  // change (splits and merges included) and the header are kept in memory, and read from there,
  // until keepStaged() or dropStaged(). A staged change that fails leaves the index usable:
  // dropStaged() puts it back as it was when staging began. REQUIRES: not staging already.
  void beginStaging();
  bool staging() const;
  // Every page image and header byte the staged changes write, and the file's size with them
  // (named as the file is, without its folder).
  FileWrites stagedWrites() const;
  // The file's size when staging began.
  std::uint64_t sizeBeforeStaging() const;
  // The staged writes are in the file now (the caller wrote them): staging ends, and they are
  // the index.
  void keepStaged();
  // Staging ends and the staged changes are forgotten: the index is as before beginStaging().
  void dropStaged();

  // A position in the ordered entries. Invalidated by insert() and remove(). Copies move
  // independently. A cursor keeps the pages of its path, so next() and prev() within a page
  // read nothing.
  class Cursor {
   public:
    bool valid() const;
    const IndexEntry& entry() const;
    void next();
    void prev();  // from the first entry: becomes invalid
    // Calls visit(run) with the entries from here on in order, a run at a time (the rest of a
    // leaf, or the one key between two leaves), each key valid during the call only, until
    // visit takes fewer than it was given (the cursor then stands on the first it did not take)
    // or the entries end (the cursor is then invalid): the walk of next() without a copy of
    // each key or a call for each entry.
    void forEachRun(const std::function<std::size_t(std::span<const EntryView> run)>& visit);

   private:
    friend class NtxIndex;
    struct State;
    std::shared_ptr<State> state_;
  };
  // The first entry, or an invalid cursor when the index is empty.
  Cursor first() const;
  // The entry (key, record), or an invalid cursor when the index does not hold it. A descent by
  // (key, record) where equal keys stand in record order; else a look through the key's entries.
  Cursor find(std::string_view key, std::uint32_t record) const;
  // The first entry whose key is >= `key` (compared over key.size() bytes), or invalid. A `key`
  // longer than keySize() sorts after every entry it begins with.
  Cursor seek(std::string_view key) const;

  // Number of entries.
  std::uint64_t size() const;
  // The entryHash of every entry, summed (see entry_digest.h); kept up to date by insert() and
  // remove().
  std::uint64_t digest() const;
  // True iff every run of equal keys stands in ascending record order (always so in files this
  // engine built; inserts keep it so).
  bool recordOrdered() const;

  File& file();

 private:
  struct Impl;
  explicit NtxIndex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace folian::data
