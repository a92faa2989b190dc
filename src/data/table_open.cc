// Opening and holding a table, and the open path of its files, which puts right what a crash
// left beside them before anything reads them.
#include "data/table_open.h"

#include <algorithm>
#include <exception>
#include <future>

#include "data/ascii.h"
#include "data/folder_restore.h"
#include "data/record_pass.h"
#include "data/table_impl.h"
#include "data/table_pack.h"
#include "data/write_journal.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// A rebuild cut off before its rename leaves its temporary beside the index (or table); nothing
// else writes that name while the table's lock is held.
void removeStrayTemporary(const TableFiles& files, const std::filesystem::path& path) {
  removeQuietly(files.env(), packTemporaryPath(path));
}

}  // namespace

JournalCompletion completeWriteJournal(const TableFiles& files, File& table) {
  const std::string tableName = table.path().filename().string();
  JournalCompletion completion;
  completion.steps = replayWriteJournal(
      files.env(), writeJournalPath(table.path()),
      [&](const std::string& name) { return name == tableName ? &table : nullptr; },
      [&] {
        const DbfLayout layout = decodeDbfLayout(table);
        completion.cutOff = uncountedRecordsFact(layout);
        if (completion.cutOff.empty()) return;
        endTableAt(table, layout.endOfRecords());
        table.sync();
      });
  return completion;
}

OpenTable openTableFiles(const TableFiles& files, std::string_view table,
                         const std::vector<std::string>& indexes, bool walk) {
  // A restore cut off part way is finished or taken back first: it may replace every file.
  settleInterruptedRestore(files.env(), files.directory());
  const std::filesystem::path tablePath = files.tablePath(table);
  const bool readOnly = files.readOnly(tablePath, indexes);
  const OpenMode mode = readOnly ? OpenMode::kRead : OpenMode::kReadWrite;
  std::unique_ptr<File> tableFile = files.open(tablePath, mode, true);
  if (!readOnly) {
    // Holding the table's lock, no pack or write of it is running: a pack that was cut off is
    // finished or cleared, and the steps a crash left in the write journal are written in place,
    // before anything reads the table or its indexes, and with readers kept out meanwhile. The
    // descriptor of a table renamed over goes before the new one's name is locked.
    std::optional<WriteLock> settling(std::in_place, files.env(), *tableFile);
    if (finishInterruptedPack(files, tablePath)) {
      settling.reset();
      tableFile.reset();
      tableFile = files.open(tablePath, mode, true);
      settling.emplace(files.env(), *tableFile);
    }
    removeStrayTemporary(files, tablePath);
    if (fileExists(files.env(), writeJournalPath(tablePath))) {
      completeWriteJournal(files, *tableFile);
    }
  } else if (journalledSteps(files.env(), tablePath) > 0) {
    throw DataError(Kind::kIOError, tablePath,
                    "writes a crash cut off are kept in " +
                        writeJournalPath(tablePath).filename().string() +
                        ", and cannot be completed while the table may not be written here");
  }
  OpenTable opened{DbfFile::open(std::move(tableFile)), {}, readOnly};
  for (const std::string& name : indexes) {
    opened.indexes.push_back(openIndexFile(files, opened, name, walk));
  }
  return opened;
}

IndexFile openIndexFile(const TableFiles& files, const OpenTable& table, std::string_view name,
                        bool walk) {
  const std::filesystem::path path = files.indexPath(name);
  const OpenMode mode = table.readOnly ? OpenMode::kRead : OpenMode::kReadWrite;
  NtxIndex ntx = NtxIndex::openHeader(files.open(path, mode, true));
  if (!table.readOnly) removeStrayTemporary(files, path);
  const DbfField& field = checkIndexHeader(ntx, table.dbf, path);
  if (walk) {
    ntx.walk();
    checkIndexEntries(ntx, field, table.dbf, path);
  }
  return {std::move(ntx), &field, std::string(name), path};
}

void Table::Impl::hold(std::string_view table, const std::vector<std::string>& indexes) {
  release(table);
  checkIndexNames(table, indexes, 0);
  held_.push_back(
      std::make_unique<Held>(std::string(table), openTableFiles(files_, table, indexes, false)));
}

