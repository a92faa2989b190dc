#include "data/table_pack.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "data/dbf_format.h"

namespace folian::data {

std::filesystem::path packTemporaryPath(const std::filesystem::path& finalPath) {
  return finalPath.parent_path() / (finalPath.filename().string() + std::string(kPackSuffix));
}

namespace {

using Kind = DataError::Kind;
namespace fs = std::filesystem;

constexpr std::size_t kBlockBytes = 1024 * 1024;
constexpr std::string_view kCommitLine = "commit";

// The keys of one field, one per record, sorted into index order on demand.
class KeyRun {
 public:
  explicit KeyRun(const DbfField& field, bool upper = false) : field_(field), upper_(upper) {}

  void add(const char* record) {
    const std::size_t start = keys_.size();
    keys_.append(record + field_.offset, static_cast<std::size_t>(field_.length));
    if (upper_) {
      for (std::size_t i = start; i < keys_.size(); ++i) {
        if (keys_[i] >= 'a' && keys_[i] <= 'z') keys_[i] = static_cast<char>(keys_[i] - 'a' + 'A');
      }
    }
  }

  // Entries in (key, record) order; records are numbered in the order they were added.
  std::function<std::optional<IndexEntry>()> sorted() {
    const auto width = static_cast<std::size_t>(field_.length);
    const std::size_t count = keys_.size() / width;
    sortOrder(width, count);
    next_ = 0;
    return [this, width]() -> std::optional<IndexEntry> {
      if (next_ == order_.size()) return std::nullopt;
      const std::uint32_t i = order_[next_++];
      return IndexEntry{keys_.substr(std::size_t{i} * width, width), i + 1};
    };
  }

  const DbfField& field() const { return field_; }

 private:
  // The first 16 key bytes as two numbers that order as the bytes do, beside the position.
  // Most comparisons are settled by the numbers, in a compact array, instead of a byte compare
  // of two keys far apart in keys_; only keys alike in their first 16 bytes compare the rest.
  struct SortItem {
    std::uint64_t head[2];
    std::uint32_t position;
  };

  static std::uint64_t bigEndian(const char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      value = (value << 8) | (i < size ? static_cast<unsigned char>(bytes[i]) : 0u);
    }
    return value;
  }

  void sortOrder(std::size_t width, std::size_t count) {
    std::vector<SortItem> items(count);
    for (std::size_t i = 0; i < count; ++i) {
      const char* key = keys_.data() + i * width;
      items[i] = {{bigEndian(key, width),
                   bigEndian(key + std::min<std::size_t>(8, width), width > 8 ? width - 8 : 0)},
                  static_cast<std::uint32_t>(i)};
    }
    const std::size_t rest = width > 16 ? width - 16 : 0;
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
      if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
      if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
      if (rest != 0) {
        const int c = std::memcmp(keys_.data() + a.position * width + 16,
                                  keys_.data() + b.position * width + 16, rest);
        if (c != 0) return c < 0;
      }
      return a.position < b.position;
    });
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) order_[i] = items[i].position;
  }

  const DbfField& field_;
  bool upper_;
  std::string keys_;
  std::vector<std::uint32_t> order_;
  std::size_t next_ = 0;
};

// Reads every record of `dbf` in blocks: visit(bytes) for each.
template <typename Visit>
void forEachRecord(const DbfFile& dbf, Visit&& visit) {
  const std::size_t length = dbf.recordLength();
  const auto perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / length));
  std::vector<char> block(std::size_t{perBlock} * length);
  for (std::uint32_t first = 1; first <= dbf.recordCount(); first += perBlock) {
    const std::uint32_t take = std::min(perBlock, dbf.recordCount() - first + 1);
    dbf.readRecords(first, take, block.data());
    for (std::uint32_t i = 0; i < take; ++i) visit(block.data() + std::size_t{i} * length);
  }
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void keepPermissions(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const fs::perms perms = fs::status(from, error).permissions();
  if (!error) fs::permissions(to, perms, fs::perm_options::replace, error);
  if (error) {
    throw DataError(Kind::kIOError, to, "cannot set the permissions: " + error.message());
  }
}

