#include "data/table.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <optional>

#include "data/compare.h"
#include "data/dbf.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/record_cache.h"
#include "data/table_files.h"
#include "data/table_pack.h"
#include "data/write_journal.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// Blanks enough for the widest field: what every field reads at end-of-file.
constexpr std::string_view kBlanks =
    "                                                                                          "
    "                                                                                          "
    "                                                                           ";
static_assert(kBlanks.size() >= dbf::kMaxCharacterLength);

std::string fieldBytes(const char* record, const DbfField& field) {
  return std::string(record + field.offset, static_cast<std::size_t>(field.length));
}

}  // namespace

// The files of one table open at once, with what is known about them. A catalog held for
// the session keeps one of these from hold() to release(), whatever else is opened meanwhile.
struct Table::Store {
  explicit Store(OpenTable opened) : files(std::move(opened)) { cache.emplace(files.dbf); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // After a pack: the new files, all their records live, and their indexes built from them.
  void replaceFiles(OpenTable packed) {
    marked.clear();
    cache.reset();
    retire(std::move(files));
    files = std::move(packed);
    cache.emplace(files.dbf);
    flags.emplace(files.dbf.recordCount(), false);
    live = files.dbf.recordCount();
    passed = true;
  }

  DbfFile& dbf() { return files.dbf; }
  std::vector<IndexFile>& indexes() { return files.indexes; }

  // Closes the files a pack replaced on a thread of its own: the system drops the pages of the
  // old table as its last descriptor closes, which the work that follows need not wait for.
  void retire(OpenTable old) {
    if (retiring.valid()) retiring.wait();
    retiring = std::async(std::launch::async, [old = std::move(old)]() mutable {
      const OpenTable closed = std::move(old);
    });
  }

  // The closing of the files the last pack replaced; a Store ends only after it.
  std::future<void> retiring;
  OpenTable files;
  std::optional<RecordCache> cache;
  // Holds each write of a record until it is whole (created at the first write).
  std::unique_ptr<WriteJournal> journal;
  // A write failed and could not be taken back here: the journal keeps it for the next open,
  // and no other write is made until then.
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
};

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return upperAscii(a) == upperAscii(b);
}

}  // namespace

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
  explicit Impl(std::filesystem::path directory) : files_(std::move(directory)) {}

  void hold(std::string_view table, const std::vector<std::string>& indexes) {
    release();
    checkIndexNames(table, indexes, 0);
    held_.emplace(files_.open(table, indexes, /*walk=*/false));
    heldName_ = std::string(table);
  }

  void release() {
    if (held_ && store_ == &*held_) close();
    held_.reset();
    heldName_.clear();
  }

  bool holds(std::string_view table) const { return held_ && sameName(heldName_, table); }

  void open(std::string_view table, const std::vector<std::string>& indexes) {
    close();
    checkIndexNames(table, indexes, 2);
    if (holds(table)) {
      store_ = &*held_;
      for (const std::string& name : indexes) order_.push_back(heldIndex(name));
    } else {
      own_.emplace(openChecked(table, indexes));
      store_ = &*own_;
      for (std::size_t i = 0; i < indexes.size(); ++i) order_.push_back(i);
    }
    for (std::size_t i : order_) walkIndex(i);
    readOnly_ = store_->files.readOnly;
    positionFirst();
  }

  void close() {
    ahead_.reset();
    own_.reset();
    store_ = nullptr;
    order_.clear();
    current_ = 0;
    cursor_.reset();
    readOnly_ = false;
  }

  bool isOpen() const { return store_ != nullptr; }
  bool readOnly() const { return readOnly_; }

  std::string indexField(std::string_view name) const {
    if (held_) {
      for (const IndexFile& index : held_->files.indexes) {
        if (sameName(index.name, name)) return index.field->name;
      }
    }
    if (store_ != nullptr) {
      for (const IndexFile& index : store_->files.indexes) {
        if (sameName(index.name, name)) return index.field->name;
      }
    }
    throw DataError(Kind::kInvalidArgument, {}, "index " + std::string(name) + " is not open");
  }

  void goTop() {
    requirePassed();
    positionFirst();
  }

  void skip(std::int64_t n) {
    requirePassed();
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

  // A seek in the controlling index on the record's own key, then to its entry among the equal
  // keys: a few page reads whatever the size.
  bool goRecord(std::uint32_t record) {
    requirePassed();
    if (record < 1 || record > dbf().recordCount() || isDeleted(record)) return false;
    const IndexFile* order = controlling();
    if (order == nullptr) {
      current_ = record;
      cursor_.reset();
      return true;
    }
    auto cursor = order->ntx.find(order->keyOf(store_->cache->record(record)), record);
    if (!cursor.valid()) return false;
    current_ = record;
    cursor_ = std::move(cursor);
    return true;
  }

  void locate(std::string_view name, std::string_view value) {
    const DbfField& field = requireField(name);
    const IndexFile* order = controlling();
    if (store_->passed && order != nullptr && order->field == &field && !order->ntx.keyIsUpper()) {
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
    // One sequential pass; in index order the first match is the one with the least key, and
    // among the records of that key the first the index lists.
    std::uint32_t best = 0;
    std::string bestKey;
    scanLive([&](std::uint32_t record, const char* bytes) {
      if (!matches(std::string_view(bytes + field.offset, static_cast<std::size_t>(field.length)),
                   value)) {
        return true;
      }
      if (order == nullptr) {
        if (best == 0) best = record;
        return best == 0;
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
    if (best != 0 && order != nullptr && !order->ntx.recordOrdered()) {
      current_ = firstListedMatch(*order, bestKey, field, value);
    }
  }

  std::vector<std::uint64_t> countEach(std::string_view name,
                                       const std::vector<std::string>& values) {
    const DbfField& field = requireField(name);
    std::vector<std::uint64_t> counts(values.size(), 0);
    // The first pass reads every record in any case, so counting in it costs nothing more;
    // walking the index on top of it would. After it, an index on the field counts without
    // reading the table.
    const IndexFile* keyed = store_->passed ? indexOn(field) : nullptr;
    if (!store_->passed && store_->cache->mapsAll() && dbf().recordCount() >= kSplitPassRecords) {
      countInFirstPass(field, values, counts);
    } else if (keyed != nullptr) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        for (auto cursor = keyed->ntx.seek(values[i]);
             cursor.valid() && matches(cursor.entry().key, values[i]); cursor.next()) {
          if (!isDeleted(recordOf(*keyed, cursor))) ++counts[i];
        }
      }
    } else {
      const ValueMatcher matcher(static_cast<std::size_t>(field.length), values);
      scanLive([&](std::uint32_t, const char* bytes) {
        matcher.forEachMatch(bytes + field.offset, [&](std::size_t i) { ++counts[i]; });
        return true;
      });
    }
    toEof();
    return counts;
  }

  std::uint64_t countAll() {
    requirePassed();
    toEof();
    return store_->live;
  }

  void appendBlank() { appendRecord({}); }

  // One record with its values: the journal, one write of the record, one insert into each
  // index, the journal cleared.
  void appendRecord(const std::vector<FieldValue>& values) {
    requireOpen();
    std::string bytes = dbf().blankRecord();
    for (const FieldValue& value : values) {
      const DbfField& field = requireField(value.field);
      const std::string stored = encodeFieldValue(dbf(), field, value.value);
      bytes.replace(field.offset, stored.size(), stored);
    }
    prepareWrite();
    stampDateFirst();
    const std::uint32_t countBefore = dbf().recordCount();
    const RecordWrite write = recordWrite(countBefore + 1, {}, std::move(bytes));
    writeRecord(
        write,
        [&] {
          dbf().append(write.after);
          store_->cache->invalidate();
          for (IndexFile& index : writtenIndexes()) {
            index.ntx.insert(index.keyOf(write.after.data()), write.record);
          }
        },
        [&] {
          bool settled = true;
          for (IndexFile& index : writtenIndexes()) {
            settled =
                settleEntry(index, write.record, std::nullopt, index.keyOf(write.after.data())) &&
                settled;
          }
          dbf().cutBackTo(countBefore);
          return settled;
        });
    store_->flags->push_back(false);
    ++store_->live;
    current_ = write.record;
    cursor_.reset();
  }

  void replace(std::string_view name, std::string_view value) {
    const DbfField& field = requireField(name);
    if (current_ == 0) return;
    storeField(field, encodeFieldValue(dbf(), field, value), /*dateLast=*/false);
  }

  void replaceDate(std::string_view name, const Date& date) {
    const DbfField& field = requireField(name);
    if (field.type != 'D') {
      throw DataError(Kind::kInvalidArgument, dbf().file().path(),
                      "field " + field.name + " is not a date field");
    }
    if (current_ == 0) return;
    storeField(field, toStoredDate(date), /*dateLast=*/true);
  }

  void deleteRecord() {
    requireOpen();
    if (current_ == 0) return;
    prepareWrite();
    stampDateFirst();
    std::string before(store_->cache->record(current_), dbf().recordLength());
    std::string after = before;
    after[0] = dbf::kDeleted;
    const RecordWrite write = recordWrite(current_, std::move(before), std::move(after));
    writeRecord(
        write, [&] { dbf().writeInRecord(write.record, 0, write.after.substr(0, 1)); },
        [&] {
          dbf().writeInRecord(write.record, 0, write.before.substr(0, 1));
          return true;
        });
    (*store_->flags)[current_ - 1] = true;
    --store_->live;
    store_->marked.push_back(current_);
    stepForwardFrom(current_, /*skipCurrent=*/true);
  }

  void pack() {
    prepareWrite();
    store_->cache->invalidate();
    Store& store = *store_;
    const std::vector<std::size_t> order = order_;
    OpenTable packed = [&] {
      try {
        return packTable(files_, store.dbf(), store.indexes());
      } catch (const PackCommittedError&) {
        // The new files are in place or will be put there by the next open.
        close();
        if (&store == heldStore()) held_.reset();
        throw;
      } catch (const DataError& error) {
        throw recallMarked(error);
      }
    }();
    cursor_.reset();
    store.replaceFiles(std::move(packed));
    order_ = order;
    readOnly_ = store.files.readOnly;
    positionFirst();
  }

  std::string_view fieldView(std::string_view name) const { return fieldView(requireField(name)); }

  Table::FieldId fieldId(std::string_view name) const {
    return {static_cast<std::size_t>(&requireField(name) - store_->files.dbf.fields().data())};
  }

  std::string_view fieldView(Table::FieldId id) const {
    requireOpen();
    const std::vector<DbfField>& fields = store_->files.dbf.fields();
    if (id.index >= fields.size()) {
      throw DataError(Kind::kInvalidArgument, store_->files.dbf.file().path(),
                      "the table has no field number " + std::to_string(id.index + 1));
    }
    return fieldView(fields[id.index]);
  }

  std::string_view fieldView(const DbfField& field) const {
    if (current_ == 0) return kBlanks.substr(0, static_cast<std::size_t>(field.length));
    // In the order of an index on the field, the entry's key is the field's bytes (every key
    // was compared with its record): the record itself need not be read.
    const IndexFile* order = controlling();
    if (cursor_ && order != nullptr && order->field == &field && !order->ntx.keyIsUpper() &&
        store_->passed) {
      readsRecords_ = false;
      return cursor_->entry().key;
    }
    readsRecords_ = true;
    return std::string_view(store_->cache->record(current_) + field.offset,
                            static_cast<std::size_t>(field.length));
  }

  Date dateField(std::string_view name) const {
    const DbfField& field = requireField(name);
    if (field.type != 'D') {
      throw DataError(Kind::kInvalidArgument, store_->files.dbf.file().path(),
                      "field " + field.name + " is not a date field");
    }
    if (current_ == 0) return {};
    return fromStoredDate(fieldBytes(store_->cache->record(current_), field));
  }

  bool hasField(std::string_view name) const {
    return store_ != nullptr && store_->files.dbf.findField(name) != nullptr;
  }

  void scanRecords(const Table::RecordRun& visit) {
    requirePassed();
    store_->cache->scanRuns(visit);
  }
  std::size_t recordLength() const {
    requireOpen();
    return store_->files.dbf.recordLength();
  }
  std::size_t fieldOffset(std::string_view name) const { return requireField(name).offset; }

  int fieldWidth(std::string_view name) const { return requireField(name).length; }
  char fieldType(std::string_view name) const { return requireField(name).type; }
  std::uint32_t recordNumber() const { return current_; }
  std::filesystem::path path() const {
    return store_ != nullptr ? store_->files.dbf.file().path() : std::filesystem::path();
  }

  TableFiles& files() { return files_; }

 private:
  DbfFile& dbf() { return store_->dbf(); }
  Store* heldStore() { return held_ ? &*held_ : nullptr; }

  static void checkIndexNames(std::string_view table, const std::vector<std::string>& indexes,
                              std::size_t most) {
    if (most != 0 && indexes.size() > most) {
      throw DataError(Kind::kInvalidArgument, {},
                      "at most two indexes can be open with a table, " +
                          std::to_string(indexes.size()) + " asked for");
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      for (std::size_t j = i + 1; j < indexes.size(); ++j) {
        if (sameName(indexes[i], indexes[j])) {
          throw DataError(
              Kind::kInvalidArgument, {},
              "index " + indexes[i] + " is named twice for table " + std::string(table));
        }
      }
    }
  }

  // Opens a table that is not held, walking and checking its indexes. When an index is found
  // at fault, the table's own faults are looked for first: a damaged table is what to mend
  // before any index built from it.
  OpenTable openChecked(std::string_view table, const std::vector<std::string>& indexes) {
    OpenTable opened = files_.open(table, std::vector<std::string>{}, true);
    try {
      for (const std::string& name : indexes) {
        opened.indexes.push_back(files_.openIndex(opened, name, true));
      }
    } catch (const DataError& error) {
      if (error.remedy() != DataError::Remedy::kRebuildIndexes) throw;
      checkRecordFlags(opened.dbf);
      throw;
    }
    return opened;
  }

  // The held index called `name`, opened and added to the held files when it is not there yet.
  std::size_t heldIndex(const std::string& name) {
    std::vector<IndexFile>& indexes = held_->indexes();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      if (sameName(indexes[i].name, name)) return i;
    }
    indexes.push_back(files_.openIndex(held_->files, name, false));
    return indexes.size() - 1;
  }

  // Reads index i's pages and checks it against the table, once while it stays open. Its keys
  // are compared with the records in the first pass, or, when that has run already, in a pass
  // of its own.
  void walkIndex(std::size_t i) {
    IndexFile& index = store_->indexes()[i];
    if (index.ntx.walked()) return;
    try {
      index.ntx.walk();
      checkIndexEntries(index.ntx, *index.field, dbf(), index.path);
      if (store_->passed) {
        std::vector<std::uint64_t> digest;
        passRecords(*store_->cache, dbf(), {&index}, digest, [](std::uint32_t, const char*) {});
        checkIndexDigest(index, digest.front(), dbf());
      }
    } catch (const DataError& error) {
      if (error.remedy() == DataError::Remedy::kRebuildIndexes) checkRecordFlags(dbf());
      throw;
    }
  }

  // The first pass over the records, with `visit` seeing each live record until it returns
  // false (the pass itself reads on to the end).
  template <typename Visit>
  void runPass(Visit&& visit) {
    const std::vector<const IndexFile*> walked = walkedIndexes();
    std::vector<bool> flags(dbf().recordCount(), false);
    std::uint64_t live = 0;
    bool visiting = true;
    std::vector<std::uint64_t> digests;
    passRecords(*store_->cache, dbf(), walked, digests,
                [&](std::uint32_t record, const char* bytes) {
                  if (bytes[0] == dbf::kDeleted) {
                    flags[record - 1] = true;
                    return;
                  }
                  ++live;
                  if (visiting) visiting = visit(record, bytes);
                });
    finishPass(walked, digests, std::move(flags), live);
  }

  // The first pass when it only counts, so the order it sees the records in does not matter:
  // the table in parts passed at once, each but the first on a thread of its own, each checking
  // its flags and summing its digests and counts; the parts are then added up. A fault is thrown
  // as the pass in record order would: the first part's first.
  void countInFirstPass(const DbfField& field, const std::vector<std::string>& values,
                        std::vector<std::uint64_t>& counts) {
    Store& store = *store_;
    const std::vector<const IndexFile*> walked = walkedIndexes();
    const ValueMatcher matcher(static_cast<std::size_t>(field.length), values);
    struct Part {
      std::vector<bool> flags;
      std::uint64_t live = 0;
      std::vector<std::uint64_t> digests, counts;
    };
    const auto pass = [&](std::uint32_t first, std::uint32_t last) {
      Part part;
      part.flags.assign(last - first + 1, false);
      part.counts.assign(values.size(), 0);
      passMappedRecords(*store.cache, first, last, dbf(), walked, part.digests,
                        [&](std::uint32_t record, const char* bytes) {
                          if (bytes[0] == dbf::kDeleted) {
                            part.flags[record - first] = true;
                            return;
                          }
                          ++part.live;
                          matcher.forEachMatch(bytes + field.offset,
                                               [&](std::size_t i) { ++part.counts[i]; });
                        });
      return part;
    };
    const std::uint32_t count = dbf().recordCount();
    const auto bound = [&](std::uint32_t part) {
      return static_cast<std::uint32_t>(std::uint64_t{count} * part / kPassParts);
    };
    std::vector<std::future<Part>> others;
    for (std::uint32_t part = 1; part < kPassParts; ++part) {
      others.push_back(std::async(std::launch::async, pass, bound(part) + 1, bound(part + 1)));
    }
    std::vector<Part> parts;
    std::exception_ptr fault;
    const auto take = [&](auto&& run) {
      try {
        parts.push_back(run());
      } catch (const DataError&) {
        if (!fault) fault = std::current_exception();
      }
    };
    take([&] { return pass(1, bound(1)); });
    for (std::future<Part>& other : others) take([&] { return other.get(); });
    if (fault) std::rethrow_exception(fault);
    std::vector<bool> flags;
    flags.reserve(count);
    std::vector<std::uint64_t> digests(walked.size(), 0);
    std::uint64_t live = 0;
    for (const Part& part : parts) {
      flags.insert(flags.end(), part.flags.begin(), part.flags.end());
      for (std::size_t i = 0; i < digests.size(); ++i) digests[i] += part.digests[i];
      for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += part.counts[i];
      live += part.live;
    }
    finishPass(walked, digests, std::move(flags), live);
  }

  // The indexes whose pages have been walked: a first pass compares their keys with the records.
  std::vector<const IndexFile*> walkedIndexes() {
    std::vector<const IndexFile*> walked;
    for (const IndexFile& index : store_->indexes()) {
      if (index.ntx.walked()) walked.push_back(&index);
    }
    return walked;
  }

  // The end of a first pass: each walked index's digest checked against the table's, then the
  // deletion flags and the live count it found kept.
  void finishPass(const std::vector<const IndexFile*>& walked,
                  const std::vector<std::uint64_t>& digests, std::vector<bool> flags,
                  std::uint64_t live) {
    for (std::size_t i = 0; i < walked.size(); ++i) checkIndexDigest(*walked[i], digests[i], dbf());
    store_->flags = std::move(flags);
    store_->live = live;
    store_->passed = true;
  }

  void requirePassed() {
    requireOpen();
    if (!store_->passed) runPass([](std::uint32_t, const char*) { return false; });
  }

  // Before any write: the pass has run and every index the write updates has been walked and
  // compared with the table.
  void prepareWrite() {
    // A write moves index entries, which leaves the look-ahead's cursor behind.
    ahead_.reset();
    requireWritable();
    if (store_->unsettled) {
      throw DataError(Kind::kIOError, dbf().file().path(), *store_->unsettled);
    }
    requirePassed();
    for (std::size_t i = 0; i < store_->indexes().size(); ++i) walkIndex(i);
  }

  const IndexFile* controlling() const {
    return order_.empty() ? nullptr : &store_->files.indexes[order_.front()];
  }

  // Every index a write updates: all those open with the table, and all those held with it,
  // so an index held for the session is never left behind by a write made without it.
  std::vector<IndexFile>& writtenIndexes() { return store_->indexes(); }

  // An open index whose keys are the field's bytes, so a seek answers "=" on it.
  const IndexFile* indexOn(const DbfField& field) const {
    for (std::size_t i : order_) {
      const IndexFile& index = store_->files.indexes[i];
      if (index.field == &field && !index.ntx.keyIsUpper()) return &index;
    }
    return nullptr;
  }

  // In an index whose equal keys are not in record order: the first entry of `key` whose
  // record is live and matches.
  std::uint32_t firstListedMatch(const IndexFile& order, const std::string& key,
                                 const DbfField& field, std::string_view value) {
    for (auto cursor = order.ntx.seek(key); cursor.valid() && cursor.entry().key == key;
         cursor.next()) {
      const std::uint32_t record = recordOf(order, cursor);
      if (isDeleted(record)) continue;
      const char* bytes = store_->cache->record(record);
      if (matches(std::string_view(bytes + field.offset, static_cast<std::size_t>(field.length)),
                  value)) {
        cursor_ = cursor;
        return record;
      }
    }
    return 0;
  }

  void requireWritable() const {
    requireOpen();
    if (readOnly_) {
      throw DataError(Kind::kIOError, store_->files.dbf.file().path(),
                      "the table is open for reading only (this program may not write it or its "
                      "indexes); nothing was changed");
    }
  }

  void requireOpen() const {
    if (store_ == nullptr) throw DataError(Kind::kInvalidArgument, {}, "no table is open");
  }

  const DbfField& requireField(std::string_view name) const {
    requireOpen();
    const DbfField* field = store_->files.dbf.findField(name);
    if (field == nullptr) {
      throw DataError(Kind::kInvalidArgument, store_->files.dbf.file().path(),
                      "the table has no field " + std::string(name));
    }
    return *field;
  }

  // The record number of the cursor's entry; kCorruption when it is not a record of the table.
  std::uint32_t recordOf(const IndexFile& index, const NtxIndex::Cursor& cursor) const {
    const std::uint32_t record = cursor.entry().record;
    const std::uint32_t count = store_->files.dbf.recordCount();
    if (record < 1 || record > count) {
      throw DataError(Kind::kCorruption, index.path,
                      "an entry points to record " + std::to_string(record) + " but " +
                          store_->files.dbf.file().path().filename().string() + " has " +
                          std::to_string(count) + " records");
    }
    return record;
  }

  bool isDeleted(std::uint32_t record) const {
    if (store_->flags) return (*store_->flags)[record - 1];
    return store_->cache->record(record)[0] == dbf::kDeleted;
  }

  // Calls visit(record, bytes) for each live record in record order until it returns false.
  template <typename Visit>
  void scanLive(Visit&& visit) {
    requireOpen();
    if (!store_->passed) {
      runPass(visit);
      return;
    }
    store_->cache->scan([&](std::uint32_t record, const char* bytes) {
      return bytes[0] == dbf::kDeleted || visit(record, bytes);
    });
  }

  void toEof() {
    current_ = 0;
    cursor_.reset();
  }

  // The first record in the controlling order. Right after opening, before the first pass,
  // this reads only the first entry, which opening checked against its record.
  void positionFirst() {
    if (controlling() != nullptr) {
      cursor_ = controlling()->ntx.first();
      settleForward();
    } else {
      current_ = 0;
      cursor_.reset();
      for (std::uint32_t r = 1; r <= store_->files.dbf.recordCount(); ++r) {
        if (!isDeleted(r)) {
          current_ = r;
          break;
        }
      }
    }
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
    // fetching the records of the next entries before the walk reaches them overlaps the waits
    // on memory. A walk that reads only the key's field from the keys needs none of this.
    if (readsRecords_) {
      lookAhead();
    } else {
      ahead_.reset();
    }
  }

  // Keeps a second cursor kLookAhead entries ahead of the walk and fetches the record of each
  // entry it passes, across leaf pages too (a leaf of a title index holds a dozen keys). It is
  // only a hint: when the walk has moved other than one entry on, it starts again from where
  // the walk stands.
  void lookAhead() {
    if (ahead_ && !ahead_->records.empty() && ahead_->records.front() == current_) {
      ahead_->records.pop_front();
      advanceLookAhead();
      return;
    }
    ahead_.emplace(LookAhead{*cursor_, {}});
    for (int i = 0; i < kLookAhead; ++i) advanceLookAhead();
  }

  void advanceLookAhead() {
    NtxIndex::Cursor& cursor = ahead_->cursor;
    if (!cursor.valid()) return;
    try {
      cursor.next();
    } catch (const DataError&) {
      // A damaged page ahead: the walk itself reports it when it gets there.
      ahead_->cursor = NtxIndex::Cursor{};
      return;
    }
    if (!cursor.valid()) return;
    ahead_->records.push_back(cursor.entry().record);
    store_->cache->prefetch(cursor.entry().record);
  }

  // Finds the controlling index's entry for the current record after a write moved it.
  void restoreCursor() {
    if (cursor_ || current_ == 0 || controlling() == nullptr) return;
    const IndexFile& order = *controlling();
    auto cursor = order.ntx.find(order.keyOf(store_->cache->record(current_)), current_);
    if (!cursor.valid()) {
      throw DataError(Kind::kCorruption, order.path,
                      "record " + std::to_string(current_) + " has no entry in the index");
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
    for (std::uint32_t r = skipCurrent ? record + 1 : record; r <= dbf().recordCount(); ++r) {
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
      for (std::uint32_t r = dbf().recordCount(); r >= 1; --r) {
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

  // With `dateLast`, the header's date is written after the field (a date field is stored so:
  // the record is what matters, and a failure after it says the record was written); else
  // before it, so a failure leaves the table as it was.
  void storeField(const DbfField& field, const std::string& bytes, bool dateLast) {
    std::string before(store_->cache->record(current_), dbf().recordLength());
    if (before.compare(field.offset, bytes.size(), bytes) == 0) return;
    prepareWrite();
    if (!dateLast) stampDateFirst();
    std::string after = before;
    after.replace(field.offset, bytes.size(), bytes);
    const RecordWrite write = recordWrite(current_, std::move(before), std::move(after));
    // The indexes first, so a key that is not where it should be stops the write before the
    // table changes.
    bool rekeyed = false;
    try {
      writeRecord(
          write,
          [&] {
            for (IndexFile& index : writtenIndexes()) {
              if (index.field != &field) continue;
              const std::string oldKey = index.keyOf(write.before.data());
              const std::string newKey = index.keyOf(write.after.data());
              if (oldKey == newKey) continue;
              rekeyed = true;
              index.ntx.remove(oldKey, write.record);
              index.ntx.insert(newKey, write.record);
            }
            dbf().writeInRecord(write.record, field.offset, bytes);
          },
          [&] {
            bool settled = true;
            for (IndexFile& index : writtenIndexes()) {
              if (index.field != &field) continue;
              settled = settleEntry(index, write.record, index.keyOf(write.before.data()),
                                    index.keyOf(write.after.data())) &&
                        settled;
            }
            dbf().writeInRecord(write.record, field.offset,
                                std::string_view(write.before).substr(field.offset, bytes.size()));
            return settled;
          });
    } catch (const DataError& error) {
      cursor_.reset();
      throw DataError(error.kind(), error.file(),
                      "field " + field.name + " of record " + std::to_string(current_) +
                          " was not changed: " + error.detail(),
                      error.remedy());
    }
    if (rekeyed) cursor_.reset();
    if (dateLast) {
      stampDateAfter("field " + field.name + " of record " + std::to_string(current_) +
                     " was written");
    }
  }

  // What a write of `record` changes, for the journal: the indexes it updates are every one
  // held or open with the table.
  RecordWrite recordWrite(std::uint32_t record, std::string before, std::string after) {
    RecordWrite write{record, dbf().recordCount(), std::move(before), std::move(after), {}};
    for (const IndexFile& index : writtenIndexes()) {
      write.indexes.push_back(index.path.filename().string());
    }
    return write;
  }

  // Makes a write of one record safe: journalled before `change` writes the table and the
  // indexes, the journal cleared once it is whole. When any of it fails, `undo` puts the record
  // and its keys back as they were (false when it could not be sure of it); what is not put
  // back here stays in the journal, is taken back at the next open of the table, and no other
  // write is made until then.
  template <typename Change, typename Undo>
  void writeRecord(const RecordWrite& write, Change&& change, Undo&& undo) {
    if (!store_->journal) {
      store_->journal = std::make_unique<WriteJournal>(files_, dbf().file().path());
    }
    WriteJournal& journal = *store_->journal;
    try {
      journal.begin(write);
      change();
      journal.end();
    } catch (const DataError& error) {
      bool settled = false;
      try {
        settled = undo();
        if (settled) journal.end();
      } catch (const DataError&) {
        settled = false;  // the first error is the one reported
      }
      if (!settled) {
        store_->unsettled = "a write to record " + std::to_string(write.record) +
                            " failed and could not be taken back here (" + error.detail() +
                            "); it is taken back when the table is next opened";
      }
      store_->cache->invalidate();
      cursor_.reset();
      if (current_ > dbf().recordCount()) current_ = 0;
      throw;
    }
    store_->cache->invalidate();
  }

  // After a pack that failed before it committed: recalls the records marked deleted here since
  // the last pack, so a deletion whose pack failed leaves its record as it was. Returns the
  // error to throw, saying what became of them.
  DataError recallMarked(const DataError& error) {
    std::vector<std::uint32_t>& marked = store_->marked;
    if (marked.empty()) return error;
    std::string records;
    for (std::uint32_t record : marked) {
      records += (records.empty() ? "" : ", ") + std::to_string(record);
    }
    try {
      for (; !marked.empty(); marked.pop_back()) {
        const std::uint32_t record = marked.back();
        dbf().writeInRecord(record, 0, std::string_view(&dbf::kLive, 1));
        (*store_->flags)[record - 1] = false;
        ++store_->live;
      }
    } catch (const DataError&) {
      store_->cache->invalidate();
      return DataError(error.kind(), error.file(),
                       error.detail() + "; record " + std::to_string(marked.back()) +
                           " stays marked deleted, and is no longer listed",
                       error.remedy());
    }
    store_->cache->invalidate();
    cursor_.reset();
    return DataError(error.kind(), error.file(),
                     error.detail() + "; the deletion of record " + records +
                         " was taken back: it is kept as it was",
                     error.remedy());
  }

  // The first write of a session dates the table: before the change, so that a failure leaves
  // the table as it was...
  void stampDateFirst() {
    if (store_->dated) return;
    dbf().setLastUpdate(today());
    store_->dated = true;
  }

  // ...or after it, where the change matters more than the date: `done` says what was written.
  void stampDateAfter(const std::string& done) {
    if (store_->dated) return;
    try {
      dbf().setLastUpdate(today());
    } catch (const DataError& error) {
      throw DataError(
          error.kind(), dbf().file().path(),
          done + ", but the table's date of last update (offset 1) was not: " + error.detail(),
          DataError::Remedy::kNone);
    }
    store_->dated = true;
  }

 public:
  void sync() {
    requireOpen();
    try {
      dbf().file().sync();
      for (IndexFile& index : store_->indexes()) index.ntx.file().sync();
      if (store_->journal) store_->journal->sync();
    } catch (const DataError& error) {
      throw DataError(error.kind(), error.file(),
                      "what was written may not be on the disk yet: " + error.detail(),
                      DataError::Remedy::kNone);
    }
  }

  const std::filesystem::path& directory() const { return files_.directory(); }

 private:
  // How many index entries ahead of the current one a forward walk fetches records.
  static constexpr int kLookAhead = 8;
  // The fewest records for which a counting first pass is split, and into how many parts.
  static constexpr std::uint32_t kSplitPassRecords = 65536;
  static constexpr std::uint32_t kPassParts = 4;

  TableFiles files_;
  std::optional<Store> held_;  // the catalog held for the session
  std::string heldName_;
  std::optional<Store> own_;        // the table open now when it is not the held one
  Store* store_ = nullptr;          // the open table's files: &*held_, &*own_ or null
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

Table::Table(std::filesystem::path directory)
    : impl_(std::make_unique<Impl>(std::move(directory))) {}
Table::~Table() = default;

void Table::open(std::string_view table, const std::vector<std::string>& indexes) {
  impl_->open(table, indexes);
}
void Table::close() {
  impl_->close();
}
void Table::hold(std::string_view table, const std::vector<std::string>& indexes) {
  impl_->hold(table, indexes);
}
void Table::release() {
  impl_->release();
}
bool Table::holds(std::string_view table) const {
  return impl_->holds(table);
}
std::string Table::indexField(std::string_view index) const {
  return impl_->indexField(index);
}
void Table::sync() {
  impl_->sync();
}
const std::filesystem::path& Table::directory() const {
  return impl_->directory();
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
  return impl_->goRecord(record);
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
  impl_->appendRecord(values);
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
  return std::string(impl_->fieldView(name));
}
std::string_view Table::fieldView(std::string_view name) const {
  return impl_->fieldView(name);
}
Table::FieldId Table::fieldId(std::string_view name) const {
  return impl_->fieldId(name);
}
std::string_view Table::fieldView(FieldId field) const {
  return impl_->fieldView(field);
}
Date Table::dateField(std::string_view name) const {
  return impl_->dateField(name);
}
bool Table::hasField(std::string_view name) const {
  return impl_->hasField(name);
}
void Table::scanRecords(const RecordRun& visit) {
  impl_->scanRecords(visit);
}
std::size_t Table::recordLength() const {
  return impl_->recordLength();
}
std::size_t Table::fieldOffset(std::string_view name) const {
  return impl_->fieldOffset(name);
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
