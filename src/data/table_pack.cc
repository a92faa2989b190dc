#include "data/table_pack.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <variant>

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

// The keys of one field with their positions, each in an item of a fixed size (the key padded
// with zeros to kWidth bytes, which every key shares, so they order as the keys do), sorted in
// place: a sort that moves whole items through memory in order beats one that reaches for keys
// kept elsewhere.
//
// Items come in chunks. A full chunk is sorted on a thread of its own while the records that
// follow are read (one such thread at a time), so most of the sorting is done by the time the
// last record is in; the sorted chunks are then merged as the entries are handed out. Keys of
// a few values (a type field: told by the first chunk) are put in order by counting instead.
template <std::size_t kWidth>
class KeyItems {
 public:
  explicit KeyItems(std::size_t width) : width_(width) {}
  KeyItems(KeyItems&&) noexcept = default;
  // A sort still running reads the items: it ends first.
  ~KeyItems() { waitForSorter(); }

  // The number of records to come, so no chunk grows past what they need.
  void reserve(std::size_t records) { expected_ = records; }

  // The key of the next record; `upper` sets a-z in upper case.
  void add(const char* key, bool upper) {
    if (chunks_.empty() || chunks_.back().size() == kChunkItems) newChunk();
    Item& item = chunks_.back().emplace_back();
    std::memcpy(item.key, key, width_);
    if (upper) {
      for (std::size_t i = 0; i < width_; ++i) {
        if (item.key[i] >= 'a' && item.key[i] <= 'z') {
          item.key[i] = static_cast<char>(item.key[i] - 'a' + 'A');
        }
      }
    }
    item.position = static_cast<std::uint32_t>(++added_);
  }

  // Every key is in: the last chunk goes to the sorting thread too.
  void finish() {
    if (!chunks_.empty() && sortedChunks_ < chunks_.size()) handOver();
  }

