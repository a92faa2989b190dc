/*
 * Keeps recently used pages in memory and reads others from the file, singly or, when reads move
 * forward, in runs that serve later reads.
 */
#include "data/ntx_cache.h"

#include <algorithm>
#include <cstring>

namespace folian::data::ntx {

std::shared_ptr<Page> PageCache::find(std::uint32_t offset) {
  const auto found = index_.find(offset);
  if (found == index_.end()) return nullptr;
  // Splicing keeps list iterators valid, so index_ needs no update.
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
    // Erased first, because the offset comes from the page pop_back() lets go.
    index_.erase(lru_.back()->offset);
    lru_.pop_back();
  }
}

void PageCache::clear() {
  lru_.clear();
  index_.clear();
}

void PageReader::read(const File& file, std::uint64_t offset, std::uint64_t fileSize,
                      unsigned char* out) {
  const bool inRun = offset >= runStart_ && offset + kPageSize <= runStart_ + runSize_;
  const bool forward = haveMiss_ && offset > lastMiss_ && offset - lastMiss_ <= kForwardReach;
  // Set even when the run serves the page, so the read after the run's end still counts as
  // forward.
  lastMiss_ = offset;
  haveMiss_ = true;
  if (!inRun && forward && offset + 2 * kPageSize <= fileSize) {
    const std::uint64_t want = std::min<std::uint64_t>(kRunPages * kPageSize, fileSize - offset);
    run_.resize(want);
    const std::size_t got = file.readSome(offset, run_.data(), want);
    runStart_ = offset;
    // Only whole pages count: 2500 bytes read give 2048; under 1024 give an empty run, and
    // readAt() below takes over.
    runSize_ = got - got % kPageSize;
  }
  if (offset >= runStart_ && offset + kPageSize <= runStart_ + runSize_) {
    std::memcpy(out, run_.data() + (offset - runStart_), kPageSize);
    return;
  }
  file.readAt(offset, out, kPageSize);
}

void PageReader::written(std::uint64_t offset, const unsigned char* bytes) {
  if (offset >= runStart_ && offset + kPageSize <= runStart_ + runSize_) {
    // Otherwise a later read would get the run's old bytes.
    std::memcpy(run_.data() + (offset - runStart_), bytes, kPageSize);
  }
}

void PageReader::clear() {
  // A zero size fails every range test, so run_ can keep its memory.
  runSize_ = 0;
  haveMiss_ = false;
}

}  // namespace folian::data::ntx
