/*
 * Creates, checks, reindexes and repairs the files of a catalog folder. The check gathers
 * Problems, each with a remedy and a file, and problemLines and adviceLines turn that list into
 * text. Reindexing and repair change the files and return lines telling what they did; they lock a
 * table and its indexes before changing either. Init writes temporaries under a journal and
 * renames them after the commit, and the same settling code serves both the end of a normal run
 * and the start of the next one after a cut. Remedies tie the parts together: repairTable acts on
 * just those layout errors that carry kRepairTable.
 */
#include "admin/maintenance.h"

#include <algorithm>

#include "admin/catalog_reading.h"
#include "catalog/advice.h"
#include "catalog/catalog.h"
#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "catalog/sample_catalog.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/record_cache.h"
#include "data/table_files.h"
#include "data/table_pack.h"
#include "data/write_journal.h"

namespace folian::admin {

namespace {

using Kind = data::DataError::Kind;
using Remedy = data::DataError::Remedy;
namespace fs = std::filesystem;

template <std::size_t N>
std::vector<data::DbfFieldSpec> specs(const std::array<catalog::FieldLayout, N>& layout) {
  std::vector<data::DbfFieldSpec> out;
  for (const catalog::FieldLayout& field : layout)
    out.push_back({field.name, field.type, field.width});
  return out;
}

// A live record of `dbf` with `values` in the named fields and every other field blank.
std::string makeRecord(
    const data::DbfFile& dbf,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // The record starts out blank, so a short value needs no padding: REGULAR in a field of width 10
  // leaves 3 blanks behind it. A longer value is cut at the width, which keeps it out of the next
  // field. Each name must exist in `dbf`.
  std::string record = dbf.blankRecord();
  for (const auto& [name, value] : values) {
    const data::DbfField* field = dbf.findField(name);
    const auto width = static_cast<std::size_t>(field->length);
    record.replace(field->offset, std::min(width, value.size()), value.substr(0, width));
  }
  return record;
}

std::string hexByte(unsigned char value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 15]} + "h";
}

constexpr std::string_view kInitSuffix = ".init-new";

Problem problemOf(const data::DataError& error) {
  return {error.what(), error.remedy(), error.file()};
}

// Problems of one index of `dbf`, walking every entry.
void checkIndex(const fs::path& directory, const catalog::IndexSpec& index,
                const data::DbfFile& dbf, std::vector<Problem>& problems) {
  // The index is read twice. The first pass uses the general header and entry checks, which throw
  // at the first fault; the second walks the entries itself, so that it can report more than one
  // fault and name the records.
  const fs::path path = data::findFile(directory, index.name, ".NTX");
  const std::string name = path.filename().string();
  // Compared with the size later on, this tells whether this index has had a problem listed yet,
  // so a thrown error is not added to lines that already tell of the fault.
  const std::size_t before = problems.size();
  std::size_t reported = 0;
  auto report = [&](const std::string& what) {
    // `reported` goes on counting after the tenth line. With 13 problems, ten are listed and the
    // walk ends with a line saying 3 more.
    if (++reported <= 10) problems.push_back({name + ": " + what, Remedy::kRebuildIndexes, path});
  };
  try {
    data::NtxIndex ntx = data::NtxIndex::open(data::openFile(path, data::OpenMode::kRead, true));
    // An index keyed on another field would differ at nearly every record, so one line says so and
    // the entries are not compared.
    if (ntx.keyField() != index.field) {
      report("keyed on " + ntx.keyField() + ", the catalog's order needs it keyed on " +
             std::string(index.field));
      return;
    }
    const data::DbfField& field = data::checkIndexHeader(ntx, dbf, path);
    data::checkIndexEntries(ntx, field, dbf, path);
  } catch (const data::DataError& error) {
    // What the entries cannot be judged without: their number, the first one.
    if (problems.size() == before) problems.push_back(problemOf(error));
    // The walk goes on just for a fault in this index file that a rebuild cures. A locked file, or
    // an error that belongs to the table, ends the check here.
    if (error.remedy() != Remedy::kRebuildIndexes || error.file() != path) return;
  }
  try {
    data::NtxIndex ntx = data::NtxIndex::open(data::openFile(path, data::OpenMode::kRead, true));
    if (ntx.keyField() != index.field) return;
    const data::DbfField& field = *dbf.findField(ntx.keyField());
    data::RecordCache records(dbf);
    // Record numbers start at 1 and index this directly, so a table of 3 records needs 4 slots and
    // slot 0 stays unused. The sum is made in std::size_t so that the largest 32-bit count cannot
    // wrap to 0.
    std::vector<bool> seen(dbf.recordCount() + std::size_t{1}, false);
    for (auto cursor = ntx.first(); cursor.valid(); cursor.next()) {
      const data::IndexEntry& entry = cursor.entry();
      // This must come before `seen` and `records` are used, because both take the entry's number
      // as it is.
      if (entry.record < 1 || entry.record > dbf.recordCount()) {
        report("an entry points to record " + std::to_string(entry.record) + ", beyond the table");
        continue;
      }
      // In a table of 3 records, entries for 2, 1, 2 give this line for record 2, and the count
      // after the loop finds one record, 3, without a key.
      if (seen[entry.record]) report("record " + std::to_string(entry.record) + " has two keys");
      seen[entry.record] = true;
      const char* bytes = records.record(entry.record);
      std::string value(bytes + field.offset, static_cast<std::size_t>(field.length));
      // An index can hold its keys in upper case; the field is then raised the same way, or each
      // lower-case letter would count as a difference. The comparison covers the full width,
      // trailing blanks included.
      if (ntx.keyIsUpper()) value = data::upperAscii(value);
      if (value != entry.key) {
        report("the key of record " + std::to_string(entry.record) + " differs from its " +
               field.name + " field");
      }
    }
    // Starts at slot 1, since slot 0 belongs to no record and would count as missing.
    const auto missing = static_cast<std::size_t>(std::count(seen.begin() + 1, seen.end(), false));
    if (missing > 0) report(std::to_string(missing) + " records have no key");
    if (reported > 10) {
      problems.push_back({name + ": " + std::to_string(reported - 10) + " more problems",
                          Remedy::kRebuildIndexes, path});
    }
  } catch (const data::DataError& error) {
    if (problems.size() == before) problems.push_back(problemOf(error));
  }
}

