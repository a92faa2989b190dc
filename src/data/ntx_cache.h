#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/file.h"

#include "data/ntx_page.h"

namespace folian::data::ntx {

// The most recently used pages of one index, so a large index is never loaded whole. Pages are
// shared: a cursor keeps the pages of its path alive after the cache lets them go.
class PageCache {
 public:
  explicit PageCache(std::size_t capacity) : capacity_(capacity) {}

  // The cached page at `offset` (now the most recently used), or nullptr.
  std::shared_ptr<Page> find(std::uint32_t offset);
  // Adds or replaces the page at page->offset, dropping the least recently used when full.
  void put(std::shared_ptr<Page> page);
  void clear();

 private:
  using Lru = std::list<std::shared_ptr<Page>>;
  std::size_t capacity_;
  Lru lru_;  // most recent first
  std::unordered_map<std::uint32_t, Lru::iterator> index_;
};

// Reads pages for the cache. While reads move forward through the file (a walk of a built index
// meets its pages nearly in file order), it reads a run of pages at once and serves the next
// misses from that run, so a full walk costs a few large reads instead of one per page. Random
// reads stay one page each.
class PageReader {
 public:
  // Reads the page at `offset` (inside a file of `fileSize` bytes) into `out`.
  void read(const File& file, std::uint64_t offset, std::uint64_t fileSize, unsigned char* out);
  // Keeps the run in step with a page just written.
  void written(std::uint64_t offset, const unsigned char* bytes);
  void clear();

 private:
  static constexpr std::size_t kRunPages = 32;
  // How far past the last miss a read still counts as moving forward.
  static constexpr std::uint64_t kForwardReach = 8 * kPageSize;
  std::vector<unsigned char> run_;
  std::uint64_t runStart_ = 0;
  std::uint64_t runSize_ = 0;
  std::uint64_t lastMiss_ = 0;
  bool haveMiss_ = false;
};

}  // namespace folian::data::ntx
