// Write steps: the writes of records staged in memory, journalled as one step and made durable,
// then written in place; the checkpoints that sync the files and start the journal's run over.
#include <algorithm>

#include "data/dbf_format.h"
#include "data/table_impl.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// The journal's file is made this long at its first step, and a run of steps that reaches it
// is ended by a checkpoint: the files synced once every few hundred single writes.
constexpr std::uint64_t kJournalReserve = 256 * 1024;

// The files a step writes, by name, each with its size before the step (the engine keeps it, so
// no call asks the system).
using StepFiles = std::map<std::string, StepFile>;

// Writes a step in place: each run only below the size its file had before the step, since
// growFiles() wrote what lies past it (and the journal holds it all for an open after a crash);
// a file the step shortens is cut to its new size.
void writeInPlace(const std::vector<FileWrites>& files, const StepFiles& byName) {
  for (const FileWrites& writes : files) {
    const StepFile& file = byName.at(writes.name);
    for (const ByteRun& run : writes.runs) {
      if (run.offset >= file.size) continue;
      const std::uint64_t below = std::min<std::uint64_t>(run.bytes.size(), file.size - run.offset);
      file.file->writeAt(run.offset, run.bytes.data(), below);
    }
    if (writes.size < file.size) file.file->truncate(writes.size);
  }
}

// Cuts the files a step lengthened back to their sizes, where they can be: the bytes past an
// end are not read, and the next step that lengthens a file writes over them.
void cutBack(const std::vector<FileWrites>& files, const StepFiles& byName) noexcept {
  for (const FileWrites& writes : files) {
    const StepFile& file = byName.at(writes.name);
    if (writes.size <= file.size) continue;
    try {
      file.file->truncate(file.size);
    } catch (const DataError&) {
      // What stays past the end is cut off by the next open, which finds the journal.
    }
  }
}

// Lengthens every file the step lengthens with the step's own bytes past its end, where no
// reader looks (past the counted records, pages no index entry leads to): a disk too full for
// the step fails it here, before it is journalled, and the writes in place after the journal
// only overwrite bytes the files have.
void growFiles(const std::vector<FileWrites>& files, const StepFiles& byName) {
  for (const FileWrites& writes : files) {
    const auto [file, size] = byName.at(writes.name);
    if (writes.size <= size) continue;
    // An index's size first, so a write cut off leaves whole pages; a table's bytes past its
    // records are cut off by the next open.
    if (DataError::isIndexFile(file->path())) file->truncate(writes.size);
    for (const ByteRun& run : writes.runs) {
      const std::uint64_t end = run.offset + run.bytes.size();
      if (end <= size) continue;
      const std::uint64_t from = std::max(run.offset, size);
      file->writeAt(from, run.bytes.data() + (from - run.offset), end - from);
    }
  }
}

}  // namespace

void Table::Store::syncFiles() {
  dbf().file().sync();
  for (IndexFile& index : indexes()) index.ntx.file().sync();
}

void Table::Store::checkpoint() {
  if (!journal || journal->size() == 0) return;
  syncFiles();
  for (Store* other : alsoWrote) other->syncFiles();
  journal->restart();
  for (Store* other : alsoWrote) other->writtenFrom = nullptr;
  alsoWrote.clear();
}

void Table::Store::checkpointWriter() {
  if (writtenFrom != nullptr) writtenFrom->checkpoint();
}

void Table::Store::settleJournal() {
  if (!journal) return;
  checkpoint();
  journal->remove();
  journal.reset();
}

void Table::Store::endJournalRun() {
  if (!journal) return;
  checkpoint();
  journal->restartDurably();
}

Table::Store::~Store() {
  try {
    checkpointWriter();
  } catch (const DataError&) {
    // The other journal keeps its step, which the next open of its table writes again; these
    // files may then lack it after a power cut until then.
  }
  if (writtenFrom != nullptr) std::erase(writtenFrom->alsoWrote, this);
  if (!unsettled && !pending) {
    try {
      settleJournal();
    } catch (const DataError&) {
      // The journal stays beside the table with the steps the files may not hold on the disk
      // yet: the next open writes them again.
    }
  }
  for (Store* other : alsoWrote) other->writtenFrom = nullptr;
}