// Temporary files beside `path` that a cut-off pack or rebuild left.
void checkTemporaries(const fs::path& path, std::vector<Problem>& problems) {
  const fs::path temporary = data::packTemporaryPath(path);
  if (fs::exists(temporary)) {
    problems.push_back({temporary.filename().string() +
                            ": a temporary file that a pack or rebuild cut off left behind",
                        Remedy::kRebuildIndexes, temporary});
  }
}

// A null `catalog` means the usage table, which has a layout check of its own and no indexes. Data
// errors met while the table is open become problems in the list, so the caller can go on to the
// next table.
void checkTable(const fs::path& directory, std::string_view table, const catalog::Catalog* catalog,
                std::vector<Problem>& problems) {
  const fs::path path = data::findFile(directory, table, ".DBF");
  const std::string name = path.filename().string();
  // Unfinished writes and leftover temporaries are looked for before the table is opened, so they
  // are listed even when opening it fails.
  for (const std::string& unfinished : unfinishedWrites(path)) {
    problems.push_back({name + ": " + unfinished, Remedy::kRebuildIndexes, path});
  }
  checkTemporaries(path, problems);
  if (catalog != nullptr) {
    for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
      checkTemporaries(data::findFile(directory, index.name, ".NTX"), problems);
    }
  }
  // Becomes true after a complete scan without a bad flag. An exception on the way leaves it
  // false, which is what brings up the line about unchecked indexes at the end.
  bool sound = false;
  try {
    data::DbfFile dbf = openTableForReading(path);
    const data::DbfLayout& layout = dbf.layout();
    if (layout.partialBytes != 0 || layout.uncommittedRecords != 0) {
      problems.push_back({name + ": " + std::to_string(layout.uncommittedRecords) + " whole and " +
                              std::to_string(layout.partialBytes) +
                              " stray bytes of records after the last counted record " +
                              std::to_string(layout.count),
                          Remedy::kRepairTable, path});
    }
    if (catalog != nullptr) {
      catalog::checkCatalogLayout(dbf, *catalog);
    } else {
      catalog::checkUsageLayout(dbf);
    }
    data::RecordCache records(dbf);
    std::size_t bad = 0;
    records.scan([&](std::uint32_t record, const char* bytes) {
      // The order of the tests matters: `bad` grows just for records whose flag is neither live
      // nor deleted. It goes on counting past ten, while the lines stop there.
      if (bytes[0] != data::dbf::kLive && bytes[0] != data::dbf::kDeleted && ++bad <= 10) {
        problems.push_back({name + ": record " + std::to_string(record) + " has deletion flag " +
                                hexByte(static_cast<unsigned char>(bytes[0])) + " at offset " +
                                std::to_string(layout.recordOffset(record)) +
                                " (20h or 2Ah expected)",
                            Remedy::kRestoreTable, path});
      }
      return true;
    });
    sound = bad == 0;
    if (catalog == nullptr) return;
    // The indexes are compared with the table's records, so they are checked once the flags have
    // shown that records start where the header says.
    if (sound) {
      for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
        checkIndex(directory, index, dbf, problems);
      }
    }
  } catch (const data::DataError& error) {
    problems.push_back(problemOf(error));
    // A table in use is not at fault: its indexes are in use with it.
    if (error.kind() == Kind::kLocked) return;
  }
  if (catalog != nullptr && !sound) {
    problems.push_back({std::string(catalog->typeIndex) + ".NTX, " +
                            std::string(catalog->titleIndex) + ".NTX: not checked while " + name +
                            " is at fault",
                        Remedy::kNone, path});
  }
}

