// NtxIndex::build: a whole index written bottom-up from sorted entries in one pass.
//
// Each level of the tree keeps two pages in memory: the current page, which takes keys as they
// come, and the page completed before it, which is written only when a later page completes.
// Full pages are handed on as they fill, so every page but the last two of each level is full;
// at the end, a last page under half_page shares keys with the one before it (through their
// separator in the level above), so no page but the root is under half_page.

#include <optional>
#include <string>
#include <vector>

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

class Builder {
 public:
  Builder(File& file, const ntx::Layout& layout) : file_(file), layout_(layout) {}

  void add(const IndexEntry& entry) {
    check(entry);
    push(0, entry.record, entry.key.data(), 0);
    previousKey_ = entry.key;
    previousRecord_ = entry.record;
    ++count_;
  }

  // Writes the pages still in memory; returns the root offset.
  std::uint32_t finish() {
    if (levels_.empty()) {
      Page root;
      ntx::clearPage(layout_, root);
      root.offset = allocate();
      write(root);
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
    return below;
  }

 private:
  struct Level {
    std::optional<Page> previous;  // completed, offset given, not yet written
    Page current;
  };

  void check(const IndexEntry& entry) const {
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

  void write(const Page& page) { file_.writeAt(page.offset, page.bytes, ntx::kPageSize); }

  File& file_;
  ntx::Layout layout_;
  std::vector<Level> levels_;
  std::uint64_t nextOffset_ = ntx::kPageSize;
  std::uint64_t count_ = 0;
  std::string previousKey_;
  std::uint32_t previousRecord_ = 0;
};

}  // namespace

void NtxIndex::build(File& file, std::string_view keyExpression, int keySize,
                     const std::function<std::optional<IndexEntry>()>& next) {
  buildWithMaxItem(file, keyExpression, keySize, ntx::maxItemFor(keySize), next);
}

void NtxIndex::buildWithMaxItem(File& file, std::string_view keyExpression, int keySize,
                                int maxItem,
                                const std::function<std::optional<IndexEntry>()>& next) {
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
  while (std::optional<IndexEntry> entry = next()) builder.add(*entry);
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
}

}  // namespace folian::data
