#include "admin/import.h"

#include <array>
#include <limits>
#include <memory>

#include "admin/catalog_reading.h"
#include "admin/csv.h"
#include "admin/duplicates.h"
#include "admin/import_write.h"
#include "admin/json.h"
#include "admin/record_fields.h"
#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "data/ascii.h"
#include "data/dbf_format.h"
#include "data/record_cache.h"
#include "data/record_pass.h"
#include "data/table_files.h"
#include "data/table_open.h"
#include "text/stored_text.h"

namespace folian::admin {

namespace {

constexpr std::size_t kFields = catalog::kRecordFields.size();
constexpr std::size_t kTypeField = 2;
static_assert(catalog::kRecordFields[kTypeField] == catalog::kType);
constexpr std::size_t kBlockBytes = 1 << 20;

// What a name in a header row or a key of a JSON record stands for.
constexpr int kUnknownName = -1;
constexpr int kRecordNumber = -2;  // "record", which an export writes: passed over

int fieldOfName(std::string_view name) {
  for (std::size_t i = 0; i < kFields; ++i) {
    if (data::sameIgnoringCase(name, catalog::kRecordFields[i])) return static_cast<int>(i);
  }
  return data::sameIgnoringCase(name, "RECORD") ? kRecordNumber : kUnknownName;
}

std::string fieldList() {
  std::string list;
  for (std::string_view field : catalog::kRecordFields) {
    list += (list.empty() ? "" : ", ") + std::string(field);
  }
  return list;
}

// The refusals of one import: the first kShownRefusals as lines, and how many in all.
class Refusals {
 public:
  Refusals(std::string input, ImportOutcome& outcome)
      : input_(std::move(input)), outcome_(outcome) {}

  void add(std::size_t line, std::string_view field, const std::string& what) {
    if (++outcome_.refused > kShownRefusals) return;
    std::string text = input_ + ":" + std::to_string(line) + ": ";
    if (!field.empty()) text += std::string(field) + ": ";
    outcome_.refusals.push_back(text + what);
  }
  bool any() const { return outcome_.refused > 0; }

 private:
  std::string input_;
  ImportOutcome& outcome_;
};

// One row of the input: its values by field (UTF-8 as read), and whether it can be converted.
struct Row {
  std::size_t line = 0;
  std::array<std::string, kFields> values;
  bool sound = true;  // no refusal of the row as a whole or of its names
};

// The rows of an input, whatever its format. A problem of the input itself (a row that is not
// CSV, an unknown name) is a refusal; after one that the rest cannot be read past, there are no
// more rows.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual bool next(Row& row) = 0;
};

std::string unknownField(const catalog::Catalog& catalog) {
  return "no field of the " + std::string(catalog.dbnam) + " catalog, whose fields are " +
         fieldList();
}

class CsvRows final : public RowSource {
 public:
  CsvRows(const ReadBytes& read, const catalog::Catalog& catalog, Refusals& refusals)
      : reader_(read), refusals_(refusals) {
    CsvRecord header;
    if (!reader_.next(header)) {
      refusals_.add(1, {}, "the file is empty: a header row naming the fields is needed");
      return;
    }
    if (!header.error.empty()) {
      refusals_.add(header.line, {}, header.error);
      return;
    }
    bool sound = true;
    std::array<bool, kFields> named{};
    for (std::size_t column = 0; column < header.fields.size(); ++column) {
      std::string name = header.fields[column];
      if (column == 0 && name.starts_with("\xEF\xBB\xBF")) name.erase(0, 3);  // a byte order mark
      const int field = fieldOfName(name);
      if (field == kUnknownName) {
        refusals_.add(header.line, name.empty() ? "(a column without a name)" : name,
                      unknownField(catalog));
        sound = false;
      } else if (field >= 0 && named[static_cast<std::size_t>(field)]) {
        refusals_.add(header.line, catalog::kRecordFields[static_cast<std::size_t>(field)],
                      "named twice in the header row");
        sound = false;
      } else if (field >= 0) {
        named[static_cast<std::size_t>(field)] = true;
      }
      columns_.push_back(field);
    }
    readable_ = sound;
  }

  bool next(Row& row) override {
    if (!readable_ || !reader_.next(record_)) return false;
    row.line = record_.line;
    row.sound = true;
    for (std::string& value : row.values) value.clear();
    if (!record_.error.empty()) {
      refusals_.add(record_.line, {}, record_.error);
      row.sound = false;
      return true;
    }
    if (record_.fields.size() > columns_.size()) {
      refusals_.add(record_.line, {},
                    std::to_string(record_.fields.size()) + " values, and the header row names " +
                        std::to_string(columns_.size()) + " fields");
      row.sound = false;
      return true;
    }
    // Cells left out at the end of a row are blank, as those of fields the header leaves out.
    for (std::size_t cell = 0; cell < record_.fields.size(); ++cell) {
      if (columns_[cell] >= 0)
        row.values[static_cast<std::size_t>(columns_[cell])].swap(record_.fields[cell]);
    }
    return true;
  }

