// The public operations of Table, each handed to its Impl (table_impl.h).
#include "data/table.h"

#include "data/table_impl.h"

namespace folian::data {

Table::Table(std::filesystem::path directory, Env& env)
    : impl_(std::make_unique<Impl>(std::move(directory), env)) {}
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
void Table::release(std::string_view table) {
  impl_->release(table);
}
bool Table::holds(std::string_view table) const {
  return impl_->holds(table);
}
std::optional<std::filesystem::path> Table::changedFile() const {
  return impl_->changedFile();
}
std::optional<std::filesystem::path> Table::changedFile(std::string_view table) const {
  return impl_->changedFile(table);
}
void Table::unlock() {
  impl_->unlock();
}
void Table::relock() {
  impl_->relock();
}
const DataError* Table::writeRefusal() const {
  return impl_->writeRefusal();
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
std::vector<std::uint64_t> Table::openAndCountEach(std::string_view table,
                                                   const std::vector<std::string>& indexes,
                                                   std::string_view field,
                                                   const std::vector<std::string>& values) {
  return impl_->openAndCountEach(table, indexes, field, values);
}
std::vector<std::uint64_t> Table::countEach(std::string_view field,
                                            const std::vector<std::string>& values) {
  return impl_->countEach(field, values);
}
void Table::appendBlank() {
  impl_->appendRecord({});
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
void Table::undelete(std::uint32_t record) {
  impl_->undelete(record);
}
void Table::pack() {
  impl_->pack();
}
Env& Table::env() const {
  return impl_->files().env();
}
void Table::useEnv(Env& env) {
  impl_->files().setEnv(env);
}
NtxIndex::Stats Table::indexStats(std::string_view index) const {
  return impl_->indexStats(index);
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
void Table::walkFields(std::span<const FieldId> fields, const FieldsVisit& visit) {
  impl_->walkFields(fields, visit);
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
void Table::walkRecords(const RecordVisit& visit) {
  impl_->walkRecords(visit);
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

WriteStep::WriteStep(const std::vector<Table*>& tables) {
  for (Table* table : tables) tables_.push_back(table->impl_.get());
  if (tables_.empty()) {
    throw DataError(DataError::Kind::kInvalidArgument, {}, "a write step needs a table");
  }
  try {
    for (Table::Impl* table : tables_) {
      if (table->inStep()) {
        throw DataError(DataError::Kind::kInvalidArgument, table->path(),
                        "the table is in a write step already");
      }
      if (table->directory() != tables_.front()->directory()) {
        throw DataError(DataError::Kind::kInvalidArgument, table->path(),
                        "a write step covers the tables of one folder");
      }
      table->beginStep();
      table->outerStep_ = true;
    }
  } catch (...) {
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
  open_ = false;
  for (Table::Impl* table : tables_) table->outerStep_ = false;
  Table::Impl::commitSteps(tables_);
}

void WriteStep::end() noexcept {
  for (Table::Impl* table : tables_) {
    if (table->outerStep_) table->dropStep();
    table->outerStep_ = false;
  }
  open_ = false;
}

}  // namespace folian::data