  // Into (key, record) order, records numbered from 1 in the order they were added.
  void sort() {
    waitForSorter();
    if (sortedChunks_ == 0 && sortFewDistinct()) return;
    for (; sortedChunks_ < chunks_.size(); ++sortedChunks_) sortChunk(chunks_[sortedChunks_]);
    heads_.clear();
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      if (!chunks_[c].empty()) heads_.push_back({c, 0});
    }
    std::make_heap(heads_.begin(), heads_.end(), laterHead());
  }

  // The next entry in order, false after the last.
  bool next(NtxIndex::EntryView& entry) {
    if (heads_.empty()) return false;
    std::pop_heap(heads_.begin(), heads_.end(), laterHead());
    Head& head = heads_.back();
    const Item& item = chunks_[head.chunk][head.at];
    entry = {std::string_view(item.key, width_), item.position};
    if (++head.at < chunks_[head.chunk].size()) {
      std::push_heap(heads_.begin(), heads_.end(), laterHead());
    } else {
      heads_.pop_back();
    }
    return true;
  }

 private:
  static constexpr std::size_t kChunkItems = std::size_t{1} << 18;

  struct Item {
    char key[kWidth] = {};
    std::uint32_t position = 0;
  };
  static bool before(const Item& a, const Item& b) {
    const int order = std::memcmp(a.key, b.key, kWidth);
    return order != 0 ? order < 0 : a.position < b.position;
  }
  static void sortChunk(std::vector<Item>& chunk) { std::sort(chunk.begin(), chunk.end(), before); }

  // Where the merge stands in one sorted chunk.
  struct Head {
    std::size_t chunk;
    std::size_t at;
  };
  // The heap's order: the head whose item comes first is on top.
  auto laterHead() const {
    return [this](const Head& a, const Head& b) {
      return before(chunks_[b.chunk][b.at], chunks_[a.chunk][a.at]);
    };
  }

  void newChunk() {
    if (!chunks_.empty()) handOver();
    const std::size_t left = expected_ > added_ ? expected_ - added_ : 1;
    chunks_.emplace_back().reserve(std::min(kChunkItems, left));
  }

  // Hands the last chunk to the sorting thread, unless the keys look like a few values.
  void handOver() {
    if (chunks_.size() == 1) fewValues_ = countValues(chunks_.front()) <= kMostValues;
    if (fewValues_) return;
    waitForSorter();
    for (; sortedChunks_ + 1 < chunks_.size(); ++sortedChunks_) sortChunk(chunks_[sortedChunks_]);
    Item* begin = chunks_.back().data();
    Item* end = begin + chunks_.back().size();
    sorter_ = std::async(std::launch::async, [begin, end] { std::sort(begin, end, before); });
    ++sortedChunks_;
  }

  void waitForSorter() {
    if (sorter_.valid()) sorter_.wait();
  }

  static constexpr std::size_t kMostValues = 64;

  // The distinct keys of `chunk`, counted up to one more than kMostValues.
  static std::size_t countValues(const std::vector<Item>& chunk) {
    std::vector<const char*> values;
    for (const Item& item : chunk) {
      if (!values.empty() && std::memcmp(values.back(), item.key, kWidth) == 0) continue;
      if (std::none_of(values.begin(), values.end(), [&](const char* value) {
            return std::memcmp(value, item.key, kWidth) == 0;
          })) {
        values.push_back(item.key);
        if (values.size() > kMostValues) break;
      }
    }
    return values.size();
  }

  // Where the keys take only a few values, a counting sort by value, which keeps the records of
  // one value in the order they came; the items end in one chunk. False, doing nothing, with
  // more values.
  bool sortFewDistinct() {
    std::vector<const char*> values;
    std::vector<std::uint8_t> valueOf(added_);
    std::size_t last = 0, i = 0;
    for (const std::vector<Item>& chunk : chunks_) {
      for (const Item& item : chunk) {
        if (last >= values.size() || std::memcmp(values[last], item.key, kWidth) != 0) {
          last = 0;
          while (last < values.size() && std::memcmp(values[last], item.key, kWidth) != 0) ++last;
          if (last == values.size()) {
            if (values.size() == kMostValues) return false;
            values.push_back(item.key);
          }
        }
        valueOf[i++] = static_cast<std::uint8_t>(last);
      }
    }
    std::vector<std::size_t> byValue(values.size());
    for (std::size_t v = 0; v < values.size(); ++v) byValue[v] = v;
    std::sort(byValue.begin(), byValue.end(), [&](std::size_t a, std::size_t b) {
      return std::memcmp(values[a], values[b], kWidth) < 0;
    });
    std::vector<std::uint8_t> rank(values.size());
    for (std::size_t r = 0; r < byValue.size(); ++r)
      rank[byValue[r]] = static_cast<std::uint8_t>(r);
    std::vector<std::size_t> place(values.size() + 1, 0);
    for (std::uint8_t v : valueOf) ++place[rank[v] + 1u];
    for (std::size_t r = 1; r < place.size(); ++r) place[r] += place[r - 1];
    std::vector<Item> sorted(added_);
    i = 0;
    for (const std::vector<Item>& chunk : chunks_) {
      for (const Item& item : chunk) sorted[place[rank[valueOf[i++]]]++] = item;
    }
    chunks_.clear();
    chunks_.push_back(std::move(sorted));
    sortedChunks_ = 1;
    heads_.clear();
    if (!chunks_.front().empty()) heads_.push_back({0, 0});
    return true;
  }

  std::size_t width_;
  std::size_t expected_ = 0, added_ = 0;
  std::vector<std::vector<Item>> chunks_;
  std::size_t sortedChunks_ = 0;  // chunks sorted or being sorted, from the first
  bool fewValues_ = false;
  std::future<void> sorter_;
  std::vector<Head> heads_;  // a heap: the next item of each chunk with items left
};

// The keys of one field, one per record, sorted into index order on demand.
class KeyRun {
 public:
  explicit KeyRun(const DbfField& field, bool upper = false)
      : field_(field), upper_(upper), items_(itemsFor(static_cast<std::size_t>(field.length))) {}

  void reserve(std::size_t records) {
    std::visit([&](auto& items) { items.reserve(records); }, items_);
  }
  void add(const char* record) {
    std::visit([&](auto& items) { items.add(record + field_.offset, upper_); }, items_);
  }
  // Every record is in.
  void finish() {
    std::visit([](auto& items) { items.finish(); }, items_);
  }

  // Entries in (key, record) order; records are numbered in the order they were added.
  std::function<bool(NtxIndex::EntryView&)> sorted() {
    std::visit([](auto& items) { items.sort(); }, items_);
    return [this](NtxIndex::EntryView& entry) {
      return std::visit([&](auto& items) { return items.next(entry); }, items_);
    };
  }

  const DbfField& field() const { return field_; }

 private:
  using Items = std::variant<KeyItems<16>, KeyItems<32>, KeyItems<64>, KeyItems<128>,
                             KeyItems<dbf::kMaxCharacterLength>>;

  static Items itemsFor(std::size_t width) {
    if (width <= 16) return KeyItems<16>(width);
    if (width <= 32) return KeyItems<32>(width);
    if (width <= 64) return KeyItems<64>(width);
    if (width <= 128) return KeyItems<128>(width);
    return KeyItems<dbf::kMaxCharacterLength>(width);
  }