 private:
  CsvReader reader_;
  Refusals& refusals_;
  std::vector<int> columns_;  // the field of each column (kRecordNumber: passed over)
  bool readable_ = false;
  CsvRecord record_;
};

class JsonRows final : public RowSource {
 public:
  JsonRows(const ReadBytes& read, const catalog::Catalog& catalog, Refusals& refusals)
      : reader_(read), catalog_(catalog), refusals_(refusals) {}

  bool next(Row& row) override {
    if (!readable_) return false;
    try {
      if (!reader_.next(object_)) return false;
    } catch (const JsonSyntaxError& error) {
      refusals_.add(error.line(), {}, std::string("not JSON: ") + error.what());
      readable_ = false;
      return false;
    }
    row.line = object_.line;
    row.sound = true;
    for (std::string& value : row.values) value.clear();
    std::array<bool, kFields> named{};
    for (JsonMember& member : object_.members) {
      const int field = fieldOfName(member.key);
      if (field == kRecordNumber) continue;
      if (field == kUnknownName) {
        refusals_.add(row.line, member.key.empty() ? "(a key without a name)" : member.key,
                      unknownField(catalog_));
        row.sound = false;
        continue;
      }
      const auto index = static_cast<std::size_t>(field);
      const std::string_view name = catalog::kRecordFields[index];
      if (named[index]) {
        refusals_.add(row.line, name, "named twice in one record");
        row.sound = false;
      } else if (!member.notText.empty()) {
        refusals_.add(row.line, name, member.notText + " is no text: the value must be a string");
        row.sound = false;
      }
      named[index] = true;
      row.values[index].swap(member.value);
    }
    return true;
  }

 private:
  JsonReader reader_;
  const catalog::Catalog& catalog_;
  Refusals& refusals_;
  bool readable_ = true;
  JsonObject object_;
};

// Makes rows into records as the record forms store them.
class RecordMaker {
 public:
  RecordMaker(const data::DbfFile& dbf, const catalog::Catalog& catalog,
              const ImportOptions& options, Refusals& refusals)
      : catalog_(catalog),
        options_(options),
        refusals_(refusals),
        slots_(recordFieldSlots(dbf)),
        blank_(dbf.blankRecord()) {}

  // The record of `row` into `record` (blank first); false when a value is refused.
  bool make(const Row& row, std::string& record) {
    record = blank_;
    bool made = true;
    for (std::size_t i = 0; i < kFields; ++i) {
      std::string_view value = row.values[i];
      const bool type = i == kTypeField;
      if (type && !options_.typeForBlank.empty() &&
          value.find_first_not_of(' ') == std::string_view::npos) {
        value = options_.typeForBlank;
      }
      const std::string_view field = catalog::kRecordFields[i];
      if (const auto problem = storedValue(value, slots_[i].width, options_.values, stored_)) {
        refusals_.add(row.line, problem->wholeRow ? std::string_view{} : field, problem->what);
        made = false;
        continue;
      }
      if (type && !options_.anyType && matchingType(catalog_, stored_) == nullptr) {
        refusals_.add(row.line, field, typeProblem(value));
        made = false;
        continue;
      }
      record.replace(slots_[i].offset, stored_.size(), stored_);
    }
    return made;
  }

  const std::array<FieldSlot, kFields>& slots() const { return slots_; }

 private:
  std::string typeProblem(std::string_view value) const {
    const std::string types = "the " + std::string(catalog_.dbnam) + " catalog's types";
    if (value.find_first_not_of(' ') == std::string_view::npos) {
      return "no type, and " + types + " are " + typeList(catalog_) +
             " (--type TYPE gives one to the rows without, --any-type takes them without)";
    }
    std::string given(value);
    while (!given.empty() && given.back() == ' ') given.pop_back();
    return "\"" + given + "\" is none of " + types + ": " + typeList(catalog_) +
           " (--any-type takes it)";
  }

  const catalog::Catalog& catalog_;
  const ImportOptions& options_;
  Refusals& refusals_;
  std::array<FieldSlot, kFields> slots_;
  std::string blank_;
  std::string stored_;
};

// The new records, in blocks of whole records, so that no one allocation holds them all.
class RecordBlocks {
 public:
  explicit RecordBlocks(std::size_t recordLength)
      : length_(recordLength), perBlock_(std::max<std::size_t>(1, kBlockBytes / recordLength)) {}

