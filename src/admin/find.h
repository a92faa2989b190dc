#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "data/env.h"

namespace folian::admin {

// folian-admin find: the records that hold every word, in both catalogs or one.

// How the records found are printed.
enum class FindOutput {
  // One UTF-8 line a record: the catalog ("regular" or "computer"), the record number, then the
  // title, author, type and location without their trailing blanks, " | " between them.
  kLines,
  // One JSON array of objects: "catalog", "record", and every field by its field name.
  kJson,
};

// The name a catalog has on folian-admin's command line and in what find prints: "regular",
// "computer".
std::string commandLineName(const catalog::Catalog& catalog);

// Prints to `out` each live record of the tables of `catalogs` (in that order, each in record
// order) that holds every word of `words` (text::matchWords of what was typed), each inside one
// of its six fields, compared without regard to case and accents. Returns how many it printed;
// stops at the first write to `out` that fails (ferror(out) then tells). Throws DataError when
// a table cannot be read: missing, in use by a program that writes it, its layout not a
// catalog's, a record's flag damaged (named as check names it), a write of a record cut off.
// The files and the threads are those of `env`.
std::uint64_t findRecords(const std::filesystem::path& directory,
                          const std::vector<const catalog::Catalog*>& catalogs,
                          const std::vector<std::string>& words, FindOutput output, std::FILE* out,
                          data::Env& env = data::posixEnv());

}  // namespace folian::admin
