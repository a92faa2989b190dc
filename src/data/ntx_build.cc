// NtxIndex::build: a whole index written bottom-up from sorted entries in one pass.
//
// Each level of the tree keeps two pages in memory: the current page, which takes keys as they
// come, and the page completed before it, which is written only when a later page completes.
// Full pages are handed on as they fill, so every page but the last two of each level is full;
// at the end, a last page under half_page shares keys with the one before it (through their
// separator in the level above), so no page but the root is under half_page.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/entry_digest.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/ntx_format.h"
#include "data/ntx_key.h"
#include "data/ntx_page.h"

namespace folian::data {

using ntx::Page;

namespace {

std::string num(std::uint64_t value) {
  return std::to_string(value);
}

// Writes the pages of a build in runs: pages are allocated in file order and mostly written
// soon after, so they are gathered in a window of the file and written together. A page written
// after the window moved past it (an upper level's, completed long before) is written alone; a
// gap the window wrote before its page came is written over then. The file is a new one, which
// nothing reads before the build ends.
class PageRuns {
 public:
  explicit PageRuns(File& file) : file_(file), window_(kWindowBytes) {}

  void write(std::uint64_t offset, const unsigned char* page) {
    if (offset < start_) {
      file_.writeAt(offset, page, ntx::kPageSize);
      return;
    }
    if (offset + ntx::kPageSize > start_ + window_.size()) {
      flush();
      start_ = offset;
    }
    std::memcpy(window_.data() + (offset - start_), page, ntx::kPageSize);
    used_ = std::max<std::uint64_t>(used_, offset - start_ + ntx::kPageSize);
  }

  void flush() {
    if (used_ != 0) file_.writeAt(start_, window_.data(), static_cast<std::size_t>(used_));
    std::fill(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(used_), 0);
    start_ += used_;
    used_ = 0;
  }

 private:
  static constexpr std::size_t kWindowBytes = 1024 * ntx::kPageSize;
  File& file_;
  std::vector<unsigned char> window_;
  std::uint64_t start_ = ntx::kPageSize;
  std::uint64_t used_ = 0;
};

class Builder {
 public:
  Builder(File& file, const ntx::Layout& layout) : file_(file), layout_(layout), runs_(file) {}

  void add(const NtxIndex::EntryView& entry) {
    check(entry);
    push(0, entry.record, entry.key.data(), 0);
    previousKey_.assign(entry.key);
    previousRecord_ = entry.record;
    ++count_;
    digest_ += entryHash(entry.key, entry.record);
  }

  std::uint64_t count() const { return count_; }
  std::uint64_t digest() const { return digest_; }
  int depth() const { return levels_.empty() ? 1 : static_cast<int>(levels_.size()); }

  // Writes the pages still in memory; returns the root offset.
  std::uint32_t finish() {
    if (levels_.empty()) {
      Page root;
      ntx::clearPage(layout_, root);
      root.offset = allocate();
      write(root);
      runs_.flush();
      return root.offset;
    }
    std::uint32_t below = 0;  // the last page of the level below: the right-most child here
    for (std::size_t level = 0; level < levels_.size(); ++level) {
      Level& here = levels_[level];
      ntx::setChild(here.current, ntx::pageCount(here.current), below);
      if (here.previous && ntx::pageCount(here.current) < layout_.halfPage) share(level);
      here.current.offset = allocate();
      if (here.previous) write(*here.previous);
      write(here.current);
      below = here.current.offset;
    }
    runs_.flush();
    return below;
  }

 private:
  struct Level {
    std::optional<Page> previous;  // completed, offset given, not yet written
    Page current;
  };

  void check(const NtxIndex::EntryView& entry) const {
    const auto invalid = [&](const std::string& message) {
      throw DataError(DataError::Kind::kInvalidArgument, file_.path(),
                      "entry " + num(count_ + 1) + " of the index build " + message);
    };
    if (entry.key.size() != std::size_t(layout_.keySize)) {
      invalid("has a key of " + num(entry.key.size()) + " bytes, not " + num(layout_.keySize));
    }
    if (entry.record == 0) invalid("has record number 0");
    if (count_ > 0 && ntx::compareEntry(previousKey_.data(), previousRecord_, entry.key.data(),
                                        entry.record, layout_.keySize) >= 0) {
      invalid("(record " + num(entry.record) + ") does not sort after the one before it");
    }
  }

  // Adds a key with `leftChild` to the current page of `level`; a full page is completed and
  // the key goes up a level instead.
  void push(std::size_t level, std::uint32_t record, const char* key, std::uint32_t leftChild) {
    if (level == levels_.size()) {
      levels_.emplace_back();
      ntx::clearPage(layout_, levels_.back().current);
    }
    Page& current = levels_[level].current;
    const int count = ntx::pageCount(current);
    ntx::setChild(current, count, leftChild);
    if (count < layout_.maxItem) {
      ntx::appendKey(layout_, current, record, key, 0);
      return;
    }
    const std::uint32_t completed = complete(level);
    push(level + 1, record, key, completed);
  }

