// Insertion and removal: the textbook B-tree, written through page by page.
//
// Write order. Every page write is a whole, well-formed page, so a change cut short leaves a file
// any reader can walk; what it may leave is a tree in between two states, and the order of the
// writes makes every such tree detectable:
//   - new pages are written before the pages that refer to them, and the header (root and
//     version) last;
//   - a page that receives keys is written before the page that gives them up, so a tree cut
//     short repeats an entry or a page (refused at open) rather than losing one;
//   - a split writes the shortened page before its parent, so the tree cut short has fewer
//     entries than either the state before or the state after.
// The table compares the entry count with its records at open, which catches the rest.

#include <cstring>
#include <string>

#include "data/entry_digest.h"
#include "data/ntx.h"
#include "data/ntx_impl.h"

namespace folian::data {

using ntx::Page;

namespace {

std::string num(std::uint64_t value) {
  return std::to_string(value);
}

}  // namespace

bool NtxIndex::Impl::findPath(std::string_view key, std::uint32_t record, Path& path) const {
  std::shared_ptr<Page> page = load(header.root);
  for (;;) {
    if (path.size() >= std::size_t(depth)) {
      corrupt("page at offset " + num(page->offset) + " lies below the leaves of the index");
    }
    const int pos = ntx::lowerBound(layout, *page, key.data(), record);
    path.push_back({page, pos});
    if (pos < ntx::pageCount(*page) &&
        ntx::compareEntry(ntx::keyAt(*page, pos), ntx::recordAt(*page, pos), key.data(), record,
                          layout.keySize) == 0) {
      return true;
    }
    if (ntx::isLeaf(*page)) return false;
    page = loadChild(*page, pos);
  }
}

bool NtxIndex::Impl::findAmongEqual(const std::shared_ptr<Page>& page, std::string_view key,
                                    std::uint32_t record, Path& path) const {
  if (path.size() >= std::size_t(depth)) {
    corrupt("page at offset " + num(page->offset) + " lies below the leaves of the index");
  }
  const auto keySize = static_cast<std::size_t>(layout.keySize);
  const int count = ntx::pageCount(*page);
  // Children lo..hi may hold the key: those around the keys equal to it.
  int i = ntx::lowerBoundPrefix(layout, *page, key);
  for (;; ++i) {
    if (!ntx::isLeaf(*page)) {
      path.push_back({page, i});
      if (findAmongEqual(loadChild(*page, i), key, record, path)) return true;
      path.pop_back();
    }
    if (i >= count || std::memcmp(ntx::keyAt(*page, i), key.data(), keySize) != 0) return false;
    if (ntx::recordAt(*page, i) == record) {
      path.push_back({page, i});
      return true;
    }
  }
}

bool NtxIndex::Impl::locate(std::string_view key, std::uint32_t record, Path& path) const {
  if (recordOrdered) return findPath(key, record, path);
  path.clear();
  if (findAmongEqual(load(header.root), key, record, path)) return true;
  // Not there: the place it would take, where the search by (key, record) leads. In a run of
  // equal keys out of record order that place still lies among the equal keys, so the keys
  // stay in order.
  path.clear();
  findPath(key, record, path);
  return false;
}

void NtxIndex::Impl::insert(std::string_view key, std::uint32_t record) {
  checkUsable();
  checkKey(key, record);
  Path path;
  if (locate(key, record, path)) {
    fail(DataError::Kind::kInvalidArgument,
         "already holds record " + num(record) + " under key \"" + std::string(key) + "\"");
  }
  guarded([&] {
    insertAlong(path, key, record);
    writeHeaderChange();
  });
  ++count;
  digest += entryHash(key, record);
}

void NtxIndex::Impl::insertAlong(Path& path, std::string_view key, std::uint32_t record) {
  // The entry to place at the current level, with the pages on either side of it.
  std::string carryKey(key);
  std::uint32_t carryRecord = record;
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (std::size_t level = path.size(); level-- > 0;) {
    Page& page = *path[level].page;
    const int pos = path[level].pos;
    if (ntx::pageCount(page) < layout.maxItem) {
      ntx::insertAt(layout, page, pos, left, carryRecord, carryKey.data());
      ntx::setChild(page, pos + 1, right);
      write(page);
      return;
    }
    // Full: share the keys out over this page and a new right sibling, and carry the middle
    // key up.
    ntx::Run run;
    run.addPage(layout, page);
    run.insertKey(layout, pos, carryRecord, carryKey.data(), right);
    const int middle = run.size() / 2;
    const std::shared_ptr<Page> sibling = allocate();
    ntx::fillPage(layout, *sibling, run, middle + 1, run.size());
    ntx::fillPage(layout, page, run, 0, middle);
    write(*sibling);
    write(page);
    ++stats.splits;
    carryKey.assign(run.keyAt(layout, middle), layout.keySize);
    carryRecord = run.records[middle];
    left = page.offset;
    right = sibling->offset;
  }
  const std::shared_ptr<Page> root = allocate();
  ntx::setChild(*root, 0, left);
  ntx::appendKey(layout, *root, carryRecord, carryKey.data(), right);
  write(*root);
  header.root = root->offset;
  ++depth;
  ++stats.rootSplits;
}

void NtxIndex::Impl::remove(std::string_view key, std::uint32_t record) {
  checkUsable();
  checkKey(key, record);
  Path path;
  if (!locate(key, record, path)) {
    corrupt("has no entry for record " + num(record) + " under key \"" + std::string(key) + "\"");
  }
  guarded([&] {
    removeAlong(path);
    writeHeaderChange();
  });
  --count;
  digest -= entryHash(key, record);
}

void NtxIndex::Impl::removeAlong(Path& path) {
  const std::size_t found = path.size() - 1;
  if (!ntx::isLeaf(*path[found].page)) {
    // A key in a branch page gives way to its in-order predecessor, the last key of the
    // right-most leaf below its left child; that leaf then loses the key.
    std::shared_ptr<Page> page = loadChild(*path[found].page, path[found].pos);
    while (!ntx::isLeaf(*page)) {
      if (path.size() >= std::size_t(depth)) {
        corrupt("page at offset " + num(page->offset) + " lies below the leaves of the index");
      }
      const int last = ntx::pageCount(*page);
      path.push_back({page, last});
      page = loadChild(*page, last);
    }
    const int last = ntx::pageCount(*page) - 1;
    path.push_back({page, last});
    Page& branch = *path[found].page;
    ntx::setEntry(layout, branch, path[found].pos, ntx::recordAt(*page, last),
                  ntx::keyAt(*page, last));
    write(branch);
  }
  ntx::removeAt(layout, *path.back().page, path.back().pos);
  rebalance(path, path.size() - 1);
}

void NtxIndex::Impl::rebalance(Path& path, std::size_t level) {
  for (;; --level) {
    Page& page = *path[level].page;
    if (level == 0) {
      if (ntx::pageCount(page) == 0 && !ntx::isLeaf(page)) {
        // The root emptied: its only child is the new root; the old page becomes unreachable.
        header.root = ntx::childAt(page, 0);
        freedByChange.push_back(page.offset);
        --depth;
        ++stats.rootShrinks;
      } else {
        write(page);
      }
      return;
    }
    if (ntx::pageCount(page) >= layout.halfPage) {
      write(page);
      return;
    }
    Page& parent = *path[level - 1].page;
    const int at = path[level - 1].pos;
    std::shared_ptr<Page> left = at > 0 ? loadChild(parent, at - 1) : nullptr;
    if (left && ntx::pageCount(*left) > layout.halfPage) {
      // Rotate right: the separator comes down in front, the left sibling's last key goes up.
      const int last = ntx::pageCount(*left) - 1;
      ntx::insertAt(layout, page, 0, ntx::childAt(*left, last + 1), ntx::recordAt(parent, at - 1),
                    ntx::keyAt(parent, at - 1));
      ntx::setEntry(layout, parent, at - 1, ntx::recordAt(*left, last), ntx::keyAt(*left, last));
      ntx::removeWithRightChild(layout, *left, last);
      write(page);
      write(parent);
      write(*left);
      ++stats.borrows;
      return;
    }
    std::shared_ptr<Page> right = at < ntx::pageCount(parent) ? loadChild(parent, at + 1) : nullptr;
    if (right && ntx::pageCount(*right) > layout.halfPage) {
      // Rotate left: the separator goes to the end, the right sibling's first key goes up.
      ntx::appendKey(layout, page, ntx::recordAt(parent, at), ntx::keyAt(parent, at),
                     ntx::childAt(*right, 0));
      ntx::setEntry(layout, parent, at, ntx::recordAt(*right, 0), ntx::keyAt(*right, 0));
      ntx::removeAt(layout, *right, 0);
      write(page);
      write(parent);
      write(*right);
      ++stats.borrows;
      return;
    }
    if (left) {
      mergeInto(*left, page, parent, at - 1);
    } else {
      mergeInto(page, *right, parent, at);
    }
  }
}

void NtxIndex::Impl::mergeInto(Page& left, Page& right, Page& parent, int separator) {
  // Both pages are at most half full, so the separator and both fit in one page.
  if (ntx::pageCount(left) + ntx::pageCount(right) + 1 > layout.maxItem) {
    corrupt("pages at offsets " + num(left.offset) + " and " + num(right.offset) +
            " are too full to merge");
  }
  ntx::appendKey(layout, left, ntx::recordAt(parent, separator), ntx::keyAt(parent, separator),
                 ntx::childAt(right, 0));
  for (int i = 0; i < ntx::pageCount(right); ++i) {
    ntx::appendKey(layout, left, ntx::recordAt(right, i), ntx::keyAt(right, i),
                   ntx::childAt(right, i + 1));
  }
  ntx::removeWithRightChild(layout, parent, separator);
  write(left);
  freedByChange.push_back(right.offset);
  ++stats.merges;
}

}  // namespace folian::data