  const DbfField& field_;
  bool upper_;
  Items items_;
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

// Streams the records of `dbf` that `rewrite` keeps, then the records of `rewrite.more`, into the
// empty `out` under the old header (new count, today's date) and gathers the keys of `runs`.
// Each block is read straight into the buffer it is written from, records marked deleted closed
// up in place when they go.
void writeRewrittenTable(const DbfFile& dbf, File& out, std::vector<KeyRun>& runs,
                         const TableRewrite& rewrite) {
  const DbfLayout& layout = dbf.layout();
  std::string header(layout.headerLength, '\0');
  dbf.file().readAt(0, header.data(), header.size());
  const std::size_t length = dbf.recordLength();
  const auto perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / length));
  std::vector<char> block(std::size_t{perBlock} * length);
  std::uint64_t at = layout.headerLength;
  std::uint32_t written = 0;
  for (std::uint32_t first = 1; first <= dbf.recordCount(); first += perBlock) {
    const std::uint32_t take = std::min(perBlock, dbf.recordCount() - first + 1);
    dbf.readRecords(first, take, block.data());
    char* kept = block.data();
    for (std::uint32_t i = 0; i < take; ++i) {
      const char* record = block.data() + std::size_t{i} * length;
      if (record[0] == dbf::kDeleted && !rewrite.keepDeleted) continue;
      if (kept != record) std::memmove(kept, record, length);
      for (KeyRun& run : runs) run.add(kept);
      kept += length;
      ++written;
    }
    out.writeAt(at, block.data(), static_cast<std::size_t>(kept - block.data()));
    at += static_cast<std::uint64_t>(kept - block.data());
  }
  for (const std::string& part : rewrite.more) {
    for (std::size_t record = 0; record < part.size(); record += length) {
      for (KeyRun& run : runs) run.add(part.data() + record);
      ++written;
    }
    out.writeAt(at, part.data(), part.size());
    at += part.size();
  }
  for (KeyRun& run : runs) run.finish();
  const char end = static_cast<char>(dbf::kEndOfFile);
  out.writeAt(at, &end, 1);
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
  run.reserve(dbf.recordCount());
  forEachRecord(dbf, [&](const char* record) { run.add(record); });
  run.finish();
  NtxIndex::buildFrom(out, field.name, field.length, run.sorted());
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
  return rewriteTable(files, dbf, indexes, {"pack", false, {}});
}

OpenTable rewriteTable(const TableFiles& files, DbfFile& dbf, std::vector<IndexFile>& indexes,
                       const TableRewrite& rewrite) {
  std::size_t more = 0;
  for (const std::string& part : rewrite.more) {
    if (part.size() % dbf.recordLength() != 0) {
      throw DataError(Kind::kInvalidArgument, dbf.file().path(),
                      "the records to add are not whole records of the table");
    }
    more += part.size() / dbf.recordLength();
  }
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
  std::vector<NtxIndex::Built> built;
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
    for (const IndexFile& index : indexes) {
      runs.emplace_back(*index.field, index.ntx.keyIsUpper());
      runs.back().reserve(dbf.recordCount() + more);
    }
    writeRewrittenTable(dbf, *tableOut, runs, rewrite);
    // Each file is made durable beside the work that follows it; a failed sync is thrown when
    // its future is asked, and leaving this block waits for every sync still running.
    std::vector<std::future<void>> syncs;
    syncs.push_back(std::async(std::launch::async, [&file = *tableOut] { file.sync(); }));
    files.step("table written");

    for (std::size_t i = 0; i < indexes.size(); ++i) {
      indexOut.push_back(files.open(renames[i].temporary, OpenMode::kCreate, true));
      built.push_back(NtxIndex::buildFrom(*indexOut.back(), indexes[i].expression(),
                                          runs[i].field().length, runs[i].sorted()));
      syncs.push_back(std::async(std::launch::async, [&file = *indexOut.back()] { file.sync(); }));
      files.step("index written");
    }

    for (std::future<void>& sync : syncs) sync.get();
    keepPermissions(tablePath, renames.back().temporary);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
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
    throw DataError(
        data != nullptr ? data->kind() : Kind::kIOError, tablePath,
        "the " + std::string(rewrite.name) +
            " did not complete and the table and its indexes are unchanged: " + error.what());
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
                             "the " + std::string(rewrite.name) +
                                 " was committed but not completed; opening the table again "
                                 "completes it: " +
                                 error.what());
  }

  // Built here from the records just written, under the locks held since: the new indexes'
  // pages need no second reading, only the checks that cost a few reads.
  OpenTable packed{DbfFile::open(renameFile(std::move(tableOut), tablePath)), {}};
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    NtxIndex ntx =
        NtxIndex::openBuilt(renameFile(std::move(indexOut[i]), indexes[i].path), built[i]);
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
