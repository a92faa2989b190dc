// folian-admin trash: a catalog's trash listed and emptied.
#include "admin/trash.h"

#include <algorithm>

#include "admin/catalog_reading.h"
#include "admin/json.h"
#include "admin/record_fields.h"
#include "catalog/catalog_check.h"
#include "catalog/trash.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/record_cache.h"
#include "data/table.h"
#include "data/table_reading.h"
#include "text/blanks.h"
#include "text/stored_text.h"

namespace folian::admin {

namespace fs = std::filesystem;
using data::DataError;

namespace {

// The view is bounded by the field's own offset and length, because a stored field runs straight
// into the next one with no terminator between them.
std::string field(const char* record, const data::DbfField& field) {
  return std::string(withoutTrailingBlanksOrNuls(
      std::string_view(record + field.offset, static_cast<std::size_t>(field.length))));
}

// Refuses to read the trash while a write cut off in it, or in its catalog's table (whose
// journal holds the steps of both), is not settled.
void requireSettled(data::Env& env, const fs::path& directory, const catalog::Catalog& catalog,
                    const fs::path& trashPath) {
  for (const fs::path& path : {trashPath, data::findFile(env, directory, catalog.table, ".DBF")}) {
    // The first unfinished write found, in the trash or in the catalog's table, ends the reading;
    // the others are not reported.
    if (const std::vector<std::string> unfinished = unfinishedWrites(env, path);
        !unfinished.empty()) {
      throw DataError(DataError::Kind::kCorruption, path, unfinished.front(),
                      DataError::Remedy::kRebuildIndexes);
    }
  }
}

std::string isoDate(const data::Date& date) {
  // Ten blanks, the width of "2024-05-01", keep the columns after the date aligned in the line
  // listing.
  if (date.empty()) return "          ";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string utf8(std::string_view stored) {
  std::string out;
  text::appendStoredUtf8(out, stored);
  return out;
}

// Days since 1970-01-01 of a date of the Gregorian calendar.
long daysFromCivil(const data::Date& date) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before. 1970-01-01 gives y 1969, era 4, yoe 369, mp 10, doy 306
  // and doe 135080, and the sum below comes to 0.
  const long y = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted by 399 first to round down: -1
  // gives era -1, not 0, and yoe stays within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // March becomes 0 and February 11.
  const long mp = (date.month + 9) % 12;
  // The fraction gives the days before the month, counted from 1 March: 31 for April (155 / 5) and
  // 61 for May (308 / 5, rounded down).
  const long doy = (153 * mp + 2) / 5 + date.day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years hold 146097 days; 719468 is the number of days from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + doe - 719468;
}

}  // namespace

long daysBetween(const data::Date& from, const data::Date& to) {
  // Whole days, with leap days counted: 2024-02-28 to 2024-03-01 is 2.
  return daysFromCivil(to) - daysFromCivil(from);
}

std::vector<TrashEntry> readTrash(const fs::path& directory, const catalog::Catalog& catalog,
                                  data::Env& env) {
  const fs::path path = data::findFile(env, directory, catalog::trashTableOf(catalog), ".DBF");
  if (!data::fileExists(env, path)) return {};
  // This comes before the table is opened, so that no half-written entry is listed.
  requireSettled(env, directory, catalog, path);
  const data::DbfFile dbf = data::openTableForReading(env, path);
  // The field lookups below are dereferenced without a test, so the layout has to be checked
  // first.
  catalog::checkTrashLayout(dbf);
  const data::DbfField& happened = *dbf.findField(catalog::kHappened);
  const data::DbfField& date = *dbf.findField(catalog::kOnDate);
  const data::DbfField& time = *dbf.findField(catalog::kAtTime);
  std::vector<const data::DbfField*> fields;
  // The fields are looked up once, in the order of kRecordFields, which is also the order of
  // TrashEntry::fields. The pointers are used during the scan, so dbf has to stay alive until it
  // ends.
  for (std::string_view name : catalog::kRecordFields) fields.push_back(dbf.findField(name));
  std::vector<TrashEntry> entries;
  data::RecordCache records(dbf);
  records.scan([&](std::uint32_t number, const char* record) {
    // The first byte of a record is its deletion mark. Entries that undelete has put back stay in
    // the table with this mark until the next pack, and are passed over here.
    if (record[0] == data::dbf::kDeleted) return true;
    TrashEntry entry;
    entry.number = number;
    entry.happened = admin::field(record, happened);
    entry.date = data::fromStoredDate(admin::field(record, date));
    entry.time = admin::field(record, time);
    for (std::size_t i = 0; i < fields.size(); ++i)
      entry.fields[i] = admin::field(record, *fields[i]);
    entries.push_back(std::move(entry));
    return true;
  });
  // New entries are appended at the end of the table, so the scan's order is turned round to put
  // the newest first.
  return {entries.rbegin(), entries.rend()};
}

void printTrash(const std::vector<TrashEntry>& entries, TrashOutput output, std::FILE* out) {
  if (output == TrashOutput::kLines) {
    for (const TrashEntry& entry : entries) {
      // The number printed first is the one undeleteEntries takes.
      std::fprintf(out, "%u  %s  %s %s  %s | %s | %s\n", entry.number, utf8(entry.happened).c_str(),
                   isoDate(entry.date).c_str(), utf8(entry.time).c_str(),
                   utf8(entry.fields[0]).c_str(), utf8(entry.fields[1]).c_str(),
                   utf8(entry.fields[2]).c_str());
    }
    return;
  }
  std::string text = "[";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const TrashEntry& entry = entries[e];
    // The entry number is written as a bare JSON number, the other members as strings. The comma
    // goes before each object but the first, so none trails the last.
    text += e == 0 ? "\n{\"entry\": " : ",\n{\"entry\": ";
    text += std::to_string(entry.number);
    const auto member = [&](std::string_view key, const std::string& value) {
      text += ", \"" + std::string(key) + "\": ";
      appendJsonString(text, value);
    };
    member("happened", utf8(entry.happened));
    // An empty date is an empty string here, not the ten blanks of the line listing.
    member("date", entry.date.empty() ? "" : isoDate(entry.date));
    member("time", utf8(entry.time));
    for (std::size_t i = 0; i < entry.fields.size(); ++i) {
      member(catalog::kRecordFields[i], utf8(entry.fields[i]));
    }
    text += '}';
  }
  text += entries.empty() ? "]\n" : "\n]\n";
  std::fputs(text.c_str(), out);
}

