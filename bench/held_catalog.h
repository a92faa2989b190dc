#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "raw_dbf.h"

// The catalog as the limits hold it between runs, the way the engine's held catalog keeps it
// for a session: the table mapped, each index's pages read into memory once, the deletion
// flags known. What a limit then times is only the walk its job needs.
//
//   NTX header page: 4 root page offset u32 | 12 item size u16 | 14 key size u16
//                    | 18 most keys in a page u16
//   NTX tree page:   0 keys u16 | 2 slot offsets u16 each | items: child page u32, record u32,
//                    key; the item after the last key carries only the right-most child
namespace folian::bench {

// A whole file mapped for reading; unmapped when destroyed.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A table file mapped, with its layout.
class MappedTable {
 public:
  explicit MappedTable(const std::filesystem::path& path);
  const RawDbfLayout& layout() const { return layout_; }
  std::uint32_t records() const { return layout_.records; }
  // The bytes of record `record` (from 1), deletion flag first.
  const char* record(std::uint32_t record) const {
    return file_.data() + layout_.headerLength + std::size_t{record - 1} * layout_.recordLength;
  }
  // A field of a record, at its full width.
  std::string_view field(const char* record, const RawField& field) const {
    return {record + 1 + field.offset, field.width};
  }

 private:
  MappedFile file_;
  RawDbfLayout layout_;
};

// The pages of one index file, in memory.
class NtxPages {
 public:
  // Reads `path` whole. Throws when its header is not an index's.
  explicit NtxPages(const std::filesystem::path& path);
  // Takes bytes already in memory (an index a limit has just written).
  explicit NtxPages(std::string bytes);

  // The page at `offset`; throws when it is not a whole page inside the file.
  const unsigned char* page(std::uint32_t offset) const {
    if (offset == 0 || offset % 1024 != 0 || offset + std::size_t{1024} > bytes_.size()) {
      throw std::runtime_error("an index page reference points outside the index");
    }
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
  }
  std::uint32_t root() const { return root_; }
  std::size_t keySize() const { return keySize_; }
  std::size_t fileSize() const { return bytes_.size(); }

 private:
  void readHeader();

  std::string bytes_;
  std::uint32_t root_ = 0;
  std::size_t keySize_ = 0;
};

// An in-order walk over the entries of an index in memory. Cheap to copy, so a second walk can
// run ahead of the first to fetch the records it will meet.
class NtxWalk {
 public:
  // On the first entry (invalid when the index is empty).
  explicit NtxWalk(const NtxPages& index);

  // On the first entry whose key, compared over the first prefix.size() bytes, is not below
  // `prefix`; invalid when there is none.
  void seek(std::string_view prefix);
  bool valid() const { return depth_ > 0; }
  // REQUIRES: valid().
  std::string_view key() const {
    return {reinterpret_cast<const char*>(item() + 8), index_->keySize()};
  }
  std::uint32_t record() const { return read32(item() + 4); }
  void next();

 private:
  struct Level {
    const unsigned char* page;
    std::uint32_t at;  // the key to visit next on this page, after the child below it
  };
  static std::uint32_t read16(const unsigned char* p) { return p[0] | (p[1] << 8); }
  static std::uint32_t read32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static std::uint32_t keys(const unsigned char* page) { return read16(page); }
  // Item i of `page`; throws when its slot lies outside the page.
  const unsigned char* itemOf(const unsigned char* page, std::uint32_t i) const {
    const std::uint32_t at = read16(page + 2 + 2 * i);
    if (at + 8 + index_->keySize() > 1024) {
      throw std::runtime_error("an index item lies outside its page");
    }
    return page + at;
  }
  const unsigned char* item() const { return itemOf(path_[depth_ - 1].page, path_[depth_ - 1].at); }
  void push(const unsigned char* page, std::uint32_t at);
  void descendLeft(std::uint32_t offset);
  // Climbs while the level on top has no key left; invalid at the root's end.
  void settle();

  const NtxPages* index_;
  std::array<Level, 24> path_{};
  std::size_t depth_ = 0;
};

// The limits' hold on one benchmark catalog.
class HeldCatalog {
 public:
  explicit HeldCatalog(const DatasetFiles& files);

  const MappedTable& table() const { return table_; }
  const RawDbfLayout& layout() const { return table_.layout(); }
  std::uint32_t records() const { return table_.records(); }
  const char* record(std::uint32_t record) const { return table_.record(record); }
  // Starts fetching record `record`'s bytes from `offset` to `offset + length` into the cache.
  // Always inlined: g++ 12 finds a function that only prefetches to have no effect ("pure")
  // and drops the calls to it that it has not inlined yet, prefetches and all.
  [[gnu::always_inline]] void prefetch(std::uint32_t record, std::size_t offset,
                                       std::size_t length) const {
    const char* bytes = this->record(record) + offset;
    for (std::size_t at = 0; at < length; at += 64) __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + length - 1);
  }
  // Whether record `record` is marked deleted: a walk in index order asks it of every entry, in
  // no order of the records, so the flags are kept a bit each, and not looked at when the
  // table holds no deleted record at all.
  bool deleted(std::uint32_t record) const {
    return anyDeleted_ && (deleted_[(record - 1) / 64] >> ((record - 1) % 64) & 1) != 0;
  }
  const NtxPages& typeIndex() const { return typeIndex_; }
  const NtxPages& titleIndex() const { return titleIndex_; }

 private:
  MappedTable table_;
  std::vector<std::uint64_t> deleted_;
  bool anyDeleted_ = false;
  NtxPages typeIndex_;
  NtxPages titleIndex_;
};

// Walks `walk` on while `more(key)` holds, calling visit(record) for each live record, with the
// bytes [offset, offset + length) of the records kLookAhead entries ahead fetched beforehand:
// an index walk meets records in an order unrelated to their place in the file.
template <typename More, typename Visit>
void walkFetching(const HeldCatalog& held, NtxWalk walk, std::size_t offset, std::size_t length,
                  More&& more, Visit&& visit) {
  constexpr int kLookAhead = 32;
  NtxWalk ahead = walk;
  for (int i = 0; i < kLookAhead && ahead.valid(); ++i, ahead.next()) {
    held.prefetch(ahead.record(), offset, length);
  }
  for (; walk.valid() && more(walk.key()); walk.next()) {
    if (ahead.valid()) {
      held.prefetch(ahead.record(), offset, length);
      ahead.next();
    }
    const std::uint32_t record = walk.record();
    if (!held.deleted(record)) visit(record);
  }
}

}  // namespace folian::bench
