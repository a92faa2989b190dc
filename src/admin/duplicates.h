#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace folian::admin {

// Finds likely duplicates: records whose title and author have the same matching forms, the form
// in which two stored titles (or authors) count as the same: every byte as it is matched without
// regard to case and accents (foldForMatch of fold.h: é, É and E alike; ß as SS), the blanks at
// the end left out.
class LikelyDuplicates {
 public:
  // `keyOf(owner, key)` puts into `key` again the key (keyOf) of a record added before under
  // `owner`.
  using KeyOfOwner = std::function<void(std::uint64_t owner, std::string& key)>;
  explicit LikelyDuplicates(KeyOfOwner keyOf) : keyOf_(std::move(keyOf)) {}

  // The key of a record by its stored title and author (their matching forms), into `key`: one
  // buffer reused for many records allocates nothing once it has grown to the longest key.
  static void keyOf(std::string_view title, std::string_view author, std::string& key);

  bool empty() const { return owners_.empty(); }
  // The owner of a record added before with the same key, if any.
  std::optional<std::uint64_t> find(std::string_view key);
  void add(std::string_view key, std::uint64_t owner);

 private:
  bool mayHold(std::uint64_t hash) const;
  void mark(std::uint64_t hash);

  KeyOfOwner keyOf_;
  std::unordered_multimap<std::uint64_t, std::uint64_t> owners_;  // by the key's hash
  // A bit for the low bits of each owner's hash, so that most keys not held are told at once,
  // without a look into owners_: a walk over a large catalog for a few keys passes most records
  // with one bit read. At least 16 bits for each (duplicates.cc).
  std::vector<std::uint64_t> filter_;
  std::string ownerKey_;  // an owner's key, reused
};

}  // namespace folian::admin
