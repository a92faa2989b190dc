// NtxIndex::Cursor: an in-order walk that keeps the pages of its path, so moving within a leaf
// touches no cache and a full walk reads each page once.

#include <cassert>

#include "data/ntx.h"
#include "data/ntx_impl.h"

namespace folian::data {

using ntx::Page;

// The path from the root to the current entry. In every step but the last, pos is the child
// descended into; in the last, pos is the current key. An empty path is an invalid cursor.
struct NtxIndex::Cursor::State {
  using Step = NtxIndex::Impl::Step;
  const NtxIndex::Impl* index = nullptr;
  NtxIndex::Impl::Path path;
  IndexEntry entry;
  // The leaf the walk left last, read into again for the next leaf it enters.
  std::shared_ptr<Page> spare;

  void push(std::shared_ptr<Page> page, int pos) {
    if (path.size() >= std::size_t(index->depth)) {
      index->corrupt("page at offset " + std::to_string(page->offset) +
                     " lies below the leaves of the index");
    }
    path.push_back({std::move(page), pos});
  }

  // Descends from child `i` of the last step to the first (or last) entry of that subtree.
  void descend(int i, bool toFirst) {
    std::shared_ptr<Page> page = loadChild(*path.back().page, i);
    while (!ntx::isLeaf(*page)) {
      const int pos = toFirst ? 0 : ntx::pageCount(*page);
      push(page, pos);
      page = loadChild(*page, pos);
    }
    const int pos = toFirst ? 0 : ntx::pageCount(*page) - 1;
    push(std::move(page), pos);
  }

  // Child i of `parent`, the page below the last step: a leaf is passed once by a walk, the
  // pages above are met again and again, so only they go through the cache.
  std::shared_ptr<Page> loadChild(const Page& parent, int i) {
    if (path.size() + 1 == std::size_t(index->depth)) {
      return index->loadPassing(parent, i, std::move(spare));
    }
    return index->loadChild(parent, i);
  }

  // Drops the last step; a leaf is kept to be read into again.
  void leave() {
    if (ntx::isLeaf(*path.back().page)) spare = std::move(path.back().page);
    path.pop_back();
  }

  // After the last step ran off the end of its page: up to the first ancestor with a key next.
  void ascendForward() {
    leave();
    while (!path.empty() && path.back().pos >= ntx::pageCount(*path.back().page)) {
      path.pop_back();
    }
  }

  void ascendBackward() {
    leave();
    while (!path.empty() && path.back().pos == 0) path.pop_back();
    if (!path.empty()) --path.back().pos;
  }

  void loadEntry() {
    if (path.empty()) return;
    const Step& step = path.back();
    entry.key.assign(ntx::keyAt(*step.page, step.pos), index->layout.keySize);
    entry.record = ntx::recordAt(*step.page, step.pos);
  }

  void next() {
    Step& step = path.back();
    if (!ntx::isLeaf(*step.page)) {
      ++step.pos;
      descend(step.pos, true);
    } else if (++step.pos >= ntx::pageCount(*step.page)) {
      ascendForward();
    }
    loadEntry();
  }

  void forEachRun(const std::function<std::size_t(std::span<const EntryView> run)>& visit) {
    const auto keySize = static_cast<std::size_t>(index->layout.keySize);
    std::vector<EntryView> run(static_cast<std::size_t>(index->layout.maxItem));
    while (!path.empty()) {
      Step& step = path.back();
      const Page& page = *step.page;
      const bool leaf = ntx::isLeaf(page);
      // Between two leaves a walk meets one key of the page above.
      const int end = leaf ? ntx::pageCount(page) : step.pos + 1;
      std::size_t size = 0;
      for (int i = step.pos; i < end; ++i) {
        run[size++] = {std::string_view(ntx::keyAt(page, i), keySize), ntx::recordAt(page, i)};
      }
      const std::size_t taken = visit(std::span<const EntryView>(run.data(), size));
      if (taken < size) {
        step.pos += static_cast<int>(taken);
        loadEntry();
        return;
      }
      step.pos = end;
      if (leaf) {
        ascendForward();
      } else {
        descend(step.pos, true);
      }
    }
  }

  void prev() {
    Step& step = path.back();
    if (!ntx::isLeaf(*step.page)) {
      descend(step.pos, false);
    } else if (--step.pos < 0) {
      ascendBackward();
    }
    loadEntry();
  }

  // Positions on the first entry whose key is >= prefix over the prefix's length.
  void seek(std::string_view prefix) {
    std::shared_ptr<Page> page = index->load(index->header.root);
    for (;;) {
      const int pos = ntx::lowerBoundPrefix(index->layout, *page, prefix);
      push(page, pos);
      if (ntx::isLeaf(*page)) break;
      page = index->loadChild(*page, pos);
    }
    if (path.back().pos >= ntx::pageCount(*path.back().page)) ascendForward();
    loadEntry();
  }
};

bool NtxIndex::Cursor::valid() const {
  return state_ && !state_->path.empty();
}

const IndexEntry& NtxIndex::Cursor::entry() const {
  assert(valid());
  return state_->entry;
}

void NtxIndex::Cursor::next() {
  if (!valid()) return;
  // Copies of a cursor move independently.
  if (state_.use_count() > 1) state_ = std::make_shared<State>(*state_);
  state_->next();
}

void NtxIndex::Cursor::forEachRun(
    const std::function<std::size_t(std::span<const EntryView> run)>& visit) {
  if (!valid()) return;
  if (state_.use_count() > 1) state_ = std::make_shared<State>(*state_);
  state_->forEachRun(visit);
}

void NtxIndex::Cursor::prev() {
  if (!valid()) return;
  if (state_.use_count() > 1) state_ = std::make_shared<State>(*state_);
  state_->prev();
}

NtxIndex::Cursor NtxIndex::first() const {
  return seek("");
}

NtxIndex::Cursor NtxIndex::seek(std::string_view key) const {
  impl_->checkUsable();
  Cursor cursor;
  cursor.state_ = std::make_shared<Cursor::State>();
  cursor.state_->index = impl_.get();
  cursor.state_->path.reserve(std::size_t(impl_->depth));
  cursor.state_->seek(key);
  return cursor;
}

NtxIndex::Cursor NtxIndex::find(std::string_view key, std::uint32_t record) const {
  impl_->checkUsable();
  Cursor cursor;
  if (key.size() != std::size_t(impl_->layout.keySize) || record == 0) return cursor;
  cursor.state_ = std::make_shared<Cursor::State>();
  cursor.state_->index = impl_.get();
  if (!impl_->locate(key, record, cursor.state_->path)) {
    cursor.state_.reset();
    return cursor;
  }
  cursor.state_->loadEntry();
  return cursor;
}

}  // namespace folian::data