  std::uint32_t complete(std::size_t level) {
    Level& here = levels_[level];
    here.current.offset = allocate();
    if (here.previous) write(*here.previous);
    here.previous = here.current;
    ntx::clearPage(layout_, here.current);
    return here.previous->offset;
  }

  // Evens out the last two pages of `level` through their separator, which is the last key of
  // the lowest level above whose current page has keys.
  void share(std::size_t level) {
    Level& here = levels_[level];
    std::size_t above = level + 1;
    while (ntx::pageCount(levels_[above].current) == 0) ++above;
    Page& parent = levels_[above].current;
    const int separator = ntx::pageCount(parent) - 1;
    ntx::Run run;
    run.addPage(layout_, *here.previous);
    run.addKey(layout_, ntx::recordAt(parent, separator), ntx::keyAt(parent, separator));
    run.addPage(layout_, here.current);
    // Keys [0, middle) stay left, key middle separates, the rest (the smaller half) go right.
    const int middle = (run.size() - 1) - (run.size() - 1) / 2;
    ntx::fillPage(layout_, *here.previous, run, 0, middle);
    ntx::fillPage(layout_, here.current, run, middle + 1, run.size());
    ntx::setEntry(layout_, parent, separator, run.records[middle], run.keyAt(layout_, middle));
  }

  std::uint32_t allocate() {
    if (nextOffset_ + ntx::kPageSize > 0xFFFFFFFFull) {
      throw DataError(DataError::Kind::kIOError, file_.path(), "the index would pass 4 GB");
    }
    const auto offset = static_cast<std::uint32_t>(nextOffset_);
    nextOffset_ += ntx::kPageSize;
    return offset;
  }

  void write(const Page& page) { runs_.write(page.offset, page.bytes); }

  File& file_;
  ntx::Layout layout_;
  PageRuns runs_;
  std::uint64_t digest_ = 0;
  std::vector<Level> levels_;
  std::uint64_t nextOffset_ = ntx::kPageSize;
  std::uint64_t count_ = 0;
  std::string previousKey_;
  std::uint32_t previousRecord_ = 0;
};

}  // namespace

namespace {

NtxIndex::Built buildPages(File& file, std::string_view keyExpression, int keySize, int maxItem,
                           const std::function<bool(NtxIndex::EntryView&)>& next) {
  const auto invalid = [&](const std::string& message) {
    throw DataError(DataError::Kind::kInvalidArgument, file.path(), message);
  };
  if (keySize < 1 || keySize > ntx::kMaxKeySize) {
    invalid("cannot build an index of " + num(keySize) + "-byte keys");
  }
  if (maxItem < 2 || maxItem > ntx::maxItemFor(keySize)) {
    invalid("cannot build an index with " + num(maxItem) + " keys a page");
  }
  if (!ntx::parseKeyExpression(keyExpression) || keyExpression.size() >= ntx::kKeyExpressionSize) {
    invalid("cannot build an index on \"" + std::string(keyExpression) + "\"");
  }
  if (file.size() != 0) invalid("an index is built only into an empty file");

  const ntx::Layout layout{keySize, maxItem, maxItem / 2};
  Builder builder(file, layout);
  for (NtxIndex::EntryView entry; next(entry);) builder.add(entry);
  ntx::Header header;
  header.root = builder.finish();
  header.itemSize = static_cast<std::uint16_t>(layout.itemSize());
  header.keySize = static_cast<std::uint16_t>(keySize);
  header.maxItem = static_cast<std::uint16_t>(maxItem);
  header.halfPage = static_cast<std::uint16_t>(layout.halfPage);
  header.keyExpression = std::string(keyExpression);
  unsigned char bytes[ntx::kPageSize];
  ntx::encodeHeader(header, bytes);
  file.writeAt(0, bytes, sizeof bytes);
  return {builder.count(), builder.digest(), builder.depth()};
}

// Entries from a source of whole entries, handed on as views.
std::function<bool(NtxIndex::EntryView&)> asViews(
    const std::function<std::optional<IndexEntry>()>& next) {
  return [&next, held = std::optional<IndexEntry>()](NtxIndex::EntryView& view) mutable {
    held = next();
    if (!held) return false;
    view = {held->key, held->record};
    return true;
  };
}

}  // namespace

void NtxIndex::build(File& file, std::string_view keyExpression, int keySize,
                     const std::function<std::optional<IndexEntry>()>& next) {
  buildPages(file, keyExpression, keySize, ntx::maxItemFor(keySize), asViews(next));
}

void NtxIndex::buildWithMaxItem(File& file, std::string_view keyExpression, int keySize,
                                int maxItem,
                                const std::function<std::optional<IndexEntry>()>& next) {
  buildPages(file, keyExpression, keySize, maxItem, asViews(next));
}

NtxIndex::Built NtxIndex::buildFrom(File& file, std::string_view keyExpression, int keySize,
                                    const std::function<bool(EntryView&)>& next) {
  return buildPages(file, keyExpression, keySize, ntx::maxItemFor(keySize), next);
}

}  // namespace folian::data
