/*
 * Checks how the catalog named in the session's DBNAM is looked up and how its table is reopened
 * in a chosen order. The fixture creates the catalogs before each test, which then sets DBNAM
 * before calling either function. An unknown or blank name must raise a DataError and leave the
 * table closed; a known one must put the table on the first record of the order asked for.
 */
#include "ui/active_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"
#include "support/screen_harness.h"

namespace folian::ui {
namespace {

class ActiveCatalogTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override { createCatalogs(); }
};

TEST_F(ActiveCatalogTest, DbnamNamesTheCatalogWithTheEqualsComparison) {
  struct Case {
    const char* DBNAM;
    const catalog::Catalog* expected;
  };
  for (const Case c :
       {Case{"Regular", &catalog::regularCatalog()}, Case{"Computer", &catalog::computerCatalog()},
        Case{"Computer  ", &catalog::computerCatalog()}}) {
    session.vars.DBNAM = c.DBNAM;
    // Addresses are compared, so the very object returned by regularCatalog() or computerCatalog()
    // must come back. Blanks after the name do not matter.
    EXPECT_EQ(&activeCatalog(session), c.expected) << c.DBNAM;
  }
}

TEST_F(ActiveCatalogTest, NoCatalogChosenOrNoneOfThatNameIsAnError) {
  struct Case {
    const char* DBNAM;
    const char* message;
  };
  // "Regula" shows that the beginning of a catalog's name is not enough.
  for (const Case c :
       {Case{"", "no catalog is chosen"}, Case{"Regula", "no catalog is called \"Regula\""},
        Case{"Music", "no catalog is called \"Music\""}}) {
    session.vars.DBNAM = c.DBNAM;
    try {
      activeCatalog(session);
      // Reached only if nothing was thrown; without it a wrongly accepted name would pass
      // unnoticed.
      ADD_FAILURE() << "\"" << c.DBNAM << "\" was taken for a catalog";
    } catch (const data::DataError& error) {
      EXPECT_EQ(error.kind(), data::DataError::Kind::kInvalidArgument);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_THROW(reopenCatalog(session, Order::kByType), data::DataError) << c.DBNAM;
    EXPECT_FALSE(table.isOpen()) << c.DBNAM;
  }
}

// The records from the current one to the end.
std::vector<std::uint32_t> recordsFromHere(data::Table& table) {
  std::vector<std::uint32_t> records;
  // This leaves the table at its end, so each check below reopens the catalog before reading
  // again.
  for (; !table.eof(); table.skip()) records.push_back(table.recordNumber());
  return records;
}

// After a screen left the table anywhere, the reopened catalog stands on its first record in
// the order asked for, with both its indexes updated by a write.
TEST_F(ActiveCatalogTest, ReopenStandsOnTheFirstRecordInTheOrderAskedFor) {
  session.vars.DBNAM = "Regular";
  addRecords("REGULAR", {"TEXT", "NOVEL", "BIOGRAPHY"});  // titled TITLE 1, 2, 3
  // The table starts with only the title index and on record 2, so the reopen has to change both
  // order and position.
  table.open("REGULAR", {"RTITLE"});
  table.goRecord(2);
  EXPECT_EQ(&reopenCatalog(session, Order::kByType), &catalog::regularCatalog());
  // By type the records run BIOGRAPHY (3), NOVEL (2), TEXT (1), the reverse of their title order.
  EXPECT_EQ(recordsFromHere(table), (std::vector<std::uint32_t>{3, 2, 1}));
  table.goRecord(2);
  reopenCatalog(session, Order::kByTitle);
  EXPECT_EQ(recordsFromHere(table), (std::vector<std::uint32_t>{1, 2, 3}));

  // Appended while the title order is in force, record 4 must still turn up by type, where POETRY
  // falls between NOVEL and TEXT: 3, 2, 4, 1.
  table.appendRecord({{catalog::kTitle, "A FIRST"}, {catalog::kType, "POETRY"}});
  reopenCatalog(session, Order::kByTitle);
  EXPECT_EQ(recordsFromHere(table), (std::vector<std::uint32_t>{4, 1, 2, 3}));
  reopenCatalog(session, Order::kByType);
  EXPECT_EQ(recordsFromHere(table), (std::vector<std::uint32_t>{3, 2, 4, 1}));
}

}  // namespace
}  // namespace folian::ui
