#include "admin/duplicates.h"

#include "text/fold.h"

namespace folian::admin {

namespace {

void appendMatchingForm(std::string& out, std::string_view stored) {
  text::appendFoldForMatch(out, stored.substr(0, text::lengthBeforeMatchBlanks(stored)));
}

}  // namespace

void LikelyDuplicates::keyOf(std::string_view title, std::string_view author, std::string& key) {
  key.clear();
  appendMatchingForm(key, title);
  key += '\0';
  appendMatchingForm(key, author);
}

std::optional<std::uint64_t> LikelyDuplicates::find(std::string_view key) {
  for (auto [at, end] = owners_.equal_range(std::hash<std::string_view>{}(key)); at != end; ++at) {
    keyOf_(at->second, ownerKey_);
    if (ownerKey_ == key) return at->second;
  }
  return std::nullopt;
}

void LikelyDuplicates::add(std::string_view key, std::uint64_t owner) {
  owners_.emplace(std::hash<std::string_view>{}(key), owner);
}

}  // namespace folian::admin
