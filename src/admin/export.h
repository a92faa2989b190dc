#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "admin/record_format.h"
#include "catalog/catalog.h"
#include "data/env.h"

namespace folian::admin {

enum class ExportOrder { kRecord, kTitle, kType };

// Where an export's bytes go, a block at a time; throws to say they cannot be written.
using WriteBytes = std::function<void(std::string_view bytes)>;

// Writes every live record of `catalog` in `directory` (records marked deleted are left out), in
// record-number order or in the order of its title or type index, as UTF-8 without a byte order
// mark:
//   - CSV (RFC 4180): a header row of the field names TITLE,AUTHOR,TYPE,DESC,LOC,COM, then a row
//     a record, each line ended by CR LF;
//   - JSON: one array of objects, one a line, each with "record" (its number) and the six fields.
// Values go without their trailing blanks; each byte as the character the screen shows for it
// (text/stored_text.h), byte 00h as a blank, so an import gives back every byte 01h-FFh.
// The catalog is opened for reading (catalog_reading.h). Returns the records written; throws
// DataError when the catalog cannot be read, and what `write` throws.
std::uint64_t exportRecords(const std::filesystem::path& directory, const catalog::Catalog& catalog,
                            RecordFormat format, ExportOrder order, const WriteBytes& write,
                            data::Env& env = data::posixEnv());

}  // namespace folian::admin
