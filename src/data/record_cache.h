#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/dbf.h"
#include "data/file.h"

namespace folian::data {

// Reads a table's records. Where the file can be mapped, the records it held when the table
// was opened are read in place from the mapping, so a walk in an order unrelated to record
// numbers (title order) costs no system call per record; records appended since, and files
// that cannot be mapped, are read through the file.
//
// Reads go in blocks, so walking records in record order (a scan, an index run of records
// appended together) costs one read per block, and a whole-table scan allocates nothing per
// record. A record far from the last one read is read alone: a walk in an order unrelated to
// record numbers then costs one small read per record, not one block.
class RecordCache {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  explicit RecordCache(const DbfFile& dbf)
      : dbf_(dbf),
        perBlock_(
            static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / dbf.recordLength()))),
        buffer_(std::size_t{perBlock_} * dbf.recordLength()) {
    mapRecords();
  }

  // The bytes of record `record` (from 1), valid until the next call.
  const char* record(std::uint32_t record) const {
    if (record >= 1 && record <= mappedRecords_ && record <= dbf_.recordCount()) {
      return mapping_->data() + dbf_.layout().recordOffset(record);
    }
    if (record < first_ || record >= first_ + held_) {
      // Just after what was held (or close after it): the walk goes forward in record order.
      const bool sequential =
          held_ != 0 && record >= first_ + held_ && record - (first_ + held_) < kNear;
      load(record, sequential ? perBlock_ : kAlone);
    }
    return buffer_.data() + std::size_t{record - first_} * dbf_.recordLength();
  }

  // Starts fetching the bytes of `record` into the processor's cache when it is read from the
  // mapping, so a walk that knows the records ahead of it does not wait on each in turn. Any
  // number is accepted: one outside the mapping is passed over.
  void prefetch(std::uint32_t record) const { prefetch(record, 0, dbf_.recordLength()); }
  // The same for the `length` bytes from `offset` of the record only (the fields a walk reads):
  // fewer fetches at once, so more records can be fetched ahead.
  void prefetch(std::uint32_t record, std::size_t offset, std::size_t length) const {
    if (record < 1 || record > mappedRecords_ || length == 0) return;
    const char* bytes = mapping_->data() + dbf_.layout().recordOffset(record) + offset;
    for (std::size_t at = 0; at < length; at += kCacheLine) __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + length - 1);
  }

  // Calls visit(record, bytes) for every record in record order, until it returns false.
  template <typename Visit>
  void scan(Visit&& visit) const {
    const std::uint32_t count = dbf_.recordCount();
    std::uint32_t r = 1;
    // In place where mapped: no copy of the table through a buffer.
    if (const std::uint32_t mapped = std::min(mappedRecords_, count); mapped > 0) {
      const char* bytes = mapping_->data() + dbf_.layout().recordOffset(1);
      const std::size_t length = dbf_.recordLength();
      for (; r <= mapped; ++r, bytes += length) {
        if (!visit(r, bytes)) return;
      }
    }
    for (; r <= count; r += held_) {
      load(r, perBlock_);
      for (std::uint32_t i = 0; i < held_; ++i) {
        if (!visit(r + i, buffer_.data() + std::size_t{i} * dbf_.recordLength())) return;
      }
    }
  }

  // Calls visit(first, count, bytes) for runs of whole records in record order, `bytes` holding
  // the `count` records from record `first` on, valid during the call: the records read in place
  // as one run where they are mapped (those bytes may then be read from any number of threads
  // during the call), the rest a block at a time.
  template <typename Visit>
  void scanRuns(Visit&& visit) const {
    const std::uint32_t count = dbf_.recordCount();
    std::uint32_t r = 1;
    if (const std::uint32_t mapped = std::min(mappedRecords_, count); mapped > 0) {
      visit(r, mapped, mapping_->data() + dbf_.layout().recordOffset(1));
      r = mapped + 1;
    }
    for (; r <= count; r += held_) {
      load(r, perBlock_);
      visit(r, held_, static_cast<const char*>(buffer_.data()));
    }
  }

  // True when every record is read in place from the mapping, so scanMapped() can be used,
  // from any number of threads at once.
  bool mapsAll() const { return mappedRecords_ >= dbf_.recordCount(); }

  // As scan(), over records `first` to `last` only. REQUIRES: mapsAll().
  template <typename Visit>
  void scanMapped(std::uint32_t first, std::uint32_t last, Visit&& visit) const {
    const std::size_t length = dbf_.recordLength();
    const char* bytes = mapping_->data() + dbf_.layout().recordOffset(first);
    for (std::uint32_t r = first; r <= last; ++r, bytes += length) {
      if (!visit(r, bytes)) return;
    }
  }

  // Forgets what was read: call after every write. The mapping shows writes as they are made;
  // it is given up once the table is cut back to fewer records than it maps (an append taken
  // back), so nothing is ever read past the end of the file.
  void invalidate() {
    held_ = 0;
    if (mappedRecords_ > dbf_.recordCount()) {
      mapping_.reset();
      mappedRecords_ = 0;
    }
  }

 private:
  static constexpr std::size_t kCacheLine = 64;
  static constexpr std::uint32_t kAlone = 1;
  static constexpr std::uint32_t kNear = 16;

  // Maps the whole records the file holds, up to the table's record count.
  void mapRecords() {
    const DbfLayout& layout = dbf_.layout();
    const std::uint64_t fileSize = dbf_.file().size();
    if (dbf_.recordCount() == 0 || fileSize < layout.recordOffset(2)) return;
    const std::uint64_t whole = (fileSize - layout.headerLength) / layout.recordLength;
    const auto records = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, layout.count));
    mapping_ = dbf_.file().map(layout.recordOffset(records + 1));
    if (mapping_) mappedRecords_ = records;
  }

  void load(std::uint32_t record, std::uint32_t most) const {
    const std::uint32_t count = dbf_.recordCount();
    held_ = 0;
    const std::uint32_t take = record > count ? 1 : std::min(most, count - record + 1);
    dbf_.readRecords(record, take, buffer_.data());
    first_ = record;
    held_ = take;
  }

  const DbfFile& dbf_;
  std::unique_ptr<FileMapping> mapping_;
  std::uint32_t mappedRecords_ = 0;
  std::uint32_t perBlock_;
  mutable std::vector<char> buffer_;
  mutable std::uint32_t first_ = 0;
  mutable std::uint32_t held_ = 0;
};

}  // namespace folian::data
