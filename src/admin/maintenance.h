#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/file.h"

namespace folian::admin {

// Every file the commands below write is opened through one of these (tests hand in files that
// fail or end the process at a chosen write).
using FileOpener = std::function<std::unique_ptr<data::File>(const std::filesystem::path&,
                                                             data::OpenMode, bool lock)>;
inline std::unique_ptr<data::File> openRealFile(const std::filesystem::path& path,
                                                data::OpenMode mode, bool lock) {
  return data::openFile(path, mode, lock);
}

// The maintenance work of folian-admin on the seven files of a catalog folder. Every command
// that writes takes the same locks as FOLIAN and is refused (kLocked) while another program,
// such as a FOLIAN session on the catalog, has any of the files it would change.

// Creates UTILITY.DBF (rows COMPUTER and REGULAR, no dates), REGULAR.DBF, COMPUTER.DBF and the
// four indexes in `directory` (created when missing); with `sample`, fills both catalogs with
// the sample collection. The files are written under temporary names and renamed into place
// once all are durable, under a journal: a run cut off before the journal's commit leaves no
// catalog file (its temporaries are removed by the next run), one cut off after it is
// finished by the next run. Refuses (DataError kInvalidArgument listing them) when any of the
// files exists, and then creates nothing. Returns what it did.
std::string initCatalogs(const std::filesystem::path& directory, bool sample,
                         const FileOpener& open = openRealFile);

// One problem check found: what is wrong (the file and the fact), and what mends it.
struct Problem {
  std::string text;
  data::DataError::Remedy remedy = data::DataError::Remedy::kNone;
  std::filesystem::path file;
};

// Verifies every table and index: headers, every record's flag, index order, one key per
// record, keys equal to their fields, the field each index is keyed on; and temporary files
// that a cut-off pack, rebuild or init left. Returns the problems; empty when all is well.
std::vector<Problem> checkCatalogs(const std::filesystem::path& directory);
// The texts of `problems`, one a line.
std::vector<std::string> problemLines(const std::vector<Problem>& problems);
// The advice for `problems`: one line for each remedy they need, in the order first needed.
std::vector<std::string> adviceLines(const std::vector<Problem>& problems,
                                     const std::filesystem::path& directory);

// Rebuilds the four indexes from their tables, reading nothing of the old index files (and
// finishing or clearing a cut-off pack first). Returns one line per index rebuilt.
std::vector<std::string> reindexCatalogs(const std::filesystem::path& directory,
                                         const FileOpener& open = openRealFile);

// Mends what can be mended exactly in each table's header and end, keeping every record:
//   - bytes of a record cut off part way after the last whole record are removed;
//   - whole records after the header's count are counted again when an index holds keys for
//     them or they hold anything but blanks (the count was damaged); blank records no index
//     knows (an append cut off before its count) are removed;
//   - a header length or record length that disagrees with the field descriptors is set from
//     them when the file's size then fits the records exactly; a count the file cannot hold is
//     set to the whole records it holds.
// Returns one line per change made; throws when a table cannot be read at all.
std::vector<std::string> repairTables(const std::filesystem::path& directory,
                                      const FileOpener& open = openRealFile);

}  // namespace folian::admin
