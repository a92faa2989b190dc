#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <vector>

#include "dataset.h"
#include "ntx_writer.h"
#include "raw_dbf.h"

// The least a delete + pack can do with the durability of the engine's: the table copied
// without one record, both indexes written anew from the kept records' keys, and the same nine
// flushes as the engine's journalled pack (the journal and the folder when it starts; the table
// and each index; the folder, the journal's commit, the folder after the renames and after the
// journal's removal). The same threads: the title keys are sorted in chunks on a thread of
// their own while the records are read, the chunks merged as the index is written, and each
// file is flushed on a thread beside the work that follows it. The type keys take few values,
// so they are put in order by counting.
namespace folian::bench {

class PackLimit {
 public:
  // Makes room for a pack of `files`' table, outside any timing.
  explicit PackLimit(const DatasetFiles& files);

  // Writes REGULAR.DBF, RTYPE.NTX and RTITLE.NTX into the empty folder `to`: the table without
  // record `drop` and its two indexes. Returns the number of records kept.
  std::uint32_t run(const std::filesystem::path& to, std::uint32_t drop);

 private:
  // A title key with its record in the new table: sorted as a whole, so a sort that moves the
  // items through memory in order compares keys beside each other.
  struct TitleItem {
    char key[64];
    std::uint32_t record;
  };
  static constexpr std::size_t kChunks = 4;
  static bool before(const TitleItem& a, const TitleItem& b);
  void copyTable(const Fd& in, const Fd& out, std::uint32_t drop);
  // Which of the distinct TYPE values seen so far `type` is; a new one is added.
  std::uint8_t typeValue(const char* type);
  void buildTypeIndex();
  // Hands the keys from the end of the last chunk to the last one kept to the sorting thread.
  void sortChunk();
  void buildTitleIndex();

  DatasetFiles files_;
  RawDbfLayout layout_;
  RawField type_, title_;
  std::vector<char> block_;
  std::uint32_t kept_ = 0;
  std::vector<std::uint8_t> typeOf_;  // per kept record: its TYPE's value number
  std::vector<std::string> typeValues_;
  std::vector<std::uint32_t> typeOrder_;  // kept records in type order
  std::vector<TitleItem> titleItems_;
  std::array<std::uint32_t, kChunks> chunkEnds_{};  // each chunk's end, in keys kept
  std::size_t sortedChunks_ = 0;                    // chunks handed to the sorter
  std::future<void> sorter_;
  NtxWriter typeWriter_, titleWriter_;
};

// Checks what a pack left in `folder`: the table's header counts `records`, every record is
// live, and each index holds one key per record in order, each equal to its record's field.
// Throws naming what is wrong.
void checkPackedFiles(const std::filesystem::path& folder, std::uint32_t records);

}  // namespace folian::bench
