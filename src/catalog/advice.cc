/*
 * Turns a remedy code into one sentence for the user, naming the folian-admin command or the
 * action that mends the fault.
 */
#include "catalog/advice.h"

namespace folian::catalog {

std::string adviceFor(data::DataError::Remedy remedy, const std::filesystem::path& folder,
                      const std::filesystem::path& file) {
  using Remedy = data::DataError::Remedy;
  // An empty folder stands for the current one, so the command still gets its argument:
  // "folian-admin reindex ." for example.
  const std::string dir = folder.empty() ? "." : folder.string();
  // Names just the last part of the path: REGULAR.DBF for /books/REGULAR.DBF.
  const std::string name = file.empty() ? "the table" : file.filename().string();
  switch (remedy) {
    case Remedy::kNone:
      return "";
    case Remedy::kRebuildIndexes:
      return "'folian-admin reindex " + dir + "' rebuilds the indexes from the tables.";
    case Remedy::kRepairTable:
      return "'folian-admin repair " + dir + "' mends the table, keeping every record; then '" +
             "folian-admin check " + dir + "' tells whether anything else is wrong.";
    case Remedy::kRestoreTable:
      return "Restore " + name + " from a backup copy; 'folian-admin check " + dir +
             "' lists every problem of the catalog.";
    case Remedy::kFinishInit:
      return "'folian-admin init " + dir + "' again finishes creating the catalog.";
    case Remedy::kCreateCatalog:
      return "'folian-admin init " + dir + "' creates a new, empty catalog there.";
    case Remedy::kLeaveOther:
      return "Leave the other program first, then try again.";
    case Remedy::kRemoveLeftover:
      return "Remove " + name + " (nothing needs it); the next export or listing of that name " +
             "removes it too.";
  }
  // The switch has no default, so compilers can warn when a new remedy lacks a sentence; a value
  // outside the enumeration gets no advice.
  return "";
}

}  // namespace folian::catalog
