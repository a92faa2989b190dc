#pragma once

// The trash of a catalog: RTRASH.DBF beside REGULAR.DBF, CTRASH.DBF beside COMPUTER.DBF, an
// ordinary dBASE III table without indexes. Each record is a catalog record as it stood before
// the record forms deleted or changed it, with what happened and when:
//
//   FIELD     TYPE  WIDTH  MEANING
//   TITLE     C     as the catalog table's fields, copied byte for byte
//   AUTHOR    C
//   TYPE      C
//   DESC      C
//   LOC       C
//   COM       C
//   HAPPENED  C     7      "DELETED" or "CHANGED"
//   ON_DATE   D     8      the date it happened
//   AT_TIME   C     8      the time of day it happened, "hh:mm:ss" (24-hour)
//
// Entries stand in the order they were made (the newest last); an entry put back into its
// catalog (folian-admin undelete) is marked deleted, so the record number of every other entry
// stays the one it was listed under. The table is created when its first entry is made.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "data/date.h"
#include "data/dbf.h"
#include "data/env.h"
#include "data/table.h"

namespace folian::catalog {

inline constexpr std::string_view kHappened = "HAPPENED";
inline constexpr std::string_view kOnDate = "ON_DATE";
inline constexpr std::string_view kAtTime = "AT_TIME";
inline constexpr std::string_view kDeletedEntry = "DELETED";
inline constexpr std::string_view kChangedEntry = "CHANGED";

// "RTRASH", "CTRASH": the trash table of `catalog`, without the extension.
std::string trashTableOf(const Catalog& catalog);

// When an entry is made: the date, and the time of day as "hh:mm:ss".
struct TrashStamp {
  data::Date date;
  std::string time;
};

// The fields of a new trash table for records of `recordFields` (the catalog table's six
// fields, their widths as that table has them), then HAPPENED, ON_DATE and AT_TIME.
std::vector<data::DbfFieldSpec> trashFields(const std::vector<data::DbfFieldSpec>& recordFields);

// Opens the trash of `catalog` in `trash` (a Table of the catalog table's folder and Env),
// creating it when there is none, with the widths of the open catalog table `records`. The new
// table is written in full under a temporary name and renamed into place, so a trash table is
// never seen half made. Throws DataError.
void openTrash(data::Table& trash, const data::Table& records, const Catalog& catalog);

// Appends to the open trash `trash` the current record of `records` as it stands, with
// `happened` and `stamp`. Throws DataError (kUnsupported) when a value of the record is longer
// than the trash's field holds (a trash made for narrower fields), and changes nothing then.
void appendTrashEntry(data::Table& trash, const data::Table& records, std::string_view happened,
                      const TrashStamp& stamp);

// The delete form's write: marks the current record of `records` deleted and appends it as it
// stood to the open trash `trash` (DELETED, `stamp`), in one write step (data::WriteStep): a
// failure or a kill at any point leaves both or neither. The pack that removes the record for
// good follows, apart. Throws DataError; nothing is changed when it throws before the step is
// journalled.
void deleteIntoTrash(data::Table& records, data::Table& trash, const TrashStamp& stamp);

// The delete form's whole delete: deleteIntoTrash, then the pack that removes the record for
// good. A pack that fails before its commit takes the deletion mark back (data::Table::pack):
// the trash entry is then taken back too, so the record stands once, in the catalog; where that
// fails as well, the error says the copy stays in the trash.
void deleteIntoTrashAndPack(data::Table& records, data::Table& trash, const TrashStamp& stamp);
// The same with the pack in the background (data::Table::packInBackground): the trash Table
// goes with the pack, which takes its entry back after a failure, and ends with it.
void deleteIntoTrashAndPackInBackground(data::Table& records, std::unique_ptr<data::Table> trash,
                                        const TrashStamp& stamp);

// The change form's first write: stores `value` into `field` of the current record of
// `records` and appends the record as it stood before to the open trash `trash` (CHANGED,
// `stamp`), in one write step, as deleteIntoTrash does.
void changeIntoTrash(data::Table& records, data::Table& trash, std::string_view field,
                     std::string_view value, const TrashStamp& stamp);

}  // namespace folian::catalog