// Locks the existing file at `path` for writing (kLocked while another program has it).
std::unique_ptr<data::File> lockForWriting(const fs::path& path) {
  // A missing file gives null and not an error, so callers can lock the indexes that exist and go
  // on without the others. The lock lasts as long as the returned pointer is kept.
  if (!fs::exists(path)) return nullptr;
  return data::openFile(path, data::OpenMode::kReadWrite, true);
}

// ---- init --------------------------------------------------------------------------------

// Finishes (committed) or clears (not committed) what a cut-off init left. Returns true when it
// finished one.
bool settleInterruptedInit(const fs::path& directory) {
  const fs::path journal = catalog::initJournalPath(directory);
  // Without a journal there is nothing to settle, and false lets initCatalogs go on to create the
  // files.
  if (!fs::exists(journal)) return false;
  bool committed = false;
  const std::vector<data::Rename> renames = data::readJournal(journal, kInitSuffix, committed);
  for (const data::Rename& rename : renames) {
    // A temporary can be gone because an earlier run dealt with it or because it was not made yet.
    // Skipping it lets the work be repeated: if a cut came after three of seven renames, the next
    // run does the other four.
    if (!fs::exists(rename.temporary)) continue;
    if (committed) {
      // The result is dropped at once: the call is a test that throws while another program has
      // the file, before its name changes.
      lockForWriting(rename.temporary);
      fs::rename(rename.temporary, rename.final);
    } else {
      fs::remove(rename.temporary);
    }
  }
  // The renames must be durable before the journal goes. In the other order a power cut could lose
  // a rename together with the record needed to finish it.
  data::syncDirectory(directory);
  fs::remove(journal);
  data::syncDirectory(directory);
  return committed;
}

// `temporaries` must follow the order of creation here: the usage table, then each catalog's table
// with its indexes right after it. `next` runs through the list in step with that.
void writeCatalogFiles(const std::vector<fs::path>& temporaries, bool sample,
                       const std::function<std::unique_ptr<data::File>(const fs::path&)>& create) {
  // One date is taken for the tables, so they agree even when midnight passes during the run.
  const data::Date date = data::today();
  data::DbfFile usage =
      data::DbfFile::create(create(temporaries[0]), specs(catalog::usageLayout()), date);
  // One usage row per catalog, COMPUTER first, dates empty until a catalog is used.
  for (const catalog::Catalog* catalog :
       {&catalog::computerCatalog(), &catalog::regularCatalog()}) {
    usage.append(makeRecord(usage, {{catalog::kUsageCatalog, catalog->usageKey}}));
  }
  usage.file().sync();
  std::size_t next = 1;
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    data::DbfFile table = data::DbfFile::create(create(temporaries[next++]),
                                                specs(catalog::recordLayout(catalog)), date);
    if (sample) {
      for (const catalog::SampleRecord& r : catalog::sampleRecords(catalog)) {
        table.append(makeRecord(table, {{catalog::kTitle, r.title},
                                        {catalog::kAuthor, r.author},
                                        {catalog::kType, r.type},
                                        {catalog::kDesc, r.desc},
                                        {catalog::kLoc, r.loc},
                                        {catalog::kCom, r.com}}));
      }
    }
    table.file().sync();
    for (const catalog::IndexSpec& index : catalog::indexesOf(catalog)) {
      // The table's appends are done and synced by now, so the index covers the sample rows.
      // Syncing each file here lets the caller commit as soon as the folder is synced too.
      auto file = create(temporaries[next++]);
      data::buildIndexFile(*file, table, *table.findField(index.field));
      file->sync();
    }
  }
}

