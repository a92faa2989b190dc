// The pack: the live records and their rebuilt indexes written beside the old files and renamed
// into place under a rename journal; the rebuild of one index; and the Table's pack, which
// recalls the deletions it was to remove when it fails before its commit.
#include "data/table_pack.h"

#include <algorithm>
#include <future>
#include <optional>

#include "data/dbf_format.h"
#include "data/key_sort.h"
#include "data/live_records.h"
#include "data/lock_layout.h"
#include "data/rename_journal.h"
#include "data/table_impl.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;
namespace fs = std::filesystem;

constexpr std::size_t kBlockBytes = 1024 * 1024;

// Reads every record of `dbf` in blocks: visit(bytes) for each.
template <typename Visit>
void forEachRecord(const DbfFile& dbf, Visit&& visit) {
  const std::size_t length = dbf.recordLength();
  const auto perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / length));
  std::vector<char> block(std::size_t{perBlock} * length);
  for (std::uint32_t first = 1; first <= dbf.recordCount(); first += perBlock) {
    const std::uint32_t take = std::min(perBlock, dbf.recordCount() - first + 1);
    dbf.readRecords(first, take, block.data());
    for (std::uint32_t i = 0; i < take; ++i) visit(block.data() + std::size_t{i} * length);
  }
}

void keepPermissions(Env& env, const fs::path& from, const fs::path& to) {
  std::error_code error;
  env.copyPermissions(from, to, error);
  if (error) {
    throw DataError(Kind::kIOError, to, "cannot set the permissions: " + error.message());
  }
}

// Streams the records of `dbf` that `rewrite` keeps, then the records of `rewrite.more`, into the
// empty `out` under the old header (new count, `date`) and gathers the keys of `runs`. Each block
// is read straight into the buffer it is written from, records marked deleted closed up in place
// when they go.
void writeRewrittenTable(const DbfFile& dbf, File& out, std::vector<KeyRun>& runs,
                         const TableRewrite& rewrite, const Date& date) {
  const DbfLayout& layout = dbf.layout();
  std::string header(layout.headerLength, '\0');
  dbf.file().readAt(0, header.data(), header.size());
  const std::size_t length = dbf.recordLength();
  const auto perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / length));
  std::vector<char> block(std::size_t{perBlock} * length);
  std::uint64_t at = layout.headerLength;
  std::uint32_t written = 0;
  const auto keep = [&](const char* record) {
    for (KeyRun& run : runs) run.add(record);
    ++written;
  };
  for (std::uint32_t first = 1; first <= dbf.recordCount(); first += perBlock) {
    const std::uint32_t take = std::min(perBlock, dbf.recordCount() - first + 1);
    dbf.readRecords(first, take, block.data());
    std::size_t kept = std::size_t{take} * length;
    if (rewrite.keepDeleted) {
      for (std::size_t record = 0; record < kept; record += length) keep(block.data() + record);
    } else {
      kept = closeUpLiveRecords(block.data(), take, length, keep);
    }
    out.writeAt(at, block.data(), kept);
    at += kept;
  }
  for (const std::string& part : rewrite.more) {
    for (std::size_t record = 0; record < part.size(); record += length) keep(part.data() + record);
    out.writeAt(at, part.data(), part.size());
    at += part.size();
  }
  for (KeyRun& run : runs) run.finish();
  const char end = static_cast<char>(dbf::kEndOfFile);
  out.writeAt(at, &end, 1);
  // The count goes in last, once every record it counts is written.
  header[dbf::kDateOffset] = static_cast<char>(std::clamp(date.year - 1900, 0, 255));
  header[dbf::kDateOffset + 1] = static_cast<char>(date.month);
  header[dbf::kDateOffset + 2] = static_cast<char>(date.day);
  for (std::size_t i = 0; i < 4; ++i) {
    header[dbf::kCountOffset + i] = static_cast<char>(written >> (8 * i) & 0xFF);
  }
  out.writeAt(0, header.data(), header.size());
}

}  // namespace

