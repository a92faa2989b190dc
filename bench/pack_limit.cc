/*
 * Writes a packed copy of a table with its type and title indexes, leaving out one given record
 * and those flagged deleted. While the table is copied block by block, each kept record leaves its
 * type number and title key in memory. The type index comes from a counting sort of those numbers,
 * the title index from chunks sorted on another thread during the copy and then merged. A journal
 * frames the whole: the list of renames first, then flushed temporary files, then a commit line
 * and the renames. The buffers are sized once for the full table and reused by each run; the
 * checker at the end reads the files back.
 */
#include "pack_limit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <numeric>
#include <stdexcept>
#include <string>

#include "held_catalog.h"

namespace folian::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::uint64_t kWriteBackBytes = 8 << 20;
// Type numbers are kept in one byte each, and 64 values fit well within it.
constexpr std::size_t kMostTypeValues = 64;

// The new file stands in the same folder as its target, so a rename can replace it. The ending
// must agree with the names in run()'s journal text.
fs::path temporary(const fs::path& path) {
  return path.string() + ".new";
}

}  // namespace

PackLimit::PackLimit(const DatasetFiles& files)
    : files_(files),
      layout_(readRawDbfLayout(Fd(files.table(), O_RDONLY))),
      type_(layout_.field("TYPE")),
      title_(layout_.field("TITLE")),
      typeWriter_("TYPE", type_.width),
      titleWriter_("TITLE", title_.width) {
  const std::size_t records = layout_.records;
  // A whole number of records, and at least one: for a record length of 100 it is 10485 records,
  // or 1048500 bytes.
  block_.assign(std::max<std::size_t>(1, kBlockBytes / layout_.recordLength) * layout_.recordLength,
                '\0');
  typeOf_.assign(records, 0);
  typeOrder_.assign(records, 0);
  // copyTable() copies title_.width bytes into the key and before() compares all of the key, so
  // the two sizes have to be equal.
  if (title_.width != sizeof(TitleItem::key)) {
    throw std::runtime_error("the pack limit keeps titles of 64 characters");
  }
  titleItems_.assign(records, {});
  // The title keys are sorted in chunks as they come, on a thread of their own, each while the
  // records of the next are read; the chunk that ends the table once it has been read.
  for (std::size_t c = 0; c < kChunks; ++c) {
    chunkEnds_[c] =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, records * (c + 1) / kChunks));
  }
  // Started for the full table to get the room now; a run starts them again with its kept count,
  // which is never larger.
  typeWriter_.start(records);
  titleWriter_.start(records);
}

// Numbers the values in order of first appearance, not in key order; buildTypeIndex() ranks them
// later. The whole field width is compared, blanks included.
std::uint8_t PackLimit::typeValue(const char* type) {
  for (std::size_t v = 0; v < typeValues_.size(); ++v) {
    if (std::memcmp(typeValues_[v].data(), type, type_.width) == 0)
      return static_cast<std::uint8_t>(v);
  }
  if (typeValues_.size() == kMostTypeValues) {
    throw std::runtime_error("the pack limit counts types into order: too many distinct types");
  }
  typeValues_.emplace_back(type, type_.width);
  return static_cast<std::uint8_t>(typeValues_.size() - 1);
}

void PackLimit::copyTable(const Fd& in, const Fd& out, std::uint32_t drop) {
  const std::size_t length = layout_.recordLength;
  const auto perBlock = static_cast<std::uint32_t>(block_.size() / length);
  std::uint64_t at = layout_.headerLength, writtenBack = 0;
  kept_ = 0;
  sortedChunks_ = 0;
  typeValues_.clear();
  for (std::uint32_t first = 1; first <= layout_.records; first += perBlock) {
    // The last block may be short: 1000 records at 400 a block are taken as 400, 400 and 200.
    const std::uint32_t take = std::min(perBlock, layout_.records - first + 1);
    in.readAt(layout_.headerLength + std::uint64_t{first - 1} * length, block_.data(),
              take * length);
    // Kept records close up in the same block. This end never passes the record being read, so a
    // move cannot overwrite one still to come.
    char* keptEnd = block_.data();
    for (std::uint32_t i = 0; i < take; ++i) {
      const char* record = block_.data() + std::size_t{i} * length;
      if (first + i == drop || record[0] == '*') continue;
      if (keptEnd != record) std::memmove(keptEnd, record, length);
      typeOf_[kept_] = typeValue(keptEnd + 1 + type_.offset);
      TitleItem& item = titleItems_[kept_];
      std::memcpy(item.key, keptEnd + 1 + title_.offset, title_.width);
      // The arrays count from 0 and records from 1, so the item at index 0 gets record 1. These
      // are numbers in the packed table, not in the source.
      item.record = ++kept_;
      // The last chunk is left to run(), because its planned end may never come: with one of 1000
      // records dropped, the count stops at 999. The sorter works on items already filled while
      // later ones are written, and the vector is not resized meanwhile.
      if (sortedChunks_ + 1 < kChunks && kept_ >= chunkEnds_[sortedChunks_]) sortChunk();
      keptEnd += length;
    }
    out.writeAt(at, block_.data(), static_cast<std::size_t>(keptEnd - block_.data()));
    at += static_cast<std::uint64_t>(keptEnd - block_.data());
    // The disk starts on what is written while the rest is read: the flush at the end has
    // little left to wait for.
    if (at - writtenBack >= kWriteBackBytes) {
      ::sync_file_range(out.get(), static_cast<off_t>(writtenBack),
                        static_cast<off_t>(at - writtenBack), SYNC_FILE_RANGE_WRITE);
      writtenBack = at;
    }
  }
  out.writeAt(at, "\x1a", 1);
  // Written last because the number of kept records is known only now. It has to fill the same
  // header length as the source, since the records were placed right after that.
  const std::string header = rawDbfHeader(layout_.fields, kept_);
  out.writeAt(0, header.data(), header.size());
}

