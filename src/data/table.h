#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/date.h"
#include "data/env.h"
#include "data/error.h"
#include "data/ntx.h"

namespace folian::data {

// A write step that is durable in the table's journal but could not be written into the table
// and its indexes: the next open of the table completes it (the record is saved).
class StepSavedError : public DataError {
 public:
  using DataError::DataError;
};

// A pack failed after it had committed: the new table and indexes are in place, or the next
// open of the table puts them there (the records marked deleted are gone).
class PackCommittedError : public DataError {
 public:
  using DataError::DataError;
};

class WriteStep;

// One open table with up to two indexes: the operations the screens use, nothing more.
//
// Files are found in `directory` by name: "REGULAR" opens REGULAR.DBF, index "RTYPE" opens
// RTYPE.NTX (upper case first; where a catalog was copied with other cases, any case matches).
// All failures throw DataError naming the file and what is wrong; a failed operation leaves the
// files as they were.
//
// Writes: each write of records (appendRecord, appendBlank, replace, replaceDate, deleteRecord,
// undelete, or every write a WriteStep below gathers) is one write step: its bytes (the record
// images, the table's count and date, every index page an insert or remove changes, splits and
// merges included, and the index headers) are gathered in memory, appended to the table's write
// journal (NAME.DBF.write-journal, a redo log: write_journal.h) and made durable there, and only
// then written into the table and its indexes. A step whose journalling fails changes nothing;
// once journalled it happens: written in place at once (written again from its start when a
// write fails part way), else completed by the next open of the table, and the call throws a
// StepSavedError saying so; until then every write throws, and the next open() of the table (the
// held one included) opens its files afresh, which completes the step. The table's files are
// synced, and the journal's run of steps started over, at a checkpoint: when the run reaches a
// few hundred kilobytes, at sync(), before a pack and when the table is closed or released
// (which also removes the journal).
//
// Why a redo journal: a step is durable with one sync of one file (the journal), as a database's
// write-ahead log is, where an undo journal needs the journal synced, the files synced and the
// journal's clearing synced before a write may be reported durable; and a step found whole is
// completed, never taken back, so a record whose save returned is there after any crash.
//
// What a crash leaves. A kill (the process ends; the system still writes out what it was
// given) and a power cut (the machine stops; what was not made durable may be lost, in part,
// and any of it, folder entries too) leave, after each operation:
//   - appendRecord, appendBlank, replace, replaceDate, deleteRecord, undelete, WriteStep::commit:
//     durable when they return, for a kill and a power cut alike. Cut off part way, the step is
//     whole or absent once the table is next opened: absent when the journal does not hold it
//     whole (then nothing of it was written in place), whole when it does.
//   - open, hold: a kill or a power cut part way leaves what the next open finishes: it does
//     again what this one began (a cut-off pack finished or cleared, journalled steps written
//     in place, the same bytes again; each journal goes last, after the files are synced).
//   - pack: a kill at any point, the old files (before the pack's commit) or the packed ones
//     (after it: the next open finishes the renames). A power cut, the same: every new file is
//     made durable, and the folder too, before the commit; the renames and the journal's removal
//     are made durable before pack() returns, so a pack that returned is on the disk whatever
//     follows. The write journal is settled (the files synced, the journal removed) before the
//     pack begins.
//   - sync: a checkpoint: the table and its indexes synced, the journal's run started over.
//   - close, release: a checkpoint, and the journal removed.
// Signals that end the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) are held off while a step is
// journalled and written in place (Env::holdSignals): they end it between two steps.
//
// Another program's view. Between two steps the files in place hold every step that returned
// (what a reader beside this one sees). A journal found beside a table whose writer is gone must
// be completed before the table is read (its steps may be half in place): the open path does so
// under the table's lock (table_open.h: completeWriteJournal), as a database's reader rolls a
// hot journal. A step begins (prepareWrite, in table_write.cc) before anything of it is staged:
// that is where a check that the held files are still the ones at their names belongs, so a
// step over a changed file throws before it journals anything; readers are kept out from a
// step's journalling to the end of its writes in place (the span Env::holdSignals covers).
//
// Checks: opening an index reads and checks every page of it once and its first entry against
// its record; the first operation after an open that reads past the first record makes one
// pass over the records that checks every deletion flag and compares each walked index's keys
// with the records (a digest of the (key, record) pairs, so a stale key anywhere is found), and
// a count or locate that reads every record is made in that pass. Indexes whose equal keys stand
// in any record order (files other programs wrote) work as well as ours.
//
// Cursor contract:
//   - eof() iff the table is positioned past the last record in the controlling order; that
//     includes right after opening or going to the top of an empty table.
//   - skip(n) past the last record leaves eof(); skip(-n) back past the first record leaves the
//     first record current (and not eof()). skip(-n) from eof() counts from the last record.
//   - Records marked deleted (possible in files written elsewhere) are never current and never
//     counted.
//   - At eof() every field reads blank; replace() and deleteRecord() do nothing.
class Table {
 public:
  // Every file, folder, clock and thread the table uses goes through `env`, which must outlive
  // the Table.
  explicit Table(std::filesystem::path directory = ".", Env& env = posixEnv());
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens `table` with 0 to 2 indexes, closing whatever was open before. The first index
  // controls the order; every write updates all of them. Positions on the first record.
  // REQUIRES: indexes.size() <= 2.
  // When `table` is the table held (hold() below), its files are not opened again: open only
  // repositions, with the indexes named (which are added to those held when they are not held
  // yet), and writes then update every index held with it.
  void open(std::string_view table, const std::vector<std::string>& indexes = {});
  void close();

