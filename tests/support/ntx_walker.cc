/*
 * Checks the bytes of a whole index file against its page layout and gathers the entries it holds.
 * walkNtx gives a Walker one pass: the header is read first, since its sizes and limits steer the
 * descent from the root that follows. What breaks a rule is added to the shared report as text, so
 * one pass can name several problems. A page whose numbers cannot be relied on is left out, and
 * the rest of the tree is still walked.
 */
#include "support/ntx_walker.h"

#include <set>

namespace folian::testing {

namespace {

constexpr std::size_t kPage = 1024;

class Walker {
 public:
  Walker(std::string_view file, const WalkOptions& options, WalkReport& report)
      : file_(file), options_(options), report_(report) {}

  void run() {
    // The header takes one page and the root another, so 2048 bytes is the least; the fixed header
    // offsets are read without further bounds tests.
    if (file_.size() % kPage != 0 || file_.size() < 2 * kPage) {
      problem("file size " + std::to_string(file_.size()) +
              " is not a multiple of 1024 of at least 2048");
      return;
    }
    if (!readHeader()) return;
    visited_.assign(file_.size() / kPage, false);
    visited_[0] = true;
    walk(root_, 0, true);
  }

 private:
  std::uint32_t u16(std::size_t at) const {
    return std::uint8_t(file_[at]) | (std::uint32_t(std::uint8_t(file_[at + 1])) << 8);
  }
  std::uint32_t u32(std::size_t at) const { return u16(at) | (u16(at + 2) << 16); }
  void problem(const std::string& text) { report_.problems.push_back(text); }

  // Each of the n + 1 slots costs a 2-byte offset and an item of keySize + 8 bytes, after a 2-byte
  // count. A key size of 15 gives 1022 / 25 - 1 = 39, made even as 38.
  static int standardMaxItem(int keySize) {
    int n = 1022 / (keySize + 10) - 1;
    if (n % 2 == 1 && n > 2) n -= 1;
    return n;
  }

  // A mismatch is reported and reading goes on; false is returned only for a max_item that does
  // not fit or a root that is not a page, as the walk depends on both.
  bool readHeader() {
    if (u16(0) != 6) problem("signature is " + std::to_string(u16(0)) + ", not 6");
    root_ = u32(4);
    if (u32(8) != 0) problem("next-free page is " + std::to_string(u32(8)) + ", not 0");
    keySize_ = static_cast<int>(u16(14));
    itemSize_ = static_cast<int>(u16(12));
    maxItem_ = static_cast<int>(u16(18));
    halfPage_ = static_cast<int>(u16(20));
    report_.keySize = keySize_;
    report_.maxItem = maxItem_;
    if (itemSize_ != keySize_ + 8) problem("item size is not key size + 8");
    if (u16(16) != 0) problem("decimals are not 0");
    const int wantedMax = options_.maxItem > 0 ? options_.maxItem : standardMaxItem(keySize_);
    if (maxItem_ != wantedMax) {
      problem("max_item is " + std::to_string(maxItem_) + ", expected " +
              std::to_string(wantedMax));
    }
    if (halfPage_ != maxItem_ / 2) problem("half_page is not max_item / 2");
    const std::size_t expressionEnd = file_.find('\0', 22);
    if (expressionEnd == std::string_view::npos || expressionEnd >= 22 + 256) {
      problem("key expression is not NUL terminated");
    } else {
      report_.keyExpression = std::string(file_.substr(22, expressionEnd - 22));
      for (std::size_t i = expressionEnd; i < 278; ++i) {
        if (file_[i] != '\0') problem("bytes after the key expression are not zero");
      }
    }
    for (std::size_t i = 278; i < kPage; ++i) {
      if (file_[i] != '\0') {
        problem("header byte " + std::to_string(i) + " is not zero");
        break;
      }
    }
    if (maxItem_ < 2 || 2 * (maxItem_ + 2) + (maxItem_ + 1) * itemSize_ > int(kPage)) {
      problem("max_item does not fit a page");
      return false;
    }
    if (!isPage(root_)) {
      problem("root " + std::to_string(root_) + " is not a page of the file");
      return false;
    }
    return true;
  }

  bool isPage(std::uint32_t offset) const {
    return offset % kPage == 0 && offset >= kPage && offset + kPage <= file_.size();
  }