void PackLimit::buildTypeIndex() {
  // Counting: the records of each value keep their order, the values go in key order.
  std::vector<std::size_t> byKey(typeValues_.size());
  std::iota(byKey.begin(), byKey.end(), 0);
  std::sort(byKey.begin(), byKey.end(),
            [&](std::size_t a, std::size_t b) { return typeValues_[a] < typeValues_[b]; });
  std::vector<std::uint32_t> place(typeValues_.size(), 0), rank(typeValues_.size());
  for (std::size_t r = 0; r < byKey.size(); ++r) rank[byKey[r]] = static_cast<std::uint32_t>(r);
  std::vector<std::uint32_t> counts(typeValues_.size() + 1, 0);
  // Each count goes one place up, so that the sums below turn it into the first position of its
  // rank. Types B, A, B give counts 0, 1, 2, then sums 0, 1, 3; the records are then placed in the
  // order 2, 1, 3.
  for (std::uint32_t i = 0; i < kept_; ++i) ++counts[rank[typeOf_[i]] + 1];
  for (std::size_t r = 1; r < counts.size(); ++r) counts[r] += counts[r - 1];
  for (std::uint32_t i = 0; i < kept_; ++i) typeOrder_[counts[rank[typeOf_[i]]]++] = i + 1;
  typeWriter_.start(kept_);
  for (std::uint32_t i = 0; i < kept_; ++i) {
    // The record's own TYPE bytes are its value's.
    typeWriter_.add(typeValues_[typeOf_[typeOrder_[i] - 1]].data(), typeOrder_[i]);
  }
}

// The record number settles equal titles, so no two items tie and neither the sort nor the merge
// needs to be stable.
bool PackLimit::before(const TitleItem& a, const TitleItem& b) {
  const int order = std::memcmp(a.key, b.key, sizeof a.key);
  return order != 0 ? order < 0 : a.record < b.record;
}

void PackLimit::sortChunk() {
  // One sort runs at a time; waiting here also passes on an exception from the one before.
  if (sorter_.valid()) sorter_.get();
  TitleItem* begin = titleItems_.data() + (sortedChunks_ == 0 ? 0 : chunkEnds_[sortedChunks_ - 1]);
  TitleItem* end = titleItems_.data() + kept_;
  // The real end replaces the planned one, and the next chunk begins there. The task gets plain
  // pointers because these members change while it runs.
  chunkEnds_[sortedChunks_++] = kept_;
  sorter_ = std::async(std::launch::async, [begin, end] { std::sort(begin, end, before); });
}

void PackLimit::buildTitleIndex() {
  // The sorted chunks merged: the head of each, the least taken each time.
  std::array<std::size_t, kChunks> at{}, end{};
  std::size_t chunks = 0;
  for (std::size_t c = 0; c < sortedChunks_; ++c) {
    at[chunks] = c == 0 ? 0 : chunkEnds_[c - 1];
    end[chunks] = chunkEnds_[c];
    // An empty chunk is not counted, so the next one takes its place and every head compared below
    // is a real item.
    if (at[chunks] < end[chunks]) ++chunks;
  }
  titleWriter_.start(kept_);
  for (std::uint32_t n = 0; n < kept_; ++n) {
    std::size_t least = 0;
    for (std::size_t c = 1; c < chunks; ++c) {
      if (before(titleItems_[at[c]], titleItems_[at[least]])) least = c;
    }
    const TitleItem& item = titleItems_[at[least]];
    titleWriter_.add(item.key, item.record);
    // A used-up chunk is replaced by the last in the list. That changes the order of the chunks,
    // which does not matter as no two items tie.
    if (++at[least] == end[least]) {
      at[least] = at[chunks - 1];
      end[least] = end[chunks - 1];
      --chunks;
    }
  }
}

