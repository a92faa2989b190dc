#include "data/table.h"

#include <algorithm>
#include <optional>

#include "data/compare.h"
#include "data/dbf.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/record_cache.h"
#include "data/table_files.h"
#include "data/table_pack.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

std::string fieldBytes(const char* record, const DbfField& field) {
  return std::string(record + field.offset, static_cast<std::size_t>(field.length));
}

}  // namespace

// The open table, its indexes and the current position.
//
// The position is a record number (0 at eof). In index order it is backed by a cursor of the
// controlling index; a write to an index invalidates that cursor, and the next move finds the
// current record's entry again (seek on its key, then walk to its record number). Deletion
// flags are read lazily: the first operation that must look at every record (a count, a
// locate) loads them in one sequential pass, and from then on every write keeps them.
class Table::Impl {
 public:
  explicit Impl(std::filesystem::path directory) : files_(std::move(directory)) {}

  void open(std::string_view table, const std::vector<std::string>& indexes) {
    close();
    if (indexes.size() > 2) {
      throw DataError(Kind::kInvalidArgument, {},
                      "at most two indexes can be open with a table, " +
                          std::to_string(indexes.size()) + " asked for");
    }
    if (indexes.size() == 2 && upperAscii(indexes[0]) == upperAscii(indexes[1])) {
      throw DataError(Kind::kInvalidArgument, {},
                      "index " + indexes[0] + " is named twice for table " + std::string(table));
    }
    OpenTable opened = files_.open(table, indexes);
    dbf_ = std::move(opened.dbf);
    indexes_ = std::move(opened.indexes);
    readOnly_ = opened.readOnly;
    cache_.emplace(*dbf_);
    goTop();
  }

  void close() {
    cache_.reset();
    indexes_.clear();
    dbf_.reset();
    flags_.reset();
    current_ = 0;
    cursor_.reset();
    dated_ = false;
    readOnly_ = false;
  }

  bool isOpen() const { return dbf_.has_value(); }
  bool readOnly() const { return readOnly_; }

  void goTop() {
    requireOpen();
    if (controlling() != nullptr) {
      cursor_ = controlling()->ntx.first();
      settleForward();
    } else {
      current_ = 0;
      cursor_.reset();
      for (std::uint32_t r = 1; r <= dbf_->recordCount(); ++r) {
        if (!isDeleted(r)) {
          current_ = r;
          break;
        }
      }
    }
  }

  void skip(std::int64_t n) {
    requireOpen();
    if (n > 0) {
      for (std::int64_t i = 0; i < n && current_ != 0; ++i) stepForward();
    } else if (n < 0) {
      if (current_ == 0) {
        goLast();
        ++n;
        if (current_ == 0) return;
      }
      for (std::int64_t i = 0; i > n; --i) {
        if (!stepBackward()) break;
      }
    }
  }

  bool eof() const { return current_ == 0; }

  void locate(std::string_view name, std::string_view value) {
    const DbfField& field = requireField(name);
    const IndexFile* order = controlling();
    if (order != nullptr && order->field == &field && !order->ntx.keyIsUpper()) {
      auto cursor = order->ntx.seek(value);
      current_ = 0;
      cursor_.reset();
      for (; cursor.valid() && matches(cursor.entry().key, value); cursor.next()) {
        if (!isDeleted(recordOf(*order, cursor))) {
          current_ = cursor.entry().record;
          cursor_ = cursor;
          return;
        }
      }
      return;
    }
    // One sequential pass; in index order the first match is the one with the least
    // (key, record number), which is how the index orders its entries.
    std::uint32_t best = 0;
    std::string bestKey;
    scanLive([&](std::uint32_t record, const char* bytes) {
      if (!matches(std::string_view(bytes + field.offset, static_cast<std::size_t>(field.length)),
                   value)) {
        return true;
      }
      if (order == nullptr) {
        best = record;
        return false;
      }
      std::string key = order->keyOf(bytes);
      if (best == 0 || key < bestKey) {
        best = record;
        bestKey = std::move(key);
      }
      return true;
    });
    current_ = best;
    cursor_.reset();
  }

