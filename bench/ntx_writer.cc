#include "ntx_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace folian::bench {

namespace {

constexpr std::uint32_t kPage = 1024;

void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Most keys a page holds: 1022 / (key size + 10) - 1, one fewer when that is odd and above 2.
std::uint32_t maxKeysFor(std::size_t keySize) {
  std::uint32_t keys = static_cast<std::uint32_t>(1022 / (keySize + 10)) - 1;
  if (keys > 2 && keys % 2 == 1) --keys;
  return keys;
}

}  // namespace

NtxWriter::NtxWriter(std::string_view expression, std::size_t keySize)
    : expression_(expression),
      keySize_(keySize),
      itemSize_(keySize + 8),
      maxKeys_(maxKeysFor(keySize)) {
  if (expression_.size() > 255 || keySize_ > 250) throw std::runtime_error("key too long");
}

void NtxWriter::start(std::uint64_t entries) {
  // Bottom-up: n keys in pages of at most m keys take k = ceil((n + 1) / (m + 1)) pages, and
  // the k - 1 keys between them go up a level, until a level is one page.
  levels_.clear();
  std::uint64_t pages = 0;
  for (std::uint64_t keys = entries;;) {
    Level level;
    level.pages = std::max<std::uint64_t>(1, (keys + 1 + maxKeys_) / (maxKeys_ + 1));
    const std::uint64_t inPages = keys - (level.pages - 1);
    level.base = inPages / level.pages;
    level.extra = inPages % level.pages;
    levels_.push_back(level);
    pages += level.pages;
    if (level.pages == 1) break;
    keys = level.pages - 1;
  }
  bytes_.resize((1 + pages) * kPage);
  nextPage_ = 1;
  for (Level& level : levels_) openPage(level);
}

void NtxWriter::openPage(Level& level) {
  level.offset = nextPage_++ * kPage;
  level.keys = 0;
  unsigned char* page = bytes_.data() + level.offset;
  for (std::uint32_t slot = 0; slot <= maxKeys_; ++slot) {
    put16(page + 2 + 2 * slot, static_cast<std::uint32_t>(slotOffset(slot)));
  }
}

std::uint32_t NtxWriter::closePage(Level& level, std::uint32_t rightChild) {
  unsigned char* page = bytes_.data() + level.offset;
  put16(page, level.keys);
  // The slots after the last key: the right-most child, then zeros.
  std::memset(item(level, level.keys), 0, (maxKeys_ + 1 - level.keys) * itemSize_);
  put32(item(level, level.keys), rightChild);
  std::memset(page + slotOffset(maxKeys_ + 1), 0, kPage - slotOffset(maxKeys_ + 1));
  return level.offset;
}

void NtxWriter::addAt(std::size_t at, const char* key, std::uint32_t record, std::uint32_t child) {
  Level& level = levels_[at];
  if (level.keys == plannedKeys(level)) {
    // The page is full: this key stands between it and the next page, one level up, and the
    // page it was to the right of becomes the full page's right-most child.
    const std::uint32_t closed = closePage(level, child);
    ++level.page;
    openPage(level);
    addAt(at + 1, key, record, closed);
    return;
  }
  unsigned char* slot = item(level, level.keys++);
  put32(slot, child);
  put32(slot + 4, record);
  std::memcpy(slot + 8, key, keySize_);
}

void NtxWriter::add(const char* key, std::uint32_t record) {
  addAt(0, key, record, 0);
}

std::string_view NtxWriter::finish() {
  std::uint32_t child = 0;
  for (Level& level : levels_) child = closePage(level, child);
  unsigned char* header = bytes_.data();
  std::memset(header, 0, kPage);
  put16(header, 6);
  put16(header + 2, 1);
  put32(header + 4, child);
  put16(header + 12, static_cast<std::uint32_t>(itemSize_));
  put16(header + 14, static_cast<std::uint32_t>(keySize_));
  put16(header + 18, maxKeys_);
  put16(header + 20, maxKeys_ / 2);
  std::memcpy(header + 22, expression_.data(), expression_.size());
  return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
}

}  // namespace folian::bench
