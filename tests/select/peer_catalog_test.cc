// A Regular catalog whose table and indexes another program wrote: Debian's libxbase64 stores
// equal keys newest first, not in record-number order. The picker lists every title of each type
// and of "*" in that index's own order, and the same set once the indexes are rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "select/title_picker.h"
#include "select/type_list.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"
#include "video/key_codes.h"

namespace folian::select {
namespace {

namespace key = video::key;

struct PeerRecord {
  const char* title;
  const char* type;
};

// Few enough for each index to fit in one page, where that library's trees are sound; equal
// titles and equal types, some of them in runs of three and four.
constexpr PeerRecord kRecords[] = {
    {"DUNE", "NOVEL"},         {"EMMA", "TEXT"},          {"DUNE", "NOVEL"},
    {"ARIEL", "BIOGRAPHY"},    {"BOB", "NOVEL"},          {"CARRIE", "FICTION"},
    {"ZELDA", "NON-FICTION"},  {"EMMA", "NOVEL"},         {"MOBY DICK", "FICTION"},
    {"KIM", "AUTO-BIOGRAPHY"}, {"ODD ONE OUT", "POETRY"},
};

// The list entries of the Regular catalog and the TYPEREC each sets.
constexpr const char* kTypeRecs[] = {
    "NOVEL", "BIOGRAPHY", "AUTO-BIOGRAPHY", "FICTION", "NON-FICTION", "TEXT", "*"};

// Record numbers of each index in its own order, as the writer read them from the files.
using IndexOrders = std::map<std::string, std::vector<std::uint32_t>>;

#ifdef FOLIAN_XBASE_WRITER
IndexOrders writeWithThePeer(const std::filesystem::path& dir) {
  const std::filesystem::path input = dir / "records.txt";
  {
    std::ofstream out(input);
    for (const PeerRecord& r : kRecords) out << r.title << '|' << r.type << '\n';
  }
  const std::string command =
      std::string(FOLIAN_XBASE_WRITER) + " '" + dir.string() + "' < '" + input.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  std::filesystem::remove(input);
  IndexOrders orders;
  std::istringstream lines(output);
  for (std::string name; lines >> name;) {
    std::string rest;
    std::getline(lines, rest);
    std::istringstream numbers(rest);
    for (std::uint32_t n; numbers >> n;) orders[name].push_back(n);
  }
  return orders;
}
#endif

// What the picker should list for TYPEREC: the records of that type in the type index's order,
// or every record in the title index's order for "*".
std::vector<std::uint32_t> expectedRecords(const IndexOrders& orders, std::string_view TYPEREC) {
  if (TYPEREC == "*") return orders.at("RTITLE");
  std::vector<std::uint32_t> records;
  for (std::uint32_t record : orders.at("RTYPE")) {
    if (std::string_view(kRecords[record - 1].type) == TYPEREC) records.push_back(record);
  }
  return records;
}

// The records the picker lists for entry `entry` of the Regular type list in Locate mode: each
// line picked in turn, its number and title checked on the screen, the record handed over kept.
std::vector<std::uint32_t> listedRecords(const std::filesystem::path& catalog, int entry,
                                         std::size_t lines) {
  std::vector<std::uint32_t> records;
  for (std::size_t line = 0; line < lines; ++line) {
    folian::testing::ScreenHarness harness;
    std::filesystem::copy(catalog, harness.dir.path(), std::filesystem::copy_options::recursive);
    harness.session.vars.DBNAM = "Regular";
    harness.session.vars.SEL = 4;
    const std::string TYPEREC = kTypeRecs[entry - 1];
    harness.table.open("REGULAR", TYPEREC == "*" ? std::vector<std::string>{"RTITLE", "RTYPE"}
                                                 : std::vector<std::string>{"RTYPE", "RTITLE"});
    harness.session.vars.TYPEREC = TYPEREC;
    for (std::size_t i = 0; i < line; ++i) harness.backend.key(key::kDown);
    video::Screen shown;
    harness.backend.check([&] { shown = harness.console.screen(); });
    harness.backend.key(key::kEnter);
    std::optional<forms::Pick> pick;
    harness.run([&](ui::Session& s) {
      GET_SEL(s, [&](ui::Session&, const std::optional<forms::Pick>& p) { pick = p; });
    });
    if (!pick) {
      ADD_FAILURE() << TYPEREC << ": nothing picked on line " << line + 1;
      break;
    }
    records.push_back(pick->record);
    const std::string title = kRecords[pick->record - 1].title;
    std::string number = std::to_string(line + 1);
    number.insert(0, 3 - number.size(), ' ');
    const int row = static_cast<int>(line) + 7;
    folian::testing::expectSpans(
        shown,
        {{row, 1, "gr+/n", "►"},
         {row, 2, "g/n", number + "."},
         {row, 6, "w/n", " "},
         {row, 7, "bg/n", " " + title},
         {row, 8 + static_cast<int>(title.size()), "w/n", std::string(23 - title.size(), ' ')}},
        TYPEREC + ", line " + std::to_string(line + 1));
  }
  return records;
}

// The titles the type list shows for each entry, through the list itself, which opens the
// catalog in the order of its entry.
std::vector<std::string> titlesThroughTheList(const std::filesystem::path& catalog, int entry,
                                              std::size_t lines) {
  folian::testing::ScreenHarness harness;
  std::filesystem::copy(catalog, harness.dir.path(), std::filesystem::copy_options::recursive);
  harness.session.vars.DBNAM = "Regular";
  harness.session.vars.SEL = 4;
  for (int i = 1; i < entry; ++i) harness.backend.key(key::kDown);
  harness.backend.key(key::kEnter);
  std::vector<std::string> titles;
  harness.backend.check([&] {
    for (std::size_t line = 0; line < lines; ++line) {
      std::string title = harness.console.screen().text(static_cast<int>(line) + 7, 8, 40);
      title.erase(title.find_last_not_of(' ') + 1);
      titles.push_back(title);
    }
  });
  harness.run([](ui::Session& s) { DLISTCAT(s); });
  return titles;
}

TEST(PeerCatalogTest, IndexesOfAnotherWriterListEveryTitleInTheirOwnOrder) {
#ifndef FOLIAN_XBASE_WRITER
  GTEST_SKIP() << "libxbase64 (libxbase64-dev) is not installed";
#else
  testing::TempDir peer;
  admin::initCatalogs(peer.path(), false);
  const IndexOrders orders = writeWithThePeer(peer.path());
  ASSERT_EQ(orders.count("RTYPE"), 1u);
  ASSERT_EQ(orders.at("RTITLE").size(), std::size(kRecords));
  // The peer's own order: equal keys newest first.
  ASSERT_EQ(expectedRecords(orders, "NOVEL"), (std::vector<std::uint32_t>{8, 5, 3, 1}));

  testing::TempDir rebuilt;
  std::filesystem::copy(peer.path(), rebuilt.path(), std::filesystem::copy_options::recursive);
  admin::reindexCatalogs(rebuilt.path());

  for (int entry = 1; entry <= 7; ++entry) {
    const std::string TYPEREC = kTypeRecs[entry - 1];
    const std::vector<std::uint32_t> expected = expectedRecords(orders, TYPEREC);
    EXPECT_EQ(listedRecords(peer.path(), entry, expected.size()), expected) << TYPEREC;
    std::vector<std::string> expectedTitles;
    for (std::uint32_t record : expected) expectedTitles.push_back(kRecords[record - 1].title);
    EXPECT_EQ(titlesThroughTheList(peer.path(), entry, expected.size() + 1), [&] {
      std::vector<std::string> t = expectedTitles;
      t.push_back("");  // nothing after the last title
      return t;
    }()) << TYPEREC;

    std::vector<std::uint32_t> afterRebuild = listedRecords(rebuilt.path(), entry, expected.size());
    std::vector<std::uint32_t> sortedExpected = expected;
    std::sort(afterRebuild.begin(), afterRebuild.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(afterRebuild, sortedExpected) << TYPEREC << " after the rebuild";
  }
#endif
}

}  // namespace
}  // namespace folian::select
