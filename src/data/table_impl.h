#pragma once

// The state of one Table, shared by the files that implement it, each with one job:
//   table.cc         the public operations, handed to Impl
//   table_open.cc    opening and holding, and the open path that puts right what a crash left
//   table_hold.cc    the held files against the files at their names, their locks let go and
//                    taken again, and the start of every write
//   table_cursor.cc  the position, the walk in index order with its look-ahead, field reads
//   table_pass.cc    the first pass over the records, counts and locates
//   table_write.cc   the writes of records (append, replace, deletion mark, recall), the date
//   table_step.cc    write steps: staged, journalled, written in place; checkpoints and sync
//   table_pack.cc    the pack and the recall of its deletions when it fails

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbf.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/record_cache.h"
#include "data/table.h"
#include "data/table_files.h"
#include "data/table_lock.h"
#include "data/write_journal.h"

namespace folian::data {

// A file a step writes, and its size before the step.
struct StepFile {
  File* file;
  std::uint64_t size;
};

// The writes of records a step has staged in one table, held in memory until it commits: the
// image of every record it writes, and the table's record count and date once it is whole. The
// pages its indexes change are staged in each NtxIndex (NtxIndex::beginStaging).
struct PendingWrites {
  std::map<std::uint32_t, std::string> records;
  std::uint32_t count = 0;
  std::optional<Date> lastUpdate;
  // The step began the write (Impl::beginWrite), and ends it.
  bool endsWrite = false;
};

// The files of one table open at once, with what is known about them. A catalog held for
// the session keeps one of these from hold() to release(), whatever else is opened meanwhile.
struct Table::Store {
  // (table_hold.cc) Notes the files as they are, and why nothing may be written to them.
  explicit Store(OpenTable opened);
  // Settles the journal: the files synced, then the journal removed; where that fails, or a
  // step could not be written in place, the journal stays for the next open to complete.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Syncs every file the journal's run writes (other tables' files a step over several tables
  // wrote among them), then starts the run over. Throws DataError.
  void checkpoint();
  // Checkpoints the journal of another table whose run holds a step that wrote these files, if
  // one does: after it, no journal but this table's own holds steps for its files. Throws
  // DataError.
  void checkpointWriter();
  // Syncs the table and its indexes. Throws DataError.
  void syncFiles();
  // checkpoint(), then the journal file removed. Throws DataError.
  void settleJournal();
  // checkpoint(), then the journal's empty run made durable, its file kept for the writes to
  // come (no file is created, nor a folder synced, at the next write). Throws DataError.
  void endJournalRun();
  // Appends `files` to the journal as one step, durable when it returns. A journal that cannot
  // take it (a disk too full for the run to grow) is checkpointed, and the step tried once more
  // at its start. Throws DataError. REQUIRES: journal.
  void journalStep(const std::vector<FileWrites>& files);

  // After a pack: the new files, all their records live, and their indexes built from them.
  // The old files are closed on a thread started through `env`.
  void replaceFiles(OpenTable packed, Env& env);

  DbfFile& dbf() { return files.dbf; }
  std::vector<IndexFile>& indexes() { return files.indexes; }

  // (table_hold.cc) What each file is now, as this Store read or wrote it last.
  void noteFiles();
  // The same for the files `written` names alone: the others are as noted before.
  void noteWritten(const std::vector<FileWrites>& written);
  // The first of the files whose name now names another file, or this one changed by another
  // program (identity, size or time of change no longer those noted); nothing when none is.
  std::optional<std::filesystem::path> changedFile(Env& env) const;
  // Lets go of the files' holder locks, or takes them again (false, with none held, when
  // another program has taken one meanwhile: `refused` names that file).
  void unlockFiles() noexcept;
  bool lockFiles(std::filesystem::path& refused);