void renameInto(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) {
    throw DataError(
        Kind::kIOError, to,
        "cannot rename " + from.filename().string() + " into place: " + error.message());
  }
}

}  // namespace

std::string journalText(const std::vector<Rename>& renames) {
  std::string text;
  for (const Rename& rename : renames) {
    text += rename.temporary.filename().string() + '\t' + rename.final.filename().string() + '\n';
  }
  return text;
}

std::vector<Rename> readJournal(const fs::path& journal, std::string_view suffix, bool& committed) {
  std::ifstream in(journal, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::vector<Rename> renames;
  committed = false;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line == kCommitLine) {
      committed = true;
      break;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string temporary = line.substr(0, tab), final = line.substr(tab + 1);
    // Only "NAME" + suffix onto "NAME" in the journal's own folder: a damaged journal can move
    // nothing else.
    if (final.empty() || final.find('/') != std::string::npos ||
        temporary != final + std::string(suffix)) {
      continue;
    }
    renames.push_back({journal.parent_path() / temporary, journal.parent_path() / final});
  }
  return renames;
}

namespace {

// Streams the live records of `dbf` into the empty `out` under the old header (new count,
// today's date) and gathers the keys of `runs`.
void writePackedTable(const DbfFile& dbf, File& out, std::vector<KeyRun>& runs) {
  const DbfLayout& layout = dbf.layout();
  std::string header(layout.headerLength, '\0');
  dbf.file().readAt(0, header.data(), header.size());
  std::vector<char> buffer;
  buffer.reserve(kBlockBytes + dbf.recordLength());
  std::uint64_t at = layout.headerLength;
  std::uint32_t written = 0;
  forEachRecord(dbf, [&](const char* record) {
    if (record[0] == dbf::kDeleted) return;
    buffer.insert(buffer.end(), record, record + dbf.recordLength());
    for (KeyRun& run : runs) run.add(record);
    ++written;
    if (buffer.size() >= kBlockBytes) {
      out.writeAt(at, buffer.data(), buffer.size());
      at += buffer.size();
      buffer.clear();
    }
  });
  buffer.push_back(static_cast<char>(dbf::kEndOfFile));
  out.writeAt(at, buffer.data(), buffer.size());
  // The count goes in last, once every record it counts is written.
  const Date date = today();
  header[dbf::kDateOffset] = static_cast<char>(std::clamp(date.year - 1900, 0, 255));
  header[dbf::kDateOffset + 1] = static_cast<char>(date.month);
  header[dbf::kDateOffset + 2] = static_cast<char>(date.day);
  for (std::size_t i = 0; i < 4; ++i) {
    header[dbf::kCountOffset + i] = static_cast<char>(written >> (8 * i) & 0xFF);
  }
  out.writeAt(0, header.data(), header.size());
}

}  // namespace

fs::path packJournalPath(const fs::path& tablePath) {
  return tablePath.parent_path() / (tablePath.filename().string() + ".pack-journal");
}

void buildIndexFile(File& out, const DbfFile& dbf, const DbfField& field) {
  KeyRun run(field);
  forEachRecord(dbf, [&](const char* record) { run.add(record); });
  NtxIndex::build(out, field.name, field.length, run.sorted());
}

void rebuildIndexFile(const TableFiles& files, const DbfFile& dbf, const DbfField& field,
                      const fs::path& indexPath) {
  const fs::path temporary = packTemporaryPath(indexPath);
  removeQuietly(temporary);
  try {
    std::unique_ptr<File> out = files.open(temporary, OpenMode::kCreate, false);
    buildIndexFile(*out, dbf, field);
    out->sync();
    if (fs::exists(indexPath)) keepPermissions(indexPath, temporary);
    renameInto(temporary, indexPath);
    syncDirectory(indexPath.parent_path());
  } catch (...) {
    removeQuietly(temporary);
    throw;
  }
}

