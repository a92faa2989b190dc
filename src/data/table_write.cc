// The writes of records (an append, a field stored, a deletion mark, its recall), each one write
// step (table_step.cc) of its own or part of the WriteStep under way.
#include <limits>

#include "data/dbf_format.h"
#include "data/table_impl.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

}  // namespace

// With a step already open, `stage` only adds to it, and committing or dropping is left to whoever
// began it; otherwise the step is begun, committed or dropped here.
template <typename Stage>
void Table::Impl::writeStep(Stage&& stage) {
  if (inStep()) {
    stage();
    return;
  }
  beginStep();
  try {
    stage();
  } catch (...) {
    dropStep();
    throw;
  }
  // Outside the try because commitSteps() settles the step itself: dropped when journalling fails,
  // kept when the journal has it but the files could not be written.
  commitSteps({this});
}

// Stages the record's index entries and its bytes together; `before` is empty for a new record,
// which has no old entries to remove.
void Table::Impl::stageRecord(std::uint32_t record, const std::optional<std::string>& before,
                              const std::string& after) {
  for (IndexFile& index : writtenIndexes()) {
    const std::string newKey = index.keyOf(after.data());
    if (!before) {
      index.ntx.insert(newKey, record);
      continue;
    }
    const std::string oldKey = index.keyOf(before->data());
    if (oldKey == newKey) continue;
    index.ntx.remove(oldKey, record);
    index.ntx.insert(newKey, record);
  }
  PendingWrites& pending = *store_->pending;
  if (!store_->dated) pending.lastUpdate = env().today();
  // A later change to the same record in this step replaces these bytes, having started from them
  // through recordBytes().
  pending.records[record] = after;
}

void Table::Impl::appendRecord(const std::vector<FieldValue>& values) {
  requireOpen();
  // The whole record is built before the step begins, so a value that cannot be encoded stages
  // nothing; fields not given stay blank.
  std::string bytes = dbf().blankRecord();
  for (const FieldValue& value : values) {
    const DbfField& field = requireField(value.field);
    const std::string stored = encodeFieldValue(dbf(), field, value.value);
    bytes.replace(field.offset, stored.size(), stored);
  }
  prepareWrite();
  std::uint32_t record = 0;
  writeStep([&] {
    // Checked before adding one: 4294967295 + 1 would wrap to 0, which current_ uses for no
    // record. The count is read inside the step, once beginStep() has the writer's lock.
    if (recordCount() == std::numeric_limits<std::uint32_t>::max()) {
      throw DataError(Kind::kUnsupported, dbf().file().path(),
                      "the table holds the most records it can");
    }
    record = recordCount() + 1;
    store_->pending->count = record;
    stageRecord(record, std::nullopt, bytes);
  });
  current_ = record;
  cursor_.reset();
}

void Table::Impl::replace(std::string_view name, std::string_view value) {
  const DbfField& field = requireField(name);
  if (current_ == 0) return;
  storeField(field, encodeFieldValue(dbf(), field, value));
}

void Table::Impl::replaceDate(std::string_view name, const Date& date) {
  const DbfField& field = requireField(name);
  if (field.type != 'D') {
    throw DataError(Kind::kInvalidArgument, dbf().file().path(),
                    "field " + field.name + " is not a date field");
  }
  if (current_ == 0) return;
  storeField(field, toStoredDate(date));
}

void Table::Impl::storeField(const DbfField& field, const std::string& bytes) {
  std::string before(recordBytes(current_), dbf().recordLength());
  // Equal bytes end it here, before prepareWrite(): no step or journal write for a value already
  // stored.
  if (before.compare(field.offset, bytes.size(), bytes) == 0) return;
  prepareWrite();
  std::string after = before;
  after.replace(field.offset, bytes.size(), bytes);
  bool rekeyed = false;
  for (const IndexFile& index : writtenIndexes()) {
    rekeyed = rekeyed || index.keyOf(before.data()) != index.keyOf(after.data());
  }
  try {
    writeStep([&] { stageRecord(current_, before, after); });
  } catch (const StepSavedError&) {
    // Caught ahead of DataError because the journal already holds the change, so the message
    // below, that the field was not changed, would be untrue.
    cursor_.reset();
    throw;
  } catch (const DataError& error) {
    cursor_.reset();
    throw DataError(error.kind(), error.file(),
                    "field " + field.name + " of record " + std::to_string(current_) +
                        " was not changed: " + error.detail(),
                    error.remedy());
  }
  if (rekeyed) cursor_.reset();
}

void Table::Impl::deleteRecord() {
  requireOpen();
  if (current_ == 0) return;
  prepareWrite();
  const std::string before(recordBytes(current_), dbf().recordLength());
  std::string after = before;
  after[0] = static_cast<char>(dbf::kDeleted);
  writeStep([&] { stageRecord(current_, before, after); });
  stepForwardFrom(current_, /*skipCurrent=*/true);
}

void Table::Impl::undelete(std::uint32_t record) {
  requireOpen();
  prepareWrite();
  // The range is tested before isDeleted() is asked; a record outside 1 to recordCount(), or not
  // marked, is left as it is without a step.
  if (record < 1 || record > recordCount() || !isDeleted(record)) return;
  const std::string before(recordBytes(record), dbf().recordLength());
  std::string after = before;
  after[0] = static_cast<char>(dbf::kLive);
  writeStep([&] { stageRecord(record, before, after); });
}

// Before any write: the pass has run and every index the write updates has been walked and
// compared with the table.
void Table::Impl::prepareWrite() {
  // A write moves index entries, which leaves the look-ahead's cursor behind.
  ahead_.reset();
  // The refusals come before the pass and the index walks, so a table that cannot be written costs
  // neither.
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

}  // namespace folian::data