  // Child i is walked before entry i is added, which yields key order; the item after the last
  // entry gives a child alone.
  void walk(std::uint32_t page, int level, bool isRoot) {
    const std::string where = "page " + std::to_string(page);
    // Without this mark a loop of child pointers would recurse until the depth limit, listing the
    // same entries again.
    if (visited_[page / kPage]) {
      problem(where + " is reached twice");
      return;
    }
    visited_[page / kPage] = true;
    ++report_.pages;
    const int count = static_cast<int>(u16(page));
    // A larger count would index past the max_item + 1 offsets read below.
    if (count > maxItem_) {
      problem(where + " holds " + std::to_string(count) + " keys");
      return;
    }
    if (count == 0 && !isRoot) problem(where + " (not the root) is empty");
    if (!isRoot && count < halfPage_) {
      ++report_.underHalf;
      if (options_.requireHalfFull) problem(where + " is under half_page");
    }
    // offsets[0..max_item] must be exactly the slots of a fresh page, in some order.
    std::set<std::uint32_t> expected;
    // A set drops repeats, so an offset used twice leaves a slot missing and the sets differ. With
    // max_item 2 and 18-byte items the slots are 8, 26 and 44.
    std::set<std::uint32_t> seen;
    for (int i = 0; i <= maxItem_; ++i) {
      expected.insert(static_cast<std::uint32_t>(2 * (maxItem_ + 2) + i * itemSize_));
      seen.insert(u16(page + 2 + 2 * i));
    }
    if (seen != expected) {
      problem(where + ": offsets are not a permutation of the item slots");
      return;
    }
    std::vector<std::uint32_t> children;
    for (int i = 0; i <= count; ++i) {
      const std::size_t item = page + u16(page + 2 + 2 * i);
      children.push_back(u32(item));
    }
    const std::size_t last = page + u16(page + 2 + 2 * count);
    for (int b = 4; b < itemSize_; ++b) {
      if (file_[last + b] != '\0') {
        problem(where + ": right-most item has a non-zero record or key");
        break;
      }
    }
    // The first child decides. A zero child later in an inner page is reported as not a page.
    const bool leaf = children[0] == 0;
    if (leaf) {
      // The first leaf reached fixes the level that every later leaf must share.
      if (leafLevel_ < 0) leafLevel_ = level;
      if (level != leafLevel_) problem(where + ": leaf at depth " + std::to_string(level));
      for (std::uint32_t c : children) {
        if (c != 0) problem(where + ": leaf with a non-zero child");
      }
      report_.depth = leafLevel_ + 1;
    }
    for (int i = 0; i <= count; ++i) {
      if (!leaf) {
        if (!isPage(children[i])) {
          problem(where + ": child " + std::to_string(children[i]) + " is not a page");
        } else if (level + 1 > 64) {
          problem(where + " is too deep");
        } else {
          walk(children[i], level + 1, false);
        }
      }
      if (i < count) addEntry(page + u16(page + 2 + 2 * i), where);
    }
  }

  void addEntry(std::size_t item, const std::string& where) {
    WalkedEntry entry{std::string(file_.substr(item + 8, keySize_)), u32(item + 4)};
    if (entry.record == 0) problem(where + ": record number 0");
    if (!report_.entries.empty()) {
      const WalkedEntry& before = report_.entries.back();
      // Keys compared as unsigned bytes, then the record number.
      const int c = std::string_view(before.key).compare(entry.key);
      // The entry before may come from another page, so order is checked across the whole tree. By
      // default a repeated key and record pair counts as out of order.
      const bool ordered =
          c < 0 || (c == 0 && (options_.anyEqualKeyOrder || before.record < entry.record));
      if (!ordered)
        problem(where + ": entry for record " + std::to_string(entry.record) + " out of order");
    }
    // Added even when out of order, so the next entry is compared with this one. It must come
    // last, because growing the vector can invalidate the reference to the entry before.
    report_.entries.push_back(std::move(entry));
  }

  std::string_view file_;
  const WalkOptions& options_;
  WalkReport& report_;
  std::vector<bool> visited_;
  std::uint32_t root_ = 0;
  int keySize_ = 0;
  int itemSize_ = 0;
  int maxItem_ = 0;
  int halfPage_ = 0;
  int leafLevel_ = -1;
};

}  // namespace

// Keys are copied into the report, so it may outlive the bytes of the file.
WalkReport walkNtx(std::string_view file, const WalkOptions& options) {
  WalkReport report;
  Walker(file, options, report).run();
  return report;
}

std::string describe(const WalkReport& report) {
  std::string text;
  for (const std::string& p : report.problems) text += p + "\n";
  return text;
}

}  // namespace folian::testing
