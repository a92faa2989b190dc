// The position of a table: the first record, skips both ways, a record made current, the walk in
// index order with its look-ahead, and the fields of the current record.
#include <algorithm>

#include "data/dbf_format.h"
#include "data/table_impl.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// Blanks enough for the widest field: what every field reads at end-of-file.
constexpr std::string_view kBlanks =
    "                                                                                          "
    "                                                                                          "
    "                                                                           ";
static_assert(kBlanks.size() >= dbf::kMaxCharacterLength);

}  // namespace

void Table::Impl::goTop() {
  requirePassed();
  positionFirst();
}

void Table::Impl::skip(std::int64_t n) {
  requirePassed();
  if (n > 0) {
    for (std::int64_t i = 0; i < n && current_ != 0; ++i) stepForwardFrom(current_, true);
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

// A seek in the controlling index on the record's own key, then to its entry among the equal
// keys: a few page reads whatever the size.
bool Table::Impl::goRecord(std::uint32_t record) {
  requirePassed();
  if (record < 1 || record > recordCount() || isDeleted(record)) return false;
  const IndexFile* order = controlling();
  if (order == nullptr) {
    current_ = record;
    cursor_.reset();
    return true;
  }
  auto cursor = order->ntx.find(order->keyOf(recordBytes(record)), record);
  if (!cursor.valid()) return false;
  current_ = record;
  cursor_ = std::move(cursor);
  return true;
}

void Table::Impl::walkRecords(const Table::RecordVisit& visit) {
  requirePassed();
  const IndexFile* order = controlling();
  if (order == nullptr) {
    for (std::uint32_t r = current_; r != 0 && r <= recordCount(); ++r) {
      if (isDeleted(r)) continue;
      current_ = r;
      visit(recordBytes(r));
    }
    toEof();
    return;
  }
  if (current_ == 0) return;
  // The walk of walkFields over one field that spans the whole record: the records of the
  // entries ahead are fetched while the ones before them are visited.
  DbfField whole;
  whole.length = static_cast<int>(dbf().recordLength());
  walkIndexFields({&whole}, {false}, [&](std::uint32_t record, std::span<const std::string_view>) {
    current_ = record;
    visit(recordBytes(record));
    return true;
  });
}

Table::FieldId Table::Impl::fieldId(std::string_view name) const {
  return {static_cast<std::size_t>(&requireField(name) - store_->files.dbf.fields().data())};
}

const DbfField& Table::Impl::fieldOf(Table::FieldId id) const {
  requireOpen();
  const std::vector<DbfField>& fields = store_->files.dbf.fields();
  if (id.index >= fields.size()) {
    throw DataError(Kind::kInvalidArgument, store_->files.dbf.file().path(),
                    "the table has no field number " + std::to_string(id.index + 1));
  }
  return fields[id.index];
}

std::string_view Table::Impl::fieldView(Table::FieldId id) const {
  return fieldView(fieldOf(id));
}

void Table::Impl::walkFields(std::span<const Table::FieldId> ids, const Table::FieldsVisit& visit) {
  requirePassed();
  std::vector<const DbfField*> fields;
  for (const Table::FieldId id : ids) fields.push_back(&fieldOf(id));
  const IndexFile* order = controlling();
  if (order != nullptr && current_ != 0) {
    std::vector<bool> keyed;
    for (const DbfField* field : fields) {
      keyed.push_back(order->field == field && !order->ntx.keyIsUpper());
    }
    walkIndexFields(fields, keyed, visit);
    return;
  }
  std::vector<std::string_view> values(fields.size());
  for (; current_ != 0; stepForwardFrom(current_, true)) {
    for (std::size_t i = 0; i < fields.size(); ++i) values[i] = fieldView(*fields[i]);
    if (!visit(current_, values)) return;
  }
}

namespace {

// The entries a walk has passed and not yet handed on, oldest first: their records are being
// fetched meanwhile. Each entry's key is kept, as the page it stood in may be read over.
class EntryRing {
 public:
  // REQUIRES: capacity is a power of two.
  EntryRing(std::size_t capacity, std::size_t keySize)
      : keySize_(keySize), records_(capacity), keys_(capacity * keySize, '\0') {}
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == records_.size(); }
  std::uint32_t frontRecord() const { return records_[first_]; }
  std::string_view frontKey() const {
    return std::string_view(keys_.data() + first_ * keySize_, keySize_);
  }
  void pop() {
    first_ = (first_ + 1) & (records_.size() - 1);
    --size_;
  }
  void push(std::uint32_t record, std::string_view key) {
    const std::size_t at = (first_ + size_) & (records_.size() - 1);
    records_[at] = record;
    key.copy(keys_.data() + at * keySize_, keySize_);
    ++size_;
  }

 private:
  std::size_t keySize_;
  std::vector<std::uint32_t> records_;
  std::string keys_;
  std::size_t first_ = 0, size_ = 0;
};

}  // namespace

// The walk of walkFields in index order. Where every field is read from the keys the entries
// are handed on as the cursor meets them; otherwise each live entry waits in a ring while
// kWalkAhead more are met and their records fetched, so the walk does not wait on each record
// in turn (an index order meets them in no order of their place in the file).
void Table::Impl::walkIndexFields(const std::vector<const DbfField*>& fields,
                                  const std::vector<bool>& keyed, const Table::FieldsVisit& visit) {
  const IndexFile& order = *controlling();
  restoreCursor();
  ahead_.reset();
  std::vector<std::string_view> values(fields.size());
  const auto handOn = [&](std::uint32_t record, std::string_view key) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      values[i] = keyed[i] ? key
                           : std::string_view(recordBytes(record) + fields[i]->offset,
                                              static_cast<std::size_t>(fields[i]->length));
    }
    return visit(record, values);
  };
  // The bytes of the records the fields read from them span: only those are fetched ahead.
  std::size_t from = ~std::size_t{0}, to = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (keyed[i]) continue;
    from = std::min(from, fields[i]->offset);
    to = std::max(to, fields[i]->offset + static_cast<std::size_t>(fields[i]->length));
  }
  const bool fetches = to != 0;
  EntryRing ring(fetches ? kWalkAhead : 1, static_cast<std::size_t>(order.ntx.keySize()));
  const std::uint32_t count = recordCount();
  const bool anyDeleted = mayHoldDeleted();
  std::uint32_t stopped = 0;
  // How many entries of `run` were taken before the walk stopped at one.
  const auto take = [&](std::span<const NtxIndex::EntryView> run) -> std::size_t {
    for (std::size_t i = 0; i < run.size(); ++i) {
      const std::uint32_t record = run[i].record;
      if (record < 1 || record > count) checkedRecord(order, record);  // throws
      if (anyDeleted && isDeleted(record)) continue;
      if (!fetches) {
        if (handOn(record, run[i].key)) continue;
        stopped = record;  // the cursor stands on its entry
        return i;
      }
      store_->cache->prefetch(record, from, to - from);
      if (ring.full()) {
        if (!handOn(ring.frontRecord(), ring.frontKey())) {
          stopped = ring.frontRecord();
          return i;
        }
        ring.pop();
      }
      ring.push(record, run[i].key);
    }
    return run.size();
  };
  // While the walk goes on the table has no cursor of its own (a visit that reads the table
  // finds its record's fields from the record); where the visits throw, the next move finds the
  // current record's entry again.
  NtxIndex::Cursor walk = std::move(*cursor_);
  cursor_.reset();
  walk.forEachRun(take);
  for (; stopped == 0 && !ring.empty(); ring.pop()) {
    if (!handOn(ring.frontRecord(), ring.frontKey())) stopped = ring.frontRecord();
  }
  if (stopped == 0) {
    toEof();
    return;
  }
  current_ = stopped;
  // Past the record where the walk stopped, the cursor is found again at the next move.
  if (!fetches) cursor_ = std::move(walk);
}