  std::vector<std::uint64_t> countEach(std::string_view name,
                                       const std::vector<std::string>& values) {
    const DbfField& field = requireField(name);
    std::vector<std::uint64_t> counts(values.size(), 0);
    // The deletion flags are read in one pass over the table in any case, so until they are
    // known, counting in that same pass costs nothing more; walking the index on top of it
    // would. Once they are known, an index on the field counts without reading the table.
    const IndexFile* keyed = flags_ ? indexOn(field) : nullptr;
    if (keyed != nullptr) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        for (auto cursor = keyed->ntx.seek(values[i]);
             cursor.valid() && matches(cursor.entry().key, values[i]); cursor.next()) {
          if (!isDeleted(recordOf(*keyed, cursor))) ++counts[i];
        }
      }
    } else {
      scanLive([&](std::uint32_t, const char* bytes) {
        const std::string_view stored(bytes + field.offset, static_cast<std::size_t>(field.length));
        for (std::size_t i = 0; i < values.size(); ++i) {
          // The first byte settles most comparisons without a call.
          const std::string& value = values[i];
          if (!value.empty() && stored.front() != value.front()) continue;
          if (matches(stored, value)) ++counts[i];
        }
        return true;
      });
    }
    toEof();
    return counts;
  }

  std::uint64_t countAll() {
    requireOpen();
    loadFlags();
    toEof();
    return live_;
  }

  void appendBlank() {
    requireWritable();
    stampDate();
    const std::string blank = dbf_->blankRecord();
    const std::uint32_t record = dbf_->append(blank);
    cache_->invalidate();
    std::size_t inserted = 0;
    try {
      for (IndexFile& index : indexes_) {
        index.ntx.insert(index.keyOf(blank.data()), record);
        ++inserted;
      }
    } catch (const DataError&) {
      undoAppend(record, blank, inserted);
      throw;
    }
    if (flags_) {
      flags_->push_back(false);
      ++live_;
    }
    current_ = record;
    cursor_.reset();
  }

  void replace(std::string_view name, std::string_view value) {
    const DbfField& field = requireField(name);
    if (current_ == 0) return;
    storeField(field, encodeFieldValue(*dbf_, field, value));
  }

  void replaceDate(std::string_view name, const Date& date) {
    const DbfField& field = requireField(name);
    if (field.type != 'D') {
      throw DataError(Kind::kInvalidArgument, dbf_->file().path(),
                      "field " + field.name + " is not a date field");
    }
    if (current_ == 0) return;
    storeField(field, toStoredDate(date));
  }

  void deleteRecord() {
    requireOpen();
    if (current_ == 0) return;
    requireWritable();
    stampDate();
    const char flag = dbf::kDeleted;
    dbf_->writeInRecord(current_, 0, std::string_view(&flag, 1));
    cache_->invalidate();
    if (flags_) {
      (*flags_)[current_ - 1] = true;
      --live_;
    }
    stepForwardFrom(current_, /*skipCurrent=*/true);
  }

  void pack() {
    requireWritable();
    cache_->invalidate();
    OpenTable packed = [&] {
      try {
        return packTable(files_, *dbf_, indexes_);
      } catch (const PackCommittedError&) {
        // The new files are in place or will be put there by the next open.
        close();
        throw;
      }
    }();
    close();
    dbf_ = std::move(packed.dbf);
    indexes_ = std::move(packed.indexes);
    cache_.emplace(*dbf_);
    goTop();
  }

  std::string field(std::string_view name) const {
    const DbfField& field = requireField(name);
    if (current_ == 0) return std::string(static_cast<std::size_t>(field.length), ' ');
    return fieldBytes(cache_->record(current_), field);
  }

  Date dateField(std::string_view name) const {
    const DbfField& field = requireField(name);
    if (field.type != 'D') {
      throw DataError(Kind::kInvalidArgument, dbf_->file().path(),
                      "field " + field.name + " is not a date field");
    }
    if (current_ == 0) return {};
    return fromStoredDate(fieldBytes(cache_->record(current_), field));
  }

  bool hasField(std::string_view name) const {
    return dbf_.has_value() && dbf_->findField(name) != nullptr;
  }

  int fieldWidth(std::string_view name) const { return requireField(name).length; }
  char fieldType(std::string_view name) const { return requireField(name).type; }
  std::uint32_t recordNumber() const { return current_; }
  std::filesystem::path path() const {
    return dbf_ ? dbf_->file().path() : std::filesystem::path();
  }

  TableFiles& files() { return files_; }

 private:
  const IndexFile* controlling() const { return indexes_.empty() ? nullptr : &indexes_.front(); }

  // An open index whose keys are the field's bytes, so a seek answers "=" on it.
  const IndexFile* indexOn(const DbfField& field) const {
    for (const IndexFile& index : indexes_) {
      if (index.field == &field && !index.ntx.keyIsUpper()) return &index;
    }
    return nullptr;
  }

  void requireWritable() const {
    requireOpen();
    if (readOnly_) {
      throw DataError(Kind::kIOError, dbf_->file().path(),
                      "the table is open for reading only (this program may not write it or its "
                      "indexes); nothing was changed");
    }
  }

  void requireOpen() const {
    if (!dbf_) throw DataError(Kind::kInvalidArgument, {}, "no table is open");
  }

  const DbfField& requireField(std::string_view name) const {
    requireOpen();
    const DbfField* field = dbf_->findField(name);
    if (field == nullptr) {
      throw DataError(Kind::kInvalidArgument, dbf_->file().path(),
                      "the table has no field " + std::string(name));
    }
    return *field;
  }

  // The record number of the cursor's entry; kCorruption when it is not a record of the table.
  std::uint32_t recordOf(const IndexFile& index, const NtxIndex::Cursor& cursor) const {
    const std::uint32_t record = cursor.entry().record;
    if (record < 1 || record > dbf_->recordCount()) {
      throw DataError(Kind::kCorruption, index.path,
                      "an entry points to record " + std::to_string(record) + " but " +
                          dbf_->file().path().filename().string() + " has " +
                          std::to_string(dbf_->recordCount()) +
                          " records; run 'folian-admin reindex' on the folder to rebuild it");
    }
    return record;
  }

  bool isDeleted(std::uint32_t record) const {
    if (flags_) return (*flags_)[record - 1];
    return cache_->record(record)[0] == dbf::kDeleted;
  }

  // Calls visit(record, bytes) for each live record in record order until it returns false.
  template <typename Visit>
  void scanLive(Visit&& visit) {
    requireOpen();
    const bool loading = !flags_;
    if (loading) {
      flags_.emplace();
      flags_->reserve(dbf_->recordCount());
      live_ = 0;
    }
    bool visiting = true;
    try {
      cache_->scan([&](std::uint32_t record, const char* bytes) {
        const bool deleted = bytes[0] == dbf::kDeleted;
        if (loading) {
          flags_->push_back(deleted);
          if (!deleted) ++live_;
        }
        if (visiting && !deleted) visiting = visit(record, bytes);
        return visiting || loading;
      });
    } catch (...) {
      if (loading) flags_.reset();
      throw;
    }
  }

  void loadFlags() {
    if (!flags_) scanLive([](std::uint32_t, const char*) { return true; });
  }

  void toEof() {
    current_ = 0;
    cursor_.reset();
  }

  // The cursor is valid and current_ follows it; moves it on to a live record.
  void settleForward() {
    while (cursor_->valid() && isDeleted(recordOf(*controlling(), *cursor_))) cursor_->next();
    current_ = cursor_->valid() ? cursor_->entry().record : 0;
    if (current_ == 0) {
      cursor_.reset();
      return;
    }
    // A walk in index order meets records in an order unrelated to their place in the file:
    // fetching the records of the next few entries overlaps the waits on memory. A leaf page
    // holds only some ten entries, so each step asks for all of the window again (the ones
    // already fetched cost next to nothing), and the first entries of a page are fetched too.
    for (int ahead = 1; ahead <= kPrefetchAhead; ++ahead) {
      cache_->prefetch(cursor_->recordAhead(ahead));
    }
  }

  // Finds the controlling index's entry for the current record after a write moved it.
  void restoreCursor() {
    if (cursor_ || current_ == 0 || controlling() == nullptr) return;
    const IndexFile& order = *controlling();
    const std::string key = order.keyOf(cache_->record(current_));
    auto cursor = order.ntx.seek(key);
    while (cursor.valid() && cursor.entry().record != current_) cursor.next();
    if (!cursor.valid()) {
      throw DataError(Kind::kCorruption, order.path,
                      "record " + std::to_string(current_) +
                          " has no entry in the index; run 'folian-admin reindex' on the folder");
    }
    cursor_ = cursor;
  }

  void stepForward() { stepForwardFrom(current_, true); }

  void stepForwardFrom(std::uint32_t record, bool skipCurrent) {
    if (controlling() != nullptr) {
      restoreCursor();
      if (skipCurrent) cursor_->next();
      settleForward();
      return;
    }
    for (std::uint32_t r = skipCurrent ? record + 1 : record; r <= dbf_->recordCount(); ++r) {
      if (!isDeleted(r)) {
        current_ = r;
        return;
      }
    }
    current_ = 0;
  }

  // Moves one live record back; at the first record stays there and returns false.
  bool stepBackward() {
    if (controlling() != nullptr) {
      restoreCursor();
      const std::uint32_t here = current_;
      for (cursor_->prev(); cursor_->valid(); cursor_->prev()) {
        if (!isDeleted(recordOf(*controlling(), *cursor_))) {
          current_ = cursor_->entry().record;
          return true;
        }
      }
      current_ = here;
      cursor_.reset();
      restoreCursor();
      return false;
    }
    for (std::uint32_t r = current_ - 1; r >= 1; --r) {
      if (!isDeleted(r)) {
        current_ = r;
        return true;
      }
    }
    return false;
  }

  // The last live record in the controlling order, or eof when none.
  void goLast() {
    if (controlling() == nullptr) {
      current_ = 0;
      for (std::uint32_t r = dbf_->recordCount(); r >= 1; --r) {
        if (!isDeleted(r)) {
          current_ = r;
          return;
        }
      }
      return;
    }
    // The index offers no last entry: walk it once.
    std::uint32_t last = 0;
    for (auto cursor = controlling()->ntx.first(); cursor.valid(); cursor.next()) {
      if (!isDeleted(recordOf(*controlling(), cursor))) last = cursor.entry().record;
    }
    current_ = last;
    cursor_.reset();
  }

  void storeField(const DbfField& field, const std::string& bytes) {
    const std::string old = fieldBytes(cache_->record(current_), field);
    if (old == bytes) return;
    requireWritable();
    stampDate();
    // The indexes first: a key that is not where it should be stops the write before the
    // table changes; a failed table write puts the old keys back.
    bool rekeyed = false;
    try {
      for (IndexFile& index : indexes_) {
        if (index.field != &field) continue;
        const std::string oldKey = index.keyFor(old), newKey = index.keyFor(bytes);
        if (oldKey == newKey) continue;
        rekeyed = true;
        index.ntx.remove(oldKey, current_);
        index.ntx.insert(newKey, current_);
      }
      dbf_->writeInRecord(current_, field.offset, bytes);
    } catch (const DataError&) {
      cursor_.reset();
      restoreField(field, old);
      for (IndexFile& index : indexes_) {
        if (index.field == &field) {
          settleEntry(index, current_, index.keyFor(old), index.keyFor(bytes));
        }
      }
      cache_->invalidate();
      throw;
    }
    cache_->invalidate();
    if (rekeyed) cursor_.reset();
  }

  // Takes back an append whose keys went into the first `inserted` indexes only (the one
  // after them may hold its key or not).
  void undoAppend(std::uint32_t record, const std::string& blank, std::size_t inserted) {
    cursor_.reset();
    for (std::size_t i = 0; i < std::min(inserted + 1, indexes_.size()); ++i) {
      settleEntry(indexes_[i], record, std::nullopt, indexes_[i].keyOf(blank.data()));
    }
    try {
      dbf_->dropLast();
    } catch (const DataError&) {
      // The first error is the one reported; the index check at the next open finds the rest.
    }
    cache_->invalidate();
    if (current_ > dbf_->recordCount()) current_ = 0;
  }

  // Best effort after a failed write of the field: the old bytes go back.
  void restoreField(const DbfField& field, const std::string& old) noexcept {
    try {
      dbf_->writeInRecord(current_, field.offset, old);
    } catch (const DataError&) {
      // The first error is the one reported.
    }
  }

  // The first write of a session dates the table.
  void stampDate() {
    if (dated_) return;
    dbf_->setLastUpdate(today());
    dated_ = true;
  }

  // How many index entries ahead of the current one a forward walk fetches records.
  static constexpr int kPrefetchAhead = 4;

  TableFiles files_;
  std::optional<DbfFile> dbf_;
  std::vector<IndexFile> indexes_;
  std::optional<RecordCache> cache_;
  std::optional<std::vector<bool>> flags_;
  std::uint64_t live_ = 0;
  std::uint32_t current_ = 0;
  std::optional<NtxIndex::Cursor> cursor_;
  bool dated_ = false;
  bool readOnly_ = false;
};

