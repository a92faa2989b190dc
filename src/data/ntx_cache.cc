#include "data/ntx_cache.h"

namespace folian::data::ntx {

std::shared_ptr<Page> PageCache::find(std::uint32_t offset) {
  const auto found = index_.find(offset);
  if (found == index_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, found->second);
  return *found->second;
}

void PageCache::put(std::shared_ptr<Page> page) {
  const std::uint32_t offset = page->offset;
  const auto found = index_.find(offset);
  if (found != index_.end()) {
    *found->second = std::move(page);
    lru_.splice(lru_.begin(), lru_, found->second);
    return;
  }
  lru_.push_front(std::move(page));
  index_[offset] = lru_.begin();
  while (lru_.size() > capacity_) {
    index_.erase(lru_.back()->offset);
    lru_.pop_back();
  }
}

void PageCache::clear() {
  lru_.clear();
  index_.clear();
}

}  // namespace folian::data::ntx