std::string_view Table::Impl::fieldView(const DbfField& field) const {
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
  return std::string_view(recordBytes(current_) + field.offset,
                          static_cast<std::size_t>(field.length));
}

Date Table::Impl::dateField(std::string_view name) const {
  const DbfField& field = requireField(name);
  if (field.type != 'D') {
    throw DataError(Kind::kInvalidArgument, store_->files.dbf.file().path(),
                    "field " + field.name + " is not a date field");
  }
  if (current_ == 0) return {};
  return fromStoredDate(std::string_view(recordBytes(current_) + field.offset,
                                         static_cast<std::size_t>(field.length)));
}

// The first record in the controlling order. Right after opening, before the first pass,
// this reads only the first entry, which opening checked against its record.
void Table::Impl::positionFirst() {
  if (controlling() != nullptr) {
    cursor_ = controlling()->ntx.first();
    settleForward();
  } else {
    current_ = 0;
    cursor_.reset();
    for (std::uint32_t r = 1; r <= recordCount(); ++r) {
      if (!isDeleted(r)) {
        current_ = r;
        break;
      }
    }
  }
}

// The cursor is valid and current_ follows it; moves it on to a live record.
void Table::Impl::settleForward() {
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
void Table::Impl::lookAhead() {
  if (ahead_ && !ahead_->records.empty() && ahead_->records.front() == current_) {
    ahead_->records.pop_front();
    advanceLookAhead();
    return;
  }
  ahead_.emplace(LookAhead{*cursor_, {}});
  for (int i = 0; i < kLookAhead; ++i) advanceLookAhead();
}

void Table::Impl::advanceLookAhead() {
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
void Table::Impl::restoreCursor() {
  if (cursor_ || current_ == 0 || controlling() == nullptr) return;
  const IndexFile& order = *controlling();
  auto cursor = order.ntx.find(order.keyOf(recordBytes(current_)), current_);
  if (!cursor.valid()) {
    throw DataError(Kind::kCorruption, order.path,
                    "record " + std::to_string(current_) + " has no entry in the index");
  }
  cursor_ = cursor;
}

void Table::Impl::stepForwardFrom(std::uint32_t record, bool skipCurrent) {
  if (controlling() != nullptr) {
    restoreCursor();
    if (skipCurrent) cursor_->next();
    settleForward();
    return;
  }
  for (std::uint32_t r = skipCurrent ? record + 1 : record; r <= recordCount(); ++r) {
    if (!isDeleted(r)) {
      current_ = r;
      return;
    }
  }
  current_ = 0;
}

// Moves one live record back; at the first record stays there and returns false.
bool Table::Impl::stepBackward() {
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
void Table::Impl::goLast() {
  if (controlling() == nullptr) {
    current_ = 0;
    for (std::uint32_t r = recordCount(); r >= 1; --r) {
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

const IndexFile* Table::Impl::controlling() const {
  return order_.empty() ? nullptr : &store_->files.indexes[order_.front()];
}

// The record number of the cursor's entry; kCorruption when it is not a record of the table.
std::uint32_t Table::Impl::recordOf(const IndexFile& index, const NtxIndex::Cursor& cursor) const {
  return checkedRecord(index, cursor.entry().record);
}

std::uint32_t Table::Impl::checkedRecord(const IndexFile& index, std::uint32_t record) const {
  const std::uint32_t count = recordCount();
  if (record < 1 || record > count) {
    throw DataError(Kind::kCorruption, index.path,
                    "an entry points to record " + std::to_string(record) + " but " +
                        store_->files.dbf.file().path().filename().string() + " has " +
                        std::to_string(count) + " records");
  }
  return record;
}

bool Table::Impl::mayHoldDeleted() const {
  return inStep() || !store_->flags || store_->live != store_->flags->size();
}

bool Table::Impl::isDeleted(std::uint32_t record) const {
  if (inStep()) {
    const auto staged = store_->pending->records.find(record);
    if (staged != store_->pending->records.end()) return staged->second[0] == dbf::kDeleted;
  }
  if (store_->flags) return mayHoldDeleted() && (*store_->flags)[record - 1];
  return recordBytes(record)[0] == dbf::kDeleted;
}

void Table::Impl::toEof() {
  current_ = 0;
  cursor_.reset();
}

}  // namespace folian::data