  // The closing of the files the last pack replaced; a Store ends only after it.
  std::future<void> retiring;
  OpenTable files;
  std::optional<RecordCache> cache;
  // The write steps since the files were last synced (created at the first write).
  std::unique_ptr<WriteJournal> journal;
  // A step over several tables goes into its first table's journal and leaves the others' files
  // unsynced until that journal's checkpoint: `alsoWrote` are the stores of those other tables
  // for this journal's run, `writtenFrom` the store whose run wrote this one's files (while
  // it is set, this store's own journal holds no step). Each is unlinked from the other before
  // it ends.
  std::vector<Store*> alsoWrote;
  Store* writtenFrom = nullptr;
  // The step under way, when one is.
  std::optional<PendingWrites> pending;
  // A step is in the journal but could not be written in place here (or its journal could not
  // be cleared): the next open of the table completes it, and no other write is made until then.
  std::optional<std::string> unsettled;
  // Records marked deleted here since the last pack: a pack that fails recalls them.
  std::vector<std::uint32_t> marked;
  // Deletion flags, known once the first pass over the records has run; every write keeps them.
  std::optional<std::vector<bool>> flags;
  std::uint64_t live = 0;
  // The first pass has run: every flag byte checked, and the keys of every index walked by then
  // compared with the records (see entry_digest.h); an index walked later is compared on its
  // own when it is walked.
  bool passed = false;
  bool dated = false;
  // What the table and then each index were when last read or written here.
  std::vector<FileIdentity> seen;
  // The files hold their holder locks; false while they are let go (unlock()).
  bool locked = true;
  // Why nothing may be written to the table as it stands (records after its count), if so.
  std::optional<DataError> refusal;
};

// The open table, its indexes and the current position.
//
// The position is a record number (0 at eof). In index order it is backed by a cursor of the
// controlling index; a write to an index invalidates that cursor, and the next move finds the
// current record's entry again (seek on its key, then walk to its record number).
//
// Opening checks each index's pages and its first entry; the first operation after it that
// reads beyond the first record makes one sequential pass over the records, which loads the
// deletion flags, checks every flag byte and compares every key with its record. A count or a
// locate that must read every record anyway is made in that same pass.
class Table::Impl {
 public:
  Impl(std::filesystem::path directory, Env& env) : files_(std::move(directory), env) {}

  // ---- Opening and holding (table_open.cc).
  void hold(std::string_view table, const std::vector<std::string>& indexes);
  void release();
  void release(std::string_view table);
  bool holds(std::string_view table) const;
  void open(std::string_view table, const std::vector<std::string>& indexes);
  void close();
  bool isOpen() const { return store_ != nullptr; }
  bool readOnly() const { return readOnly_; }
  std::string indexField(std::string_view name) const;
  NtxIndex::Stats indexStats(std::string_view name) const;
  bool hasField(std::string_view name) const;
  int fieldWidth(std::string_view name) const { return requireField(name).length; }
  char fieldType(std::string_view name) const { return requireField(name).type; }
  std::size_t fieldOffset(std::string_view name) const { return requireField(name).offset; }
  std::size_t recordLength() const {
    requireOpen();
    return store_->files.dbf.recordLength();
  }
  std::filesystem::path path() const;
  const std::filesystem::path& directory() const { return files_.directory(); }
  TableFiles& files() { return files_; }

  // ---- The held files and the world outside (table_hold.cc).
  std::optional<std::filesystem::path> changedFile() const;
  std::optional<std::filesystem::path> changedFile(std::string_view table) const;
  void unlock();
  void relock();
  const DataError* writeRefusal() const;

  // ---- The position and the fields (table_cursor.cc).
  void goTop();
  void skip(std::int64_t n);
  bool eof() const { return current_ == 0; }
  bool goRecord(std::uint32_t record);
  void walkRecords(const Table::RecordVisit& visit);
  std::uint32_t recordNumber() const { return current_; }
  std::string_view fieldView(std::string_view name) const { return fieldView(requireField(name)); }
  Table::FieldId fieldId(std::string_view name) const;
  std::string_view fieldView(Table::FieldId id) const;
  void walkFields(std::span<const Table::FieldId> ids, const Table::FieldsVisit& visit);
  Date dateField(std::string_view name) const;

  // ---- The first pass, counts and locates (table_pass.cc).
  void locate(std::string_view name, std::string_view value);
  std::vector<std::uint64_t> countEach(std::string_view name,
                                       const std::vector<std::string>& values);
  std::vector<std::uint64_t> openAndCountEach(std::string_view table,
                                              const std::vector<std::string>& indexes,
                                              std::string_view name,
                                              const std::vector<std::string>& values);
  std::uint64_t countAll();
  void scanRecords(const Table::RecordRun& visit);

