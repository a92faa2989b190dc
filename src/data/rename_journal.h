#pragma once

// The journal of a group of renames that must happen all or none: a pack's new table and
// indexes, an init's seven catalog files, a restore's files. Each file is written in full under
// a temporary name beside its final one; the journal names every rename before the first
// temporary exists, and is committed once all of them are durable. A run cut off before the
// commit is cleared (the temporaries removed), one cut off after it is finished (the renames
// made, and the files it removes removed), by whoever opens the files next.
//
// The journal is a text file of lines, each ended by '\n':
//
//   LINE                   MEANING
//   TEMPORARY<TAB>FINAL    one rename: two file names in the journal's own folder, TEMPORARY
//                          being FINAL followed by the run's suffix (".pack-new", ".init-new")
//   <TAB>FINAL             a file of the journal's folder that the run removes (a restore's
//                          folder holds no such file once it is finished)
//   commit                 every temporary is durable: the renames are to be finished
//
// A line cut off (no '\n' yet), a line of any other form and a rename of any other names are
// ignored, so a damaged journal can move nothing but its own temporaries onto their names; only
// a run that removes files (a restore's) has its removals made, so a damaged journal of a pack or
// an init removes nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/env.h"
#include "data/file.h"

namespace folian::data {

// One rename of a journal: a temporary file written in full onto its final name.
struct Rename {
  std::filesystem::path temporary;
  std::filesystem::path final;
};

// The journal's lines for `renames` and `removals`, without the commit.
std::string journalText(const std::vector<Rename>& renames,
                        const std::vector<std::filesystem::path>& removals = {});

// What a journal holds: its renames (only FINAL + `suffix` onto FINAL, in the journal's folder),
// the files it removes and whether it was committed.
struct JournalContents {
  std::vector<Rename> renames;
  std::vector<std::filesystem::path> removals;
  bool committed = false;
};
JournalContents readRenameJournal(Env& env, const std::filesystem::path& journal,
                                  std::string_view suffix);

// A journal being written by a run.
class RenameJournal {
 public:
  // Creates the journal at `path` naming `renames` (and the files `removals` that the run
  // removes once committed) and makes it durable, its folder too. Throws DataError; the journal
  // file may then be left, for abandonRenames().
  RenameJournal(Env& env, const std::filesystem::path& path, const std::vector<Rename>& renames,
                const std::vector<std::filesystem::path>& removals = {});
  // Every temporary is durable: adds the commit line and makes it durable.
  void commit();

 private:
  std::unique_ptr<File> file_;
  std::uint64_t end_ = 0;
};

// Renames the temporary `from` onto `to`. Throws DataError (kIOError) naming `to`.
void renameInto(Env& env, const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the journal of a run whose renames are all made. Throws DataError (kIOError).
void removeJournal(Env& env, const std::filesystem::path& journal);

// A run that failed before its commit: removes its temporaries and its journal where they are
// (what cannot be removed is cleared by the next run).
void abandonRenames(Env& env, const std::filesystem::path& journal,
                    const std::vector<Rename>& renames);

// Settles what a cut-off run left under the journal at `journal`, when there is one: calls
// settle(rename, committed) for each rename whose temporary is still there (it renames the
// temporary into place when committed, else removes it); when committed, and with
// Removals::kMade, removes the files the journal removes; then removes the journal, the folder made
// durable before and after. Throws DataError.
struct Settled {
  bool found = false;      // there was a journal
  bool committed = false;  // and it was committed: the run was finished
};
// Whether a run's journal may remove files.
enum class Removals { kIgnored, kMade };
Settled settleRenameJournal(Env& env, const std::filesystem::path& journal, std::string_view suffix,
                            const std::function<void(const Rename&, bool committed)>& settle,
                            Removals removals = Removals::kIgnored);

}  // namespace folian::data