  // Holds `table` and `indexes` open and locked (holder locks, lock_layout.h: exclusive where
  // they may be written) until release() or the end of the Table, whatever else is opened
  // meanwhile: no other program that takes the locks can change them, so they are read and
  // checked once, and an open of this table afterwards costs next to nothing. Each index's pages
  // are read at its first open. Several tables may be held at once; one held already is held
  // afresh (its files opened again). REQUIRES: no index is named twice.
  void hold(std::string_view table, const std::vector<std::string>& indexes);
  // Closes every held file (and the table, when a held one is open).
  void release();
  // Closes the held files of `table` alone.
  void release(std::string_view table);
  bool holds(std::string_view table) const;

  // The held and open files against the files now at their names. A program that takes no
  // lock (another xBase program, say) can still write, replace or remove them; each write here
  // first compares the files it writes with the files at their names (device, inode, size and
  // time of last change, as this Table last read or wrote them) and, when any differs, writes
  // nothing and throws DataError (kChanged, naming the file): the files must be read again
  // (release() and hold() or open()) before anything is written to them.
  //
  // The first held or open file that is no longer the file at its name as this Table last read
  // or wrote it; nothing when every one is.
  std::optional<std::filesystem::path> changedFile() const;
  // The same for the held files of `table` alone (nothing when it is not held).
  std::optional<std::filesystem::path> changedFile(std::string_view table) const;
  // Lets go of the locks of every held file, keeping the files open, so that another program
  // may work on them meanwhile (a command run from the F5 shell); the table open, when it is
  // not a held one, is closed. Reads go on; a write throws until relock().
  void unlock();
  // Takes the locks of the held files again. Throws DataError (kLocked, naming the file) when
  // another program holds one now; then nothing is held. What changed meanwhile shows in
  // changedFile().
  void relock();
  // Why writes to the open table are refused while it stays as it is: records stand after the
  // count its header holds (they may be another program's, and only a repair can tell), or
  // null. The table reads as its header counts it meanwhile.
  const DataError* writeRefusal() const;
  // The field the held or open index `index` is keyed on, as its key expression names it.
  std::string indexField(std::string_view index) const;
  bool isOpen() const;
  // True when the table or one of its indexes may not be written (permissions, a read-only
  // medium): it is open for reading, and every write throws DataError (kIOError) and changes
  // nothing.
  bool readOnly() const;

  void goTop();
  void skip(std::int64_t n = 1);
  // Makes record `record` (numbered from 1) current, at its place in the controlling order: a
  // seek on the record's key, a few page reads at any size. False, with the position unchanged,
  // when there is no such live record or the controlling index holds no entry for it.
  bool goRecord(std::uint32_t record);
  bool eof() const;

