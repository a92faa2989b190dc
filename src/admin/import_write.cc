#include "admin/import_write.h"

#include <optional>
#include <string_view>
#include <vector>

#include "data/table.h"
#include "data/table_pack.h"

namespace folian::admin {

namespace {

// Whether `added` records are few enough beside the `existing` ones to go in as one write step
// of the table: the step holds its records and every index page they change in memory until it
// is journalled, so many records, or a table they would outgrow, are better served by writing
// the table and its indexes anew (one pass each, the indexes built bottom-up).
bool addInOneStep(std::size_t added, std::uint32_t existing) {
  constexpr std::size_t kMostInOneStep = 20'000;
  return added <= kMostInOneStep && added * 8 <= existing;
}

// The records appended through a Table holding the catalog, all in one write step: each record
// and its keys (index pages split as needed) are journalled together, then written in place.
void appendInOneStep(const data::TableFiles& files, std::optional<data::OpenTable>& table,
                     std::span<const std::string> blocks) {
  const std::string name = table->dbf.file().path().stem().string();
  std::vector<std::string> indexes;
  for (const data::IndexFile& index : table->indexes) indexes.push_back(index.name);
  const std::size_t length = table->dbf.recordLength();
  const std::vector<data::DbfField> fields = table->dbf.fields();

  // The Table takes the locks over: this import's own are let go first, and a writer that
  // comes in between is refused here, before anything is written.
  table.reset();
  data::Table writer(files.directory(), files.env());
  writer.hold(name, indexes);
  writer.open(name, indexes);
  data::WriteStep step({&writer});
  std::vector<data::Table::FieldValue> values(fields.size());
  for (const std::string& block : blocks) {
    for (std::size_t at = 0; at + length <= block.size(); at += length) {
      const std::string_view record(block.data() + at, length);
      for (std::size_t i = 0; i < fields.size(); ++i) {
        values[i] = {fields[i].name,
                     record.substr(fields[i].offset, static_cast<std::size_t>(fields[i].length))};
      }
      writer.appendRecord(values);
    }
  }
  step.commit();
}

}  // namespace

void addRecords(const data::TableFiles& files, std::optional<data::OpenTable>& table,
                std::span<const std::string> records) {
  std::size_t added = 0;
  for (const std::string& block : records) added += block.size() / table->dbf.recordLength();
  if (addInOneStep(added, table->dbf.recordCount())) {
    appendInOneStep(files, table, records);
    return;
  }
  // Records marked deleted stay as they are: an import removes nothing.
  table = data::rewriteTable(files, table->dbf, table->indexes, {"import", true, records});
}

}  // namespace folian::admin