// ---- repair -------------------------------------------------------------------------------

std::uint16_t get16(const std::string& bytes, std::size_t at) {
  // Low byte first: 41h 01h gives 0141h = 321. The casts to unsigned char keep a byte from 80h up
  // from turning negative and filling the upper bits.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}
std::uint32_t get32(const std::string& bytes, std::size_t at) {
  // The upper half is widened to 32 unsigned bits before the shift; as a plain int, a half from
  // 8000h up would be shifted into the sign bit.
  return get16(bytes, at) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}
// Writes the low `size` bytes of `value`, lowest first, over what is there: 321 with size 2
// becomes 41h 01h. `size` may be at most 4, the length of the buffer.
void put(data::File& file, std::uint64_t at, std::uint32_t value, std::size_t size) {
  char bytes[4];
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  file.writeAt(at, bytes, size);
}

// Sets a header length or record length that disagrees with the field descriptors from them,
// when exactly one choice makes the file hold whole records from there on. Returns what it
// changed, or "" when it changed nothing.
std::string mendLengths(data::File& file, const std::string& name) {
  const std::uint64_t size = file.size();
  // Enough for a header of 32 bytes, 256 descriptors of 32 bytes, the end mark and one byte more:
  // 8226 bytes, or the whole file when it is shorter.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 32 + 32 * 256 + 2)),
                   '\0');
  file.readAt(0, head.data(), head.size());
  const std::uint32_t count = get32(head, data::dbf::kCountOffset);
  const std::uint16_t headerLength = get16(head, data::dbf::kHeaderLengthOffset);
  const std::uint16_t recordLength = get16(head, data::dbf::kRecordLengthOffset);
  std::size_t end = data::dbf::kHeaderSize;
  // Starts at 1 for the deletion flag that precedes the fields: widths of 30 and 20 give a record
  // length of 51.
  std::uint32_t fields = 1;
  for (; end < head.size() && static_cast<unsigned char>(head[end]) != data::dbf::kDescriptorEnd;
       end += data::dbf::kDescriptorSize) {
    if (end + data::dbf::kDescriptorSize > head.size()) return "";
    fields += static_cast<unsigned char>(head[end + data::dbf::kFieldLengthOffset]);
  }
  // Without an end mark in reach the descriptors cannot be trusted to end anywhere, and a sum
  // above FFFFh does not fit the header's two bytes.
  if (end >= head.size() || fields > 0xFFFF) return "";
  char last = 0;
  file.readAt(size - 1, &last, 1);
  // The closing end-of-file mark is optional here; when present, it is taken off before the
  // records are measured.
  const std::uint64_t eof = static_cast<unsigned char>(last) == data::dbf::kEndOfFile ? 1 : 0;
  std::vector<std::uint16_t> fits;
  // Records may begin right after the descriptor end mark or after one zero byte behind it. With
  // two descriptors, `end` is 96 and the candidates are 97 and 98.
  for (std::size_t candidate : {end + 1, end + 2}) {
    if (candidate == end + 2 && (candidate > head.size() || head[end + 1] != '\0')) continue;
    if (candidate + eof > size) continue;
    const std::uint64_t data = size - candidate - eof;
    // The rest must divide into whole records, at least as many as the header counts. With 51-byte
    // records and a file of 251 bytes that ends in a mark, 97 leaves 153 = 3 * 51 and fits, while
    // 98 leaves 152 and does not.
    if (data % fields != 0 || data / fields < count) continue;
    // The first byte of the records must be a deletion flag, which rules out a start that fits by
    // size alone.
    if (data > 0 && head.size() > candidate && head[candidate] != data::dbf::kLive &&
        head[candidate] != data::dbf::kDeleted) {
      continue;
    }
    fits.push_back(static_cast<std::uint16_t>(candidate));
  }
  // With no fit there is nothing to go by, and with two the choice would be a guess, so the file
  // is left as it is.
  if (fits.size() != 1) return "";
  std::string done;
  if (fits.front() != headerLength) {
    put(file, data::dbf::kHeaderLengthOffset, fits.front(), 2);
    done += name + ": set the header length at offset 8 from " + std::to_string(headerLength) +
            " to " + std::to_string(fits.front()) + ", where the field descriptors end";
  }
  if (fields != recordLength) {
    put(file, data::dbf::kRecordLengthOffset, fields, 2);
    done += std::string(done.empty() ? name + ": set" : "; set") +
            " the record length at offset 10 from " + std::to_string(recordLength) + " to " +
            std::to_string(fields) + ", 1 + the field lengths";
  }
  return done;
}

