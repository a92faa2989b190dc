#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "catalog/catalog.h"
#include "data/dbf.h"

namespace folian::admin {

// Where one of the six record fields stands in a record of a table.
struct FieldSlot {
  std::size_t offset = 0;
  std::size_t width = 0;

  std::string_view in(std::string_view record) const { return record.substr(offset, width); }
};

// The slots of TITLE, AUTHOR, TYPE, DESC, LOC and COM (catalog::kRecordFields) in `dbf`.
// REQUIRES: the table has them (catalog::checkCatalogLayout).
inline std::array<FieldSlot, catalog::kRecordFields.size()> recordFieldSlots(
    const data::DbfFile& dbf) {
  std::array<FieldSlot, catalog::kRecordFields.size()> slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const data::DbfField& field = *dbf.findField(catalog::kRecordFields[i]);
    slots[i] = {field.offset, static_cast<std::size_t>(field.length)};
  }
  return slots;
}

// A stored value without its trailing blanks; a 00h there counts as one, since it shows blank.
inline std::string_view withoutTrailingBlanksOrNuls(std::string_view stored) {
  while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\0')) {
    stored.remove_suffix(1);
  }
  return stored;
}

}  // namespace folian::admin
