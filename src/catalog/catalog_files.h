#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "data/env.h"
#include "data/error.h"

namespace folian::catalog {

// The files a catalog folder holds, found by name whatever their case.

// One index of a catalog: its file's name without the extension and the field it is keyed on.
struct IndexSpec {
  std::string_view name;
  std::string_view field;
};
// The type index and the title index of `catalog`, in that order.
std::array<IndexSpec, 2> indexesOf(const Catalog& catalog);

// The seven files of a catalog folder, UTILITY first, each table before its indexes.
std::vector<std::filesystem::path> catalogPaths(data::Env& env,
                                                const std::filesystem::path& directory);

// The seven files and the trash tables of both catalogs (trash.h), where there are any.
std::vector<std::filesystem::path> catalogAndTrashPaths(data::Env& env,
                                                        const std::filesystem::path& directory);

// True when `name` is the name of a file a catalog folder holds, in any case: one of the seven,
// a trash table, what a cut-off command leaves beside one of them (a journal, a temporary:
// "REGULAR.DBF.write-journal") or the journal of a cut-off init.
bool isCatalogFolderFile(std::string_view name);

// The files FOLIAN writes whole into a catalog folder: the exports of the two catalogs and the
// listing kept for the printer.
inline constexpr std::array<std::string_view, 3> kOutputFiles = {"REGULAR.TXT", "COMPUTER.TXT",
                                                                 "FOLIAN.PRN"};

// Each is written under a hidden temporary name beside it and renamed over it once whole: "."
// + its name + "." + six characters (".REGULAR.TXT.a1B2c3"). True when the folder entry `entry`
// is such a temporary of the file named `target`.
bool isOutputTemporary(std::string_view entry, std::string_view target);

// Its writer holds such a temporary under an exclusive flock() until it is renamed or removed:
// true when a writer (of this program or another) holds the one at `path`; a temporary no
// writer holds is one a killed writer left.
bool outputTemporaryBeingWritten(const std::filesystem::path& path);

// The journal of an init of `directory`, there while an init is unfinished.
std::filesystem::path initJournalPath(const std::filesystem::path& directory);

// What restores a catalog table found missing in `directory`: finishing the init that was cut
// off there, creating a catalog where the folder holds none of its files, or else a copy of the
// table.
data::DataError::Remedy missingTableRemedy(data::Env& env, const std::filesystem::path& directory);

}  // namespace folian::catalog