fs::path packTemporaryPath(const fs::path& finalPath) {
  return finalPath.parent_path() / (finalPath.filename().string() + std::string(kPackSuffix));
}

fs::path packJournalPath(const fs::path& tablePath) {
  return tablePath.parent_path() / (tablePath.filename().string() + ".pack-journal");
}

void buildIndexFile(File& out, const DbfFile& dbf, const DbfField& field, Env& env) {
  KeyRun run(field, false, env);
  run.reserve(dbf.recordCount());
  forEachRecord(dbf, [&](const char* record) { run.add(record); });
  run.finish();
  NtxIndex::buildFrom(out, field.name, field.length, run.sorted());
}

void rebuildIndexFile(const TableFiles& files, const DbfFile& dbf, const DbfField& field,
                      const fs::path& indexPath) {
  Env& env = files.env();
  const fs::path temporary = packTemporaryPath(indexPath);
  removeQuietly(env, temporary);
  try {
    std::unique_ptr<File> out = files.open(temporary, OpenMode::kCreate, false);
    buildIndexFile(*out, dbf, field, env);
    out->sync();
    if (fileExists(env, indexPath)) keepPermissions(env, indexPath, temporary);
    renameInto(env, temporary, indexPath);
    env.syncFolder(indexPath.parent_path());
  } catch (...) {
    removeQuietly(env, temporary);
    throw;
  }
}

namespace {

// The renames of a pack: each index's temporary onto it, then the table's last.
std::vector<Rename> packRenames(const fs::path& tablePath, const std::vector<IndexFile>& indexes) {
  std::vector<Rename> renames;
  for (const IndexFile& index : indexes) {
    renames.push_back({packTemporaryPath(index.path), index.path});
  }
  renames.push_back({packTemporaryPath(tablePath), tablePath});
  return renames;
}

// The new files of a pack, open and locked, and what the builds of the indexes wrote.
struct PackedFiles {
  std::unique_ptr<File> table;
  std::vector<std::unique_ptr<File>> indexes;
  std::vector<NtxIndex::Built> built;
};

// Writes the records `rewrite` keeps and adds (`added` of them), and the rebuilt indexes, into
// their temporaries (`renames`, the table last) and makes them durable, their permissions those
// of the old files, the folder too.
PackedFiles writeTemporaries(const TableFiles& files, const DbfFile& dbf,
                             const std::vector<IndexFile>& indexes,
                             const std::vector<Rename>& renames, const TableRewrite& rewrite,
                             std::size_t added) {
  Env& env = files.env();
  PackedFiles out;
  out.table = files.open(renames.back().temporary, OpenMode::kCreate, true);
  // The new table is held as under a write until the pack's journal is gone (openPacked): a
  // reader that opens it as soon as it is renamed into place waits, and never sees the new files
  // beside the journal of the pack that made them.
  if (!out.table->tryLock(lock::kPendingByte, LockKind::kExclusive) ||
      !out.table->tryLock(lock::kWriteByte, LockKind::kExclusive)) {
    throw DataError(Kind::kLocked, renames.back().temporary, "is locked by another program");
  }
  std::vector<KeyRun> runs;
  for (const IndexFile& index : indexes) {
    runs.emplace_back(*index.field, index.ntx.keyIsUpper(), env);
    runs.back().reserve(dbf.recordCount() + added);
  }
  writeRewrittenTable(dbf, *out.table, runs, rewrite, env.today());
  // Each file is made durable beside the work that follows it; a failed sync is thrown when its
  // future is asked, and leaving this function waits for every sync still running.
  std::vector<std::future<void>> syncs;
  syncs.push_back(env.startThread([&file = *out.table] { file.sync(); }));
  files.step("table written");

  for (std::size_t i = 0; i < indexes.size(); ++i) {
    out.indexes.push_back(files.open(renames[i].temporary, OpenMode::kCreate, true));
    out.built.push_back(NtxIndex::buildFrom(*out.indexes.back(), indexes[i].expression(),
                                            runs[i].field().length, runs[i].sorted()));
    syncs.push_back(env.startThread([&file = *out.indexes.back()] { file.sync(); }));
    files.step("index written");
  }

  for (std::future<void>& sync : syncs) sync.get();
  keepPermissions(env, renames.back().final, renames.back().temporary);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    keepPermissions(env, renames[i].final, renames[i].temporary);
  }
  env.syncFolder(renames.back().final.parent_path());
  files.step("temporaries synced");
  return out;
}

