// The real program in a pseudo-terminal: choosing a catalog, its counts on the main menu, the help
// page, and leaving with the date of use stored.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "data/catalog.h"
#include "data/counting.h"
#include "data/maintenance.h"
#include "data/table.h"
#include "data/temp_dir.h"
#include "e2e/pty_terminal.h"

namespace folian::e2e {
namespace {

using data::testing::TempDir;

std::string rightAligned(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return std::string(width - text.size(), ' ') + text;
}

data::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TEST(CatalogEndToEnd, ChooseRegularSeeItsCountsGetHelpAndLeaveWithTheDateStored) {
  TempDir dir;
  data::initCatalogs(dir.path(), true);
  data::SharedVariables expected;
  {
    data::Table table(dir.path());
    data::countRecords(table, data::regularCatalog(), expected);
  }
  ASSERT_GT(expected.HOWMANY, 0u);

  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()}, "/");
  ASSERT_TRUE(terminal.waitForText(23, "[ Press Any Key To Continue ]")) << terminal.rowText(23);
  terminal.type(" ");
  ASSERT_TRUE(terminal.waitForText(8, "To work with your Regular database")) << terminal.rowText(8);
  terminal.type("\r");

  ASSERT_TRUE(terminal.waitForText(14, "Number of Records   :" + rightAligned(expected.HOWMANY, 9)))
      << terminal.rowText(14);
  // The rows arrive as the terminal output is read: wait for each.
  EXPECT_TRUE(terminal.waitForText(11, "Database In Use     : Regular")) << terminal.rowText(11);
  EXPECT_TRUE(terminal.waitForText(16, "Novel      /" + rightAligned(expected.NOVTYP, 4)))
      << terminal.rowText(16);
  EXPECT_TRUE(terminal.waitForText(18, "Auto-bgrphy/" + rightAligned(expected.GRPTYP, 4)))
      << terminal.rowText(18);
  EXPECT_TRUE(terminal.waitForText(6, "Add a record to your regular database"));
  ASSERT_TRUE(terminal.waitForText(21, "Quit  : <ESC>"));

  terminal.type("\x1bOP");  // F1 as xterm sends it
  ASSERT_TRUE(terminal.waitForText(4, "[ FOLIAN Help ]")) << terminal.rowText(4);
  terminal.type("x");
  ASSERT_TRUE(terminal.waitFor([&] {
    return terminal.rowText(4).find("[ FOLIAN Help ]") == std::string::npos &&
           terminal.rowText(14).find("Number of Records") != std::string::npos;
  })) << terminal.rowText(4);

  terminal.type("\x1b");
  EXPECT_EQ(terminal.waitForExit(), 0);

  data::Table usage(dir.path());
  usage.open(data::kUsageTable);
  usage.locate(data::kUsageCatalog, "REGULAR");
  ASSERT_FALSE(usage.eof());
  EXPECT_EQ(usage.dateField(data::kUsageDate), today());
  usage.locate(data::kUsageCatalog, "COMPUTER");
  EXPECT_TRUE(usage.dateField(data::kUsageDate).empty());
}

}  // namespace
}  // namespace folian::e2e
