#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The pack limit's index writer: entries in (key, record) order put bottom-up into pages in
// memory, every page of a level filled as evenly as the tree's shape allows, each key once (the
// keys of interior pages are entries too). Independent of the engine's own builder.
//
//   header page: 0 signature 6 | 2 version | 4 root | 8 first free page (0) | 12 item size
//                | 14 key size | 16 decimals | 18 most keys a page | 20 half of that
//                | 22 key expression, NUL-terminated | 278 unique flag (0)
//   tree page:   0 keys | 2 slot offsets (most keys + 1 of them) | the item slots
//   item:        child page (0 in a leaf) | record number | key
namespace folian::bench {

class NtxWriter {
 public:
  NtxWriter(std::string_view expression, std::size_t keySize);

  // Starts an index of `entries` keys; the first call for a size allocates, later ones reuse.
  void start(std::uint64_t entries);
  // REQUIRES: keys in (key, record) order, exactly `entries` of them in all.
  void add(const char* key, std::uint32_t record);
  // The whole file, valid until the next start().
  std::string_view finish();

 private:
  struct Level {
    std::uint64_t pages = 0;            // pages this level holds
    std::uint64_t base = 0, extra = 0;  // each page holds base keys, the first `extra` one more
    std::uint64_t page = 0;             // the page being filled
    std::uint32_t keys = 0;             // keys in it so far
    std::uint32_t offset = 0;           // where it stands in the file
  };
  std::uint64_t plannedKeys(const Level& level) const {
    return level.base + (level.page < level.extra ? 1 : 0);
  }
  unsigned char* item(const Level& level, std::uint32_t slot) {
    return bytes_.data() + level.offset + slotOffset(slot);
  }
  std::size_t slotOffset(std::uint32_t slot) const { return 2 * (maxKeys_ + 2) + slot * itemSize_; }
  void openPage(Level& level);
  // Writes the page's count and right-most child; returns its offset.
  std::uint32_t closePage(Level& level, std::uint32_t rightChild);
  void addAt(std::size_t level, const char* key, std::uint32_t record, std::uint32_t child);

  std::string expression_;
  std::size_t keySize_, itemSize_;
  std::uint32_t maxKeys_;
  std::vector<Level> levels_;
  std::vector<unsigned char> bytes_;
  std::uint32_t nextPage_ = 0;
};

}  // namespace folian::bench