  // From the first record in the controlling order: stops on the first record whose `field`
  // matches `value` (the "=" of compare.h); eof() when none does.
  void locate(std::string_view field, std::string_view value);

  // Number of records whose `field` matches `value`, from the first record to the end in the
  // controlling order; leaves the table at eof().
  std::uint64_t count(std::string_view field, std::string_view value);
  // Number of records; leaves the table at eof().
  std::uint64_t countAll();
  // count(field, values[i]) for each i, in one pass; leaves the table at eof().
  std::vector<std::uint64_t> countEach(std::string_view field,
                                       const std::vector<std::string>& values);
  // open(table, indexes), then countEach(field, values): the same counts, position and faults,
  // and where the count is the first pass over a table read in place, the indexes' pages are
  // read and checked while the records are passed, by one of the pass's threads.
  std::vector<std::uint64_t> openAndCountEach(std::string_view table,
                                              const std::vector<std::string>& indexes,
                                              std::string_view field,
                                              const std::vector<std::string>& values);

  // The writes below throw DataError (kChanged) and write nothing when a file they would write
  // was changed by another program (changedFile()), and kLocked when readers of the table keep
  // the writer's lock from them longer than a writer waits (lock_layout.h).
  //
  // Adds a record with every field blank and makes it current.
  void appendBlank();
  // One field's value for appendRecord().
  struct FieldValue {
    std::string_view field;
    std::string_view value;
  };
  // Adds a record holding `values` (each cut or blank-padded to its field's width; fields not
  // named are blank) and makes it current.
  void appendRecord(const std::vector<FieldValue>& values);
  // Stores `value` into `field` of the current record, cut or blank-padded to the field width.
  void replace(std::string_view field, std::string_view value);
  void replaceDate(std::string_view field, const Date& date);
  // Marks the current record deleted; the next record in the controlling order becomes current
  // (eof() after the last one), since a deleted record is never current.
  void deleteRecord();
  // Takes back the deletion mark of record `record` (from 1): it is live again. Does nothing
  // when it is not marked deleted.
  void undelete(std::uint32_t record);
  // Removes every record marked deleted and rebuilds the open indexes. A pack that fails before
  // it commits leaves the files as they were and takes back the deletion marks made through this
  // Table since the last pack, so a record deleted for the pack stays as it was; its error says
  // so.
  void pack();
  // pack() on a thread of its own, returning at once: the next operation on this Table (any of
  // them, its end included) waits for the pack to end first, and throws what the pack threw,
  // if it failed, in place of its own work. The files are as safe at every instant as
  // through pack().
  // `afterFailure`, when given, runs on the pack's thread after a pack that failed before its
  // commit (the mark taken back), with the pack's error; what it throws is thrown in place of
  // that error.
  void packInBackground(std::function<void(const DataError&)> afterFailure = {});
  // Waits for the pack packInBackground() started, when one goes on, and throws what it threw.
  void finishPack();
  // A checkpoint: the table and its indexes synced, the journal's run started over. Every write
  // is durable when it returns already (in the journal); this makes the files themselves hold
  // it. The first write of a session dates the table in its header, in the same step.
  void sync();

