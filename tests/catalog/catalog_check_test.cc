/*
 * Checks which table layouts are accepted for a catalog and for the usage table, and what the
 * refusals say. Each check builds a real table from a list of field specs in a temporary folder,
 * opens it and runs the layout check on it. A refusal arrives as a DataError, whose text is
 * compared whole or by a telling part; an empty text stands for acceptance.
 */
#include "catalog/catalog_check.h"

#include <gtest/gtest.h>

#include "data/error.h"
#include "support/temp_dir.h"

namespace folian::catalog {
namespace {

using testing::TempDir;

// AUTHOR is a single character wide on purpose: accepting it shows that the width matters only for
// TYPE.
std::vector<data::DbfFieldSpec> catalogFields(int typeWidth) {
  return {{"TITLE", 'C', 254}, {"AUTHOR", 'C', 1}, {"TYPE", 'C', typeWidth},
          {"DESC", 'C', 64},   {"LOC", 'C', 30},   {"COM", 'C', 64}};
}

// The message checkCatalogLayout gives for a table with `fields`, or "" when it accepts it.
std::string catalogProblem(const std::vector<data::DbfFieldSpec>& fields, const Catalog& catalog) {
  // A new folder for each call lets every layout use the same table name, CAT.
  TempDir dir;
  testing::createTable(dir.path(), "CAT", fields);
  data::Table table(dir.path());
  table.open("CAT");
  try {
    checkCatalogLayout(table, catalog);
    return "";
  } catch (const data::DataError& error) {
    // The kind is checked here for every refusal, so callers need compare only the text.
    EXPECT_EQ(error.kind(), data::DataError::Kind::kUnsupported);
    return error.what();
  }
}

TEST(CatalogCheckTest, AcceptsAnyWidthButAShortTypeAndNamesTheField) {
  // The limit is the catalog's longest type: "PROGRAMMING" has 11 letters and just fits 11, while
  // width 10 is refused below.
  EXPECT_EQ(catalogProblem(catalogFields(11), computerCatalog()), "");
  EXPECT_EQ(catalogProblem(catalogFields(14), regularCatalog()), "");
  EXPECT_EQ(catalogProblem(catalogFields(13), regularCatalog()),
            "CAT.DBF: field TYPE is 13 characters wide, too narrow for the type "
            "\"AUTO-BIOGRAPHY\" (14 characters)");
  EXPECT_NE(catalogProblem(catalogFields(10), computerCatalog()).find("\"PROGRAMMING\""),
            std::string::npos);

  auto without = catalogFields(14);
  // Index 4 is LOC in the list from catalogFields; reordering that list would remove another
  // field.
  without.erase(without.begin() + 4);
  EXPECT_EQ(catalogProblem(without, regularCatalog()),
            "CAT.DBF: the table has no field LOC (a character field is needed)");
  auto dated = catalogFields(14);
  dated[5] = {"COM", 'D', 8};
  EXPECT_EQ(catalogProblem(dated, regularCatalog()),
            "CAT.DBF: field COM is of type 'D', it must be a character field");
}

TEST(CatalogCheckTest, UsageTableNeedsACatalogNameAndADate) {
  struct Case {
    std::vector<data::DbfFieldSpec> fields;
    const char* problem;
  };
  // "COMPUTER" has 8 letters, so width 8 is the least that passes and 7 fails; a wider field or an
  // extra one does no harm.
  const std::vector<Case> cases = {
      {{{"DBF", 'C', 8}, {"LST_UPDT", 'D', 8}}, ""},
      {{{"DBF", 'C', 10}, {"LST_UPDT", 'D', 8}, {"NOTE", 'C', 5}}, ""},
      {{{"DBF", 'C', 8}, {"LST_UPDT", 'C', 8}}, "field LST_UPDT is of type 'C'"},
      {{{"DBF", 'C', 7}, {"LST_UPDT", 'D', 8}}, "too narrow for \"COMPUTER\""},
      {{{"LST_UPDT", 'D', 8}}, "no field DBF"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::createTable(dir.path(), "UTILITY", c.fields);
    data::Table table(dir.path());
    table.open("UTILITY");
    // Stays empty when nothing is thrown, so a layout wrongly accepted fails the search for its
    // message below.
    std::string problem;
    try {
      checkUsageLayout(table);
    } catch (const data::DataError& error) {
      problem = error.what();
    }
    // Acceptance needs its own comparison, because searching for an empty string succeeds in any
    // message.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace folian::catalog
