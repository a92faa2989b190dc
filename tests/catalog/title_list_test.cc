// The title picker's list: titles kept without their trailing blanks across many blocks, and
// readTitles on a catalog in type order and in title order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/title_list.h"
#include "data/table.h"
#include "support/temp_dir.h"

namespace folian::catalog {
namespace {

// Titles of every length up to 254 (blank-padded, some blank, some with inner blanks), enough
// of them to fill many blocks, so titles meet block ends at every offset.
TEST(TitleListTest, KeepsEveryTitleWithoutItsTrailingBlanksAndItsRecord) {
  std::vector<std::string> expected;
  TitleList list;
  for (std::uint32_t i = 0; i < 20000; ++i) {
    const std::size_t length = (i * 37) % 255;
    std::string title(length, static_cast<char>('A' + i % 26));
    if (length > 3) title[length / 2] = ' ';
    expected.push_back(title);
    list.add(title + std::string(i % 7, ' '), i + 1);
  }
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(list.title(i), expected[i]) << i;
    ASSERT_EQ(list.record(i), i + 1) << i;
  }
  const TitleList copy = list;
  EXPECT_EQ(copy.title(19999), expected[19999]);
  EXPECT_TRUE(TitleList().empty());
}

TEST(TitleListTest, ReadTitlesListsOneTypeInTypeOrderAndEveryTitleInTitleOrder) {
  testing::TempDir dir;
  admin::initCatalogs(dir.path(), /*sample=*/true);
  data::Table table(dir.path());
  // What the list must hold, read record by record in each order.
  const auto expected = [&](const std::vector<std::string>& order, std::string_view type) {
    std::vector<std::pair<std::string, std::uint32_t>> titles;
    table.open(regularCatalog().table, order);
    for (; !table.eof(); table.skip()) {
      if (type != "*" && !table.field(kType).starts_with(type)) continue;
      std::string title = table.field(kTitle);
      title.erase(title.find_last_not_of(' ') + 1);
      titles.emplace_back(title, table.recordNumber());
    }
    return titles;
  };
  const std::vector<std::string> byType = {"RTYPE", "RTITLE"}, byTitle = {"RTITLE", "RTYPE"};
  for (const auto& [order, type] :
       {std::pair{byType, std::string_view("NOVEL")}, {byType, "TEXT"}, {byTitle, "*"}}) {
    SCOPED_TRACE(type);
    const auto wanted = expected(order, type);
    ASSERT_FALSE(wanted.empty());
    table.open(regularCatalog().table, order);
    const TitleList list = readTitles(table, type);
    ASSERT_EQ(list.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      EXPECT_EQ(list.title(i), wanted[i].first) << i;
      EXPECT_EQ(list.record(i), wanted[i].second) << i;
    }
  }
}

}  // namespace
}  // namespace folian::catalog
