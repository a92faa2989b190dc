#include "data/ntx.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/entry_digest.h"
#include "data/error.h"
#include "data/key_compare.h"
#include "data/ntx_impl.h"

namespace folian::data {

using ntx::Page;

namespace {

std::string num(std::uint64_t value) {
  return std::to_string(value);
}

// Offset 0 is the header, so it is no valid reference. In a file of 4096 bytes, 1024, 2048 and
// 3072 pass, while 0, 1500 and 4096 fail.
bool isPageReference(std::uint64_t offset, std::uint64_t fileSize) {
  return offset % ntx::kPageSize == 0 && offset >= ntx::kPageSize &&
         offset + ntx::kPageSize <= fileSize;
}

// Decodes and checks the header page, in file order, each check naming its offset.
ntx::Header readHeader(const File& file, std::uint64_t fileSize) {
  const auto corrupt = [&](const std::string& message) {
    throw DataError(DataError::Kind::kCorruption, file.path(), message);
  };
  if (fileSize % ntx::kPageSize != 0) {
    corrupt("file size " + num(fileSize) + " is not a whole number of 1024-byte pages");
  }
  // This also guarantees that the read below finds a whole header page.
  if (fileSize < 2 * ntx::kPageSize) {
    corrupt("file size " + num(fileSize) + " is too small for a header and a root page");
  }
  unsigned char bytes[ntx::kPageSize];
  file.readAt(0, bytes, sizeof bytes);
  ntx::Header h = ntx::decodeHeaderFields(bytes);
  if (h.signature != 3 && h.signature != 6 && h.signature != 7) {
    corrupt("signature " + num(h.signature) + " at offset 0 is not an index signature (3, 6, 7)");
  }
  if (!isPageReference(h.root, fileSize)) {
    corrupt("root page " + num(h.root) + " at offset 4 is not a page inside the file");
  }
  if (h.keySize < 1 || h.keySize > ntx::kMaxKeySize) {
    corrupt("key size " + num(h.keySize) + " at offset 14 is out of range (1 to " +
            num(ntx::kMaxKeySize) + ")");
  }
  // The layout is later built from the key size alone, so a differing item size must be caught
  // here.
  if (h.itemSize != h.keySize + ntx::kItemHeaderSize) {
    corrupt("item size " + num(h.itemSize) + " at offset 12 does not match key size " +
            num(h.keySize) + " (it should be " + num(h.keySize + ntx::kItemHeaderSize) + ")");
  }
  if (!ntx::pageFits(h.keySize, h.maxItem)) {
    corrupt("max_item " + num(h.maxItem) + " at offset 18 does not fit keys of " + num(h.keySize) +
            " bytes in a page (expected " + num(ntx::maxItemFor(h.keySize)) + ")");
  }
  // The division rounds down: max_item 7 allows 1 to 3, and max_item 1 allows nothing.
  if (h.halfPage < 1 || h.halfPage > h.maxItem / 2) {
    corrupt("half_page " + num(h.halfPage) + " at offset 20 is not between 1 and max_item / 2 (" +
            num(h.maxItem / 2) + ")");
  }
  const char* expression = reinterpret_cast<const char*>(bytes + ntx::kKeyExpressionOffset);
  // The scan stops at the field's end, so text without a NUL is reported instead of being read
  // past.
  std::size_t length = 0;
  while (length < ntx::kKeyExpressionSize && expression[length] != '\0') ++length;
  if (length == ntx::kKeyExpressionSize) {
    corrupt("key expression at offset 22 has no terminating NUL within 256 bytes");
  }
  h.keyExpression.assign(expression, length);
  return h;
}

}  // namespace

void NtxIndex::Impl::fail(DataError::Kind kind, const std::string& message) const {
  throw DataError(kind, file->path(), message);
}

std::shared_ptr<Page> NtxIndex::Impl::load(std::uint32_t offset) const {
  if (auto cached = cache.find(offset)) return cached;
  if (staged) {
    // Staged pages are not in the file yet: one the cache let go is taken from the staging.
    if (const auto found = staged->pages.find(offset); found != staged->pages.end()) {
      auto page = std::make_shared<Page>(*found->second);
      cache.put(page);
      return page;
    }
  }
  auto page = std::make_shared<Page>();
  readChecked(offset, *page);
  cache.put(page);
  return page;
}

void NtxIndex::Impl::readChecked(std::uint32_t offset, Page& page) const {
  if (!isPageReference(offset, fileSize)) {
    corrupt("page reference " + num(offset) + " is not a page inside the file");
  }
  page.offset = offset;
  if (mapping != nullptr && offset + ntx::kPageSize <= mapping->size()) {
    std::memcpy(page.bytes, mapping->data() + offset, ntx::kPageSize);
  } else {
    reader.read(*file, offset, fileSize, page.bytes);
  }
  const std::string problem = ntx::checkPage(layout, page, fileSize);
  if (!problem.empty()) corrupt(problem);
}

std::shared_ptr<Page> NtxIndex::Impl::loadChild(const Page& parent, int i) const {
  return checkedChild(parent, load(ntx::childAt(parent, i)));
}

std::shared_ptr<Page> NtxIndex::Impl::loadPassing(const Page& parent, int i,
                                                  std::shared_ptr<Page> spare) const {
  // Outside a write step every change is in the file as soon as it is made, so the file holds
  // what the cache would; a step's pages are read through the cache and the staging.
  if (staged) return loadChild(parent, i);
  const std::uint32_t offset = ntx::childAt(parent, i);
  if (spare == nullptr || spare.use_count() > 1) spare = std::make_shared<Page>();
  readChecked(offset, *spare);
  return checkedChild(parent, std::move(spare));
}

std::shared_ptr<Page> NtxIndex::Impl::checkedChild(const Page& parent,
                                                   std::shared_ptr<Page> child) const {
  if (ntx::pageCount(*child) == 0) {
    corrupt("page at offset " + num(child->offset) + " (child of the page at offset " +
            num(parent.offset) + ") holds no keys");
  }
  return child;
}

// Hands out a cleared page, taking the last one put on the reusable list before growing the file.
// Growth only moves `fileSize` forward in memory; the file itself gets the page when it is passed
// to write.
std::shared_ptr<Page> NtxIndex::Impl::allocate() {
  if (!reusable.empty()) {
    auto page = std::make_shared<Page>();
    page->offset = reusable.back();
    reusable.pop_back();
    ntx::clearPage(layout, *page);
    cache.put(page);  // replaces what the cache held for the old page
    return page;
  }
  // Page offsets are stored in 32 bits, so this keeps the cast below from losing any.
  if (fileSize + ntx::kPageSize > 0xFFFFFFFFull) {
    fail(DataError::Kind::kIOError, "the index has grown to its 4 GB limit");
  }
  auto page = std::make_shared<Page>();
  page->offset = static_cast<std::uint32_t>(fileSize);
  ntx::clearPage(layout, *page);
  fileSize += ntx::kPageSize;
  cache.put(page);
  return page;
}

void NtxIndex::Impl::write(const Page& page) {
  if (staged) {
    staged->pages[page.offset] = std::make_shared<const Page>(page);
    return;
  }
  file->writeAt(page.offset, page.bytes, ntx::kPageSize);
  reader.written(page.offset, page.bytes);
}

void NtxIndex::Impl::writeHeaderChange() {
  header.version = static_cast<std::uint16_t>(header.version + 1);
  if (staged) {
    staged->headerChanged = true;
    return;
  }
  const std::string bytes = headerChangeBytes();
  file->writeAt(kHeaderChangeOffset, bytes.data(), bytes.size());
}

std::string NtxIndex::Impl::headerChangeBytes() const {
  unsigned char bytes[6];
  ntx::put16(bytes, header.version);
  ntx::put32(bytes + 2, header.root);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void NtxIndex::Impl::checkUsable() const {
  if (!walked) {
    fail(DataError::Kind::kInvalidArgument, "the index is used before its pages were checked");
  }
  if (broken) {
    fail(DataError::Kind::kIOError,
         "an earlier write to this index failed; reopen it (and rebuild it if it is damaged)");
  }
}

// Keys are compared over the full key size, so a shorter value has to be brought to that width
// before it comes here.
void NtxIndex::Impl::checkKey(std::string_view key, std::uint32_t record) const {
  if (key.size() != std::size_t(layout.keySize)) {
    fail(DataError::Kind::kInvalidArgument, "key of " + num(key.size()) +
                                                " bytes given to an index of " +
                                                num(layout.keySize) + "-byte keys");
  }
  if (record == 0) fail(DataError::Kind::kInvalidArgument, "record number 0 given to the index");
}

// The walk behind verifyTree. It reads each page into a buffer of its level rather than through
// the page cache: every page is read once, so caching them would only churn the cache. The
// entry compared with the next one always lies in a buffer not yet reused: in the same page, in
// the child page just finished, or in an ancestor on the way down.
class NtxIndex::Impl::TreeVerifier {
 public:
  // `levels_` gets its full size at once and is never resized, so pointers into its pages stay
  // valid for the whole walk.
  explicit TreeVerifier(const NtxIndex::Impl& index)
      // Page references are 32-bit, so pages past 4 GB can never be reached.
      : index_(index),
        seen_(std::min<std::uint64_t>(index.fileSize, 0x100000000ull) / ntx::kPageSize, false),
        levels_(ntx::kMaxDepth) {}

  // Reads on until `pages` more pages were read or the tree is done; true once it is done. A
  // walk can so be spread over another long pass (the first pass over a table's records).
  bool step(std::uint64_t pages) {
    // The root is not charged to `pages`: a first call with 0 still reads it, and finishes if it
    // is a leaf.
    if (!started_) {
      started_ = true;
      enter(index_.header.root, 0);
    }
    // An explicit stack replaces recursion so that the walk can stop and resume. A page with 2
    // keys is taken as child 0, key 0, child 1, key 1, child 2; `next` then becomes 3 and the
    // frame is popped.
    while (!frames_.empty()) {
      const int level = static_cast<int>(frames_.size()) - 1;
      Frame& frame = frames_.back();
      const Page& page = levels_[std::size_t(level)];
      if (frame.leaf) {
        for (; frame.next < frame.keys; ++frame.next) checkOrder(page, frame.next);
        frames_.pop_back();
        continue;
      }
      if (frame.next > frame.keys) {
        frames_.pop_back();
        continue;
      }
      if (!frame.descended) {
        // Nothing in the frame has changed yet, so the next call resumes at this same child.
        if (pages == 0) return false;
        --pages;
        frame.descended = true;
        // enter appends to `frames_`, which can move its elements and leave `frame` dangling.
        enter(ntx::childAt(page, frame.next), level + 1);  // frame is not used after this
        continue;
      }
      // The child is done, so the key after it is next in order. The last child has no key after
      // it.
      if (frame.next < frame.keys) checkOrder(page, frame.next);
      ++frame.next;
      frame.descended = false;
    }
    // A run is otherwise closed by the next different key, and the last run has none.
    endRun();
    if (leafLevel_ < 0) leafLevel_ = 0;
    return true;
  }
  std::uint64_t count() const { return count_; }
  std::uint64_t digest() const { return digest_; }
  bool recordOrdered() const { return recordOrdered_; }
  // Levels count from 0, so a root that is itself a leaf gives depth 1.
  int depth() const { return leafLevel_ + 1; }

 private:
  // Reads and checks the page at `offset` as the next one at `level`, to be walked from its
  // first child.
  void enter(std::uint32_t offset, int level) {
    // Tested first because `level` indexes `levels_`, which has kMaxDepth entries.
    if (level >= ntx::kMaxDepth) {
      index_.corrupt("page at offset " + num(offset) + " lies deeper than any index can");
    }
    Page& page = levels_[std::size_t(level)];
    index_.readChecked(offset, page);  // checks the offset first
    // Catches a page shared by two parents as well as a cycle, which would otherwise count entries
    // twice.
    if (seen_[offset / ntx::kPageSize]) {
      index_.corrupt("page at offset " + num(offset) + " is reachable twice in the tree");
    }
    seen_[offset / ntx::kPageSize] = true;
    const int keys = ntx::pageCount(page);
    if (level > 0 && keys == 0) {
      index_.corrupt("page at offset " + num(offset) + " holds no keys");
    }
    const bool leaf = ntx::isLeaf(page);
    // The first leaf reached sets the level for the rest. With leaves at level 2, a leaf at level
    // 1 and an inner page at level 2 are both refused.
    if (leaf && leafLevel_ < 0) leafLevel_ = level;
    if ((leaf && level != leafLevel_) || (!leaf && leafLevel_ >= 0 && level >= leafLevel_)) {
      index_.corrupt("page at offset " + num(offset) + " is at depth " + num(level) +
                     " but the leaves are at depth " + num(leafLevel_));
    }
    frames_.push_back({0, keys, leaf, false});
  }

  // Keys must not decrease; equal keys may stand in any record order (other writers put the
  // newest first, or anywhere), but no entry may stand twice.
  [[gnu::always_inline]] void checkOrder(const Page& page, int i) {
    const char* key = ntx::keyAt(page, i);
    const std::uint32_t record = ntx::recordAt(page, i);
    const auto keySize = static_cast<std::size_t>(index_.layout.keySize);
    const int c = count_ == 0 ? 1 : compareKeys(key, previousKey_, keySize);
    if (c < 0) {
      index_.corrupt("key at offset " + num(page.offset + ntx::slotOf(page, i)) + " (record " +
                     num(record) + ") is out of order after record " + num(previousRecord_));
    }
    if (c > 0) {
      endRun();
    } else if (record <= previousRecord_) {
      if (record == previousRecord_) duplicate(page, i, record);
      runOrdered_ = false;
    }
    run_.push_back(record);
    digest_ += entryHash(std::string_view(key, keySize), record);
    previousKey_ = key;
    previousRecord_ = record;
    previousOffset_ = page.offset + ntx::slotOf(page, i);
    ++count_;
  }

  // The records of a run of equal keys in any order: each may stand once.
  void endRun() {
    // A run that stayed ordered rises strictly and cannot hold a duplicate, so only others are
    // sorted. Records 7, 3, 7 have no equal neighbours as they stand; sorted to 3, 7, 7 they show
    // the repeat.
    if (!runOrdered_) {
      recordOrdered_ = false;
      std::sort(run_.begin(), run_.end());
      const auto twice = std::adjacent_find(run_.begin(), run_.end());
      if (twice != run_.end()) {
        index_.corrupt("record " + num(*twice) + " has two entries under the key before offset " +
                       num(previousOffset_ + 1));
      }
    }
    run_.clear();
    runOrdered_ = true;
  }

  [[noreturn]] void duplicate(const Page& page, int i, std::uint32_t record) {
    index_.corrupt("key at offset " + num(page.offset + ntx::slotOf(page, i)) + " (record " +
                   num(record) + ") repeats the entry before it");
  }

  // Where the walk stands in each page on the way down: the next child or key, and whether the
  // child before key `next` was walked already.
  struct Frame {
    int next = 0;
    int keys = 0;
    bool leaf = false;
    bool descended = false;
  };

  const NtxIndex::Impl& index_;
  bool started_ = false;
  std::vector<Frame> frames_;
  std::vector<bool> seen_;
  std::vector<Page> levels_;  // the page being checked at each level
  // Stays -1 until the first leaf is reached.
  int leafLevel_ = -1;
  std::uint64_t count_ = 0;
  const char* previousKey_ = nullptr;  // into levels_
  std::uint32_t previousRecord_ = 0;
  std::uint64_t previousOffset_ = 0;
  std::vector<std::uint32_t> run_;  // records of the current run of equal keys
  bool runOrdered_ = true;
  bool recordOrdered_ = true;
  std::uint64_t digest_ = 0;
};

// The largest possible page budget makes walkSome finish in one call, continuing a walk already
// begun.
void NtxIndex::Impl::verifyTree() {
  beginWalk();
  walkSome(~std::uint64_t{0});
}

void NtxIndex::Impl::beginWalk() {
  if (walked || verifier) return;
  // The verifier keeps a reference to this Impl, which stays in place when the owning NtxIndex is
  // moved.
  verifier = std::make_unique<TreeVerifier>(*this);
}

// Results are copied out only once the whole tree has passed. After an exception the verifier is
// dropped and `walked` stays false, so a later call starts again from the root.
bool NtxIndex::Impl::walkSome(std::uint64_t pages) {
  if (walked) return true;
  beginWalk();
  try {
    if (!verifier->step(pages)) return false;
  } catch (...) {
    verifier.reset();
    throw;
  }
  count = verifier->count();
  depth = verifier->depth();
  digest = verifier->digest();
  recordOrdered = verifier->recordOrdered();
  walked = true;
  verifier.reset();
  return true;
}

NtxIndex NtxIndex::openHeader(std::unique_ptr<File> file) {
  auto impl = std::make_unique<Impl>();
  impl->fileSize = file->size();
  impl->header = readHeader(*file, impl->fileSize);
  impl->mapping = file->map(impl->fileSize);
  impl->file = std::move(file);
  const ntx::Header& h = impl->header;
  impl->layout = ntx::Layout{h.keySize, h.maxItem, h.halfPage};
  auto key = ntx::parseKeyExpression(h.keyExpression);
  if (!key) {
    impl->fail(DataError::Kind::kUnsupported,
               "key expression \"" + h.keyExpression +
                   "\" at offset 22 is not a field name; only FIELD and UPPER(FIELD) are read");
  }
  impl->key = *key;
  return NtxIndex(std::move(impl));
}

// No page of the tree is read here. The caller must supply the figures of exactly this file, with
// equal keys written in rising record order, because `recordOrdered` is set without a check.
NtxIndex NtxIndex::openBuilt(std::unique_ptr<File> file, const Built& built) {
  NtxIndex index = openHeader(std::move(file));
  Impl& impl = *index.impl_;
  impl.count = built.count;
  impl.depth = built.depth;
  impl.digest = built.digest;
  impl.recordOrdered = true;
  impl.walked = true;
  return index;
}

NtxIndex NtxIndex::open(std::unique_ptr<File> file) {
  NtxIndex index = openHeader(std::move(file));
  index.walk();
  return index;
}

void NtxIndex::walk() {
  if (!impl_->walked) impl_->verifyTree();
}

bool NtxIndex::walked() const {
  return impl_->walked;
}

bool NtxIndex::recordOrdered() const {
  return impl_->recordOrdered;
}

std::uint64_t NtxIndex::digest() const {
  return impl_->digest;
}

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Impl's constructor and destructor are defined here because TreeVerifier is complete only in this
// file, and the pointer that owns one must be able to delete it.
NtxIndex::Impl::Impl() = default;
NtxIndex::Impl::~Impl() = default;
NtxIndex::NtxIndex(NtxIndex&&) noexcept = default;
NtxIndex& NtxIndex::operator=(NtxIndex&&) noexcept = default;
NtxIndex::~NtxIndex() = default;

const std::string& NtxIndex::keyField() const {
  return impl_->key.field;
}
bool NtxIndex::keyIsUpper() const {
  return impl_->key.upper;
}
int NtxIndex::keySize() const {
  return impl_->layout.keySize;
}
int NtxIndex::maxItem() const {
  return impl_->layout.maxItem;
}
int NtxIndex::depth() const {
  return impl_->depth;
}
const NtxIndex::Stats& NtxIndex::stats() const {
  return impl_->stats;
}
// Counts entries, not bytes or pages.
std::uint64_t NtxIndex::size() const {
  return impl_->count;
}
File& NtxIndex::file() {
  return *impl_->file;
}

void NtxIndex::beginStaging() {
  Impl& impl = *impl_;
  impl.checkUsable();
  impl.staged =
      Impl::Staged{{},          false,      impl.header,        impl.fileSize, impl.count,
                   impl.digest, impl.depth, impl.recordOrdered, impl.reusable, impl.stats};
}

bool NtxIndex::staging() const {
  return impl_->staged.has_value();
}

FileWrites NtxIndex::stagedWrites() const {
  const Impl& impl = *impl_;
  FileWrites writes{impl.file->path().filename().string(), impl.fileSize, {}};
  if (!impl.staged) return writes;
  // Header first, then the pages in file order: one pass over the file when they are written.
  if (impl.staged->headerChanged) {
    writes.runs.push_back({Impl::kHeaderChangeOffset, impl.headerChangeBytes()});
  }
  for (const auto& [offset, page] : impl.staged->pages) {
    writes.runs.push_back(
        {offset, std::string(reinterpret_cast<const char*>(page->bytes), ntx::kPageSize)});
  }
  return writes;
}

std::uint64_t NtxIndex::sizeBeforeStaging() const {
  return impl_->staged ? impl_->staged->fileSize : impl_->fileSize;
}

void NtxIndex::keepStaged() {
  Impl& impl = *impl_;
  if (!impl.staged) return;
  for (const auto& [offset, page] : impl.staged->pages) impl.reader.written(offset, page->bytes);
  impl.staged.reset();
}

void NtxIndex::dropStaged() {
  Impl& impl = *impl_;
  if (!impl.staged) return;
  Impl::Staged& before = *impl.staged;
  impl.header = before.header;
  impl.fileSize = before.fileSize;
  impl.count = before.count;
  impl.digest = before.digest;
  impl.depth = before.depth;
  impl.recordOrdered = before.recordOrdered;
  impl.reusable = std::move(before.reusable);
  impl.stats = before.stats;
  impl.freedByChange.clear();
  impl.staged.reset();
  // The cache holds the staged pages as they were changed: the file holds them as they were.
  impl.cache.clear();
  impl.reader.clear();
}

// Key and record together name an entry, since several records may share one key.
void NtxIndex::insert(std::string_view key, std::uint32_t record) {
  impl_->insert(key, record);
}
void NtxIndex::remove(std::string_view key, std::uint32_t record) {
  impl_->remove(key, record);
}

}  // namespace folian::data