  // The current record's `field`, blank-padded to its width (blank at eof()).
  std::string field(std::string_view name) const;
  // The same bytes without a copy, valid until the next operation on the table.
  std::string_view fieldView(std::string_view name) const;
  // A field of the open table found once by its name, so that a walk over many records reads it
  // without looking it up each time. Valid while the same table stays open.
  struct FieldId {
    std::size_t index = 0;
  };
  FieldId fieldId(std::string_view name) const;
  std::string_view fieldView(FieldId field) const;
  // For a walk that reads a few fields of many records in the controlling order (a picker's
  // list): calls visit(record, values) for the current record and each live record after it,
  // values[i] the bytes of fields[i] (valid during the call only), until visit returns false
  // (that record is then current) or the order ends (eof()): the records and values skip(1)
  // and fieldView() would give, without their cost for each record. A field the controlling
  // index is keyed on is read from its keys, the others from the records, fetched ahead of the
  // walk. visit must not use the table.
  using FieldsVisit =
      std::function<bool(std::uint32_t record, std::span<const std::string_view> values)>;
  void walkFields(std::span<const FieldId> fields, const FieldsVisit& visit);
  // For a pass that only reads the records, all at once (a find): calls visit(first, count,
  // bytes) for runs of consecutive records in record order, `bytes` holding `count` records of
  // recordLength() bytes from record `first` on (flag byte first: deleted ones are there too,
  // marked 2Ah), valid during the call only. Where the table is mapped its records come as one
  // run read in place, which may then be read from several threads at once during the call.
  // Makes the first pass before, if it has not run; the current record stays as it was.
  using RecordRun =
      std::function<void(std::uint32_t first, std::uint32_t count, const char* bytes)>;
  void scanRecords(const RecordRun& visit);
  // For a pass that reads every record from the current one to the end in the controlling
  // order (a listing, an export): calls visit(bytes) for each live record, `bytes` its
  // recordLength() bytes (flag first), valid during the call; the record is current during the
  // call. Leaves the table at eof() (where visit() throws, on the record it was given). The
  // records of the entries ahead are fetched before the walk reaches them.
  // REQUIRES: visit() neither writes nor moves the position.
  using RecordVisit = std::function<void(const char* bytes)>;
  void walkRecords(const RecordVisit& visit);
  // The bytes of a record of the open table, its flag included, and where `name` stands in them.
  std::size_t recordLength() const;
  std::size_t fieldOffset(std::string_view name) const;
  // A date field of the current record (empty at eof() or when blank).
  Date dateField(std::string_view name) const;

  bool hasField(std::string_view name) const;
  int fieldWidth(std::string_view name) const;
  // 'C', 'D', 'N' or 'L'.
  char fieldType(std::string_view name) const;
  // Record number (from 1) of the current record; 0 at eof().
  std::uint32_t recordNumber() const;
  // The name of the open table's file, for messages.
  std::filesystem::path path() const;
  // The folder the tables are looked for in.
  const std::filesystem::path& directory() const;

  Env& env() const;
  // For tests: what the table opens, creates, renames or asks the system from now on goes
  // through `env` (files opened before keep theirs), so a test can hand in files that fail or
  // fill up at a chosen call. `env` must outlive the Table.
  void useEnv(Env& env);
  // For tests: the structural changes (splits, merges) made to the held or open index `index`
  // since it was opened.
  NtxIndex::Stats indexStats(std::string_view index) const;
  // For tests: `hook` runs after each step of a pack with the step's name.
  void setPackStepHook(std::function<void(std::string_view step)> hook);

 private:
  friend class WriteStep;
  struct Store;
  class Impl;
  // The Impl, once a pack packInBackground() started has ended (rethrowing its failure).
  Impl& impl() const;
  std::unique_ptr<Impl> impl_;
  mutable std::future<void> packing_;
};

// One write step over the tables of one folder: every append, replace, deletion mark and
// undelete made through `tables` from its start to commit() lands in their files together, or
// none of it does (an import's many appends into one table and both its indexes; a record
// deleted or changed in one table and its copy appended to another). Until commit() the writes
// are held in memory: the tables read as the step leaves them (records, counts, index order),
// other programs see nothing of it. commit() journals the whole step in the first table's
// journal, makes it durable with one sync of that journal (the other tables' journals
// checkpointed first), then writes it in place (the other tables' files are synced at the first
// table's next checkpoint, and before any other journal takes a step of theirs); it throws as a
// single write does (a StepSavedError once the step is durable). A step ended without commit(), or
// whose writes failed to stage (an exception from a write), changes nothing: every write held is
// dropped.
//
// REQUIRES: each Table has a table open for writing, in the same folder as the first, no two
// the same table, none in another step; no table is opened, closed or packed through them
// until the step ends.
class WriteStep {
 public:
  explicit WriteStep(const std::vector<Table*>& tables);
  ~WriteStep();
  WriteStep(const WriteStep&) = delete;
  WriteStep& operator=(const WriteStep&) = delete;

  void commit();

 private:
  void end() noexcept;
  std::vector<Table::Impl*> tables_;
  bool open_ = false;
};

}  // namespace folian::data
