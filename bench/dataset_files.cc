// Builds the benchmark files of one size: the table written in one sequential pass, its two
// indexes through the engine's bottom-up build from sorted keys, and the same rows in SQLite.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "catalog/catalog.h"
#include "data/env.h"
#include "data/ntx.h"
#include "dataset.h"
#include "raw_dbf.h"
#include "sqlite_db.h"

namespace folian::bench {

namespace {

// Change this whenever the records or the file layout change, so cached files are rebuilt.
constexpr std::string_view kDatasetVersion = "folian-bench-dataset 3";

// Holds both the version and the record count, so a change in either makes an existing stamp fail
// the comparison.
std::string stampText(std::uint64_t records) {
  return std::string(kDatasetVersion) + " records=" + std::to_string(records) + "\n";
}

// A missing stamp reads as empty text, which never equals the expected line, so it needs no
// separate check.
bool stampMatches(const std::filesystem::path& stamp, std::uint64_t records) {
  std::ifstream in(stamp);
  const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return found == stampText(records);
}

// The keys of one indexed field, kept side by side in one buffer, sorted the way the index
// orders them: by the key bytes, then by record number.
class KeyColumn {
 public:
  // The width must not be zero, because the number of keys is found by dividing by it.
  explicit KeyColumn(std::size_t width) : width_(width) {}

  // Every key takes exactly width_ bytes, longer values being shortened and shorter ones filled
  // with blanks. That lets a key be found by multiplication alone. The n-th call supplies the key
  // of record n, so values must arrive in table order.
  void add(std::string_view value) {
    const std::size_t start = bytes_.size();
    bytes_.append(value.substr(0, width_));
    bytes_.resize(start + width_, ' ');
  }

  std::vector<std::uint32_t> sortedRecords() const {
    std::vector<std::uint32_t> order(bytes_.size() / width_);
    std::iota(order.begin(), order.end(), 1u);
    // The numbers start out ascending and the sort is stable, so equal keys stay in record order
    // without a second comparison.
    std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
      return std::memcmp(key(a).data(), key(b).data(), width_) < 0;
    });
    return order;
  }

  // The view points into the shared buffer, and a later add may move that buffer. Records count
  // from 1, so record 1 starts at offset 0.
  std::string_view key(std::uint32_t record) const {
    return std::string_view(bytes_).substr((record - 1) * width_, width_);
  }
  std::size_t width() const { return width_; }

 private:
  std::size_t width_;
  std::string bytes_;
};

void buildIndex(const std::filesystem::path& path, std::string_view field, const KeyColumn& keys) {
  const std::vector<std::uint32_t> order = keys.sortedRecords();
  auto file = data::posixEnv().openFile(path, data::OpenMode::kCreate, false);
  std::size_t at = 0;
  data::NtxIndex::build(*file, field, static_cast<int>(keys.width()),
                        [&]() -> std::optional<data::IndexEntry> {
                          // The builder pulls entries one at a time; an empty optional tells it
                          // that the keys have run out.
                          if (at == order.size()) return std::nullopt;
                          const std::uint32_t record = order[at++];
                          return data::IndexEntry{std::string(keys.key(record)), record};
                        });
  file->sync();
}

std::size_t widthOf(std::span<const catalog::FieldLayout> layout, std::string_view name) {
  for (const catalog::FieldLayout& f : layout) {
    if (f.name == name) return static_cast<std::size_t>(f.width);
  }
  throw std::runtime_error("the record layout has no field " + std::string(name));
}

