#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbf.h"
#include "data/entry_digest.h"
#include "data/file.h"
#include "data/ntx.h"
#include "data/record_cache.h"

namespace folian::data {

// An open index and the table field it is keyed on.
struct IndexFile {
  NtxIndex ntx;
  const DbfField* field;  // points into the DbfFile's field list
  std::string name;       // as the caller named it, e.g. "RTYPE"
  std::filesystem::path path;

  // The key this index holds for a record whose field holds `value` (UPPER(field) indexes
  // hold it in upper case).
  std::string keyFor(std::string_view value) const;
  // The key this index holds for `record` (the bytes of a whole record).
  std::string keyOf(const char* record) const {
    return keyFor(
        std::string_view(record + field->offset, static_cast<std::size_t>(field->length)));
  }
  // The key expression to rebuild the index with.
  std::string expression() const;
};

// Best effort after a failed write: leaves `index` holding `keep` (when given) for `record` and
// not `drop`, finding out what a failed insert or remove left. Returns false when it could not
// (the error is swallowed: the first one is the one reported, and what cannot be put right the
// index check at the next open finds).
bool settleEntry(IndexFile& index, std::uint32_t record, const std::optional<std::string>& keep,
                 const std::string& drop) noexcept;

// `text` with a-z in upper case, every other byte as it is.
std::string upperAscii(std::string_view text);

struct OpenTable {
  DbfFile dbf;
  std::vector<IndexFile> indexes;
  // The table or an index may not be written here (permissions, a read-only medium): all are
  // open for reading only, under shared locks.
  bool readOnly = false;
};

// A File that reports another name: a temporary file renamed into place keeps its descriptor
// (and its lock) under its final name.
std::unique_ptr<File> renameFile(std::unique_ptr<File> file, std::filesystem::path path);

// Checks what an index's header says against `dbf`: keyed on a character field of the table,
// keys as wide as the field. Returns the field; throws kCorruption naming the index otherwise.
const DbfField& checkIndexHeader(const NtxIndex& ntx, const DbfFile& dbf,
                                 const std::filesystem::path& indexPath);

// Checks a walked index against `dbf`: one entry for every record, and the first entry's key
// equal to its record's field. Costs a few reads whatever the size. Where the entries count
// records the table's header leaves out, the header's count is at fault, and the error names
// the table. Throws kCorruption otherwise.
void checkIndexEntries(const NtxIndex& ntx, const DbfField& field, const DbfFile& dbf,
                       const std::filesystem::path& indexPath);

// Both checks (the index must be walked).
const DbfField& checkIndexAgainst(const NtxIndex& ntx, const DbfFile& dbf,
                                  const std::filesystem::path& indexPath);

// Throws kCorruption naming the table, the record and the offset of a bad deletion flag.
[[noreturn]] void throwBadFlag(const DbfFile& dbf, std::uint32_t record, char flag);

// Reads every record of `dbf` once, in record order: checks each deletion flag (a table fault,
// thrown naming the table, record and offset, before any index is judged), calls
// visit(record, bytes) and sums the entryHash of the key each of `indexes` holds for each record
// into digests[i] (all records, those marked deleted included: the indexes hold them too).
template <typename Visit>
void passRecords(const RecordCache& records, const DbfFile& dbf,
                 const std::vector<const IndexFile*>& indexes, std::vector<std::uint64_t>& digests,
                 Visit&& visit);

// The same over records `first` to `last` only, read in place: parts of a table can so be passed
// on several threads at once. REQUIRES: records.mapsAll().
template <typename Visit>
void passMappedRecords(const RecordCache& records, std::uint32_t first, std::uint32_t last,
                       const DbfFile& dbf, const std::vector<const IndexFile*>& indexes,
                       std::vector<std::uint64_t>& digests, Visit&& visit);

namespace detail {

// The work of a pass on each record that `scan` hands out.
template <typename Scan, typename Visit>
void passEach(Scan&& scan, const DbfFile& dbf, const std::vector<const IndexFile*>& indexes,
              std::vector<std::uint64_t>& digests, Visit&& visit) {
  digests.assign(indexes.size(), 0);
  struct Key {
    std::size_t offset, length;
    bool upper;
  };
  std::vector<Key> keys;
  for (const IndexFile* index : indexes) {
    keys.push_back({index->field->offset, static_cast<std::size_t>(index->field->length),
                    index->ntx.keyIsUpper()});
  }
  char upper[256];
  scan([&](std::uint32_t record, const char* bytes) {
    const char flag = bytes[0];
    if (flag != ' ' && flag != '*') throwBadFlag(dbf, record, flag);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::string_view key(bytes + keys[i].offset, keys[i].length);
      if (keys[i].upper) {
        for (std::size_t j = 0; j < key.size(); ++j) {
          const char c = key[j];
          upper[j] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        key = std::string_view(upper, key.size());
      }
      digests[i] += entryHash(key, record);
    }
    visit(record, bytes);
    return true;
  });
}

}  // namespace detail

template <typename Visit>
void passRecords(const RecordCache& records, const DbfFile& dbf,
                 const std::vector<const IndexFile*>& indexes, std::vector<std::uint64_t>& digests,
                 Visit&& visit) {
  detail::passEach([&](auto&& each) { records.scan(each); }, dbf, indexes, digests, visit);
}

template <typename Visit>
void passMappedRecords(const RecordCache& records, std::uint32_t first, std::uint32_t last,
                       const DbfFile& dbf, const std::vector<const IndexFile*>& indexes,
                       std::vector<std::uint64_t>& digests, Visit&& visit) {
  detail::passEach([&](auto&& each) { records.scanMapped(first, last, each); }, dbf, indexes,
                   digests, visit);
}

// Checks every record's deletion flag, the table's own fault, before an index built from it is
// judged or built.
void checkRecordFlags(const DbfFile& dbf);

// Throws kCorruption naming the index when its digest differs from the table's.
void checkIndexDigest(const IndexFile& index, std::uint64_t tableDigest, const DbfFile& dbf);

// The files of the tables in one folder: finds them by name in any case, opens them locked
// through one opener, and finishes or clears a pack that was cut off before it opens them.
class TableFiles {
 public:
  using Opener =
      std::function<std::unique_ptr<File>(const std::filesystem::path&, OpenMode, bool lock)>;

  explicit TableFiles(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }
  void setOpener(Opener opener) { opener_ = std::move(opener); }
  void setStepHook(std::function<void(std::string_view)> hook) { stepHook_ = std::move(hook); }

  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode, bool lock) const {
    return opener_(path, mode, lock);
  }
  void step(std::string_view name) const {
    if (stepHook_) stepHook_(name);
  }

  // Opens `table` and `indexes` for reading and writing, each locked; for reading only when
  // any of them cannot be written. Each index is walked and checked against the table, unless
  // `walk` is false: then only its header is read and checked (see NtxIndex::openHeader).
  // Temporary files a cut-off pack or rebuild left beside them are finished or removed first,
  // and a write of a record that was cut off is taken back (see write_journal.h).
  OpenTable open(std::string_view table, const std::vector<std::string>& indexes,
                 bool walk = true) const;
  // Opens one more index of an open table the same way.
  IndexFile openIndex(const OpenTable& table, std::string_view name, bool walk) const;

 private:
  std::filesystem::path directory_;
  Opener opener_;
  std::function<void(std::string_view)> stepHook_;
};

}  // namespace folian::data
