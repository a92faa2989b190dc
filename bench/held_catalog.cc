/*
 * Holds a catalog for reading: the table mapped read-only, an index as a string of pages, and a
 * bitmap of the deleted records. NtxWalk goes through an index in key order, keeping the path from
 * the root to its present key. It points into the NtxPages given to it, which must therefore
 * outlive it and stay in place.
 */
#include "held_catalog.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace folian::bench {

namespace {

constexpr std::uint32_t kPage = 1024;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

[[noreturn]] void fail(const std::filesystem::path& path) {
  throw std::runtime_error(path.string() + ": cannot be mapped: " + std::strerror(errno));
}

std::string readWhole(const std::filesystem::path& path) {
  const Fd fd(path, O_RDONLY);
  std::string bytes(std::filesystem::file_size(path), '\0');
  if (fd.readAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    throw std::runtime_error(path.string() + ": shorter than it was");
  }
  return bytes;
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
  const Fd fd(path, O_RDONLY);
  size_ = std::filesystem::file_size(path);
  // Placed on a huge-page boundary, so the page cache's large pages can be mapped whole and a
  // walk in an order unrelated to the file's misses the address translation less often.
  const std::size_t reserved = size_ + kHugePage;
  // Only reserves addresses: the extra 2 MiB leave room for the whole file after rounding the
  // start up, so 0x201000 becomes 0x400000.
  void* area = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) fail(path);
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  // MAP_FIXED replaces what lies at the address, here only pages of the reservation.
  void* data = ::mmap(reinterpret_cast<void*>(aligned), size_, PROT_READ, MAP_SHARED | MAP_FIXED,
                      fd.get(), 0);
  if (data == MAP_FAILED) {
    ::munmap(area, reserved);
    fail(path);
  }
  if (aligned > start) ::munmap(area, aligned - start);
  // What is left on both sides is given back, so the destructor has only the file's own pages to
  // unmap. The end is rounded up to 4096: a file of 5000 bytes keeps 8192.
  const std::uintptr_t end = (aligned + size_ + 4095) & ~std::uintptr_t{4095};
  if (start + reserved > end) ::munmap(reinterpret_cast<void*>(end), start + reserved - end);
  if (size_ >= kHugePage) ::madvise(data, size_, MADV_HUGEPAGE);
  data_ = static_cast<const char*>(data);
}

MappedFile::~MappedFile() {
  ::munmap(const_cast<char*>(data_), size_);
}

MappedTable::MappedTable(const std::filesystem::path& path)
    : file_(path), layout_(readRawDbfLayout(Fd(path, O_RDONLY))) {
  // Widened to 64 bits before multiplying, so a large record count cannot wrap and pass the test.
  if (file_.size() < layout_.headerLength + std::uint64_t{layout_.records} * layout_.recordLength) {
    throw std::runtime_error(path.string() + ": shorter than its records");
  }
}

NtxPages::NtxPages(const std::filesystem::path& path) : bytes_(readWhole(path)) {
  readHeader();
}

NtxPages::NtxPages(std::string bytes) : bytes_(std::move(bytes)) {
  readHeader();
}

void NtxPages::readHeader() {
  if (bytes_.size() < 2 * kPage || bytes_.size() % kPage != 0) {
    throw std::runtime_error("an index is a whole number of pages, two at least");
  }
  const auto* header = reinterpret_cast<const unsigned char*>(bytes_.data());
  root_ = header[4] | (header[5] << 8) | (header[6] << 16) |
          (static_cast<std::uint32_t>(header[7]) << 24);
  keySize_ = header[14] | (header[15] << 8);
  // Offset 0 means "no child" to the walk, so it cannot be a root.
  if (root_ == 0 || root_ % kPage != 0 || root_ >= bytes_.size()) {
    throw std::runtime_error("the index's root page is outside it");
  }
}

NtxWalk::NtxWalk(const NtxPages& index) : index_(&index) {
  descendLeft(index.root());
  settle();
}

// The depth limit also ends a descent whose child offsets run in a circle.
void NtxWalk::push(const unsigned char* page, std::uint32_t at) {
  if (depth_ == path_.size()) throw std::runtime_error("an index deeper than any of ours");
  if (keys(page) > 1022 / (index_->keySize() + 10)) {
    throw std::runtime_error("an index page holds more keys than a page can");
  }
  path_[depth_++] = {page, at};
}

// Each page is entered at its first key, which follows everything in the child to its left.
void NtxWalk::descendLeft(std::uint32_t offset) {
  for (;;) {
    const unsigned char* page = index_->page(offset);
    push(page, 0);
    offset = read32(itemOf(page, 0));
    if (offset == 0) return;
  }
}

// Leaves pages whose keys are used up; the parent already stands on the next key. Depth 0 is the
// end, reached at once in an empty index.
void NtxWalk::settle() {
  while (depth_ > 0 && path_[depth_ - 1].at >= keys(path_[depth_ - 1].page)) --depth_;
}

// Needs a present key, so depth_ must not be 0. The item after the last key still holds a child,
// hence at + 1. The position moves on before the descent, so this page is right when the walk
// climbs back.
void NtxWalk::next() {
  Level& top = path_[depth_ - 1];
  const std::uint32_t right = read32(itemOf(top.page, top.at + 1));
  ++top.at;
  if (right != 0) {
    descendLeft(right);  // the keys between this one and the next of this page
  }
  settle();
}

// Stops at the first key not below the prefix, which must not be longer than a key. An equal key
// does not end the descent, since earlier equals may lie to its left. Seeking F with M in the root
// and only E to its left runs off the leaf, and settle climbs to M.
void NtxWalk::seek(std::string_view prefix) {
  depth_ = 0;
  std::uint32_t offset = index_->root();
  while (offset != 0) {
    const unsigned char* page = index_->page(offset);
    std::uint32_t low = 0, high = keys(page);
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      const char* key = reinterpret_cast<const char*>(itemOf(page, mid) + 8);
      if (std::memcmp(key, prefix.data(), prefix.size()) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    push(page, low);
    offset = read32(itemOf(page, low));
  }
  settle();
}

HeldCatalog::HeldCatalog(const DatasetFiles& files)
    : table_(files.table()), typeIndex_(files.typeIndex()), titleIndex_(files.titleIndex()) {
  // Records count from 1: record 65 is bit 0 of word 1, and 100 records take two words.
  deleted_.assign((std::size_t{records()} + 63) / 64, 0);
  for (std::uint32_t r = 1; r <= records(); ++r) {
    if (record(r)[0] == '*') {
      deleted_[(r - 1) / 64] |= std::uint64_t{1} << ((r - 1) % 64);
      anyDeleted_ = true;
    }
  }
}

}  // namespace folian::bench
