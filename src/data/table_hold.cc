// The held files against the world outside: each compared with the file now at its name, their
// locks let go while another program may work on them and taken again, and the start of every
// write, which is made only into files as this Table last read or wrote them.
#include <algorithm>

#include "data/lock_layout.h"
#include "data/table_impl.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// The files of `files`: the table first, then each index.
template <typename Visit>
void forEachFile(OpenTable& files, Visit&& visit) {
  visit(files.dbf.file());
  for (IndexFile& index : files.indexes) visit(index.ntx.file());
}

}  // namespace

Table::Store::Store(OpenTable opened) : files(std::move(opened)) {
  cache.emplace(files.dbf);
  noteFiles();
  if (const std::string uncounted = uncountedRecordsFact(files.dbf.layout()); !uncounted.empty()) {
    refusal.emplace(Kind::kCorruption, files.dbf.file().path(),
                    uncounted + "; nothing is written to the table until it is repaired",
                    DataError::Remedy::kRepairTable);
  }
}

void Table::Store::noteFiles() {
  seen.clear();
  forEachFile(files, [&](File& file) { seen.push_back(file.identity()); });
}

void Table::Store::noteWritten(const std::vector<FileWrites>& written) {
  if (seen.size() != 1 + files.indexes.size()) {
    noteFiles();
    return;
  }
  std::size_t at = 0;
  forEachFile(files, [&](File& file) {
    const std::string name = file.path().filename().string();
    const auto named = [&](const FileWrites& writes) { return writes.name == name; };
    if (std::any_of(written.begin(), written.end(), named)) seen[at] = file.identity();
    ++at;
  });
}

std::optional<std::filesystem::path> Table::Store::changedFile(Env& env) const {
  std::vector<std::filesystem::path> paths = {files.dbf.file().path()};
  for (const IndexFile& index : files.indexes) paths.push_back(index.path);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i >= seen.size() || identityOf(env, paths[i]) != seen[i]) return paths[i];
  }
  return std::nullopt;
}

void Table::Store::unlockFiles() noexcept {
  forEachFile(files, [](File& file) { file.unlock(lock::kHolderByte); });
  locked = false;
}

bool Table::Store::lockFiles(std::filesystem::path& refused) {
  const LockKind kind = files.readOnly ? LockKind::kShared : LockKind::kExclusive;
  bool all = true;
  forEachFile(files, [&](File& file) {
    if (all && !file.tryLock(lock::kHolderByte, kind)) {
      all = false;
      refused = file.path();
    }
  });
  if (!all) {
    unlockFiles();
    return false;
  }
  locked = true;
  return true;
}

std::optional<std::filesystem::path> Table::Impl::changedFile() const {
  for (const std::unique_ptr<Held>& held : held_) {
    if (auto changed = held->store.changedFile(env())) return changed;
  }
  if (own_) return own_->changedFile(env());
  return std::nullopt;
}

std::optional<std::filesystem::path> Table::Impl::changedFile(std::string_view table) const {
  const Held* held = heldTable(table);
  if (held == nullptr) return std::nullopt;
  return held->store.changedFile(env());
}

void Table::Impl::unlock() {
  if (!isHeld(store_)) close();
  for (const std::unique_ptr<Held>& held : held_) {
    Store& store = held->store;
    // Another program may open the files meanwhile, and complete a journal it finds: the
    // journal goes first (the files synced), so none is there for it but a crash's.
    if (!store.unsettled && !store.pending) {
      try {
        store.checkpointWriter();
        store.settleJournal();
      } catch (const DataError& error) {
        // What it holds is in place already; another program's open writes it again.
        store.unsettled =
            "the write journal could not be settled before the catalog was let "
            "go (" +
            error.detail() + "); opening the table again settles it";
      }
    }
    store.unlockFiles();
  }
}

void Table::Impl::relock() {
  std::filesystem::path refused;
  for (const std::unique_ptr<Held>& held : held_) {
    if (held->store.locked || held->store.lockFiles(refused)) continue;
    release();
    throw DataError(Kind::kLocked, refused,
                    "is in use by another program (another FOLIAN or folian-admin has it open)");
  }
}

const DataError* Table::Impl::writeRefusal() const {
  if (store_ == nullptr || !store_->refusal) return nullptr;
  return &*store_->refusal;
}

bool Table::Impl::beginWrite() {
  requireWritable();
  if (writingStore_ != nullptr) return false;
  Store& store = *store_;
  if (store.refusal) throw *store.refusal;
  if (!store.locked) {
    throw DataError(Kind::kInvalidArgument, dbf().file().path(),
                    "the table's locks were let go; nothing was written");
  }
  writing_.emplace(env(), dbf().file());
  if (const std::optional<std::filesystem::path> changed = store.changedFile(env())) {
    writing_.reset();
    std::string detail =
        "another program changed the file since this program read it; nothing was written";
    // A deletion marked before the change stays marked: taking it back would be a write too.
    if (!store.marked.empty()) {
      detail += " (record " + std::to_string(store.marked.back()) +
                ", marked deleted before, stays marked and is not packed away)";
    }
    throw DataError(Kind::kChanged, *changed, detail);
  }
  writingStore_ = &store;
  return true;
}

void Table::Impl::endWrite(const std::vector<FileWrites>* written) noexcept {
  if (writingStore_ != nullptr) {
    try {
      if (written != nullptr) {
        writingStore_->noteWritten(*written);
      } else {
        writingStore_->noteFiles();
      }
    } catch (const DataError&) {
      // Left as they were noted, the files are found changed before the next write, and read
      // again then: nothing is written on a guess.
    }
  }
  writing_.reset();
  writingStore_ = nullptr;
}

}  // namespace folian::data
