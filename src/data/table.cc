// The public operations of Table, each handed to its Impl (table_impl.h).
#include "data/table.h"

#include "data/table_impl.h"

namespace folian::data {

// Forwards the operations callers see to the Impl that holds the table's state, and adds two
// things on top: a pack on a thread of its own and write steps across several tables. The pack's
// pending result sits in packing_, and impl() waits for it and rethrows its failure before handing
// out the Impl. A WriteStep collects the Impls of its tables, begins a step on each, then either
// passes them together to commitSteps() or drops them in end(). The outerStep_ mark on each Impl
// tells end() which steps are still to be dropped.
Table::Table(std::filesystem::path directory, Env& env)
    : impl_(std::make_unique<Impl>(std::move(directory), env)) {}
// Waits for a pack still running, since its thread works on the Impl that is destroyed right after
// this body. A PackCommittedError is a DataError too, so it is swallowed here as well.
Table::~Table() {
  if (!packing_.valid()) return;
  try {
    packing_.get();
  } catch (const DataError&) {
    // A pack that failed left the files whole (its error says how): nobody is left to tell.
  }
}

// Const, so that plain reads wait for the pack too; packing_ is mutable for that reason.
Table::Impl& Table::impl() const {
  if (packing_.valid()) {
    // Emptying packing_ means a failed pack is reported once: the operation that meets it throws,
    // and the next one goes through to the table.
    std::future<void> packing = std::move(packing_);
    packing.get();
  }
  return *impl_;
}

// Called only for its side effect, the wait and the rethrow; the Impl returned is not needed.
void Table::finishPack() {
  impl();
}

// Calling impl() first ends any earlier pack, so two never overlap, and an earlier failure is
// thrown before a new pack starts. The lambda holds the Impl by reference, so the Impl must
// outlive the thread.
void Table::packInBackground(std::function<void(const DataError&)> afterFailure) {
  Impl& table = impl();
  const auto packing = [&table, afterFailure = std::move(afterFailure)] {
    try {
      // The order of the handlers matters: PackCommittedError derives from DataError and must be
      // caught first, or afterFailure would run for a pack whose deletions stand.
      table.pack();
    } catch (const PackCommittedError&) {
      throw;
    } catch (const DataError& failure) {
      // An exception from afterFailure leaves the handler here, so it replaces the pack's error
      // and the rethrow below is not reached.
      if (afterFailure) afterFailure(failure);
      throw;
    }
  };
  try {
    packing_ = table.files().env().startThread(packing);
  } catch (const DataError&) {
    // packing_ stays empty in this case, so a failure is thrown to the caller at once and not at
    // the next operation.
    packing();  // no thread to be had: the pack runs here
  }
}

void Table::open(std::string_view table, const std::vector<std::string>& indexes) {
  impl().open(table, indexes);
}
void Table::close() {
  impl().close();
}
void Table::hold(std::string_view table, const std::vector<std::string>& indexes) {
  impl().hold(table, indexes);
}
void Table::release() {
  impl().release();
}
void Table::release(std::string_view table) {
  impl().release(table);
}
bool Table::holds(std::string_view table) const {
  return impl().holds(table);
}
std::optional<std::filesystem::path> Table::changedFile() const {
  return impl().changedFile();
}
std::optional<std::filesystem::path> Table::changedFile(std::string_view table) const {
  return impl().changedFile(table);
}
void Table::unlock() {
  impl().unlock();
}
void Table::relock() {
  impl().relock();
}
const DataError* Table::writeRefusal() const {
  return impl().writeRefusal();
}
std::string Table::indexField(std::string_view index) const {
  return impl().indexField(index);
}
void Table::sync() {
  impl().sync();
}
const std::filesystem::path& Table::directory() const {
  return impl().directory();
}
bool Table::isOpen() const {
  return impl().isOpen();
}
bool Table::readOnly() const {
  return impl().readOnly();
}
void Table::goTop() {
  impl().goTop();
}
void Table::skip(std::int64_t n) {
  impl().skip(n);
}
bool Table::goRecord(std::uint32_t record) {
  return impl().goRecord(record);
}

bool Table::eof() const {
  return impl().eof();
}
void Table::locate(std::string_view field, std::string_view value) {
  impl().locate(field, value);
}
std::uint64_t Table::count(std::string_view field, std::string_view value) {
  // One value gives one count, so front() has an element to read.
  return impl().countEach(field, {std::string(value)}).front();
}
std::uint64_t Table::countAll() {
  return impl().countAll();
}
std::vector<std::uint64_t> Table::openAndCountEach(std::string_view table,
                                                   const std::vector<std::string>& indexes,
                                                   std::string_view field,
                                                   const std::vector<std::string>& values) {
  return impl_->openAndCountEach(table, indexes, field, values);
}
std::vector<std::uint64_t> Table::countEach(std::string_view field,
                                            const std::vector<std::string>& values) {
  return impl().countEach(field, values);
}
void Table::appendBlank() {
  // With no values named, every field of the new record is blank.
  impl().appendRecord({});
}
void Table::appendRecord(const std::vector<FieldValue>& values) {
  impl().appendRecord(values);
}

void Table::replace(std::string_view field, std::string_view value) {
  impl().replace(field, value);
}
void Table::replaceDate(std::string_view field, const Date& date) {
  impl().replaceDate(field, date);
}
void Table::deleteRecord() {
  impl().deleteRecord();
}
void Table::undelete(std::uint32_t record) {
  impl().undelete(record);
}
void Table::pack() {
  impl().pack();
}
Env& Table::env() const {
  return impl().files().env();
}
void Table::useEnv(Env& env) {
  impl().files().setEnv(env);
}
NtxIndex::Stats Table::indexStats(std::string_view index) const {
  return impl().indexStats(index);
}
void Table::setPackStepHook(std::function<void(std::string_view)> hook) {
  impl().files().setStepHook(std::move(hook));
}
std::string Table::field(std::string_view name) const {
  // Copies the bytes, so the result outlives the next operation, unlike the view.
  return std::string(impl().fieldView(name));
}
std::string_view Table::fieldView(std::string_view name) const {
  return impl().fieldView(name);
}
Table::FieldId Table::fieldId(std::string_view name) const {
  return impl().fieldId(name);
}
std::string_view Table::fieldView(FieldId field) const {
  return impl().fieldView(field);
}
void Table::walkFields(std::span<const FieldId> fields, const FieldsVisit& visit) {
  impl_->walkFields(fields, visit);
}
Date Table::dateField(std::string_view name) const {
  return impl().dateField(name);
}
bool Table::hasField(std::string_view name) const {
  return impl().hasField(name);
}
void Table::scanRecords(const RecordRun& visit) {
  impl().scanRecords(visit);
}
void Table::walkRecords(const RecordVisit& visit) {
  impl_->walkRecords(visit);
}
std::size_t Table::recordLength() const {
  return impl().recordLength();
}
std::size_t Table::fieldOffset(std::string_view name) const {
  return impl().fieldOffset(name);
}
int Table::fieldWidth(std::string_view name) const {
  return impl().fieldWidth(name);
}
char Table::fieldType(std::string_view name) const {
  return impl().fieldType(name);
}
std::uint32_t Table::recordNumber() const {
  return impl().recordNumber();
}
std::filesystem::path Table::path() const {
  return impl().path();
}

WriteStep::WriteStep(const std::vector<Table*>& tables) {
  // Waits for each table's pack before any step begins: a pack's failure thrown here leaves
  // nothing to undo.
  for (Table* table : tables) tables_.push_back(&table->impl());
  if (tables_.empty()) {
    throw DataError(DataError::Kind::kInvalidArgument, {}, "a write step needs a table");
  }
  try {
    for (Table::Impl* table : tables_) {
      // Also catches a table listed twice: with {a, b, a}, the third turn finds the step that the
      // first turn began on a.
      if (table->inStep()) {
        throw DataError(DataError::Kind::kInvalidArgument, table->path(),
                        "the table is in a write step already");
      }
      // Paths compare as spelled, without asking the file system: "data" and "./data" count as two
      // folders.
      if (table->directory() != tables_.front()->directory()) {
        throw DataError(DataError::Kind::kInvalidArgument, table->path(),
                        "a write step covers the tables of one folder");
      }
      table->beginStep();
      table->outerStep_ = true;
    }
  } catch (...) {
    // No destructor runs for an object whose constructor threw, so the steps begun in earlier
    // turns are dropped here.
    end();
    throw;
  }
  open_ = true;
}

WriteStep::~WriteStep() {
  end();
}

void WriteStep::commit() {
  if (!open_) {
    throw DataError(DataError::Kind::kInvalidArgument, {}, "the write step has ended");
  }
  // Cleared before the work starts, so a second commit() is refused even when this one throws.
  open_ = false;
  // From here commitSteps() answers for the steps. With the marks gone, end() in the destructor
  // leaves them alone, which matters when commitSteps() throws after the step is durable.
  for (Table::Impl* table : tables_) table->outerStep_ = false;
  Table::Impl::commitSteps(tables_);
}

// Clearing each mark makes a repeated call harmless, and tables the constructor had not reached
// carry no mark from it.
void WriteStep::end() noexcept {
  for (Table::Impl* table : tables_) {
    if (table->outerStep_) table->dropStep();
    table->outerStep_ = false;
  }
  open_ = false;
}

}  // namespace folian::data
