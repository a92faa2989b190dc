#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "data/table.h"
#include "devices/printer.h"
#include "ui/session.h"

namespace folian::print {

// The printed listing of the active catalog, in the order the table is open in: pages of eight
// record blocks under a page header, the header emphasized. PSEL 1 prints the title-order
// header, PSEL 2 the type-order one. The whole listing goes to the printer command of the
// settings when it is complete, in the settings' format (or into FOLIAN.PRN in the catalog
// folder when there is none); a command that fails, or that the user stops while it is waited
// for (a box says how), leaves the listing in FOLIAN.PRN; a failure is explained in a box. The
// screen stays blank while it prints; the print menu's frames are drawn again at the end.
void PRINTLOG(ui::Session& session);

// The listing itself, from the first record, sent through `printer`: the console has the
// printer selected and printer echo on while it runs, and the screen device back afterwards.
// Leaves the table at end-of-file.
void printListing(ui::Session& session, devices::Printer& printer);

// The fields a block of lines names (each row's `field`), found once for a whole run of blocks.
template <typename Row, std::size_t N>
std::array<data::Table::FieldId, N> blockFields(const data::Table& table, const Row (&rows)[N]) {
  std::array<data::Table::FieldId, N> fields;
  for (std::size_t i = 0; i < N; ++i) fields[i] = table.fieldId(rows[i].field);
  return fields;
}

// Where a field stands in the bytes of a record of the open table (Table::walkRecords).
struct FieldSpan {
  std::size_t offset = 0;
  std::size_t width = 0;
  std::string_view in(const char* record) const { return {record + offset, width}; }
};

// The spans of the fields a block of lines names (each row's `field`), found once for a walk.
template <typename Row, std::size_t N>
std::array<FieldSpan, N> blockSpans(const data::Table& table, const Row (&rows)[N]) {
  std::array<FieldSpan, N> spans;
  for (std::size_t i = 0; i < N; ++i) {
    spans[i] = {table.fieldOffset(rows[i].field),
                static_cast<std::size_t>(table.fieldWidth(rows[i].field))};
  }
  return spans;
}

// The values of a record's fields at `spans`, in their order.
template <std::size_t N>
std::array<std::string_view, N> valuesIn(const std::array<FieldSpan, N>& spans,
                                         const char* record) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, N>{spans[I].in(record)...};
  }
  (std::make_index_sequence<N>{});
}

// The folder the open table lives in, as a whole path: where the catalog's listing and text
// files are written.
std::filesystem::path catalogFolder(const data::Table& table);

}  // namespace folian::print
