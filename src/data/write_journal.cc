#include "data/write_journal.h"

#include <cstring>

#include "data/dbf.h"
#include "data/entry_digest.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/table_files.h"

namespace folian::data {

namespace {

namespace fs = std::filesystem;
using Kind = DataError::Kind;

// The journal's first bytes while it holds a write; overwritten with zeros when the write ends.
constexpr std::string_view kMark = "FOLWRIT1";
constexpr std::uint64_t kChecksumSeed = 0x57524954u;

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Reads the fields of a journal in order, each checked against what is left of the bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool number(std::uint64_t& value, int bytes) {
    if (left() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]);
    }
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool text(std::string& value, std::size_t size) {
    if (left() < size) return false;
    value.assign(bytes_.substr(at_, size));
    at_ += size;
    return true;
  }
  std::size_t at() const { return at_; }

 private:
  std::size_t left() const { return bytes_.size() - at_; }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::uint64_t checksum(std::string_view bytes) {
  return entryHash(bytes, static_cast<std::uint32_t>(kChecksumSeed));
}

// Whether `write` can be a write to `dbf` as it stands: records of its length, an append at the
// end of the counted records (counted already or not), or a change to a counted record.
bool fits(const RecordWrite& write, const DbfFile& dbf) {
  if (write.after.size() != dbf.recordLength()) return false;
  if (write.appends()) {
    return write.record == write.countBefore + 1 &&
           (dbf.recordCount() == write.countBefore || dbf.recordCount() == write.record);
  }
  return write.before.size() == dbf.recordLength() && write.record <= dbf.recordCount();
}

// The journal's bytes, read through `env`.
std::string readJournal(Env& env, const fs::path& path) {
  const std::unique_ptr<File> journal = env.openFile(path, OpenMode::kRead, false);
  std::string bytes(static_cast<std::size_t>(journal->size()), '\0');
  bytes.resize(journal->readSome(0, bytes.data(), bytes.size()));
  return bytes;
}

// Leaves the index file `name` holding the record's old key and not its new one, when it can be
// opened and read; otherwise the checks of its opening report it.
void settleIndexFile(const TableFiles& files, const DbfFile& dbf, const RecordWrite& write,
                     const std::string& name) {
  const fs::path path = files.directory() / name;
  if (name.find('/') != std::string::npos || !fileExists(files.env(), path)) return;
  try {
    IndexFile index{NtxIndex::open(files.open(path, OpenMode::kReadWrite, true)), nullptr, name,
                    path};
    index.field = &checkIndexHeader(index.ntx, dbf, path);
    std::optional<std::string> keep;
    if (!write.appends()) keep = index.keyOf(write.before.data());
    settleEntry(index, write.record, keep, index.keyOf(write.after.data()));
  } catch (const DataError&) {
    // The index is damaged or in use: its opening finds and names what is wrong with it.
  }
}

}  // namespace

std::string encodeRecordWrite(const RecordWrite& write) {
  std::string out(kMark);
  put(out, write.record, 4);
  put(out, write.countBefore, 4);
  put(out, write.after.size(), 2);
  put(out, write.before.empty() ? 0 : 1, 1);
  put(out, write.indexes.size(), 1);
  for (const std::string& name : write.indexes) {
    put(out, name.size(), 1);
    out += name;
  }
  out += write.before;
  out += write.after;
  put(out, checksum(out), 8);
  return out;
}

std::optional<RecordWrite> decodeRecordWrite(std::string_view bytes) {
  if (!bytes.starts_with(kMark)) return std::nullopt;
  Reader reader(bytes.substr(kMark.size()));
  RecordWrite write;
  std::uint64_t record = 0, countBefore = 0, length = 0, hasBefore = 0, indexes = 0;
  if (!reader.number(record, 4) || !reader.number(countBefore, 4) || !reader.number(length, 2) ||
      !reader.number(hasBefore, 1) || !reader.number(indexes, 1) || record == 0 || length == 0) {
    return std::nullopt;
  }
  write.record = static_cast<std::uint32_t>(record);
  write.countBefore = static_cast<std::uint32_t>(countBefore);
  for (std::uint64_t i = 0; i < indexes; ++i) {
    std::uint64_t size = 0;
    std::string name;
    if (!reader.number(size, 1) || !reader.text(name, size)) return std::nullopt;
    write.indexes.push_back(std::move(name));
  }
  if ((hasBefore != 0 && !reader.text(write.before, length)) || !reader.text(write.after, length)) {
    return std::nullopt;
  }
  const std::size_t end = kMark.size() + reader.at();
  std::uint64_t stored = 0;
  if (!reader.number(stored, 8) || stored != checksum(bytes.substr(0, end))) return std::nullopt;
  if (write.before.empty() != write.appends()) return std::nullopt;
  return write;
}

fs::path writeJournalPath(const fs::path& tablePath) {
  return tablePath.parent_path() / (tablePath.filename().string() + ".write-journal");
}

WriteJournal::WriteJournal(const TableFiles& files, const fs::path& tablePath)
    : files_(files), path_(writeJournalPath(tablePath)) {}

WriteJournal::~WriteJournal() {
  if (!file_ || pending_) return;
  file_.reset();
  removeQuietly(files_.env(), path_);
}

void WriteJournal::begin(const RecordWrite& write) {
  if (!file_) {
    // The table's opening removed any journal left before; one found now is a leftover of this
    // session's own, cleared.
    file_ = fileExists(files_.env(), path_) ? files_.open(path_, OpenMode::kReadWrite, false)
                                            : files_.open(path_, OpenMode::kCreate, false);
  }
  const std::string bytes = encodeRecordWrite(write);
  pending_ = true;
  file_->writeAt(0, bytes.data(), bytes.size());
}

void WriteJournal::end() {
  if (!pending_) return;
  const char zeros[kMark.size()] = {};
  file_->writeAt(0, zeros, sizeof zeros);
  pending_ = false;
}

void WriteJournal::sync() {
  if (file_) file_->sync();
}

bool takeBackInterruptedWrite(const TableFiles& files, DbfFile& dbf) {
  const fs::path path = writeJournalPath(dbf.file().path());
  if (!fileExists(files.env(), path)) return false;
  const std::optional<RecordWrite> write = decodeRecordWrite(readJournal(files.env(), path));
  const bool takeBack = write && fits(*write, dbf);
  if (takeBack) {
    if (write->appends()) {
      dbf.cutBackTo(write->countBefore);
    } else {
      dbf.writeInRecord(write->record, 0, write->before);
    }
    for (const std::string& name : write->indexes) settleIndexFile(files, dbf, *write, name);
  }
  std::error_code error;
  files.env().remove(path, error);
  if (error) {
    throw DataError(Kind::kIOError, path, "cannot remove the journal: " + error.message());
  }
  return takeBack;
}

bool interruptedWritePending(Env& env, const fs::path& tablePath) {
  const fs::path path = writeJournalPath(tablePath);
  std::error_code error;
  if (!env.exists(path, error)) return false;
  return decodeRecordWrite(readJournal(env, path)).has_value();
}

}  // namespace folian::data