  void add(const std::string& record) {
    if (blocks_.empty() || blocks_.back().size() == perBlock_ * length_) {
      blocks_.emplace_back().reserve(perBlock_ * length_);
    }
    blocks_.back() += record;
    ++count_;
  }
  // Record `index` (from 0).
  std::string_view at(std::size_t index) const {
    return std::string_view(blocks_[index / perBlock_])
        .substr(index % perBlock_ * length_, length_);
  }
  std::size_t count() const { return count_; }
  const std::vector<std::string>& blocks() const { return blocks_; }

  // Record `from` copied over record `to` (no later than `from`).
  void move(std::size_t from, std::size_t to) {
    if (from == to) return;
    const std::string_view record = at(from);
    std::copy(
        record.begin(), record.end(),
        blocks_[to / perBlock_].begin() + static_cast<std::ptrdiff_t>(to % perBlock_ * length_));
  }
  // The first `count` records kept, the rest left out.
  void truncate(std::size_t count) {
    if (count >= count_) return;
    blocks_.resize((count + perBlock_ - 1) / perBlock_);
    if (!blocks_.empty())
      blocks_.back().resize((count - (blocks_.size() - 1) * perBlock_) * length_);
    count_ = count;
  }

 private:
  std::size_t length_, perBlock_;
  std::vector<std::string> blocks_;
  std::size_t count_ = 0;
};

// The key of a record for the likely duplicates, by its title and author.
struct RecordKey {
  const std::array<FieldSlot, kFields>& slots;

  std::string_view title(std::string_view record) const {
    return record.substr(slots[0].offset, slots[0].width);
  }
  std::string_view author(std::string_view record) const {
    return record.substr(slots[1].offset, slots[1].width);
  }
  void operator()(std::string_view record, std::string& key) const {
    LikelyDuplicates::keyOf(title(record), author(record), key);
  }
};

// The first row of the key of a row whose title and author are blank: none.
constexpr std::size_t kNoKey = std::numeric_limits<std::size_t>::max();

// The records made of the rows, with what their likely duplicates need: each one's line, and
// the first new record with its key.
class NewRecords {
 public:
  NewRecords(std::size_t recordLength, const RecordKey& keyOf)
      : records_(recordLength),
        keyOf_(keyOf),
        firstRows_([this](std::uint64_t row, std::string& key) { keyOf_(records_.at(row), key); }) {
    LikelyDuplicates::keyOf({}, {}, noTitleOrAuthor_);
  }

  // Every row that `rows` gives and `maker` makes into a record. Rows after a refusal are still
  // made into records: their duplicates are reported too.
  void read(RowSource& rows, RecordMaker& maker) {
    Row row;
    std::string record;
    while (rows.next(row)) {
      if (!row.sound || !maker.make(row, record)) continue;
      keyOf_(record, key_);
      std::size_t first = kNoKey;
      if (key_ != noTitleOrAuthor_) {
        const std::optional<std::uint64_t> earlier = firstRows_.find(key_);
        first = earlier ? static_cast<std::size_t>(*earlier) : records_.count();
        if (!earlier) firstRows_.add(key_, records_.count());
      }
      firstOfKey_.push_back(first);
      lines_.push_back(row.line);
      records_.add(record);
    }
  }

  // Of each new record first with its key, the first live record of `dbf` with that key (0:
  // none); empty when there is none of either.
  std::vector<std::uint32_t> firstRecordsOfKeys(const data::DbfFile& dbf) {
    std::vector<std::uint32_t> recordOfKey;
    if (firstRows_.empty() || dbf.recordCount() == 0) return recordOfKey;
    recordOfKey.resize(records_.count());
    data::RecordCache(dbf).scan([&](std::uint32_t record, const char* bytes) {
      if (bytes[0] == data::dbf::kDeleted) return true;
      keyOf_(std::string_view(bytes, dbf.recordLength()), key_);
      if (key_ == noTitleOrAuthor_) return true;
      if (const std::optional<std::uint64_t> row = firstRows_.find(key_)) {
        std::uint32_t& first = recordOfKey[static_cast<std::size_t>(*row)];
        if (first == 0) first = record;
      }
      return true;
    });
    return recordOfKey;
  }

  RecordBlocks& records() { return records_; }
  std::size_t line(std::size_t index) const { return lines_[index]; }
  // The first new record with the key of record `index` (kNoKey: it has none).
  std::size_t firstOfKey(std::size_t index) const { return firstOfKey_[index]; }

