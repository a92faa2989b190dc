#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbf.h"
#include "data/env.h"
#include "data/file.h"
#include "data/ntx.h"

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

// Throws kCorruption naming the index when its digest differs from the table's.
void checkIndexDigest(const IndexFile& index, std::uint64_t tableDigest, const DbfFile& dbf);

// The files of the tables in one folder, reached through one Env: finds them by name in any
// case and opens them locked. What a crash left beside them is put right by the table's open
// path (table_open.h), before they are read.
class TableFiles {
 public:
  TableFiles(std::filesystem::path directory, Env& env)
      : directory_(std::move(directory)), env_(&env) {}

  const std::filesystem::path& directory() const { return directory_; }
  Env& env() const { return *env_; }
  void setEnv(Env& env) { env_ = &env; }
  void setStepHook(std::function<void(std::string_view)> hook) { stepHook_ = std::move(hook); }
  void step(std::string_view name) const {
    if (stepHook_) stepHook_(name);
  }

  // The file of table `table` (NAME.DBF) or index `index` (NAME.NTX), found in any case.
  std::filesystem::path tablePath(std::string_view table) const;
  std::filesystem::path indexPath(std::string_view index) const;
  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode, bool lock) const {
    return env_->openFile(path, mode, lock);
  }
  // True when the table at `tablePath` or one of `indexes` may not be written here (then all
  // of them are opened for reading only).
  bool readOnly(const std::filesystem::path& tablePath,
                const std::vector<std::string>& indexes) const;

 private:
  std::filesystem::path directory_;
  Env* env_;
  std::function<void(std::string_view)> stepHook_;
};

}  // namespace folian::data
