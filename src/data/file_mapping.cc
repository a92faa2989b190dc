#include "data/file_mapping.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace folian::data {

namespace {

class PosixMapping final : public FileMapping {
 public:
  PosixMapping(const char* data, std::uint64_t size) : data_(data), size_(size) {}
  ~PosixMapping() override { ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_)); }
  PosixMapping(const PosixMapping&) = delete;
  PosixMapping& operator=(const PosixMapping&) = delete;

  const char* data() const override { return data_; }
  std::uint64_t size() const override { return size_; }

 private:
  const char* data_;
  std::uint64_t size_;
};

// Huge pages are 2 MiB on the machines this runs on; a mapping placed on that boundary can be
// served from the page cache's huge pages, so a walk in index order, which meets the records in
// no order of their place in the file, misses the address translation far less often.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A mapping of `length` bytes of `fd`, starting on a huge-page boundary where the address space
// allows; MAP_FAILED when the file cannot be mapped.
void* mapAligned(int fd, std::size_t length) {
  void* area = ::mmap(nullptr, length + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  void* data =
      ::mmap(reinterpret_cast<void*>(aligned), length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
  if (data == MAP_FAILED) {
    ::munmap(area, length + kHugePage);
    return MAP_FAILED;
  }
  // The reserved address space before and after the mapping is given back.
  if (aligned > start) ::munmap(area, aligned - start);
  const std::uintptr_t end = aligned + length, areaEnd = start + length + kHugePage;
  const std::uintptr_t pageEnd = (end + 4095) & ~std::uintptr_t{4095};
  if (areaEnd > pageEnd) ::munmap(reinterpret_cast<void*>(pageEnd), areaEnd - pageEnd);
  return data;
}

}  // namespace

std::unique_ptr<FileMapping> mapForReading(int fd, std::uint64_t size) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max()) return nullptr;
  const auto length = static_cast<std::size_t>(size);
  void* data = mapAligned(fd, length);
  // A mapping is only a faster way to read: where it is refused, reads do the same job.
  if (data == MAP_FAILED) return nullptr;
  // Only advice: where huge pages are not to be had, the mapping works the same.
  if (length >= kHugePage) ::madvise(data, length, MADV_HUGEPAGE);
  return std::make_unique<PosixMapping>(static_cast<const char*>(data), size);
}

}  // namespace folian::data