 private:
  RecordBlocks records_;
  std::vector<std::size_t> lines_;
  std::vector<std::size_t> firstOfKey_;
  const RecordKey& keyOf_;
  LikelyDuplicates firstRows_;  // the first new record of each key
  std::string noTitleOrAuthor_;
  std::string key_;  // reused for every record keyed
};

std::string fieldText(std::string_view stored) {
  std::string utf8;
  text::appendStoredUtf8(utf8, withoutTrailingBlanksOrNuls(stored));
  return utf8;
}

// The catalog an import adds to: held locked for writing from before its input is read (so an
// import under FOLIAN is refused at once) until its records are in; a dry run only reads.
struct CatalogUnderImport {
  CatalogUnderImport(const data::TableFiles& files, const catalog::Catalog& catalog, bool dryRun) {
    if (dryRun) {
      readable.emplace(
          openCatalogForReading(files.env(), files.directory(), catalog, std::nullopt));
    } else {
      writable.emplace(data::openTableFiles(
          files, catalog.table, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)}));
      catalog::checkCatalogLayout(writable->dbf, catalog);
      if (writable->readOnly) {
        throw data::DataError(data::DataError::Kind::kIOError, writable->dbf.file().path(),
                              "the table or an index may not be written here");
      }
    }
    data::checkRecordFlags(dbf());
  }
  const data::DbfFile& dbf() const { return writable ? writable->dbf : readable->dbf; }

  std::optional<data::OpenTable> writable;
  std::optional<CatalogForReading> readable;
};

// The closing line of an import.
std::string summaryOf(const ImportOutcome& outcome, const ImportOptions& options,
                      const std::string& inputName, const std::string& table) {
  const std::string reported =
      outcome.duplicates == 0
          ? ""
          : "; " + std::to_string(outcome.duplicates) +
                (outcome.duplicates == 1 ? " likely duplicate" : " likely duplicates") +
                (options.skipDuplicates ? " left out" : " reported");
  if (!outcome.ok()) {
    return inputName + ": nothing was added to " + table + ": " + std::to_string(outcome.refused) +
           (outcome.refused == 1 ? " refusal" : " refusals") + reported;
  }
  const std::string records =
      std::to_string(outcome.added) + (outcome.added == 1 ? " record" : " records");
  if (options.dryRun) {
    return inputName + ": would add " + records + " to " + table + reported +
           " (a dry run: nothing was changed)";
  }
  return inputName + ": added " + records + " to " + table + reported;
}

}  // namespace

ImportOutcome importRecords(const std::filesystem::path& directory, const catalog::Catalog& catalog,
                            const std::string& inputName, const ReadBytes& read,
                            const ImportOptions& options,
                            const std::function<void(const std::string&)>& duplicate,
                            data::Env& env,
                            const std::function<void(std::string_view step)>& step) {
  ImportOutcome outcome;
  Refusals refusals(inputName, outcome);

  data::TableFiles files(directory, env);
  if (step) files.setStepHook(step);
  CatalogUnderImport opened(files, catalog, options.dryRun);
  const data::DbfFile& dbf = opened.dbf();

  RecordMaker maker(dbf, catalog, options, refusals);
  const RecordKey keyOf{maker.slots()};
  // The rows first, then the records already there keyed once each and looked up among the
  // rows' keys (few, for a small import into a large catalog), not the other way round.
  NewRecords added(dbf.recordLength(), keyOf);
  if (options.format == RecordFormat::kCsv) {
    CsvRows rows(read, catalog, refusals);
    added.read(rows, maker);
  } else {
    JsonRows rows(read, catalog, refusals);
    added.read(rows, maker);
  }
  const std::vector<std::uint32_t> recordOfKey = added.firstRecordsOfKeys(dbf);

  // The reports in the order of the rows; with skipDuplicates the rows reported are left out,
  // the others moved up in their place.
  std::size_t kept = 0;
  for (std::size_t row = 0; row < added.records().count(); ++row) {
    const std::size_t first = added.firstOfKey(row);
    const std::uint32_t record = first == kNoKey || recordOfKey.empty() ? 0 : recordOfKey[first];
    if (record != 0 || (first != kNoKey && first != row)) {
      const std::string_view bytes = added.records().at(row);
      ++outcome.duplicates;
      duplicate(inputName + ":" + std::to_string(added.line(row)) + ": likely a duplicate of " +
                (record != 0 ? "record " + std::to_string(record)
                             : "line " + std::to_string(added.line(first))) +
                ", \"" + fieldText(keyOf.title(bytes)) + "\" by \"" +
                fieldText(keyOf.author(bytes)) + "\"" +
                (options.skipDuplicates ? "; left out" : "; added all the same"));
      if (options.skipDuplicates) continue;
    }
    added.records().move(row, kept++);
  }
  added.records().truncate(kept);

  outcome.added = refusals.any() ? 0 : added.records().count();
  const std::string table = dbf.file().path().filename().string();
  if (!refusals.any() && !options.dryRun && outcome.added > 0) {
    addRecords(files, opened.writable, added.records().blocks());
  }
  outcome.summary = summaryOf(outcome, options, inputName, table);
  return outcome;
}

}  // namespace folian::admin
