/*
 * Decides whether an index file belongs to a DBF table and still agrees with it, and finds both
 * kinds of file by name in one folder. The checks run from cheap to thorough: the header's field,
 * type and width, then the entry count and first key, then a digest over the keys. Each stage
 * relies on the ones before it, and a mismatch is thrown as a DataError that carries the path of
 * the file at fault. The key rule in IndexFile gives the form in which a field's bytes are
 * compared with an index key.
 */
#include "data/table_files.h"

#include "data/ascii.h"
#include "data/error.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;
using Remedy = DataError::Remedy;

// The same file under the name it was renamed to.
class RenamedFile final : public ForwardingFile {
 public:
  RenamedFile(std::unique_ptr<File> inner, std::filesystem::path path)
      : ForwardingFile(std::move(inner)), path_(std::move(path)) {}
  const std::filesystem::path& path() const override { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

// Folds case but neither pads nor trims, so a value shorter than the field gives a key shorter
// than those stored.
std::string IndexFile::keyFor(std::string_view value) const {
  return ntx.keyIsUpper() ? upperAscii(value) : std::string(value);
}

// Takes the name from the table's field: a field NAME gives "UPPER(NAME)" for an upper-case index
// and "NAME" otherwise.
std::string IndexFile::expression() const {
  return ntx.keyIsUpper() ? "UPPER(" + field->name + ")" : field->name;
}

// Touches nothing on disk: the rename itself is the caller's to do. The wrapper takes over
// ownership of `file`.
std::unique_ptr<File> renameFile(std::unique_ptr<File> file, std::filesystem::path path) {
  return std::make_unique<RenamedFile>(std::move(file), std::move(path));
}

// Needs no entries, so it can run before the index is walked. The reference returned points into
// the field list of `dbf` and must not outlive it.
const DbfField& checkIndexHeader(const NtxIndex& ntx, const DbfFile& dbf,
                                 const std::filesystem::path& indexPath) {
  const std::string table = dbf.file().path().filename().string();
  const DbfField* field = dbf.findField(ntx.keyField());
  if (field == nullptr) {
    throw DataError(Kind::kCorruption, indexPath,
                    "the index is keyed on " + ntx.keyField() + ", which " + table +
                        " does not have: it belongs to another table");
  }
  // Tested apart from the width, since a field of another type may happen to be just as wide as
  // the keys.
  if (field->type != 'C') {
    throw DataError(
        Kind::kCorruption, indexPath,
        "the index is keyed on " + field->name + ", which is not a character field of " + table);
  }
  if (ntx.keySize() != field->length) {
    throw DataError(Kind::kCorruption, indexPath,
                    "the index keys are " + std::to_string(ntx.keySize()) + " bytes but field " +
                        field->name + " of " + table + " is " + std::to_string(field->length) +
                        ": it belongs to another table");
  }
  return *field;
}

void checkIndexEntries(const NtxIndex& ntx, const DbfField& field, const DbfFile& dbf,
                       const std::filesystem::path& indexPath) {
  const std::string table = dbf.file().path().filename().string();
  const DbfLayout& layout = dbf.layout();
  // With a header count of 100 and 2 uncounted whole records, 101 or 102 entries put the blame on
  // the table; 99 or 103 put it on the index.
  if (ntx.size() != dbf.recordCount()) {
    // Whole records after the count are an append cut off before it counted its record, and
    // such a record never got its keys (they are written after the count). Keys for them mean
    // the records were counted once: the header's count is what is wrong.
    if (ntx.size() > dbf.recordCount() &&
        ntx.size() <= std::uint64_t{dbf.recordCount()} + layout.uncommittedRecords) {
      throw DataError(Kind::kCorruption, dbf.file().path(),
                      "the header counts " + std::to_string(dbf.recordCount()) +
                          " records (offset 4), but the file holds " +
                          std::to_string(dbf.recordCount() + layout.uncommittedRecords) +
                          " whole records and " + indexPath.filename().string() + " has keys for " +
                          std::to_string(ntx.size()) + ": the record count is too low",
                      Remedy::kRepairTable);
    }
    throw DataError(Kind::kCorruption, indexPath,
                    "the index holds " + std::to_string(ntx.size()) + " entries but " + table +
                        " has " + std::to_string(dbf.recordCount()) +
                        " records: it is out of step with its table");
  }
  // An empty index has no first entry; the counts matched above, so the table is empty too and
  // there is nothing to compare.
  if (auto first = ntx.first(); first.valid()) {
    const IndexEntry& entry = first.entry();
    // Equal totals do not prove that an entry's number is in range. Records count from 1, so 0 is
    // refused as well, before the number is used to read.
    if (entry.record < 1 || entry.record > dbf.recordCount()) {
      throw DataError(Kind::kCorruption, indexPath,
                      "the first entry points to record " + std::to_string(entry.record) +
                          ", beyond the " + std::to_string(dbf.recordCount()) + " records of " +
                          table);
    }
    std::string record(dbf.recordLength(), '\0');
    dbf.readRecord(entry.record, record.data());
    // The field's full width is taken, padding included, because the comparison with the stored
    // key is byte for byte.
    std::string value = record.substr(field.offset, static_cast<std::size_t>(field.length));
    if (ntx.keyIsUpper()) value = upperAscii(value);
    if (value != entry.key) {
      throw DataError(Kind::kCorruption, indexPath,
                      "the first entry's key differs from field " + field.name + " of record " +
                          std::to_string(entry.record) + " of " + table +
                          ": it is out of step with its table");
    }
  }
}

// The header check goes first: it supplies the field whose offset and length the entry check uses
// to cut the key out of a record.
const DbfField& checkIndexAgainst(const NtxIndex& ntx, const DbfFile& dbf,
                                  const std::filesystem::path& indexPath) {
  const DbfField& field = checkIndexHeader(ntx, dbf, indexPath);
  checkIndexEntries(ntx, field, dbf, indexPath);
  return field;
}

// Covers keys past the first entry, but a digest cannot tell which one differs. `tableDigest` has
// to be made from keys in this index's own form, upper case included, or a sound index is refused.
void checkIndexDigest(const IndexFile& index, std::uint64_t tableDigest, const DbfFile& dbf) {
  if (index.ntx.digest() != tableDigest) {
    throw DataError(Kind::kCorruption, index.path,
                    "the index's keys differ from field " + index.field->name + " of " +
                        dbf.file().path().filename().string() +
                        ": at least one key does not match its record");
  }
}

std::filesystem::path TableFiles::tablePath(std::string_view table) const {
  return findFile(*env_, directory_, table, ".DBF");
}

std::filesystem::path TableFiles::indexPath(std::string_view index) const {
  return findFile(*env_, directory_, index, ".NTX");
}

bool TableFiles::readOnly(const std::filesystem::path& tablePath,
                          const std::vector<std::string>& indexes) const {
  bool readOnly = !env_->mayWrite(tablePath);
  // Once one file is found unwritable, the names after it are not looked up, so a result of true
  // does not mean that every index was found.
  for (const std::string& name : indexes) readOnly = readOnly || !env_->mayWrite(indexPath(name));
  return readOnly;
}

}  // namespace folian::data