// After the commit: the temporaries renamed into place, then the journal removed, each step
// made durable.
void renameIntoPlace(const TableFiles& files, const std::vector<Rename>& renames,
                     const fs::path& journalPath) {
  Env& env = files.env();
  for (const Rename& rename : renames) {
    renameInto(env, rename.temporary, rename.final);
    files.step("renamed " + rename.final.filename().string());
  }
  const fs::path directory = journalPath.parent_path();
  env.syncFolder(directory);
  removeJournal(env, journalPath);
  env.syncFolder(directory);
  files.step("done");
}

// The packed files opened under their final names. The indexes were built here from the records
// just written, under the locks held since: their pages need no second reading, only the checks
// that cost a few reads.
OpenTable openPacked(PackedFiles files, const fs::path& tablePath,
                     const std::vector<IndexFile>& indexes) {
  // Renamed into place, the pack's journal removed: readers may come.
  files.table->unlock(lock::kWriteByte);
  files.table->unlock(lock::kPendingByte);
  OpenTable packed{DbfFile::open(renameFile(std::move(files.table), tablePath)), {}};
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    NtxIndex ntx = NtxIndex::openBuilt(renameFile(std::move(files.indexes[i]), indexes[i].path),
                                       files.built[i]);
    const DbfField& field = checkIndexAgainst(ntx, packed.dbf, indexes[i].path);
    packed.indexes.push_back({std::move(ntx), &field, indexes[i].name, indexes[i].path});
  }
  return packed;
}

}  // namespace

OpenTable packTable(const TableFiles& files, DbfFile& dbf, std::vector<IndexFile>& indexes) {
  return rewriteTable(files, dbf, indexes, {"pack", false, {}});
}

OpenTable rewriteTable(const TableFiles& files, DbfFile& dbf, std::vector<IndexFile>& indexes,
                       const TableRewrite& rewrite) {
  std::size_t added = 0;
  for (const std::string& part : rewrite.more) {
    if (part.size() % dbf.recordLength() != 0) {
      throw DataError(Kind::kInvalidArgument, dbf.file().path(),
                      "the records to add are not whole records of the table");
    }
    added += part.size() / dbf.recordLength();
  }
  Env& env = files.env();
  const fs::path tablePath = dbf.file().path();
  const fs::path journalPath = packJournalPath(tablePath);
  const std::vector<Rename> renames = packRenames(tablePath, indexes);
  PackedFiles packed;
  std::optional<RenameJournal> journal;
  try {
    abandonRenames(env, journalPath, renames);  // what an earlier run left, if anything
    // The journal names the temporaries before they exist, so a cut-off pack can be cleared.
    journal.emplace(env, journalPath, renames);
    files.step("journal started");
    packed = writeTemporaries(files, dbf, indexes, renames, rewrite, added);
    journal->commit();
  } catch (const std::exception& error) {
    packed = {};
    journal.reset();
    abandonRenames(env, journalPath, renames);
    const auto* data = dynamic_cast<const DataError*>(&error);
    throw DataError(
        data != nullptr ? data->kind() : Kind::kIOError, tablePath,
        "the " + std::string(rewrite.name) +
            " did not complete and the table and its indexes are unchanged: " + error.what());
  }
  files.step("committed");
  try {
    journal.reset();
    renameIntoPlace(files, renames, journalPath);
  } catch (const std::exception& error) {
    throw PackCommittedError(Kind::kIOError, tablePath,
                             "the " + std::string(rewrite.name) +
                                 " was committed but not completed; opening the table again "
                                 "completes it: " +
                                 error.what());
  }
  return openPacked(std::move(packed), tablePath, indexes);
}