  // ---- Writes (table_write.cc) and the pack (table_pack.cc).
  void appendRecord(const std::vector<FieldValue>& values);
  void replace(std::string_view name, std::string_view value);
  void replaceDate(std::string_view name, const Date& date);
  void deleteRecord();
  void undelete(std::uint32_t record);
  void sync();
  void pack();

  // ---- Write steps (table_step.cc).
  // From beginStep() until commitSteps() or dropStep(), every write is staged, not written.
  void beginStep();
  bool inStep() const { return store_ != nullptr && store_->pending.has_value(); }
  // Journals the writes the steps of `tables` staged as one step in the first table's journal,
  // makes it durable, then writes it in place. Throws DataError: nothing changed, unless the
  // error is a StepSavedError (the step happens, completed at the next open).
  static void commitSteps(const std::vector<Impl*>& tables);
  // Forgets the staged writes: the table and its indexes as before beginStep().
  void dropStep() noexcept;
  // A step of a WriteStep (table.h) is under way: writes are staged for it, not committed alone.
  bool outerStep_ = false;

 private:
  // How many index entries ahead of the current one a forward walk fetches records; and
  // walkFields, which has no call for each record to spend the time of a fetch in.
  static constexpr int kLookAhead = 8;
  // The same for walkFields() and walkRecords(), whose visits are short, or take a while each
  // (a listing's block): farther. A power of two.
  static constexpr std::size_t kWalkAhead = 32;
  // The fewest records for which a counting first pass is split, on how many threads, and into
  // how many chunks they take in turn (so a thread that walks an index first does its share
  // of the chunks after it).
  static constexpr std::uint32_t kSplitPassRecords = 65536;
  static constexpr std::uint32_t kPassParts = 4;
  static constexpr std::uint32_t kPassChunks = 64;

  DbfFile& dbf() { return store_->dbf(); }
  Env& env() const { return files_.env(); }

  // One table held for the session, by the name it was held under.
  struct Held {
    Held(std::string name, OpenTable files) : name(std::move(name)), store(std::move(files)) {}
    std::string name;
    Store store;
  };
  Held* heldTable(std::string_view table) const;
  bool isHeld(const Store* store) const;

  // table_hold.cc: the start of every write (a write step, a pack), before anything of it is
  // staged: the writer's lock of the open table taken, and its files compared with the files at
  // their names (DataError kChanged, nothing written, when another program changed one). The
  // lock is held, readers kept out, until endWrite(), which notes the files as the write left
  // them (those `written` names, when given: a step's, which wrote no other). False, with
  // nothing done, when a write of the open table is under way already (a pack's recall of its
  // deletions): what follows is part of that write.
  bool beginWrite();
  void endWrite(const std::vector<FileWrites>* written = nullptr) noexcept;
  // beginWrite() to the end of a scope (or an endWrite() before it).
  class WriteScope {
   public:
    explicit WriteScope(Impl& impl) : impl_(impl), ends_(impl.beginWrite()) {}
    ~WriteScope() {
      if (ends_) impl_.endWrite();
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    Impl& impl_;
    bool ends_;
  };

  // table_open.cc
  static void checkIndexNames(std::string_view table, const std::vector<std::string>& indexes,
                              std::size_t most);
  OpenTable openChecked(std::string_view table, const std::vector<std::string>& indexes);
  // open() in two: the files opened and the order set; then the indexes of the order walked
  // and checked, and the first record made current.
  void openUnwalked(std::string_view table, const std::vector<std::string>& indexes);
  void walkAndPosition();
  std::size_t heldIndex(Store& store, const std::string& name);
  const IndexFile& findIndex(std::string_view name) const;
  void walkIndex(std::size_t i);
  void requireOpen() const;
  const DbfField& requireField(std::string_view name) const;