// True when any index of `catalog` holds keys for records after the header's count.
bool indexesCountMore(const fs::path& directory, const catalog::Catalog* catalog,
                      std::uint32_t count) {
  // The usage table has no indexes that could tell of further records.
  if (catalog == nullptr) return false;
  for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
    try {
      // Read under the lock repairTable holds.
      data::NtxIndex ntx = data::NtxIndex::open(data::openFile(
          data::findFile(directory, index.name, ".NTX"), data::OpenMode::kRead, false));
      // More keys than counted records means that records were appended and indexed without the
      // header's count following them.
      if (ntx.size() > count) return true;
    } catch (const data::DataError& error) {
      // A lock is passed on, because the repair must not go ahead beside another program.
      if (error.kind() == Kind::kLocked) throw;
      // A missing or damaged index says nothing either way.
    }
  }
  return false;
}

bool allBlank(const data::File& file, std::uint64_t from, std::uint64_t bytes) {
  // The live flag is itself a blank (20h), so a live record with empty fields counts as blank,
  // while a deleted one (2Ah) does not. Zero bytes give true. The whole range is read into memory
  // at once.
  std::string data(static_cast<std::size_t>(bytes), '\0');
  file.readAt(from, data.data(), data.size());
  return data.find_first_not_of(' ') == std::string::npos;
}

// Works from the header outwards: first the lengths, then the record count, then the end of the
// file, since each step is measured with the values before it. A missing table gives no lines. An
// error that cannot be mended is thrown on to the caller.
std::vector<std::string> repairTable(const fs::path& directory, std::string_view table,
                                     const catalog::Catalog* catalog, const FileOpener& open) {
  std::vector<std::string> done;
  const fs::path path = data::findFile(directory, table, ".DBF");
  if (!fs::exists(path)) return done;
  const std::string name = path.filename().string();
  std::unique_ptr<data::File> file = open(path, data::OpenMode::kReadWrite, true);
  // The indexes too: nothing is repaired under a program that has any file of the catalog.
  std::vector<std::unique_ptr<data::File>> locks;
  if (catalog != nullptr) {
    for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
      // The locks are kept until the function returns; a missing index adds a null, which does no
      // harm.
      locks.push_back(lockForWriting(data::findFile(directory, index.name, ".NTX")));
    }
  }
  data::DbfLayout layout;
  // Decoding is tried at most three times, with one mend after each of the first two failures.
  // That leaves room for wrong lengths and then a wrong count; a third failure is thrown.
  for (int attempt = 0;; ++attempt) {
    try {
      layout = data::decodeDbfLayout(*file);
      break;
    } catch (const data::DataError& error) {
      if (error.remedy() != Remedy::kRepairTable || attempt == 2) throw;
      // Lengths come before the count, because the number of records held is worked out from them.
      if (std::string lengths = mendLengths(*file, name); !lengths.empty()) {
        done.push_back(std::move(lengths));
        continue;
      }
      // A count the file cannot hold: the whole records it does hold.
      std::string head(data::dbf::kHeaderSize, '\0');
      file->readAt(0, head.data(), head.size());
      const std::uint16_t headerLength = get16(head, data::dbf::kHeaderLengthOffset);
      const std::uint16_t recordLength = get16(head, data::dbf::kRecordLengthOffset);
      const std::uint32_t count = get32(head, data::dbf::kCountOffset);
      // Keeps the division from dividing by zero and the unsigned subtraction from wrapping. When
      // the file holds as many records as counted, the count is not what is wrong, so the error
      // goes on to the caller.
      if (recordLength == 0 || headerLength > file->size() ||
          (file->size() - headerLength) / recordLength >= count) {
        throw;
      }
      // Rounds down: a 97-byte header and 51-byte records in a file of 300 bytes give 203 / 51 =
      // 3. The 50 bytes left over are cut off further down, after the layout has been decoded
      // again.
      const auto whole = static_cast<std::uint32_t>((file->size() - headerLength) / recordLength);
      put(*file, data::dbf::kCountOffset, whole, 4);
      done.push_back(name + ": set the record count at offset 4 from " + std::to_string(count) +
                     " to " + std::to_string(whole) + ", the whole records the file holds");
    }
  }
  std::uint32_t count = layout.count;
  if (layout.uncommittedRecords != 0) {
    const std::uint64_t from = layout.endOfRecords();
    const std::uint64_t bytes = layout.uncommittedRecords * layout.recordLength;
    // Whole records after the count are taken in when an index knows of more keys or when they
    // hold anything but blanks: a count of 5 with two such records becomes 7. Otherwise they are
    // empty space, and the truncation below removes them.
    if (indexesCountMore(directory, catalog, layout.count) || !allBlank(*file, from, bytes)) {
      count = static_cast<std::uint32_t>(layout.count + layout.uncommittedRecords);
      put(*file, data::dbf::kCountOffset, count, 4);
      done.push_back(name + ": set the record count at offset 4 from " +
                     std::to_string(layout.count) + " to " + std::to_string(count) +
                     ", counting the whole records after it");
    }
  }
  // Needed before endOfRecords is asked again, or the records just taken in would be cut off.
  layout.count = count;
  const std::uint64_t end = layout.endOfRecords();
  // A file in order is the records and one end mark, so any other size is cut to the records and
  // given a fresh mark.
  if (end + 1 != layout.fileSize) {
    const char mark = static_cast<char>(data::dbf::kEndOfFile);
    file->truncate(end);
    file->writeAt(end, &mark, 1);
    // When just the mark was missing, it is added without a line. Otherwise the number covers
    // everything past the last record, an old end mark included.
    if (layout.fileSize > end) {
      done.push_back(name + ": removed " + std::to_string(layout.fileSize - end) +
                     " bytes after record " + std::to_string(count) + " that no write had counted");
    }
  }
  file->sync();
  return done;
}

}  // namespace