void Table::Impl::beginStep() {
  // The writer's lock and the comparison with the files at their names come first: nothing is
  // read for the step, nor staged, from files another program changed, and readers stay out
  // until the step is written in place.
  const bool began = beginWrite();
  std::vector<IndexFile>& indexes = writtenIndexes();
  std::size_t staged = 0;
  try {
    prepareWrite();
    for (; staged < indexes.size(); ++staged) indexes[staged].ntx.beginStaging();
  } catch (...) {
    for (std::size_t i = 0; i < staged; ++i) indexes[i].ntx.dropStaged();
    if (began) endWrite();
    throw;
  }
  store_->pending.emplace();
  store_->pending->count = dbf().recordCount();
  store_->pending->endsWrite = began;
}

void Table::Impl::dropStep() noexcept {
  if (!inStep()) return;
  const bool endsWrite = store_->pending->endsWrite;
  store_->pending.reset();
  for (IndexFile& index : writtenIndexes()) index.ntx.dropStaged();
  cursor_.reset();
  ahead_.reset();
  if (current_ > dbf().recordCount() || (current_ != 0 && isDeleted(current_))) current_ = 0;
  if (endsWrite) endWrite();
}

const char* Table::Impl::recordBytes(std::uint32_t record) const {
  if (inStep()) {
    const auto staged = store_->pending->records.find(record);
    if (staged != store_->pending->records.end()) return staged->second.data();
  }
  return store_->cache->record(record);
}

std::vector<FileWrites> Table::Impl::stagedWrites() const {
  const PendingWrites& pending = *store_->pending;
  std::vector<FileWrites> files;
  std::vector<std::pair<std::uint32_t, std::string_view>> records(pending.records.begin(),
                                                                  pending.records.end());
  if (!records.empty() || pending.count != store_->files.dbf.recordCount() || pending.lastUpdate) {
    files.push_back(store_->files.dbf.stepWrites(records, pending.count, pending.lastUpdate));
  }
  for (const IndexFile& index : store_->files.indexes) {
    FileWrites writes = index.ntx.stagedWrites();
    if (!writes.runs.empty()) files.push_back(std::move(writes));
  }
  return files;
}

void Table::Impl::keepStep(const std::vector<FileWrites>& written) {
  PendingWrites pending = std::move(*store_->pending);
  store_->pending.reset();
  for (IndexFile& index : writtenIndexes()) index.ntx.keepStaged();
  const std::uint32_t countBefore = dbf().recordCount();
  std::vector<bool>& flags = *store_->flags;
  flags.resize(pending.count, false);
  for (const auto& [record, bytes] : pending.records) {
    const bool deleted = bytes[0] == dbf::kDeleted;
    const bool existed = record <= countBefore;
    const bool wasDeleted = existed && flags[record - 1];
    if (existed && wasDeleted == deleted) continue;
    flags[record - 1] = deleted;
    if (!deleted) {
      ++store_->live;
      std::erase(store_->marked, record);
    } else {
      if (existed) --store_->live;
      store_->marked.push_back(record);
    }
  }
  const std::uint64_t size = pending.count != countBefore
                                 ? dbf().layout().recordOffset(pending.count + 1) + 1
                                 : dbf().layout().fileSize;
  dbf().tookStepWrites(pending.count, size, pending.lastUpdate);
  if (pending.lastUpdate) store_->dated = true;
  store_->cache->invalidate();
  if (pending.endsWrite) endWrite(&written);
}

void Table::Impl::addStepFiles(std::map<std::string, StepFile>& files) {
  files[dbf().file().path().filename().string()] = {&dbf().file(), dbf().layout().fileSize};
  for (IndexFile& index : writtenIndexes()) {
    files[index.ntx.file().path().filename().string()] = {&index.ntx.file(),
                                                          index.ntx.sizeBeforeStaging()};
  }
}

