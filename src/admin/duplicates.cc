#include "admin/duplicates.h"

#include "text/fold.h"

namespace folian::admin {

std::string matchingForm(std::string_view stored) {
  std::string form = text::foldForMatch(stored);
  while (!form.empty() && form.back() == ' ') form.pop_back();
  return form;
}

std::string LikelyDuplicates::keyOf(std::string_view title, std::string_view author) {
  return matchingForm(title) + '\0' + matchingForm(author);
}

std::optional<std::uint64_t> LikelyDuplicates::find(const std::string& key) const {
  for (auto [at, end] = owners_.equal_range(std::hash<std::string>{}(key)); at != end; ++at) {
    if (formOf_(at->second) == key) return at->second;
  }
  return std::nullopt;
}

void LikelyDuplicates::add(const std::string& key, std::uint64_t owner) {
  owners_.emplace(std::hash<std::string>{}(key), owner);
}

}  // namespace folian::admin