// `open` makes the journal and the temporaries. The order is fixed: settle an earlier init, refuse
// existing files, write the journal, write and sync the temporaries, commit, then rename.
std::string initCatalogs(const fs::path& directory, bool sample, const FileOpener& open) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    throw data::DataError(Kind::kIOError, directory,
                          "cannot create the folder: " + error.message());
  }
  // Comes before the search for existing files, which would refuse the ones an earlier init has
  // just finished. `sample` has no say in that case.
  if (settleInterruptedInit(directory)) {
    return "finished creating the catalog files in " + directory.string() +
           " that an earlier init left half done";
  }
  const std::vector<fs::path> paths = catalog::catalogPaths(directory);
  std::string existing;
  for (const fs::path& path : paths) {
    if (fs::exists(path)) existing += (existing.empty() ? "" : ", ") + path.filename().string();
  }
  if (!existing.empty()) {
    throw data::DataError(Kind::kInvalidArgument, directory,
                          "already holds " + existing + "; nothing was created");
  }

  std::vector<data::Rename> renames;
  std::vector<fs::path> temporaries;
  for (const fs::path& path : paths) {
    renames.push_back(
        {path.parent_path() / (path.filename().string() + std::string(kInitSuffix)), path});
    temporaries.push_back(renames.back().temporary);
  }
  const fs::path journalPath = catalog::initJournalPath(directory);
  std::vector<std::unique_ptr<data::File>> held;  // the temporaries, locked until renamed
  try {
    // The journal names the temporaries before they exist, so a cut-off init can be cleared.
    auto journal = open(journalPath, data::OpenMode::kCreate, false);
    const std::string text = data::journalText(renames);
    journal->writeAt(0, text.data(), text.size());
    journal->sync();
    // Makes the journal's own folder entry durable before the first temporary is created.
    data::syncDirectory(directory);
    writeCatalogFiles(temporaries, sample, [&](const fs::path& path) {
      auto file = open(path, data::OpenMode::kCreate, true);
      held.push_back(data::openFile(path, data::OpenMode::kRead, false));
      return file;
    });
    data::syncDirectory(directory);
    const std::string commit = "commit\n";
    // The commit line goes right behind the list of renames, and its sync is the turning point:
    // before it the next run clears the temporaries, after it the next run finishes the renames.
    journal->writeAt(text.size(), commit.data(), commit.size());
    journal->sync();
  } catch (...) {
    // The handles are closed before their files are removed. The removals report into `error` and
    // do not throw, so the exception passed on is the one that stopped the run.
    held.clear();
    for (const fs::path& path : temporaries) fs::remove(path, error);
    fs::remove(journalPath, error);
    throw;
  }
  // Committed: from here on a cut-off run is finished by the next.
  settleInterruptedInit(directory);
  return "created the catalog files in " + directory.string() +
         (sample ? " with the sample collection" : "");
}