// Appends `files` to the store's journal as one step. A journal that cannot take it (a disk
// too full for the run to grow) is checkpointed, and the step tried once more at its start.
void Table::Store::journalStep(const std::vector<FileWrites>& steps) {
  try {
    journal->append(steps);
  } catch (const DataError&) {
    if (journal->doubtful() || journal->size() == 0) throw;
    checkpoint();
    journal->append(steps);
  }
}

void Table::Impl::commitSteps(const std::vector<Impl*>& tables) {
  Impl& first = *tables.front();
  Store& store = *first.store_;
  std::vector<FileWrites> files;
  for (Impl* table : tables) {
    for (FileWrites& writes : table->stagedWrites()) files.push_back(std::move(writes));
  }
  if (files.empty()) {
    for (Impl* table : tables) table->keepStep(files);
    return;
  }
  const std::filesystem::path tablePath = first.dbf().file().path();
  StepFiles byName;
  for (Impl* table : tables) table->addStepFiles(byName);
  const SignalsHeld held(first.env());
  try {
    // The journal is there before the files grow: an open after a crash finds it, and cuts off
    // what a step that never reached it left past the table's records.
    if (!store.journal) {
      store.journal =
          std::make_unique<WriteJournal>(first.env(), writeJournalPath(tablePath), kJournalReserve);
    }
    store.journal->create();
    growFiles(files, byName);
    // A step goes into its first table's journal: the runs of every other journal that holds
    // steps for the step's files are made the files' first, so that no journal holds a step
    // older than another journal's step of the same file.
    for (Impl* table : tables) {
      Store& written = *table->store_;
      if (written.writtenFrom != &store) written.checkpointWriter();
      if (&written != &store) written.checkpoint();
    }
    store.journalStep(files);
  } catch (const DataError&) {
    const bool doubtful = store.journal && store.journal->doubtful();
    if (!doubtful) cutBack(files, byName);
    for (Impl* table : tables) {
      table->dropStep();
      if (doubtful) {
        table->store_->unsettled =
            "a write could not be journalled, and the journal " +
            writeJournalPath(tablePath).filename().string() +
            " could not be cleared of it; opening the table again settles it";
      }
    }
    throw;
  }
  // The step happens from here on: written in place now, or by the next open.
  try {
    try {
      writeInPlace(files, byName);
    } catch (const DataError&) {
      writeInPlace(files, byName);  // once more from the start: the same bytes, the same places
    }
  } catch (const DataError& error) {
    const std::string saved = "the write is saved in the journal " +
                              writeJournalPath(tablePath).filename().string() +
                              " but could not be written into the table and its indexes (" +
                              error.detail() + "); opening the table again completes it";
    for (Impl* table : tables) {
      table->keepStep(files);
      table->store_->unsettled = saved;
    }
    throw StepSavedError(error.kind(), error.file(), saved, DataError::Remedy::kNone);
  }
  for (Impl* table : tables) table->keepStep(files);
  try {
    // The other tables' files are synced at this journal's checkpoint.
    for (Impl* table : tables) {
      Store& written = *table->store_;
      if (&written == &store || written.writtenFrom == &store) continue;
      written.writtenFrom = &store;
      store.alsoWrote.push_back(&written);
    }
    if (store.journal->size() >= kJournalReserve) store.checkpoint();
  } catch (const DataError&) {
    // The step is durable in the journal, which keeps its run until a checkpoint gets through
    // (sync() reports one that does not); nothing the step wrote depends on this one.
  }
}

void Table::Impl::sync() {
  requireOpen();
  try {
    store_->checkpoint();
  } catch (const DataError& error) {
    throw DataError(error.kind(), error.file(),
                    "what was written is kept in the write journal, but the files could not be "
                    "made durable: " +
                        error.detail(),
                    DataError::Remedy::kNone);
  }
}

}  // namespace folian::data