bool finishInterruptedPack(const TableFiles& files, const fs::path& tablePath) {
  Env& env = files.env();
  bool renamed = false;
  settleRenameJournal(env, packJournalPath(tablePath), kPackSuffix,
                      [&](const Rename& rename, bool committed) {
                        if (committed) {
                          renameInto(env, rename.temporary, rename.final);
                          renamed = true;
                        } else {
                          removeQuietly(env, rename.temporary);
                        }
                      });
  return renamed;
}

// Closes the files a pack replaced on a thread of its own: the system drops the pages of the old
// table as its last descriptor closes, which the work that follows need not wait for.
void Table::Store::replaceFiles(OpenTable packed, Env& env) {
  marked.clear();
  cache.reset();
  if (retiring.valid()) retiring.wait();
  auto old = std::make_shared<OpenTable>(std::move(files));
  files = std::move(packed);
  try {
    retiring = env.startThread([old] { const OpenTable closed = std::move(*old); });
  } catch (const DataError&) {
    // No thread to be had: the old files close here instead, when `old` goes.
  }
  cache.emplace(files.dbf);
  flags.emplace(files.dbf.recordCount(), false);
  live = files.dbf.recordCount();
  passed = true;
  noteFiles();
}

void Table::Impl::pack() {
  requireOpen();
  if (outerStep_) {
    throw DataError(Kind::kInvalidArgument, dbf().file().path(),
                    "a pack cannot be part of a write step");
  }
  const WriteScope writing(*this);
  prepareWrite();
  // The journal's steps name the old files' offsets: they are made the old files' own, and the
  // journal's run ended durably, before the files are replaced. Its file stays, so the first
  // write after the pack (the next deletion's) creates none.
  try {
    store_->checkpointWriter();
    store_->endJournalRun();
  } catch (const DataError& error) {
    throw recallMarked(DataError(error.kind(), error.file(),
                                 "the pack did not start and the table and its indexes are "
                                 "unchanged: " +
                                     error.detail()));
  }
  store_->cache->invalidate();
  Store& store = *store_;
  const std::vector<std::size_t> order = order_;
  OpenTable packed = [&] {
    try {
      return packTable(files_, store.dbf(), store.indexes());
    } catch (const PackCommittedError&) {
      // The new files are in place or will be put there by the next open.
      close();
      std::erase_if(held_,
                    [&](const std::unique_ptr<Held>& held) { return &held->store == &store; });
      throw;
    } catch (const DataError& error) {
      throw recallMarked(error);
    }
  }();
  cursor_.reset();
  // The old files are let go (on a thread of their own): their write lock first.
  endWrite();
  store.replaceFiles(std::move(packed), env());
  order_ = order;
  readOnly_ = store.files.readOnly;
  positionFirst();
}

// After a pack that failed before it committed: recalls the records marked deleted here since
// the last pack, so a deletion whose pack failed leaves its record as it was. Returns the
// error to throw, saying what became of them.
DataError Table::Impl::recallMarked(const DataError& error) {
  const std::vector<std::uint32_t> marked = store_->marked;
  if (marked.empty()) return error;
  std::string records;
  for (std::uint32_t record : marked) {
    records += (records.empty() ? "" : ", ") + std::to_string(record);
  }
  const std::uint32_t current = current_;
  try {
    // One step for all of them: every mark taken back, or none.
    beginStep();
    try {
      for (std::uint32_t record : marked) undelete(record);
    } catch (...) {
      dropStep();
      throw;
    }
    commitSteps({this});
  } catch (const DataError& failure) {
    return DataError(error.kind(), error.file(),
                     error.detail() + "; the deletion of record " + records +
                         " could not be taken back (" + failure.detail() +
                         "): it stays marked deleted, and is no longer listed",
                     error.remedy());
  }
  current_ = current;
  cursor_.reset();
  return DataError(error.kind(), error.file(),
                   error.detail() + "; the deletion of record " + records +
                       " was taken back: it is kept as it was",
                   error.remedy());
}

}  // namespace folian::data
