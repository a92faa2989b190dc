#pragma once

// The "=" of compare.h asked of every record of a scan, made fast: a field's bytes compared
// with the value eight at a time under a mask, and of several values only those that can match
// the field's first byte.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/compare.h"
#include "data/words.h"

namespace folian::data {

// matches(field, value) for many fields of one width and one value, eight bytes at a time: a
// scan asks it of every record. Reads only the field's own bytes.
class PrefixMatcher {
 public:
  PrefixMatcher(std::size_t width, std::string_view value) : width_(width), value_(value) {
    if (value.size() > width || width < 8) return;
    std::string expected(width, '\0'), mask(width, '\0');
    value.copy(expected.data(), value.size());
    std::memset(mask.data(), 0xFF, value.size());
    // Words at 0, 8, ..., the last one ending at the field's end (it may overlap the one before).
    for (std::size_t at = 0; at < value.size(); at += 8) {
      const std::size_t start = at + 8 <= width ? at : width - 8;
      words_[count_++] = {start, load(mask.data() + start), load(expected.data() + start)};
    }
    fast_ = true;
  }

  bool operator()(const char* field) const {
    if (!fast_) return matches(std::string_view(field, width_), value_);
    for (int i = 0; i < count_; ++i) {
      if ((load(field + words_[i].at) & words_[i].mask) != words_[i].expected) return false;
    }
    return true;
  }

 private:
  struct Word {
    std::size_t at;
    std::uint64_t mask;
    std::uint64_t expected;
  };
  static std::uint64_t load(const char* p) { return load8(p); }

  std::size_t width_;
  std::string value_;
  bool fast_ = false;
  Word words_[32] = {};  // a field holds at most 254 bytes
  int count_ = 0;
};

// Which of several values a field matches, for fields of one width: only the values that begin
// with the field's first byte are compared (and "", which every field matches).
class ValueMatcher {
 public:
  ValueMatcher(std::size_t width, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      matchers_.emplace_back(width, values[i]);
      auto& list = values[i].empty() ? always_ : byFirst_[static_cast<unsigned char>(values[i][0])];
      list.push_back(i);
    }
  }

  // Calls found(i) for each value i that `field` matches.
  template <typename Found>
  void forEachMatch(const char* field, Found&& found) const {
    for (std::size_t i : always_) found(i);
    for (std::size_t i : byFirst_[static_cast<unsigned char>(field[0])]) {
      if (matchers_[i](field)) found(i);
    }
  }

 private:
  std::vector<PrefixMatcher> matchers_;
  std::vector<std::size_t> always_;
  std::vector<std::size_t> byFirst_[256];
};

}  // namespace folian::data