std::size_t emptyTrash(const fs::path& directory, const catalog::Catalog& catalog,
                       std::optional<int> olderThanDays, const data::Date& today, data::Env& env) {
  const std::string name = catalog::trashTableOf(catalog);
  // With no trash table there is nothing to take, and the function returns before it opens, and so
  // locks, the catalog.
  if (!data::fileExists(env, data::findFile(env, directory, name, ".DBF"))) return 0;
  // As every command that writes, refused while FOLIAN holds the catalog; opening the catalog
  // also completes a step a crash left in its journal, which may hold the trash's part.
  data::Table records(directory, env);
  records.open(catalog.table);
  data::Table trash(directory, env);
  trash.open(name);
  catalog::checkTrashLayout(trash);
  std::size_t taken = 0;
  // The loop skips only past entries it keeps; after a deletion it relies on deleteRecord having
  // moved on, so a skip there as well would pass over an entry unexamined.
  for (trash.goTop(); !trash.eof();) {
    const data::Date made = trash.dateField(catalog::kOnDate);
    // The limit itself is kept: with 30 days, an entry made 30 days ago stays and one made 31 days
    // ago goes. An entry without a date has no age, so it goes only when no limit is given.
    if (!olderThanDays || (!made.empty() && daysBetween(made, today) > *olderThanDays)) {
      trash.deleteRecord();
      ++taken;
    } else {
      trash.skip();
    }
  }
  // Packing closes the gaps, so the remaining entries may get new numbers and an earlier listing
  // no longer fits. It runs even when nothing was taken, and so also removes the entries undelete
  // had marked.
  trash.pack();
  return taken;
}

std::vector<std::string> undeleteEntries(const fs::path& directory, const catalog::Catalog& catalog,
                                         const std::vector<std::uint32_t>& numbers,
                                         data::Env& env) {
  const std::string name = catalog::trashTableOf(catalog);
  if (!data::fileExists(env, data::findFile(env, directory, name, ".DBF"))) {
    throw DataError(DataError::Kind::kInvalidArgument, directory,
                    "the " + std::string(catalog.dbnam) + " catalog has no trash yet",
                    DataError::Remedy::kNone);
  }
  // The catalog first: opening it completes a step a crash left in its journal, which may hold
  // the trash's part too.
  data::Table records(directory, env);
  // Both indexes are opened with the table, so that the records appended below are entered in them
  // too.
  records.open(catalog.table, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
  catalog::checkCatalogLayout(records, catalog);
  data::Table trash(directory, env);
  trash.open(name);
  catalog::checkTrashLayout(trash);
  std::vector<std::uint32_t> seen;
  // All numbers are checked before the write step begins, so a bad or repeated one, as in 4 7 4,
  // is refused while both tables are still untouched.
  for (const std::uint32_t number : numbers) {
    if (!trash.goRecord(number) || std::find(seen.begin(), seen.end(), number) != seen.end()) {
      throw DataError(DataError::Kind::kInvalidArgument, trash.path(),
                      "holds no entry " + std::to_string(number) +
                          " ('folian-admin trash' lists the entries); nothing was put back",
                      DataError::Remedy::kNone);
    }
    seen.push_back(number);
  }
  std::vector<std::string> titles;
  // The step spans both tables. An exception before commit, such as the one for a narrow field
  // below, leaves the entries in the trash and the catalog as it was, including entries already
  // handled in this loop.
  data::WriteStep step({&records, &trash});
  for (const std::uint32_t number : numbers) {
    // The check above left the table on the last number, so each entry has to be found again.
    trash.goRecord(number);
    std::vector<std::string> values;
    for (std::string_view field : catalog::kRecordFields) values.push_back(trash.field(field));
    std::vector<data::Table::FieldValue> record;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // A value the catalog's field is too narrow for would come back cut.
      const std::string_view kept = text::withoutTrailingBlanks(values[i]);
      // Trailing blanks do not count: a 40-byte value whose text ends at byte 30 fits a field 30
      // wide. A longer text refuses the whole request.
      if (kept.size() > static_cast<std::size_t>(records.fieldWidth(catalog::kRecordFields[i]))) {
        throw DataError(DataError::Kind::kUnsupported, records.path(),
                        "field " + std::string(catalog::kRecordFields[i]) +
                            " is too narrow for entry " + std::to_string(number) +
                            "; nothing was put back");
      }
      record.push_back({catalog::kRecordFields[i], kept});
    }
    records.appendRecord(record);
    trash.deleteRecord();
    titles.push_back(utf8(text::withoutTrailingBlanks(values[0])));
  }
  step.commit();
  return titles;
}

}  // namespace folian::admin
