// Writes of one record (an append, a field stored, a deletion mark), each journalled until it
// is whole and taken back when it fails; the date of the first write; sync.
#include "data/dbf_format.h"
#include "data/table_impl.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

}  // namespace

// Makes a write of one record safe: journalled before `change` writes the table and the
// indexes, the journal cleared once it is whole. When any of it fails, `undo` puts the record
// and its keys back as they were (false when it could not be sure of it); what is not put
// back here stays in the journal, is taken back at the next open of the table, and no other
// write is made until then.
template <typename Change, typename Undo>
void Table::Impl::writeRecord(const RecordWrite& write, Change&& change, Undo&& undo) {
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

// One record with its values: the journal, one write of the record, one insert into each
// index, the journal cleared.
void Table::Impl::appendRecord(const std::vector<FieldValue>& values) {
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

void Table::Impl::replace(std::string_view name, std::string_view value) {
  const DbfField& field = requireField(name);
  if (current_ == 0) return;
  storeField(field, encodeFieldValue(dbf(), field, value), /*dateLast=*/false);
}

void Table::Impl::replaceDate(std::string_view name, const Date& date) {
  const DbfField& field = requireField(name);
  if (field.type != 'D') {
    throw DataError(Kind::kInvalidArgument, dbf().file().path(),
                    "field " + field.name + " is not a date field");
  }
  if (current_ == 0) return;
  storeField(field, toStoredDate(date), /*dateLast=*/true);
}

void Table::Impl::deleteRecord() {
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

// With `dateLast`, the header's date is written after the field (a date field is stored so:
// the record is what matters, and a failure after it says the record was written); else
// before it, so a failure leaves the table as it was.
void Table::Impl::storeField(const DbfField& field, const std::string& bytes, bool dateLast) {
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
RecordWrite Table::Impl::recordWrite(std::uint32_t record, std::string before, std::string after) {
  RecordWrite write{record, dbf().recordCount(), std::move(before), std::move(after), {}};
  for (const IndexFile& index : writtenIndexes()) {
    write.indexes.push_back(index.path.filename().string());
  }
  return write;
}

// Before any write: the pass has run and every index the write updates has been walked and
// compared with the table.
void Table::Impl::prepareWrite() {
  // A write moves index entries, which leaves the look-ahead's cursor behind.
  ahead_.reset();
  requireWritable();
  if (store_->unsettled) {
    throw DataError(Kind::kIOError, dbf().file().path(), *store_->unsettled);
  }
  requirePassed();
  for (std::size_t i = 0; i < store_->indexes().size(); ++i) walkIndex(i);
}

void Table::Impl::requireWritable() const {
  requireOpen();
  if (readOnly_) {
    throw DataError(Kind::kIOError, store_->files.dbf.file().path(),
                    "the table is open for reading only (this program may not write it or its "
                    "indexes); nothing was changed");
  }
}

// The first write of a session dates the table: before the change, so that a failure leaves
// the table as it was...
void Table::Impl::stampDateFirst() {
  if (store_->dated) return;
  dbf().setLastUpdate(env().today());
  store_->dated = true;
}

// ...or after it, where the change matters more than the date: `done` says what was written.
void Table::Impl::stampDateAfter(const std::string& done) {
  if (store_->dated) return;
  try {
    dbf().setLastUpdate(env().today());
  } catch (const DataError& error) {
    throw DataError(
        error.kind(), dbf().file().path(),
        done + ", but the table's date of last update (offset 1) was not: " + error.detail(),
        DataError::Remedy::kNone);
  }
  store_->dated = true;
}

void Table::Impl::sync() {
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

}  // namespace folian::data