// Needs a folder without an earlier database, since CREATE TABLE fails when the table exists. A
// single loop feeds the table, both key columns and SQLite, so all of them hold the same records
// in the same order.
void build(const DatasetFiles& files) {
  const auto layout = catalog::recordLayout(catalog::regularCatalog());
  RawDbfWriter table(files.table(), layout);
  KeyColumn types(widthOf(layout, catalog::kType));
  KeyColumn titles(widthOf(layout, catalog::kTitle));

  SqliteDb sqlite(files.sqlite());
  sqlite.exec(
      "CREATE TABLE regular(title TEXT, author TEXT, type TEXT, description TEXT, loc TEXT, "
      "com TEXT)");
  // One transaction covers all the inserts; otherwise SQLite would commit each row by itself,
  // which is far slower.
  sqlite.exec("BEGIN");
  SqliteStatement insert(sqlite.get(), "INSERT INTO regular VALUES(?, ?, ?, ?, ?, ?)");

  RecordGenerator generator;
  for (std::uint64_t i = 0; i < files.records; ++i) {
    const CatalogRecord r = generator.next();
    // These views point into r and are valid only within this pass of the loop. Their order must
    // match the columns of the INSERT and the fields of the table layout.
    const std::array<std::string_view, 6> values = {r.title, r.author, r.type,
                                                    r.desc,  r.loc,    r.com};
    table.append(values);
    types.add(r.type);
    titles.add(r.title);
    // SQLite numbers its parameters from 1, the array from 0.
    for (int c = 0; c < 6; ++c) insert.bindText(c + 1, values[static_cast<std::size_t>(c)]);
    insert.step();
    // A statement that has been stepped must be reset before new values can be bound to it.
    insert.reset();
  }
  table.finish();
  sqlite.exec("COMMIT");
  // Building the indexes after the rows are in spares SQLite from updating them at every insert.
  sqlite.exec("CREATE INDEX regular_type ON regular(type)");
  sqlite.exec("CREATE INDEX regular_title ON regular(title)");
  // Moves everything from the write-ahead log into the main file, which is the only one copySqlite
  // copies.
  sqlite.exec("PRAGMA wal_checkpoint(TRUNCATE)");

  buildIndex(files.typeIndex(), catalog::kType, types);
  buildIndex(files.titleIndex(), catalog::kTitle, titles);
}

}  // namespace

DatasetFiles ensureDataset(const std::filesystem::path& cacheRoot, std::uint64_t records) {
  DatasetFiles files{cacheRoot / std::to_string(records), records};
  const std::filesystem::path stamp = files.directory / "dataset.stamp";
  if (stampMatches(stamp, records)) return files;

  std::cerr << "building the benchmark catalog of " << records << " records in " << files.directory
            << "\n";
  // Clears out files of another version and whatever an interrupted build left behind.
  std::filesystem::remove_all(files.directory);
  std::filesystem::create_directories(files.directory);
  build(files);
  // The stamp comes last: if the build throws or is stopped, no stamp exists and the next call
  // builds again.
  std::ofstream(stamp) << stampText(records);
  return files;
}

namespace {

// Copies a file and waits until the copy is on the disk, so the operation measured on it next
// does not wait for the writes of its set-up.
void copyInto(const std::filesystem::path& from, const std::filesystem::path& toDirectory) {
  const std::filesystem::path to = toDirectory / from.filename();
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  // The returned file is a temporary, released at the end of this statement, so this function
  // keeps no handle on the copy.
  data::posixEnv().openFile(to, data::OpenMode::kReadWrite, false)->sync();
}

}  // namespace

// Copies the table and its two indexes only, so the sqlite() path of the result names a file that
// this call did not create.
DatasetFiles copyCatalog(const DatasetFiles& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  copyInto(from.table(), to);
  copyInto(from.typeIndex(), to);
  copyInto(from.titleIndex(), to);
  return DatasetFiles{to, from.records};
}

DatasetFiles copySqlite(const DatasetFiles& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  // A log left from an earlier database in this folder must not meet the new copy, because SQLite
  // could try to apply it on opening. Removing a file that does not exist is no error.
  std::filesystem::remove(to / (from.sqlite().filename().string() + "-wal"));
  std::filesystem::remove(to / (from.sqlite().filename().string() + "-shm"));
  copyInto(from.sqlite(), to);
  return DatasetFiles{to, from.records};
}

}  // namespace folian::bench