  // table_cursor.cc
  std::string_view fieldView(const DbfField& field) const;
  const DbfField& fieldOf(Table::FieldId id) const;
  // walkFields over the controlling index's entries, the fields `keyed` read from its keys.
  void walkIndexFields(const std::vector<const DbfField*>& fields, const std::vector<bool>& keyed,
                       const Table::FieldsVisit& visit);
  const IndexFile* controlling() const;
  std::uint32_t recordOf(const IndexFile& index, const NtxIndex::Cursor& cursor) const;
  // `record`, an entry's record number; kCorruption when it is not a record of the table.
  std::uint32_t checkedRecord(const IndexFile& index, std::uint32_t record) const;
  bool isDeleted(std::uint32_t record) const;
  // False when no record is marked deleted (most tables), known without a look at the flags.
  bool mayHoldDeleted() const;
  void toEof();
  void positionFirst();
  void settleForward();
  void lookAhead();
  void advanceLookAhead();
  void restoreCursor();
  void stepForwardFrom(std::uint32_t record, bool skipCurrent);
  bool stepBackward();
  void goLast();

  // table_pass.cc
  void requirePassed();
  template <typename Visit>
  void runPass(Visit&& visit);
  void countInFirstPass(const DbfField& field, const std::vector<std::string>& values,
                        std::vector<std::uint64_t>& counts,
                        const std::vector<std::size_t>& walking);
  // True when the next count is made in the first pass, in parts.
  bool countsInParts();
  std::vector<const IndexFile*> walkedIndexes();
  void finishPass(const std::vector<const IndexFile*>& walked,
                  const std::vector<std::uint64_t>& digests, std::vector<bool> flags,
                  std::uint64_t live);
  template <typename Visit>
  void scanLive(Visit&& visit);
  const IndexFile* indexOn(const DbfField& field) const;
  std::uint32_t firstListedMatch(const IndexFile& order, const std::string& key,
                                 const DbfField& field, std::string_view value);

  // table_write.cc
  void prepareWrite();
  void requireWritable() const;
  std::vector<IndexFile>& writtenIndexes() { return store_->indexes(); }
  void storeField(const DbfField& field, const std::string& bytes);
  // Runs `stage` (the staging of one operation's writes) as a step of its own, or as part of
  // the step under way (a WriteStep's, or the recall of a failed pack's deletions).
  template <typename Stage>
  void writeStep(Stage&& stage);
  // Stages record `record` as `after` (from `before`; none for a record appended): its image,
  // its keys moved in every index where they change, and today's date for the table at the
  // first write of the session.
  void stageRecord(std::uint32_t record, const std::optional<std::string>& before,
                   const std::string& after);

  // table_step.cc
  // The bytes of record `record` as the step under way leaves them, or as the table holds them.
  const char* recordBytes(std::uint32_t record) const;
  // The table's records, those the step under way appends included.
  std::uint32_t recordCount() const {
    return inStep() ? store_->pending->count : store_->files.dbf.recordCount();
  }
  std::vector<FileWrites> stagedWrites() const;
  // The step's writes (`written`, of every table of the step) are in place: they are the
  // table's from now on.
  void keepStep(const std::vector<FileWrites>& written);
  // The files this table's step writes, by name, with their sizes before it.
  void addStepFiles(std::map<std::string, StepFile>& files);

  // table_pack.cc
  DataError recallMarked(const DataError& error);

  TableFiles files_;
  std::vector<std::unique_ptr<Held>> held_;  // the tables held for the session
  std::optional<Store> own_;                 // the table open now when it is not a held one
  Store* store_ = nullptr;                   // the open table's files: a held store, &*own_ or null
  // The write under way (beginWrite()): the writer's lock of its table, and its Store.
  std::optional<WriteLock> writing_;
  Store* writingStore_ = nullptr;
  std::vector<std::size_t> order_;  // the open indexes, controlling first: into store_'s
  std::uint32_t current_ = 0;
  std::optional<NtxIndex::Cursor> cursor_;
  bool readOnly_ = false;
  // The last field read came from a record, not from the controlling index's key.
  mutable bool readsRecords_ = true;
  // The forward walk's look-ahead (lookAhead()): a cursor ahead of the walk and the records of
  // the entries between.
  struct LookAhead {
    NtxIndex::Cursor cursor;
    std::deque<std::uint32_t> records;
  };
  std::optional<LookAhead> ahead_;
};

}  // namespace folian::data
