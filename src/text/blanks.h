#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace folian::text {

// `text` without its trailing blanks (20h), as a field's value reads once the blanks that pad it
// to its width are taken off. They go eight at a time while a whole word of them ends the text:
// the title list does this to every title of a catalog.
inline std::string_view withoutTrailingBlanks(std::string_view text) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  const auto eightBlanksEndAt = [&](std::size_t end) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + end - 8, sizeof word);
    return word == kEightBlanks;
  };
  std::size_t size = text.size();
  while (size >= 8 && eightBlanksEndAt(size)) size -= 8;
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

}  // namespace folian::text
