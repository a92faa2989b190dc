#include "data/file_mapping.h"

#include <sys/mman.h>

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

}  // namespace

std::unique_ptr<FileMapping> mapForReading(int fd, std::uint64_t size) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max()) return nullptr;
  void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  // A mapping is only a faster way to read: where it is refused, reads do the same job.
  if (data == MAP_FAILED) return nullptr;
  return std::make_unique<PosixMapping>(static_cast<const char*>(data), size);
}

}  // namespace folian::data
