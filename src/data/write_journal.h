#pragma once

// The write journal of a table, NAME.DBF.write-journal beside it: the one write of a record
// under way, so that a write cut off by a crash is taken back when the table is next opened.
// All integers little-endian.
//
//   OFFSET       SIZE  MEANING
//   0            8     "FOLWRIT1" while the journal holds a write; eight zero bytes once the
//                      write is whole (or was taken back whole)
//   8            4     record number, from 1
//   12           4     the table's record count before the write (a greater record: an append)
//   16           2     L: the record length, the size of each record image below
//   18           1     1 when the record's old bytes follow (a change), 0 for an append
//   19           1     N: the number of indexes the write updates
//   20           ...   N times: 1 byte S, then S bytes, the file name of an index (no folder)
//   then         L     the record's old bytes (only when offset 18 holds 1)
//   then         L     the record's new bytes
//   then         8     checksum: entryHash (entry_digest.h) of every byte before it, with
//                      57524954h for the record number
//
// Each write overwrites the journal from offset 0, so bytes of a longer earlier write may
// follow the checksum; they are never read. A journal is taken to hold a write only when it
// holds every field, its checksum matches, and offset 18 agrees with whether it appends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/env.h"
#include "data/file.h"

namespace folian::data {

class DbfFile;
class TableFiles;

// One write of one record (an append, a field stored, a deletion mark), as the journal keeps it
// while the write is under way: enough to take it back in the table and in every index it
// updates.
struct RecordWrite {
  std::uint32_t record = 0;       // from 1
  std::uint32_t countBefore = 0;  // the table's record count before: record > countBefore appends
  std::string before;             // the record's bytes before the write (empty for an append)
  std::string after;              // its bytes once the write is whole
  std::vector<std::string> indexes;  // the file names of the indexes the write updates

  bool appends() const { return record > countBefore; }
};

// The journal's bytes for `write`: a mark, the write, and a checksum over both.
std::string encodeRecordWrite(const RecordWrite& write);
// The write that `bytes` journal, or nothing when they hold none whole (cleared, torn, or not a
// journal at all).
std::optional<RecordWrite> decodeRecordWrite(std::string_view bytes);

// Where the journal of the table at `tablePath` stands: beside it, as "NAME.DBF.write-journal".
std::filesystem::path writeJournalPath(const std::filesystem::path& tablePath);

// The journal of one open table. Each write of a record is journalled before the first byte of
// it reaches the table or an index, and the journal is cleared once the write is whole, so a
// write cut off at any point is found when the table is next opened and taken back there.
class WriteJournal {
 public:
  WriteJournal(const TableFiles& files, const std::filesystem::path& tablePath);
  // Removes the journal file, unless it still holds a write that could not be taken back.
  ~WriteJournal();
  WriteJournal(const WriteJournal&) = delete;
  WriteJournal& operator=(const WriteJournal&) = delete;

  // Journals `write` in one write of the file (created at the first). Throws DataError.
  void begin(const RecordWrite& write);
  // The write is whole (or was taken back whole): the journal no longer counts. Throws
  // DataError; the journal then still holds the write.
  void end();
  // A write was journalled and not ended.
  bool pending() const { return pending_; }
  // Makes the journal's state durable (after the table and indexes, so a journal found after a
  // crash never holds a write that sync() reported durable).
  void sync();

 private:
  const TableFiles& files_;
  std::filesystem::path path_;
  std::unique_ptr<File> file_;
  bool pending_ = false;
};

// Takes back the write the journal of `dbf` holds, when it holds one whole that fits the table:
// puts the record's old bytes back (or cuts an appended record off), then leaves each index it
// names holding the old key and not the new one; an index that cannot be read is left to the
// checks of its opening. Then removes the journal. Returns true when it took a write back.
// REQUIRES: the caller holds the table's lock, for writing.
bool takeBackInterruptedWrite(const TableFiles& files, DbfFile& dbf);

// True when the journal of the table at `tablePath` holds a write, taken back at the next open.
bool interruptedWritePending(Env& env, const std::filesystem::path& tablePath);

}  // namespace folian::data
