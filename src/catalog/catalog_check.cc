/*
 * Decides whether a table has the fields, types and widths its role needs, and throws at the first
 * mismatch. The public overloads wrap either kind of open table in a FieldsOf, so one set of rules
 * serves both, and then call the check for a catalog, usage or trash table. Nothing is changed or
 * returned; coming back normally means the layout fits.
 */
#include "catalog/catalog_check.h"

#include <algorithm>

#include "catalog/trash.h"
#include "data/error.h"

namespace folian::catalog {

namespace {

// The fields of a table, whether opened through the Table or as a bare file.
class FieldsOf {
 public:
  // Keeps a pointer, not a copy, so the table must outlive this object; the wrappers below build
  // it for the length of one call.
  explicit FieldsOf(const data::Table& table) : table_(&table) {}
  explicit FieldsOf(const data::DbfFile& dbf) : dbf_(&dbf) {}
  bool hasField(std::string_view name) const {
    return table_ ? table_->hasField(name) : dbf_->findField(name) != nullptr;
  }
  char fieldType(std::string_view name) const {
    // For a bare file the result of findField() is used without a null test, so hasField() must
    // have been true for this name first. fieldWidth() has the same precondition.
    return table_ ? table_->fieldType(name) : dbf_->findField(name)->type;
  }
  int fieldWidth(std::string_view name) const {
    return table_ ? table_->fieldWidth(name) : dbf_->findField(name)->length;
  }
  std::filesystem::path path() const { return table_ ? table_->path() : dbf_->file().path(); }

 private:
  // Exactly one of the two is set, by the constructor chosen; a null table_ sends each query to
  // dbf_.
  const data::Table* table_ = nullptr;
  const data::DbfFile* dbf_ = nullptr;
};

void requireField(const FieldsOf& table, std::string_view name, char type, const char* kind) {
  // Presence comes first because fieldType() below may be asked only about a field that exists.
  if (!table.hasField(name)) {
    throw data::DataError(
        data::DataError::Kind::kUnsupported, table.path(),
        "the table has no field " + std::string(name) + " (a " + kind + " field is needed)");
  }
  if (table.fieldType(name) != type) {
    throw data::DataError(data::DataError::Kind::kUnsupported, table.path(),
                          "field " + std::string(name) + " is of type '" +
                              std::string(1, table.fieldType(name)) + "', it must be a " + kind +
                              " field");
  }
}

void checkCatalog(const FieldsOf& table, const Catalog& catalog) {
  // Running this before the width test also guarantees that TYPE exists when fieldWidth() asks for
  // it.
  for (std::string_view name : kRecordFields) requireField(table, name, 'C', "character");
  const int needed = longestTypeValue(catalog);
  const int width = table.fieldWidth(kType);
  // Wider is accepted. A Regular table with a TYPE of 10 fails, since AUTO-BIOGRAPHY needs 14,
  // while the same width of 11 that suits Computer is still too narrow here.
  if (width < needed) {
    // Searched for only on failure, to quote the word that does not fit.
    const auto longest = std::max_element(
        catalog.types.begin(), catalog.types.end(),
        [](const RecordType& a, const RecordType& b) { return a.value.size() < b.value.size(); });
    throw data::DataError(
        data::DataError::Kind::kUnsupported, table.path(),
        "field TYPE is " + std::to_string(width) + " characters wide, too narrow for the type \"" +
            std::string(longest->value) + "\" (" + std::to_string(needed) + " characters)");
  }
}

void checkUsage(const FieldsOf& table) {
  requireField(table, kUsageCatalog, 'C', "character");
  requireField(table, kUsageDate, 'D', "date");
  std::size_t longest = 0;
  for (const Catalog& catalog : catalogs()) longest = std::max(longest, catalog.usageKey.size());
  // Measured against the longest usage key, COMPUTER with 8 characters, so a width of 7 is refused
  // and 8 passes. The field is known to exist from the first check above.
  if (static_cast<std::size_t>(table.fieldWidth(kUsageCatalog)) < longest) {
    throw data::DataError(data::DataError::Kind::kUnsupported, table.path(),
                          "field DBF is " + std::to_string(table.fieldWidth(kUsageCatalog)) +
                              " characters wide, too narrow for \"COMPUTER\"");
  }
}

void checkTrash(const FieldsOf& table) {
  // Checks presence and type only; unlike checkCatalog(), it sets no least width for TYPE.
  for (std::string_view name : kRecordFields) requireField(table, name, 'C', "character");
  requireField(table, kHappened, 'C', "character");
  requireField(table, kOnDate, 'D', "date");
  requireField(table, kAtTime, 'C', "character");
}

}  // namespace

void checkTrashLayout(const data::Table& table) {
  checkTrash(FieldsOf(table));
}
void checkTrashLayout(const data::DbfFile& dbf) {
  checkTrash(FieldsOf(dbf));
}

void checkCatalogLayout(const data::Table& table, const Catalog& catalog) {
  checkCatalog(FieldsOf(table), catalog);
}
void checkUsageLayout(const data::Table& table) {
  checkUsage(FieldsOf(table));
}
void checkCatalogLayout(const data::DbfFile& dbf, const Catalog& catalog) {
  checkCatalog(FieldsOf(dbf), catalog);
}
void checkUsageLayout(const data::DbfFile& dbf) {
  checkUsage(FieldsOf(dbf));
}

}  // namespace folian::catalog
