#pragma once

// The state of one open index, shared by the files that implement NtxIndex.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/ntx.h"
#include "data/ntx_cache.h"
#include "data/ntx_format.h"
#include "data/ntx_key.h"
#include "data/ntx_page.h"

namespace folian::data {

// Pages kept in memory per open index: enough for every path and its siblings many times over.
inline constexpr std::size_t kPageCacheSize = 256;

struct NtxIndex::Impl {
  Impl();
  ~Impl();

  std::unique_ptr<File> file;
  // The pages the file held when it was opened, read in place where the file can be mapped (a
  // page read is then a copy, not a system call); pages allocated since are read from the file.
  std::unique_ptr<FileMapping> mapping;
  ntx::Header header;
  ntx::Layout layout;
  ntx::KeyExpression key;
  std::uint64_t fileSize = 0;  // includes pages allocated since open
  std::uint64_t count = 0;
  int depth = 1;        // levels; the leaves are at level depth - 1
  bool walked = false;  // verifyTree has run: count, depth, digest and recordOrdered hold
  bool broken = false;
  // Equal keys stand in ascending record order throughout, as this engine writes them; files
  // from other writers may hold them in any order, and a search for one entry then looks
  // through all of its key's entries.
  bool recordOrdered = true;
  std::uint64_t digest = 0;  // entryHash summed over every entry (see entry_digest.h)
  // Pages that changes made since open left unreachable; new pages are taken from here first,
  // so a session of edits does not grow the file by a page per merge. Only pages freed by a
  // finished change are here: until its last write, a freed page may still be reachable.
  std::vector<std::uint32_t> reusable;
  std::vector<std::uint32_t> freedByChange;  // by the change in progress
  Stats stats;
  mutable ntx::PageCache cache{kPageCacheSize};
  mutable ntx::PageReader reader;

  // While a write step stages its changes (NtxIndex::beginStaging): the pages written since, the
  // header's change, and what the index was before, to go back to.
  struct Staged {
    std::map<std::uint32_t, std::shared_ptr<const ntx::Page>> pages;
    bool headerChanged = false;
    ntx::Header header;
    std::uint64_t fileSize = 0;
    std::uint64_t count = 0;
    std::uint64_t digest = 0;
    int depth = 1;
    bool recordOrdered = true;
    std::vector<std::uint32_t> reusable;
    Stats stats;
  };
  std::optional<Staged> staged;

  // One page on the way from the root: the page and the position taken in it (the child index
  // descended into, or the key index in the last page).
  struct Step {
    std::shared_ptr<ntx::Page> page;
    int pos = 0;
  };
  using Path = std::vector<Step>;

  [[noreturn]] void fail(DataError::Kind kind, const std::string& message) const;
  [[noreturn]] void corrupt(const std::string& message) const {
    fail(DataError::Kind::kCorruption, message);
  }

  // The page at `offset`, checked as it is read (see ntx::checkPage).
  std::shared_ptr<ntx::Page> load(std::uint32_t offset) const;
  // Reads the page at `offset` into `page` and checks it, without the cache.
  void readChecked(std::uint32_t offset, ntx::Page& page) const;
  // Child i of `parent`, which as a page below the root must hold at least one key.
  std::shared_ptr<ntx::Page> loadChild(const ntx::Page& parent, int i) const;
  // The same for a walk that passes the page once (a leaf met in order): read into `spare` when
  // nothing else holds that page (or into a new one) without entering the cache, so a long
  // walk neither pushes the pages in use out of the cache nor allocates a page at every step;
  // during a write step, through the cache and the staging.
  std::shared_ptr<ntx::Page> loadPassing(const ntx::Page& parent, int i,
                                         std::shared_ptr<ntx::Page> spare) const;
  // `child` (of `parent`), refused when it holds no keys.
  std::shared_ptr<ntx::Page> checkedChild(const ntx::Page& parent,
                                          std::shared_ptr<ntx::Page> child) const;
  // A new empty page: a reusable one, or one at the end of the file (written by the caller).
  std::shared_ptr<ntx::Page> allocate();
  void write(const ntx::Page& page);
  // Moves the version counter and writes it with the root offset: the last write of a change.
  void writeHeaderChange();
  // The header bytes a change writes: the version counter and the root offset, from offset 2.
  static constexpr std::uint64_t kHeaderChangeOffset = 2;
  std::string headerChangeBytes() const;

  void checkUsable() const;
  void checkKey(std::string_view key, std::uint32_t record) const;
  // Walks the whole tree once: each page reachable once, leaves all at one depth, entries in
  // order. Sets count, depth, digest and recordOrdered, and walked.
  void verifyTree();
  // The same walk in steps: each walkSome reads at most `pages` more pages; true once done.
  void beginWalk();
  bool walkSome(std::uint64_t pages);

  // Finds the entry (key, record) wherever it stands among its equal keys. Returns true iff it is
  // there; the path then ends at it (see findPath), else in the leaf where it would go.
  bool locate(std::string_view key, std::uint32_t record, Path& path) const;

  // Changes, in ntx_update.cc.
  void insert(std::string_view key, std::uint32_t record);
  void remove(std::string_view key, std::uint32_t record);

 private:
  class PageWindow;
  class TreeVerifier;
  std::unique_ptr<TreeVerifier> verifier;  // while a walk is under way
  // Descends from the root towards (key, record). Returns true iff the entry is in the tree; it
  // is then the key at the last step. Otherwise the path ends in the leaf where it would go.
  bool findPath(std::string_view key, std::uint32_t record, Path& path) const;
  // The same search through every entry of `key` in the subtree of `page`, whatever their
  // record order; on success the path ends at the entry.
  bool findAmongEqual(const std::shared_ptr<ntx::Page>& page, std::string_view key,
                      std::uint32_t record, Path& path) const;
  // Runs a change that writes pages. When it fails part-way, the pages in memory may be ahead of
  // the file, so the index refuses further use rather than build on them.
  template <typename Change>
  void guarded(Change&& change) {
    try {
      change();
    } catch (...) {
      // A staged change wrote nothing: dropStaged() puts the index back.
      broken = !staged.has_value();
      cache.clear();
      reader.clear();
      freedByChange.clear();
      throw;
    }
    reusable.insert(reusable.end(), freedByChange.begin(), freedByChange.end());
    freedByChange.clear();
  }
  void insertAlong(Path& path, std::string_view key, std::uint32_t record);
  void removeAlong(Path& path);
  void rebalance(Path& path, std::size_t level);
  void mergeInto(ntx::Page& left, ntx::Page& right, ntx::Page& parent, int separator);
};

}  // namespace folian::data
