#include "data/table_files.h"

#include <unistd.h>

#include <cerrno>

#include "data/error.h"
#include "data/table_pack.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;

// The same file under the name it was renamed to.
class RenamedFile final : public ForwardingFile {
 public:
  RenamedFile(std::unique_ptr<File> inner, std::filesystem::path path)
      : ForwardingFile(std::move(inner)), path_(std::move(path)) {}
  const std::filesystem::path& path() const override { return path_; }

 private:
  std::filesystem::path path_;
};

// False when the file exists but this process may not write it.
bool writable(const std::filesystem::path& path) {
  return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
}

std::string reindexAdvice(const std::filesystem::path& indexPath) {
  return "; run 'folian-admin reindex " + indexPath.parent_path().string() + "' to rebuild it";
}

}  // namespace

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string IndexFile::keyFor(std::string_view value) const {
  return ntx.keyIsUpper() ? upperAscii(value) : std::string(value);
}

std::string IndexFile::expression() const {
  return ntx.keyIsUpper() ? "UPPER(" + field->name + ")" : field->name;
}

namespace {

bool holdsEntry(const IndexFile& index, const std::string& key, std::uint32_t record) {
  for (auto cursor = index.ntx.seek(key); cursor.valid() && cursor.entry().key == key;
       cursor.next()) {
    if (cursor.entry().record == record) return true;
  }
  return false;
}

}  // namespace

void settleEntry(IndexFile& index, std::uint32_t record, const std::optional<std::string>& keep,
                 const std::string& drop) noexcept {
  try {
    if (keep != drop && holdsEntry(index, drop, record)) index.ntx.remove(drop, record);
    if (keep && !holdsEntry(index, *keep, record)) index.ntx.insert(*keep, record);
  } catch (const DataError&) {
  }
}

std::unique_ptr<File> renameFile(std::unique_ptr<File> file, std::filesystem::path path) {
  return std::make_unique<RenamedFile>(std::move(file), std::move(path));
}

const DbfField& checkIndexAgainst(const NtxIndex& ntx, const DbfFile& dbf,
                                  const std::filesystem::path& indexPath) {
  const std::string table = dbf.file().path().filename().string();
  const DbfField* field = dbf.findField(ntx.keyField());
  if (field == nullptr) {
    throw DataError(Kind::kCorruption, indexPath,
                    "the index is keyed on " + ntx.keyField() + ", which " + table +
                        " does not have: it belongs to another table" + reindexAdvice(indexPath));
  }
  if (field->type != 'C') {
    throw DataError(Kind::kCorruption, indexPath,
                    "the index is keyed on " + field->name +
                        ", which is not a character field of " + table + reindexAdvice(indexPath));
  }
  if (ntx.keySize() != field->length) {
    throw DataError(Kind::kCorruption, indexPath,
                    "the index keys are " + std::to_string(ntx.keySize()) + " bytes but field " +
                        field->name + " of " + table + " is " + std::to_string(field->length) +
                        ": it belongs to another table" + reindexAdvice(indexPath));
  }
  if (ntx.size() != dbf.recordCount()) {
    throw DataError(Kind::kCorruption, indexPath,
                    "the index holds " + std::to_string(ntx.size()) + " entries but " + table +
                        " has " + std::to_string(dbf.recordCount()) +
                        " records: it is out of step with its table" + reindexAdvice(indexPath));
  }
  if (auto first = ntx.first(); first.valid()) {
    const IndexEntry& entry = first.entry();
    if (entry.record < 1 || entry.record > dbf.recordCount()) {
      throw DataError(Kind::kCorruption, indexPath,
                      "the first entry points to record " + std::to_string(entry.record) +
                          ", beyond the " + std::to_string(dbf.recordCount()) + " records of " +
                          table + reindexAdvice(indexPath));
    }
    std::string record(dbf.recordLength(), '\0');
    dbf.readRecord(entry.record, record.data());
    std::string value = record.substr(field->offset, static_cast<std::size_t>(field->length));
    if (ntx.keyIsUpper()) value = upperAscii(value);
    if (value != entry.key) {
      throw DataError(Kind::kCorruption, indexPath,
                      "the first entry's key differs from field " + field->name + " of record " +
                          std::to_string(entry.record) + " of " + table +
                          ": it is out of step with its table" + reindexAdvice(indexPath));
    }
  }
  return *field;
}

TableFiles::TableFiles(std::filesystem::path directory)
    : directory_(std::move(directory)),
      opener_([](const std::filesystem::path& path, OpenMode mode, bool lock) {
        return openFile(path, mode, lock);
      }) {}

OpenTable TableFiles::open(std::string_view table, const std::vector<std::string>& indexes) const {
  const std::filesystem::path tablePath = findFile(directory_, table, ".DBF");
  std::vector<std::filesystem::path> indexPaths;
  bool readOnly = !writable(tablePath);
  for (const std::string& name : indexes) {
    indexPaths.push_back(findFile(directory_, name, ".NTX"));
    readOnly = readOnly || !writable(indexPaths.back());
  }
  const OpenMode mode = readOnly ? OpenMode::kRead : OpenMode::kReadWrite;
  std::unique_ptr<File> tableFile = open(tablePath, mode, true);
  // Holding the table's lock, no pack of it is running: finish or clear one that was cut off.
  if (!readOnly && finishInterruptedPack(*this, tablePath)) {
    tableFile.reset();
    tableFile = open(tablePath, mode, true);
  }
  OpenTable opened{DbfFile::open(std::move(tableFile)), {}, readOnly};
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    NtxIndex ntx = NtxIndex::open(open(indexPaths[i], mode, true));
    const DbfField& field = checkIndexAgainst(ntx, opened.dbf, indexPaths[i]);
    opened.indexes.push_back({std::move(ntx), &field, indexes[i], indexPaths[i]});
  }
  return opened;
}

}  // namespace folian::data