std::uint32_t PackLimit::run(const fs::path& to, std::uint32_t drop) {
  const fs::path table = to / "REGULAR.DBF", typeIndex = to / "RTYPE.NTX",
                 titleIndex = to / "RTITLE.NTX", journal = to / "REGULAR.DBF.journal";
  const Fd folder(to, O_RDONLY | O_DIRECTORY);
  const std::string renames =
      "RTYPE.NTX.new\tRTYPE.NTX\nRTITLE.NTX.new\tRTITLE.NTX\n"
      "REGULAR.DBF.new\tREGULAR.DBF\n";
  const Fd journalFile(journal, O_WRONLY | O_CREAT | O_TRUNC);
  journalFile.writeAt(0, renames.data(), renames.size());
  // The list of renames and the journal's own name are flushed before a temporary file is made.
  journalFile.sync();
  folder.sync();

  const Fd in(files_.table(), O_RDONLY);
  const Fd tableOut(temporary(table), O_WRONLY | O_CREAT | O_TRUNC);
  const Fd typeOut(temporary(typeIndex), O_WRONLY | O_CREAT | O_TRUNC);
  const Fd titleOut(temporary(titleIndex), O_WRONLY | O_CREAT | O_TRUNC);
  // Each file is flushed beside the work that follows; leaving waits for every flush.
  std::vector<std::future<void>> work;
  copyTable(in, tableOut, drop);
  work.push_back(std::async(std::launch::async, [&] { tableOut.sync(); }));
  // Also called when no chunk was sorted, even for an empty table, so that sorter_ always holds a
  // result to wait for below.
  if (sortedChunks_ == 0 || chunkEnds_[sortedChunks_ - 1] < kept_) sortChunk();  // the last one

  // Runs while the last title chunk may still be sorting; it touches only the type arrays and the
  // type writer.
  buildTypeIndex();
  const std::string_view typeBytes = typeWriter_.finish();
  typeOut.writeAt(0, typeBytes.data(), typeBytes.size());
  work.push_back(std::async(std::launch::async, [&] { typeOut.sync(); }));

  sorter_.get();
  buildTitleIndex();
  const std::string_view titleBytes = titleWriter_.finish();
  titleOut.writeAt(0, titleBytes.data(), titleBytes.size());
  work.push_back(std::async(std::launch::async, [&] { titleOut.sync(); }));
  // A failed flush throws here, before the commit line can be written.
  for (std::future<void>& done : work) done.get();
  folder.sync();

  journalFile.writeAt(renames.size(), "commit\n", 7);
  journalFile.sync();
  // The same order as in the journal, the table last. The journal is removed only after the folder
  // has been flushed with the new names.
  for (const fs::path& path : {typeIndex, titleIndex, table}) fs::rename(temporary(path), path);
  folder.sync();
  fs::remove(journal);
  folder.sync();
  return kept_;
}

void checkPackedFiles(const fs::path& folder, std::uint32_t records) {
  const MappedTable table(folder / "REGULAR.DBF");
  if (table.records() != records) {
    throw std::runtime_error(folder.string() + ": the packed table counts " +
                             std::to_string(table.records()) + " records, not " +
                             std::to_string(records));
  }
  for (std::uint32_t r = 1; r <= records; ++r) {
    if (table.record(r)[0] != ' ') throw std::runtime_error("a packed record is not live");
  }
  for (const auto& [file, field] :
       {std::pair<std::string, std::string>{"RTYPE.NTX", "TYPE"}, {"RTITLE.NTX", "TITLE"}}) {
    const NtxPages index(folder / file);
    const RawField& keyed = table.layout().field(field);
    std::uint32_t entries = 0;
    std::string previous;
    for (NtxWalk walk(index); walk.valid(); walk.next(), ++entries) {
      const std::uint32_t record = walk.record();
      // The range is tested first, since the record's address is worked out from its number. Equal
      // neighbouring keys pass; only a falling key is an error.
      if (record < 1 || record > records ||
          walk.key() != table.field(table.record(record), keyed) ||
          std::string(walk.key()) < previous) {
        throw std::runtime_error(file + ": entry " + std::to_string(entries + 1) +
                                 " is out of order or differs from its record");
      }
      previous = walk.key();
    }
    if (entries != records) {
      throw std::runtime_error(file + ": " + std::to_string(entries) + " entries for " +
                               std::to_string(records) + " records");
    }
  }
}

}  // namespace folian::bench
