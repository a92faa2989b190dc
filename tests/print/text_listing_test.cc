// The printed listing in the text format: the printer's bytes made into UTF-8 pages for a
// spooler's text filter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/printer.h"
#include "devices/text_pages.h"
#include "print/listing.h"
#include "print/print_records.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"

namespace folian::print {
namespace {

using testing::Record;

// Adds the catalog tables, a fixed clock and the choices the listing is printed under to the
// harness's folder, console and session, so that a test only supplies records and reads the text
// back.
class TextListingTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    // The page header shows this date; with the real clock the expected texts would be wrong from
    // one day to the next.
    backend.setTime(folian::testing::localTime(2026, 12, 5, 10, 0, 0));
    session.vars.DBNAM = "Regular";
    session.vars.PSEL = 1;
  }

  // The Regular catalog's listing in title order, as text.
  std::string printText(const std::vector<Record>& records) {
    testing::addRecords(table, catalog::regularCatalog(), records);
    // RTITLE is named first because the first index sets the order of the records.
    table.open("REGULAR", {"RTITLE", "RTYPE"});
    devices::StringSink out;
    // Bytes run from printer through pages into out, so the three are declared the other way
    // round, each before the one that writes to it.
    devices::TextPages pages(out);
    devices::Printer printer(pages);
    printListing(session, printer);
    pages.finish();
    return out.bytes();
  }
};

TEST_F(TextListingTest, ASmallListingIsItsLinesInUtf8EndedByLineFeedsAlone) {
  // "CAFÉ AU LAIT, É" with É and é as code page 437 stores them (90h, 82h).
  const std::string text =
      printText({{"CAF\x90 AU LAIT", "NOVEL", "SAND \x82t\x82", "HALL", "SIGNED", "HERBERT"}});
  const std::string stars(80, '*');
  // The date takes 18 columns, the gap 54 and the page number 8: 80 in all, the width of the star
  // lines.
  const std::string expected = " December   5 2026" + std::string(54, ' ') + "Page   1\n" + stars +
                               "\n"
                               " FOLIAN SORTED BY TITLE                  - A catalog for books "
                               "and documents\n"
                               " All Titles recorded in your Regular  database\n" +
                               stars +
                               "\n"
                               "      Title:    CAFÉ AU LAIT\n"
                               "     Author:    HERBERT\n"
                               "       Type:    NOVEL\n"
                               "Description:    SAND été\n"
                               "   Location:    HALL\n"
                               "   Comments:    SIGNED\n";
  EXPECT_EQ(text, expected);
}

TEST_F(TextListingTest, PagesAreApartByOneFormFeedWithNoneAfterTheLast) {
  std::vector<Record> records;
  for (int i = 1; i <= 17; ++i) {
    // The zero keeps title order the same as counting order; without it TITLE 10 would sort before
    // TITLE 2.
    records.push_back({"TITLE " + std::string(i < 10 ? "0" : "") + std::to_string(i), "NOVEL"});
  }
  // 17 records: two full pages of eight and a third with one.
  const std::string text = printText(records);
  EXPECT_EQ(text.find_first_of("\r\x1b"), std::string::npos) << "no CR, no printer command";
  // Starts with one page because form feeds only stand between pages: two of them make three
  // pages, and one after the last would make a fourth.
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (const char c : text) {
    if (c == '\f') {
      EXPECT_TRUE(line.empty()) << "a form feed starts a line";
      pages.emplace_back();
    } else if (c == '\n') {
      pages.back().push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  EXPECT_TRUE(line.empty()) << "the last line is ended by LF";
  ASSERT_EQ(pages.size(), 3u);
  // Five header rows, then eight blocks of six lines with seven blank lines between them: 5 + 48 +
  // 7 = 60.
  EXPECT_EQ(pages[0].size(), 60u) << "rows 0 to 59";
  EXPECT_EQ(pages[1].size(), 60u);
  EXPECT_EQ(pages[2].size(), 11u) << "the header and one block, no blank line after it";
  EXPECT_EQ(pages[1][0], " December   5 2026" + std::string(54, ' ') + "Page   2");
  EXPECT_EQ(pages[2][5], "      Title:    TITLE 17");
  EXPECT_EQ(pages[0][11], "") << "the blank line between blocks stays";
  for (const auto& page : pages) {
    for (const std::string& row : page) {
      EXPECT_TRUE(row.empty() || row.back() != ' ') << "\"" << row << "\" ends in a blank";
    }
  }
}

}  // namespace
}  // namespace folian::print