void Table::Impl::release() {
  if (isHeld(store_)) close();
  endWrite();
  held_.clear();
}

void Table::Impl::release(std::string_view table) {
  const Held* held = heldTable(table);
  if (held == nullptr) return;
  if (store_ == &held->store) close();
  std::erase_if(held_, [&](const std::unique_ptr<Held>& h) { return h.get() == held; });
}

bool Table::Impl::holds(std::string_view table) const {
  return heldTable(table) != nullptr;
}

Table::Impl::Held* Table::Impl::heldTable(std::string_view table) const {
  for (const std::unique_ptr<Held>& held : held_) {
    if (sameIgnoringCase(held->name, table)) return held.get();
  }
  return nullptr;
}

bool Table::Impl::isHeld(const Store* store) const {
  return store != nullptr && std::any_of(held_.begin(), held_.end(),
                                         [&](const auto& held) { return &held->store == store; });
}

void Table::Impl::open(std::string_view table, const std::vector<std::string>& indexes) {
  openUnwalked(table, indexes);
  walkAndPosition();
}

void Table::Impl::walkAndPosition() {
  for (std::size_t i : order_) walkIndex(i);
  positionFirst();
}

void Table::Impl::openUnwalked(std::string_view table, const std::vector<std::string>& indexes) {
  close();
  checkIndexNames(table, indexes, 2);
  if (Held* held = heldTable(table); held != nullptr && held->store.unsettled) {
    // A step is in the journal and not in place: the held files are opened afresh, which
    // completes it.
    std::vector<std::string> names;
    for (const IndexFile& index : held->store.indexes()) names.push_back(index.name);
    hold(std::string(held->name), names);
  }
  if (Held* held = heldTable(table)) {
    store_ = &held->store;
    for (const std::string& name : indexes) order_.push_back(heldIndex(*store_, name));
  } else {
    own_.emplace(openChecked(table, indexes));
    store_ = &*own_;
    for (std::size_t i = 0; i < indexes.size(); ++i) order_.push_back(i);
  }
  readOnly_ = store_->files.readOnly;
}

void Table::Impl::close() {
  endWrite();
  ahead_.reset();
  own_.reset();
  store_ = nullptr;
  order_.clear();
  current_ = 0;
  cursor_.reset();
  readOnly_ = false;
}

const IndexFile& Table::Impl::findIndex(std::string_view name) const {
  std::vector<const Store*> stores = {store_};
  for (const std::unique_ptr<Held>& held : held_) stores.push_back(&held->store);
  for (const Store* store : stores) {
    if (store == nullptr) continue;
    for (const IndexFile& index : store->files.indexes) {
      if (sameIgnoringCase(index.name, name)) return index;
    }
  }
  throw DataError(Kind::kInvalidArgument, {}, "index " + std::string(name) + " is not open");
}

std::string Table::Impl::indexField(std::string_view name) const {
  return findIndex(name).field->name;
}

NtxIndex::Stats Table::Impl::indexStats(std::string_view name) const {
  return findIndex(name).ntx.stats();
}

bool Table::Impl::hasField(std::string_view name) const {
  return store_ != nullptr && store_->files.dbf.findField(name) != nullptr;
}

std::filesystem::path Table::Impl::path() const {
  return store_ != nullptr ? store_->files.dbf.file().path() : std::filesystem::path();
}

void Table::Impl::checkIndexNames(std::string_view table, const std::vector<std::string>& indexes,
                                  std::size_t most) {
  if (most != 0 && indexes.size() > most) {
    throw DataError(Kind::kInvalidArgument, {},
                    "at most two indexes can be open with a table, " +
                        std::to_string(indexes.size()) + " asked for");
  }
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    for (std::size_t j = i + 1; j < indexes.size(); ++j) {
      if (sameIgnoringCase(indexes[i], indexes[j])) {
        throw DataError(Kind::kInvalidArgument, {},
                        "index " + indexes[i] + " is named twice for table " + std::string(table));
      }
    }
  }
}

