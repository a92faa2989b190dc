#pragma once

#include <filesystem>
#include <string>

#include "data/env.h"

namespace folian::admin {

// Creates UTILITY.DBF (rows COMPUTER and REGULAR, no dates), REGULAR.DBF, COMPUTER.DBF and the
// four indexes in `directory` (created when missing); with `sample`, fills both catalogs with
// the sample collection. The files are written under temporary names and renamed into place
// once all are durable, under a rename journal (data/rename_journal.h): a run cut off before
// the journal's commit leaves no catalog file (its temporaries are removed by the next run),
// one cut off after it is finished by the next run. A power cut is the same: every file and
// the folder's entries are made durable before the commit and after the renames (but a folder
// init itself created may be lost: its entry in the folder above is not synced). Refuses
// (DataError kInvalidArgument listing them) when any of the files exists, and then creates
// nothing. Returns what it did.
std::string initCatalogs(const std::filesystem::path& directory, bool sample,
                         data::Env& env = data::posixEnv());

}  // namespace folian::admin
