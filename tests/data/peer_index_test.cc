// A catalog table and both indexes written by another xBase library (Debian's libxbase64, run
// as tests/data/peer/xbase_writer.cc), which stores equal keys newest first: every table
// operation and check work on them as on our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/compare.h"
#include "data/table.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;

struct Book {
  const char* title;
  const char* type;
};

// Twelve records: one index page of 64-byte keys holds twelve. Runs of equal types and two
// pairs of equal titles, appended in this order.
constexpr Book kBooks[] = {
    {"DUNE", "NOVEL"},    {"EMMA", "NOVEL"},         {"ARIEL", "TEXT"},      {"DUNE", "FICTION"},
    {"BEOWULF", "NOVEL"}, {"CARMEN", "BIOGRAPHY"},   {"EMMA", "NOVEL"},      {"FAUST", "TEXT"},
    {"GIGI", "NOVEL"},    {"HAMLET", "NON-FICTION"}, {"IVANHOE", "FICTION"}, {"JANE EYRE", "NOVEL"},
};

#ifdef FOLIAN_XBASE_WRITER
// Runs the writer into `dir`; returns the record numbers each index's page lists, by index.
std::map<std::string, std::vector<std::uint32_t>> writeWithPeer(const std::filesystem::path& dir) {
  std::string input;
  for (const Book& book : kBooks) input += std::string(book.title) + "|" + book.type + "\n";
  testing::writeBytes(dir / "records.txt", input);
  const std::string command = std::string(FOLIAN_XBASE_WRITER) + " " + dir.string() + " < " +
                              (dir / "records.txt").string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[1024];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  std::filesystem::remove(dir / "records.txt");
  std::map<std::string, std::vector<std::uint32_t>> orders;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (std::uint32_t record; words >> record;) orders[name].push_back(record);
  }
  return orders;
}

std::vector<std::uint32_t> walk(Table& table) {
  std::vector<std::uint32_t> records;
  for (table.goTop(); !table.eof(); table.skip()) records.push_back(table.recordNumber());
  return records;
}
#endif

TEST(PeerIndexTest, IndexesAnotherLibraryWroteWorkThroughEveryOperationAndCheck) {
#ifndef FOLIAN_XBASE_WRITER
  GTEST_SKIP() << "libxbase64-dev is not installed";
#else
  TempDir dir;
  admin::initCatalogs(dir.path(), false);
  for (const char* name : {"REGULAR.DBF", "RTYPE.NTX", "RTITLE.NTX"}) {
    std::filesystem::remove(dir / name);
  }
  const auto orders = writeWithPeer(dir.path());
  ASSERT_EQ(orders.size(), 2u);
  const std::vector<std::uint32_t>& byType = orders.at("RTYPE");
  const std::vector<std::uint32_t>& byTitle = orders.at("RTITLE");
  // The peer put equal keys newest first: the novels run 12, 9, 7, 5, 2, 1.
  const std::vector<std::uint32_t> novels = {12, 9, 7, 5, 2, 1};
  ASSERT_NE(std::search(byType.begin(), byType.end(), novels.begin(), novels.end()), byType.end());

  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{});
  Table table(dir.path());
  table.open(catalog::regularCatalog().table, {"RTYPE", "RTITLE"});
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 6u);
  EXPECT_EQ(table.count(catalog::kType, "FICTION"), 2u);
  EXPECT_EQ(table.countAll(), 12u);
  EXPECT_EQ(walk(table), byType);
  table.locate(catalog::kType, "NOVEL");
  EXPECT_EQ(table.recordNumber(), 12u);  // the first novel the index lists
  table.open(catalog::regularCatalog().table, {"RTITLE", "RTYPE"});
  EXPECT_EQ(walk(table), byTitle);
  // Records 2 and 7 share the title: the one the title index lists first.
  table.locate(catalog::kTitle, "EMMA");
  EXPECT_EQ(table.recordNumber(), *std::find_if(byTitle.begin(), byTitle.end(),
                                                [](std::uint32_t r) { return r == 2 || r == 7; }));

  // Record 7, a novel with novels before and after it in the index, and a title it shares.
  table.open(catalog::regularCatalog().table, {"RTYPE", "RTITLE"});
  ASSERT_TRUE(table.goRecord(7));
  table.replace(catalog::kType, "TEXT");
  table.replace(catalog::kTitle, "ZAZIE");
  ASSERT_TRUE(table.goRecord(5));
  table.deleteRecord();
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 4u);
  EXPECT_EQ(table.count(catalog::kType, "TEXT"), 3u);
  table.close();
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{});

  table.open(catalog::regularCatalog().table, {"RTYPE", "RTITLE"});
  table.pack();
  EXPECT_EQ(table.countAll(), 11u);
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 4u);
  table.open(catalog::regularCatalog().table, {"RTITLE", "RTYPE"});
  table.goTop();
  std::vector<std::string> titles;
  for (; !table.eof(); table.skip()) titles.push_back(table.field(catalog::kTitle).substr(0, 9));
  EXPECT_EQ(titles.back(), "ZAZIE    ");
  EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
  table.close();
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{});
#endif
}

}  // namespace
}  // namespace folian::data
