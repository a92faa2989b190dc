#pragma once

// The write journal of a table, NAME.DBF.write-journal beside it: a redo log of the write steps
// made since the table's files were last synced. A step is every byte one write puts into the
// table and its indexes (record images, the header's count and date, every index page a split or
// merge touches, the index headers); it is appended to the journal and made durable before the
// first of its bytes is written in place, so once the journal holds it whole, the step happens
// whatever comes after: the next open writes it again (the same bytes at the same offsets, so
// a replay cut off by another crash is run again from the start with the same result). Only
// once the files are synced (a checkpoint) do the steps stop counting: the run starts over.
// All integers little-endian.
//
// The journal is a run of steps from offset 0. A step:
//
//   OFFSET  SIZE  MEANING
//   0       8     "FOLWRIT2"
//   8       8     generation: the same in every step of a run; the next run (after a
//                 checkpoint) starts again at offset 0 with the next generation
//   16      4     sequence: 1 for the first step of the run, one more for each step after it
//   20      4     S: the size of the step in bytes, from its offset 0 to the end of its checksum
//   24      2     F: the number of files the step writes
//   26      ...   F times a file:
//                   1   N: the length of the file's name
//                   N   the file's name, in the journal's own folder (no '/')
//                   8   the file's size once the step is whole
//                   4   R: the number of runs of bytes
//                   R times a run: 8 the offset, 4 the length L, then L bytes
//   S - 8   8     checksum: entryHash (entry_digest.h) of the step's bytes before it, with the
//                 sequence number for the record number
//
// The run ends at the first step that does not decode whole: a mark that is not "FOLWRIT2"
// (a checkpoint writes zeros over the first step's), another generation, a sequence out of
// turn, a size past the end of the file or a checksum that does not match. Bytes after the
// last step of the run (an earlier, longer run; a step that was cut off) are never read.
// The file is kept at the size of its longest run, so a step overwrites bytes the file already
// has and its sync need not change the file's size.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/env.h"
#include "data/file.h"
#include "data/file_writes.h"

namespace folian::data {

// One step as the journal keeps it.
struct JournalStep {
  std::uint64_t generation = 1;
  std::uint32_t sequence = 1;
  std::vector<FileWrites> files;
  bool operator==(const JournalStep&) const = default;
};

// The bytes of `step`, checksum included.
std::string encodeJournalStep(const JournalStep& step);
// The run of steps `bytes` hold from offset 0, in order, up to the first that does not decode
// whole (see above).
std::vector<JournalStep> decodeJournalSteps(std::string_view bytes);

// Where the journal of the table at `tablePath` stands: beside it, as "NAME.DBF.write-journal".
std::filesystem::path writeJournalPath(const std::filesystem::path& tablePath);

// The journal of one open table, from its first write to the end of the session.
class WriteJournal {
 public:
  // The file is made `reserve` bytes long when it is created (zeros, synced; where the disk has
  // room), so the steps of a run of that size are written over bytes the file has.
  WriteJournal(Env& env, std::filesystem::path path, std::uint64_t reserve);
  WriteJournal(const WriteJournal&) = delete;
  WriteJournal& operator=(const WriteJournal&) = delete;

  // Creates the journal file (durable, its folder synced, so it is found after a power cut),
  // unless it is there already. Throws DataError.
  void create();
  // Appends `files` as the run's next step and makes it durable: from then on the step happens.
  // The file is created first where it is not there. Throws DataError when the step cannot be made
  // durable; the step is then cleared (zeros over its mark, synced), so it never happens, unless
  // doubtful() says that could not be made sure of either: then the step may or may not be found by
  // the next open.
  void append(const std::vector<FileWrites>& files);
  bool doubtful() const { return doubtful_; }
  // Bytes the steps of this run take.
  std::uint64_t size() const { return end_; }
  // The names of the files the steps of this run write.
  const std::set<std::string>& written() const { return written_; }
  // The files the steps write are synced: the steps no longer count, and the next step starts a
  // new run. Throws DataError.
  void restart();
  // restart(), and the end of the run made durable: after a crash the file holds no step, and
  // it stays, its room kept, for the steps to come. Throws DataError.
  void restartDurably();
  // Closes and removes the journal file. REQUIRES: no step of the run still counts (restart()).
  void remove();

 private:
  // Makes the new file `reserve_` bytes long where the disk has room for it.
  void reserve();

  Env& env_;
  std::filesystem::path path_;
  std::uint64_t reserve_;
  std::unique_ptr<File> file_;
  std::uint64_t generation_ = 1;
  std::uint32_t sequence_ = 0;  // of the last step of the run
  std::uint64_t end_ = 0;       // where the next step goes
  std::set<std::string> written_;
  bool doubtful_ = false;
};

// Completes the steps the journal at `journal` holds, when there is one: writes each step's
// bytes into its files in order, syncs every file written, runs `settle` (what else the journal
// stands for is put right there, made durable), then removes the journal. A file a step names
// is taken from `open` (files the caller has open, by name) or else opened in the journal's
// folder, locked. Returns the number of steps written. Throws DataError (the journal then
// stays, for the next try, which starts again from its first step).
// REQUIRES: the caller holds the lock of the journal's table for writing, so no writer of it is
// running: a journal found then is one a crash left.
std::size_t replayWriteJournal(Env& env, const std::filesystem::path& journal,
                               const std::function<File*(const std::string& name)>& open,
                               const std::function<void()>& settle);

// The number of steps the journal of the table at `tablePath` holds (0 when there is none):
// writes a crash left that the next open completes.
std::size_t journalledSteps(Env& env, const std::filesystem::path& tablePath);

// Whether the files hold every step of the journal at `journal` (true when there is none, or
// it holds no step): its last step's bytes are there, so every step's are, since each step is
// written in place whole before the next is journalled. So it is for the journal of a writer
// that is running, between two of its steps; not for one a crash cut off in its writing in
// place. Reads the files the last step names, in the journal's folder, without locks. Throws
// DataError.
bool journalInPlace(Env& env, const std::filesystem::path& journal);

}  // namespace folian::data