std::vector<Problem> checkCatalogs(const fs::path& directory) {
  std::vector<Problem> problems;
  if (fs::exists(catalog::initJournalPath(directory))) {
    problems.push_back({"an init of the catalog was cut off (its journal " +
                            catalog::initJournalPath(directory).filename().string() +
                            " is still there)",
                        Remedy::kFinishInit, catalog::initJournalPath(directory)});
    // The files of a cut-off init are incomplete by nature, so listing their faults as well would
    // hide the one remedy that matters.
    return problems;
  }
  const std::vector<fs::path> paths = catalog::catalogPaths(directory);
  // A folder with none of the files gets one problem and the advice to create a catalog, not a
  // problem for each missing file.
  if (std::none_of(paths.begin(), paths.end(), [](const fs::path& p) { return fs::exists(p); })) {
    problems.push_back({directory.string() + ": holds none of the catalog's files",
                        Remedy::kCreateCatalog, directory});
    return problems;
  }
  checkTable(directory, catalog::kUsageTable, nullptr, problems);
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    checkTable(directory, catalog.table, &catalog, problems);
  }
  return problems;
}

std::vector<std::string> problemLines(const std::vector<Problem>& problems) {
  std::vector<std::string> lines;
  for (const Problem& problem : problems) lines.push_back(problem.text);
  return lines;
}

std::vector<std::string> adviceLines(const std::vector<Problem>& problems,
                                     const fs::path& directory) {
  std::vector<std::string> lines;
  for (const Problem& problem : problems) {
    const std::string line = catalog::adviceFor(problem.remedy, directory, problem.file);
    // Advice is kept once for each different text, in the order first met: five problems that lead
    // to the same line give one line. Problems with no advice add nothing.
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> reindexCatalogs(const fs::path& directory, const FileOpener& open) {
  std::vector<std::string> done;
  data::TableFiles files(directory);
  files.setOpener(open);
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    data::OpenTable table = files.open(catalog.table, {});
    // The layout is checked before findField is used below, where the field is taken to exist.
    catalog::checkCatalogLayout(table.dbf, catalog);
    // Indexes are built from the table only once every one of its records is sound.
    checkRecordFlags(table.dbf);
    std::vector<std::unique_ptr<data::File>> locks;
    for (const catalog::IndexSpec& index : catalog::indexesOf(catalog)) {
      // Both indexes are locked before the first is rebuilt, so one in use stops the work while
      // the pair still matches. The locks last until the end of this catalog's turn.
      locks.push_back(lockForWriting(data::findFile(directory, index.name, ".NTX")));
    }
    for (const catalog::IndexSpec& index : catalog::indexesOf(catalog)) {
      const fs::path path = data::findFile(directory, index.name, ".NTX");
      data::rebuildIndexFile(files, table.dbf, *table.dbf.findField(index.field), path);
      done.push_back(path.filename().string() + ": rebuilt from " +
                     table.dbf.file().path().filename().string() + " (" +
                     std::to_string(table.dbf.recordCount()) + " keys on " +
                     std::string(index.field) + ")");
    }
  }
  return done;
}

// The usage table goes first, then the catalogs, and the lines keep that order. An exception from
// one table ends the run, so the tables after it are not touched.
std::vector<std::string> repairTables(const fs::path& directory, const FileOpener& open) {
  std::vector<std::string> done;
  for (std::string& line : repairTable(directory, catalog::kUsageTable, nullptr, open)) {
    done.push_back(line);
  }
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    for (std::string& line : repairTable(directory, catalog.table, &catalog, open)) {
      done.push_back(line);
    }
  }
  return done;
}

}  // namespace folian::admin
