/*
 * Keeps a hash and an owner number for each record added, instead of its key text. A lookup asks
 * the bit filter first, then goes through the owners under that hash, having each one's key built
 * again to compare it, since different keys can share a hash. Filter and map must both learn of an
 * owner, or find() would miss it.
 */
#include "admin/duplicates.h"

#include <algorithm>

#include "text/fold.h"

namespace folian::admin {

namespace {

constexpr std::size_t kWordBits = 64;
constexpr std::size_t kFirstFilterWords = 64;  // a power of two, as every size after
constexpr std::size_t kFilterBitsPerOwner = 16;

void appendMatchingForm(std::string& out, std::string_view stored) {
  text::appendFoldForMatch(out, stored.substr(0, text::lengthBeforeMatchBlanks(stored)));
}

}  // namespace

void LikelyDuplicates::keyOf(std::string_view title, std::string_view author, std::string& key) {
  key.clear();
  appendMatchingForm(key, title);
  // Keeps the two parts apart, so that title AB with author C and title A with author BC give
  // different keys.
  key += '\0';
  appendMatchingForm(key, author);
}

std::optional<std::uint64_t> LikelyDuplicates::find(std::string_view key) {
  const std::uint64_t hash = std::hash<std::string_view>{}(key);
  if (!mayHold(hash)) return std::nullopt;
  for (auto [at, end] = owners_.equal_range(hash); at != end; ++at) {
    keyOf_(at->second, ownerKey_);
    if (ownerKey_ == key) return at->second;
  }
  return std::nullopt;
}

void LikelyDuplicates::add(std::string_view key, std::uint64_t owner) {
  const std::uint64_t hash = std::hash<std::string_view>{}(key);
  owners_.emplace(hash, owner);
  // The first add makes 64 words, 4096 bits, enough for 256 owners; the 257th doubles them.
  if (owners_.size() * kFilterBitsPerOwner <= filter_.size() * kWordBits) {
    mark(hash);
    return;
  }
  // Twice the bits (or the first), every owner marked again.
  filter_.assign(std::max(kFirstFilterWords, 2 * filter_.size()), 0);
  for (const auto& [held, _] : owners_) mark(held);
}

bool LikelyDuplicates::mayHold(std::uint64_t hash) const {
  if (filter_.empty()) return false;
  // The size is a power of two, so the mask keeps just the low bits.
  const std::uint64_t bit = hash & (filter_.size() * kWordBits - 1);
  return (filter_[bit / kWordBits] >> (bit % kWordBits) & 1) != 0;
}

void LikelyDuplicates::mark(std::uint64_t hash) {
  const std::uint64_t bit = hash & (filter_.size() * kWordBits - 1);
  filter_[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
}

}  // namespace folian::admin