Table::Table(std::filesystem::path directory)
    : impl_(std::make_unique<Impl>(std::move(directory))) {}
Table::~Table() = default;

void Table::open(std::string_view table, const std::vector<std::string>& indexes) {
  impl_->open(table, indexes);
}
void Table::close() {
  impl_->close();
}
bool Table::isOpen() const {
  return impl_->isOpen();
}
bool Table::readOnly() const {
  return impl_->readOnly();
}
void Table::goTop() {
  impl_->goTop();
}
void Table::skip(std::int64_t n) {
  impl_->skip(n);
}
bool Table::goRecord(std::uint32_t record) {
  if (record == 0) return false;
  const std::uint32_t before = recordNumber();
  for (goTop(); !eof(); skip(1)) {
    if (recordNumber() == record) return true;
  }
  if (before != 0) goRecord(before);
  return false;
}

bool Table::eof() const {
  return impl_->eof();
}
void Table::locate(std::string_view field, std::string_view value) {
  impl_->locate(field, value);
}
std::uint64_t Table::count(std::string_view field, std::string_view value) {
  return impl_->countEach(field, {std::string(value)}).front();
}
std::uint64_t Table::countAll() {
  return impl_->countAll();
}
std::vector<std::uint64_t> Table::countEach(std::string_view field,
                                            const std::vector<std::string>& values) {
  return impl_->countEach(field, values);
}
void Table::appendBlank() {
  impl_->appendBlank();
}
void Table::appendRecord(const std::vector<FieldValue>& values) {
  appendBlank();
  for (const FieldValue& value : values) replace(value.field, value.value);
}

void Table::replace(std::string_view field, std::string_view value) {
  impl_->replace(field, value);
}
void Table::replaceDate(std::string_view field, const Date& date) {
  impl_->replaceDate(field, date);
}
void Table::deleteRecord() {
  impl_->deleteRecord();
}
void Table::pack() {
  impl_->pack();
}
void Table::setFileOpener(FileOpener opener) {
  impl_->files().setOpener(std::move(opener));
}
void Table::setPackStepHook(std::function<void(std::string_view)> hook) {
  impl_->files().setStepHook(std::move(hook));
}
std::string Table::field(std::string_view name) const {
  return impl_->field(name);
}
Date Table::dateField(std::string_view name) const {
  return impl_->dateField(name);
}
bool Table::hasField(std::string_view name) const {
  return impl_->hasField(name);
}
int Table::fieldWidth(std::string_view name) const {
  return impl_->fieldWidth(name);
}
char Table::fieldType(std::string_view name) const {
  return impl_->fieldType(name);
}
std::uint32_t Table::recordNumber() const {
  return impl_->recordNumber();
}
std::filesystem::path Table::path() const {
  return impl_->path();
}

}  // namespace folian::data
