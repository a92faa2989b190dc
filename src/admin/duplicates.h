#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace folian::admin {

// The form in which two stored titles (or authors) count as the same: every byte as it is matched
// without regard to case and accents (foldForMatch of fold.h: é, É and E alike; ß as SS), the
// blanks at the end left out.
std::string matchingForm(std::string_view stored);

// Finds likely duplicates: records whose title and author have the same matching forms.
class LikelyDuplicates {
 public:
  // `formOf(owner)` gives again the key (keyOf) of a record added before under `owner`.
  explicit LikelyDuplicates(std::function<std::string(std::uint64_t owner)> formOf)
      : formOf_(std::move(formOf)) {}

  // The key of a record by its stored title and author.
  static std::string keyOf(std::string_view title, std::string_view author);

  void reserve(std::size_t records) { owners_.reserve(records); }
  // The owner of a record added before with the same key, if any.
  std::optional<std::uint64_t> find(const std::string& key) const;
  void add(const std::string& key, std::uint64_t owner);

 private:
  std::function<std::string(std::uint64_t)> formOf_;
  std::unordered_multimap<std::uint64_t, std::uint64_t> owners_;  // by the key's hash
};

}  // namespace folian::admin
