#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "data/dbf.h"

namespace folian::data {

// Reads a table's records in blocks, so walking records in record order (a scan, an index run
// of records appended together) costs one read per block, and a whole-table scan allocates
// nothing per record. A record far from the last one read is read alone: a walk in an order
// unrelated to record numbers then costs one small read per record, not one block.
class RecordCache {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  explicit RecordCache(const DbfFile& dbf)
      : dbf_(dbf),
        perBlock_(
            static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / dbf.recordLength()))),
        buffer_(std::size_t{perBlock_} * dbf.recordLength()) {}

  // The bytes of record `record` (from 1), valid until the next call.
  const char* record(std::uint32_t record) const {
    if (record < first_ || record >= first_ + held_) {
      // Just after what was held (or close after it): the walk goes forward in record order.
      const bool sequential =
          held_ != 0 && record >= first_ + held_ && record - (first_ + held_) < kNear;
      load(record, sequential ? perBlock_ : kAlone);
    }
    return buffer_.data() + std::size_t{record - first_} * dbf_.recordLength();
  }

  // Calls visit(record, bytes) for every record in record order, until it returns false.
  template <typename Visit>
  void scan(Visit&& visit) const {
    const std::uint32_t count = dbf_.recordCount();
    for (std::uint32_t r = 1; r <= count; r += held_) {
      load(r, perBlock_);
      for (std::uint32_t i = 0; i < held_; ++i) {
        if (!visit(r + i, buffer_.data() + std::size_t{i} * dbf_.recordLength())) return;
      }
    }
  }

  // Forgets what was read: call after every write.
  void invalidate() { held_ = 0; }

 private:
  static constexpr std::uint32_t kAlone = 1;
  static constexpr std::uint32_t kNear = 16;

  void load(std::uint32_t record, std::uint32_t most) const {
    const std::uint32_t count = dbf_.recordCount();
    held_ = 0;
    const std::uint32_t take = record > count ? 1 : std::min(most, count - record + 1);
    dbf_.readRecords(record, take, buffer_.data());
    first_ = record;
    held_ = take;
  }

  const DbfFile& dbf_;
  std::uint32_t perBlock_;
  mutable std::vector<char> buffer_;
  mutable std::uint32_t first_ = 0;
  mutable std::uint32_t held_ = 0;
};

}  // namespace folian::data
