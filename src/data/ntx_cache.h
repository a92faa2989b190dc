#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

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

}  // namespace folian::data::ntx
