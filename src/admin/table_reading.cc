/*
 * Opens a catalog's table read-only for the admin commands, and words their message about a write
 * whose journal is still there, giving the journal's file name without its folder.
 */
#include "admin/table_reading.h"

#include "data/write_journal.h"

namespace folian::admin {

data::DbfFile openTableForReading(data::Env& env, const std::filesystem::path& path) {
  return data::DbfFile::open(env.openFile(path, data::OpenMode::kRead, true));
}

std::string cutOffWrite(const std::filesystem::path& path) {
  return "a write of a record was cut off (its journal " +
         data::writeJournalPath(path).filename().string() +
         " holds it); opening the table takes it back";
}

}  // namespace folian::admin
