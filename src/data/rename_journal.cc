/*
 * Writes, reads back and settles the text journal behind an all-or-none group of renames.
 * Constructing the journal makes the names durable, and a later commit appends one line that turns
 * a cut-off run from one to clear into one to finish. Settling parses what is left, hands each
 * rename still pending to the caller's callback with that verdict, and removes the journal last.
 */
#include "data/rename_journal.h"

#include "data/error.h"

namespace folian::data {

namespace {

namespace fs = std::filesystem;

// Holds no tab, unlike every line journalText() writes, so neither can be taken for the other.
constexpr std::string_view kCommitLine = "commit";

}  // namespace

// Writes file names without their folders; readRenameJournal() puts the journal's own folder back
// in front.
std::string journalText(const std::vector<Rename>& renames, const std::vector<fs::path>& removals) {
  std::string text;
  for (const Rename& rename : renames) {
    text += rename.temporary.filename().string() + '\t' + rename.final.filename().string() + '\n';
  }
  for (const fs::path& removal : removals) text += '\t' + removal.filename().string() + '\n';
  return text;
}

JournalContents readRenameJournal(Env& env, const fs::path& journal, std::string_view suffix) {
  const std::string text = readWholeFile(env, journal);
  JournalContents contents;
  std::size_t start = 0;
  // Text after the last '\n' is never looked at, so a commit cut off as "comm" leaves the journal
  // uncommitted.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line == kCommitLine) {
      contents.committed = true;
      break;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string temporary = line.substr(0, tab), final = line.substr(tab + 1);
    // Only "NAME" + suffix onto "NAME" in the journal's own folder: a damaged journal can move
    // nothing else.
    if (final.empty() || final.find('/') != std::string::npos || final == "." || final == "..") {
      continue;
    }
    if (temporary.empty()) {
      contents.removals.push_back(journal.parent_path() / final);
      continue;
    }
    // With suffix ".pack-new", "A.pack-new" onto "A" passes and "B.pack-new" onto "A" is skipped.
    if (temporary != final + std::string(suffix)) continue;
    contents.renames.push_back({journal.parent_path() / temporary, journal.parent_path() / final});
  }
  return contents;
}

RenameJournal::RenameJournal(Env& env, const fs::path& path, const std::vector<Rename>& renames,
                             const std::vector<fs::path>& removals)
    : file_(env.openFile(path, OpenMode::kCreate, false)) {
  const std::string text = journalText(renames, removals);
  file_->writeAt(0, text.data(), text.size());
  file_->sync();
  // Syncing the file covers its contents; its name in the folder needs a sync of its own.
  env.syncFolder(path.parent_path());
  end_ = text.size();
}

void RenameJournal::commit() {
  const std::string commit = std::string(kCommitLine) + '\n';
  file_->writeAt(end_, commit.data(), commit.size());
  file_->sync();
  end_ += commit.size();
}

void renameInto(Env& env, const fs::path& from, const fs::path& to) {
  std::error_code error;
  env.rename(from, to, error);
  if (error) {
    throw DataError(
        DataError::Kind::kIOError, to,
        "cannot rename " + from.filename().string() + " into place: " + error.message());
  }
}

void removeJournal(Env& env, const fs::path& journal) {
  std::error_code error;
  env.remove(journal, error);
  if (error) {
    throw DataError(DataError::Kind::kIOError, journal,
                    "cannot remove the journal: " + error.message());
  }
}

void abandonRenames(Env& env, const fs::path& journal, const std::vector<Rename>& renames) {
  // The journal goes last, so an interruption here still leaves the remaining temporaries named.
  for (const Rename& rename : renames) removeQuietly(env, rename.temporary);
  removeQuietly(env, journal);
}

Settled settleRenameJournal(Env& env, const fs::path& journal, std::string_view suffix,
                            const std::function<void(const Rename&, bool committed)>& settle,
                            Removals removals) {
  if (!fileExists(env, journal)) return {};
  const JournalContents contents = readRenameJournal(env, journal, suffix);
  for (const Rename& rename : contents.renames) {
    // A temporary that is gone needs no settling, so an interrupted settling can be run again.
    if (fileExists(env, rename.temporary)) settle(rename, contents.committed);
  }
  if (contents.committed && removals == Removals::kMade) {
    for (const fs::path& removal : contents.removals) {
      std::error_code error;
      env.remove(removal, error);
      if (error) {
        throw DataError(DataError::Kind::kIOError, removal, "cannot remove: " + error.message());
      }
    }
  }
  const fs::path folder = journal.parent_path();
  // The renames and removals must be durable before the journal goes, or a crash could lose them
  // with nothing left to redo them.
  env.syncFolder(folder);
  removeJournal(env, journal);
  env.syncFolder(folder);
  return {true, contents.committed};
}

}  // namespace folian::data