OpenTable packTable(const TableFiles& files, DbfFile& dbf, std::vector<IndexFile>& indexes) {
  const fs::path tablePath = dbf.file().path();
  const fs::path directory = tablePath.parent_path();
  const fs::path journalPath = packJournalPath(tablePath);

  std::vector<Rename> renames;
  for (const IndexFile& index : indexes)
    renames.push_back({packTemporaryPath(index.path), index.path});
  renames.push_back({packTemporaryPath(tablePath), tablePath});

  std::unique_ptr<File> tableOut;
  std::vector<std::unique_ptr<File>> indexOut;
  std::unique_ptr<File> journal;
  try {
    for (const Rename& rename : renames) removeQuietly(rename.temporary);
    removeQuietly(journalPath);
    // The journal names the temporaries before they exist, so a cut-off pack can be cleared.
    journal = files.open(journalPath, OpenMode::kCreate, false);
    const std::string text = journalText(renames);
    journal->writeAt(0, text.data(), text.size());
    journal->sync();
    syncDirectory(directory);
    files.step("journal started");

    tableOut = files.open(renames.back().temporary, OpenMode::kCreate, true);
    std::vector<KeyRun> runs;
    for (const IndexFile& index : indexes) runs.emplace_back(*index.field, index.ntx.keyIsUpper());
    writePackedTable(dbf, *tableOut, runs);
    files.step("table written");

    for (std::size_t i = 0; i < indexes.size(); ++i) {
      indexOut.push_back(files.open(renames[i].temporary, OpenMode::kCreate, true));
      NtxIndex::build(*indexOut.back(), indexes[i].expression(), runs[i].field().length,
                      runs[i].sorted());
      files.step("index written");
    }

    tableOut->sync();
    keepPermissions(tablePath, renames.back().temporary);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      indexOut[i]->sync();
      keepPermissions(indexes[i].path, renames[i].temporary);
    }
    syncDirectory(directory);
    files.step("temporaries synced");

    const std::string commit = std::string(kCommitLine) + '\n';
    journal->writeAt(text.size(), commit.data(), commit.size());
    journal->sync();
  } catch (const std::exception& error) {
    tableOut.reset();
    indexOut.clear();
    journal.reset();
    for (const Rename& rename : renames) removeQuietly(rename.temporary);
    removeQuietly(journalPath);
    const auto* data = dynamic_cast<const DataError*>(&error);
    throw DataError(data != nullptr ? data->kind() : Kind::kIOError, tablePath,
                    std::string("the pack did not complete and the table and its indexes are "
                                "unchanged: ") +
                        error.what());
  }
  files.step("committed");

  try {
    for (const Rename& rename : renames) {
      renameInto(rename.temporary, rename.final);
      files.step("renamed " + rename.final.filename().string());
    }
    syncDirectory(directory);
    journal.reset();
    fs::remove(journalPath);
    syncDirectory(directory);
    files.step("done");
  } catch (const std::exception& error) {
    throw PackCommittedError(Kind::kIOError, tablePath,
                             std::string("the pack was committed but not completed; opening the "
                                         "table again completes it: ") +
                                 error.what());
  }

  OpenTable packed{DbfFile::open(renameFile(std::move(tableOut), tablePath)), {}};
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    NtxIndex ntx = NtxIndex::open(renameFile(std::move(indexOut[i]), indexes[i].path));
    const DbfField& field = checkIndexAgainst(ntx, packed.dbf, indexes[i].path);
    packed.indexes.push_back({std::move(ntx), &field, indexes[i].name, indexes[i].path});
  }
  return packed;
}

bool finishInterruptedPack(const TableFiles&, const fs::path& tablePath) {
  const fs::path journalPath = packJournalPath(tablePath);
  if (!fs::exists(journalPath)) return false;
  bool committed = false;
  const std::vector<Rename> renames = readJournal(journalPath, kPackSuffix, committed);
  bool renamed = false;
  for (const Rename& rename : renames) {
    if (!fs::exists(rename.temporary)) continue;
    if (committed) {
      renameInto(rename.temporary, rename.final);
      renamed = true;
    } else {
      removeQuietly(rename.temporary);
    }
  }
  syncDirectory(tablePath.parent_path());
  fs::remove(journalPath);
  syncDirectory(tablePath.parent_path());
  return renamed;
}

}  // namespace folian::data