// Opens a table that is not held, walking and checking its indexes. When an index is found at
// fault, the table's own faults are looked for first: a damaged table is what to mend before
// any index built from it.
OpenTable Table::Impl::openChecked(std::string_view table,
                                   const std::vector<std::string>& indexes) {
  OpenTable opened = openTableFiles(files_, table, {}, true);
  try {
    for (const std::string& name : indexes) {
      opened.indexes.push_back(openIndexFile(files_, opened, name, true));
    }
  } catch (const DataError& error) {
    if (error.remedy() != DataError::Remedy::kRebuildIndexes) throw;
    checkRecordFlags(opened.dbf);
    throw;
  }
  return opened;
}

// The index called `name` of the held `store`, opened and added to its files when it is not
// there yet.
std::size_t Table::Impl::heldIndex(Store& store, const std::string& name) {
  std::vector<IndexFile>& indexes = store.indexes();
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (sameIgnoringCase(indexes[i].name, name)) return i;
  }
  indexes.push_back(openIndexFile(files_, store.files, name, false));
  store.seen.push_back(indexes.back().ntx.file().identity());
  return indexes.size() - 1;
}

// Reads index i's pages and checks it against the table, once while it stays open. Its keys are
// compared with the records in the first pass, or, when that has run already, in a pass of its
// own: over a large table read in place, in parts on other threads while this one walks the
// index.
void Table::Impl::walkIndex(std::size_t i) {
  IndexFile& index = store_->indexes()[i];
  if (index.ntx.walked()) return;
  const std::uint32_t count = dbf().recordCount();
  const bool inParts = store_->passed && store_->cache->mapsAll() && count >= kSplitPassRecords;
  std::vector<std::vector<std::uint64_t>> partDigests(inParts ? kPassParts - 1 : 0);
  std::vector<std::future<void>> parts;
  for (std::uint32_t part = 0; part < partDigests.size(); ++part) {
    const auto bound = [&, count](std::uint32_t n) {
      return static_cast<std::uint32_t>(std::uint64_t{count} * n / partDigests.size());
    };
    parts.push_back(env().startThread([this, &index, &partDigests, part, bound] {
      passMappedRecords(*store_->cache, bound(part) + 1, bound(part + 1), dbf(), {&index},
                        partDigests[part], [](std::uint32_t, const char*) {});
    }));
  }
  // The parts read the records only; they are waited for whatever the walk finds. Returns the
  // first fault of a part.
  const auto joinParts = [&] {
    std::exception_ptr fault;
    for (std::future<void>& part : parts) {
      try {
        part.get();
      } catch (...) {
        if (!fault) fault = std::current_exception();
      }
    }
    parts.clear();
    return fault;
  };
  try {
    try {
      index.ntx.walk();
      checkIndexEntries(index.ntx, *index.field, dbf(), index.path);
    } catch (...) {
      joinParts();  // the walk's fault is the one told
      throw;
    }
    if (inParts) {
      if (const std::exception_ptr fault = joinParts()) std::rethrow_exception(fault);
      std::uint64_t digest = 0;
      for (const std::vector<std::uint64_t>& part : partDigests) digest += part.front();
      checkIndexDigest(index, digest, dbf());
    } else if (store_->passed) {
      std::vector<std::uint64_t> digest;
      passRecords(*store_->cache, dbf(), {&index}, digest, [](std::uint32_t, const char*) {});
      checkIndexDigest(index, digest.front(), dbf());
    }
  } catch (const DataError& error) {
    if (error.remedy() == DataError::Remedy::kRebuildIndexes) checkRecordFlags(dbf());
    throw;
  }
}

void Table::Impl::requireOpen() const {
  if (store_ == nullptr) throw DataError(Kind::kInvalidArgument, {}, "no table is open");
}

const DbfField& Table::Impl::requireField(std::string_view name) const {
  requireOpen();
  const DbfField* field = store_->files.dbf.findField(name);
  if (field == nullptr) {
    throw DataError(Kind::kInvalidArgument, store_->files.dbf.file().path(),
                    "the table has no field " + std::string(name));
  }
  return *field;
}

}  // namespace folian::data
