/*
 * Runs printListing on a catalog under a set date and checks what it sends to the printer.
 * addRecords fills the table and closes it, then print() reopens it in title or type order and
 * collects the bytes in a string. Where the exact codes matter, the bytes themselves are compared.
 * Where the look matters, printBytes turns them into pages of rows with emphasis marks, to be
 * matched with the rows from headerOnPaper and blockOnPaper. The screen is checked too, as it has
 * to stay blank meanwhile.
 */
#include "print/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/print_records.h"
#include "support/printer_model.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"

namespace folian::print {
namespace {

using folian::testing::PrintOut;
using testing::Record;
using testing::stored;

// Split in two because a hex escape takes in all hex digits that follow: in one piece, the E would
// become part of the number. F is a hex digit too.
const std::string ESC_E =
    "\x1b"
    "E";
const std::string ESC_F =
    "\x1b"
    "F";
const std::string CRLF = "\r\n";
const std::string kStars(80, '*');

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// The header rows of a page as the paper shows them, from the listing's page layout.
std::vector<std::string> headerOnPaper(int PSEL, const std::string& DBNAM, const std::string& date,
                                       int page) {
  // The number is right-aligned in columns 76 to 79, so page 1 gets three blanks before it. More
  // than four digits would make the unsigned subtraction below wrap round.
  std::string number = std::to_string(page);
  std::string row0 = date;
  row0.resize(72, ' ');
  row0 += "Page";
  row0 += blanks(4 - number.size()) + number;
  std::string row2 = PSEL == 1 ? " FOLIAN SORTED BY TITLE" : " FOLIAN SORTED BY TYPE";
  row2.resize(41, ' ');
  row2 += "- A catalog for books and documents";
  std::string row3 =
      PSEL == 1 ? " All Titles recorded in your " + DBNAM : " All Types recorded in your " + DBNAM;
  // The word database keeps its column whatever the name: in the title text the name starts in
  // column 29, so Regular is followed by two blanks and Computer by one. A name over nine letters
  // would be cut.
  row3.resize(PSEL == 1 ? 38 : 37, ' ');
  row3 += "database";
  return {row0, kStars, row2, row3, kStars};
}

// A record block on paper: labels in column 0, values from column 16, trailing blanks dropped
// (the paper does not show them).
std::vector<std::string> blockOnPaper(const Record& r) {
  // A label has 12 characters, and with four blanks the value lands in column 16. An empty value
  // leaves the bare label, ending in its colon.
  const auto line = [](const char* label, const std::string& value) {
    std::string text = std::string(label) + "    " + value;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  return {line("      Title:", r.title), line("     Author:", r.author),
          line("       Type:", r.type),  line("Description:", r.desc),
          line("   Location:", r.loc),   line("   Comments:", r.com)};
}

class ListingTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(folian::testing::localTime(2026, 12, 5, 10, 0, 0));
    session.vars.DBNAM = "Regular";
  }

  // Prints the Regular catalog in the order PSEL asks for, and returns the printer's bytes.
  std::string print(int PSEL) {
    // The option and the index order are set together: PSEL picks the header texts, and the index
    // that sorts the same way is named first.
    session.vars.PSEL = PSEL;
    table.open("REGULAR", PSEL == 1 ? std::vector<std::string>{"RTITLE", "RTYPE"}
                                    : std::vector<std::string>{"RTYPE", "RTITLE"});
    devices::StringSink out;
    devices::Printer printer(out);
    printListing(session, printer);
    return out.bytes();
  }

  static std::vector<Record> records(int count) {
    std::vector<Record> out;
    for (int i = 1; i <= count; ++i) {
      // Two digits keep the text order equal to the number order up to 99; unpadded, TITLE 10
      // would sort before TITLE 2.
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      out.push_back({"TITLE " + n, "NOVEL", "DESCRIPTION " + n, "SHELF " + n, "", "AUTHOR " + n});
    }
    return out;
  }
};

TEST_F(ListingTest, AnEmptyCatalogPrintsOnePageOfHeaderThenAFormFeed) {
  // The first row is printed in two passes. The date (18 characters), 52 blanks and the number in
  // a field of 10 fill 80 columns; then a CR without a line feed goes back to column 0, and 72
  // blanks bring Page to columns 72 to 75, which the first pass left blank.
  const std::string header =
      ESC_E + "\r" + " December" + " " + "  5" + " 2026" + blanks(52) + "         1" + "\r" +
      blanks(72) + "Page" + CRLF + kStars + CRLF + " FOLIAN SORTED BY TITLE" + blanks(18) + "- " +
      "A catalog for books and documents   " + " " + CRLF + " All Titles recorded in your" +
      " Regular" + "  database" + CRLF + kStars;
  EXPECT_EQ(print(1), header + "\f\r");
  EXPECT_TRUE(table.eof());
  folian::testing::expectScreen(console.screen(), video::Screen{}, "the screen stays blank");
  console.say(0, 0, "x");
  folian::testing::expectSpans(console.screen(), {{0, 0, "", "x"}},
                               "the screen device is selected again");

  const PrintOut paper = folian::testing::printBytes(print(2));
  ASSERT_EQ(paper.pages.size(), 1u);
  EXPECT_EQ(paper.pages[0].rows, headerOnPaper(2, "Regular", " December   5 2026", 1));
  EXPECT_TRUE(paper.problems.empty());
}

TEST_F(ListingTest, RecordBlocksFollowTheHeaderInNormalPrintAtFullWidth) {
  const Record r{"DUNE", "NOVEL", "SAND", "HALL", "SIGNED", "HERBERT"};
  testing::addRecords(table, catalog::regularCatalog(), {r});
  const std::string bytes = print(1);
  // Values are printed at their full stored width, trailing blanks included. The block opens with
  // a line break because the stars before it end without one, and its last row is closed by the
  // final form feed.
  const std::string block = ESC_F + CRLF + "      Title:" + blanks(4) + stored("DUNE", 64) + CRLF +
                            "     Author:" + blanks(4) + stored("HERBERT", 40) + CRLF +
                            "       Type:" + blanks(4) + stored("NOVEL", 14) + CRLF +
                            "Description:" + blanks(4) + stored("SAND", 64) + CRLF +
                            "   Location:" + blanks(4) + stored("HALL", 30) + CRLF +
                            "   Comments:" + blanks(4) + stored("SIGNED", 64) + "\f\r";
  // Without this check a shorter output would make the subtraction below wrap round and substr
  // throw.
  ASSERT_GE(bytes.size(), block.size());
  EXPECT_EQ(bytes.substr(bytes.size() - block.size()), block);
  EXPECT_EQ(bytes.find(kStars + ESC_F), bytes.size() - block.size() - 80)
      << "the block follows the second row of stars";

  const PrintOut paper = folian::testing::printBytes(bytes);
  ASSERT_EQ(paper.pages.size(), 1u);
  std::vector<std::string> want = headerOnPaper(1, "Regular", " December   5 2026", 1);
  for (const std::string& row : blockOnPaper(r)) want.push_back(row);
  EXPECT_EQ(paper.pages[0].rows, want);
  for (std::size_t row = 0; row < paper.pages[0].rows.size(); ++row) {
    const std::string& text = paper.pages[0].rows[row];
    const std::string& marks = paper.pages[0].emphasized[row];
    for (std::size_t col = 0; col < text.size(); ++col) {
      if (text[col] == ' ') continue;
      EXPECT_EQ(marks[col] == 'E', row < 5)
          << "row " << row << " column " << col << ": the header emphasized, the records not";
    }
  }
}

// The title holds ESC followed by E, the code that turns emphasis on, so a byte let through would
// change the print as well as the text.
TEST_F(ListingTest, ControlBytesStoredInAFieldArePrintedAsBlanks) {
  // As another program may store them: a bell, a form feed, an escape sequence, CR, LF, NUL, DEL.
  std::string title =
      "BELL\x07"
      "FF\x0c"
      "ESC\x1b"
      "E CR\r LF\n NUL";
  // Appended by itself, because a string built from a literal ends at the first NUL.
  title += '\0';
  title += "DEL\x7f \x82";
  testing::addRecords(table, catalog::regularCatalog(), {{title, "NOVEL", "\x1b@RESET"}});
  const std::string bytes = print(1);
  const std::string onPaper = "BELL FF ESC E CR  LF  NUL DEL  \x82";
  EXPECT_NE(bytes.find(CRLF + "      Title:" + blanks(4) + stored(onPaper, 64) + CRLF),
            std::string::npos);
  EXPECT_NE(bytes.find(CRLF + "Description:" + blanks(4) + stored(" @RESET", 64) + CRLF),
            std::string::npos);

  const PrintOut paper = folian::testing::printBytes(bytes);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(paper.problems.empty()) << paper.problems.front();
  ASSERT_EQ(paper.pages.size(), 1u) << "no form feed but the last";
  ASSERT_EQ(paper.pages[0].rows.size(), 11u);
  EXPECT_EQ(paper.pages[0].rows[5], "      Title:    BELL FF ESC E CR  LF  NUL DEL  \x82");
  EXPECT_EQ(paper.pages[0].emphasized[5], std::string(paper.pages[0].rows[5].size(), ' '))
      << "the record block stays in normal print";
  EXPECT_EQ(paper.pages[0].rows[8], "Description:     @RESET");
}

TEST_F(ListingTest, EachControlByteIsFoundWhereverItStandsAndNoOtherByteIsTouched) {
  // One control byte alone in a value, at each place of the eight-byte words the values are
  // looked at in and of the tail after them; and every byte that is not one, as stored.
  std::vector<Record> records;
  std::vector<std::string> printed;
  int n = 0;
  char fill = 'a';  // a letter of its own for each control byte: every printed value differs
  for (const char control : {'\x00', '\x01', '\x1f', '\x7f'}) {
    ++fill;
    // The first and last bytes of the first, second and last word, and the first byte of the
    // sixth. Four control bytes at seven places make 28 records.
    for (const std::size_t at : {0, 7, 8, 15, 40, 56, 63}) {
      std::string desc(64, fill);
      desc[at] = control;
      records.push_back({"T" + std::to_string(++n), "NOVEL", desc});
      desc[at] = ' ';
      printed.push_back(desc);
    }
  }
  for (int first : {0x20, 0x60, 0x80, 0xC0}) {  // 20h-7Eh and 80h-FFh, 64 at a time
    std::string desc;
    for (int byte = first; byte < first + 64; ++byte) {
      // Leaving out 7Fh makes the 60h value one byte short, hence the padding below, and moves 80h
      // to place 31 there, while it stands at place 0 in the next value.
      if (byte != 0x7f) desc += static_cast<char>(byte);
    }
    records.push_back({"T" + std::to_string(++n), "NOVEL", desc});
    printed.push_back(stored(desc, 64));
  }
  testing::addRecords(table, catalog::regularCatalog(), records);
  const std::string bytes = print(1);
  for (std::size_t i = 0; i < printed.size(); ++i) {
    // Another row follows the description in its block, so a line break ends it even in the last
    // block of a page.
    EXPECT_NE(bytes.find(CRLF + "Description:" + blanks(4) + printed[i] + CRLF), std::string::npos)
        << "record " << records[i].title;
  }
}

TEST_F(ListingTest, EightRecordsFillPageOneAndPageTwoHoldsOnlyTheHeader) {
  const std::vector<Record> eight = records(8);
  testing::addRecords(table, catalog::regularCatalog(), eight);
  const std::string bytes = print(1);
  // After the eighth block: a new line, a CR, then the next header, whose first row ejects.
  const std::string pageBreak = stored("", 64) + CRLF + "\r" + ESC_E + "\f\r" + " December";
  EXPECT_NE(bytes.find(pageBreak), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 82), kStars + "\f\r");

  const PrintOut paper = folian::testing::printBytes(bytes);
  ASSERT_EQ(paper.pages.size(), 2u);
  std::vector<std::string> page1 = headerOnPaper(1, "Regular", " December   5 2026", 1);
  for (const Record& r : eight) {
    for (const std::string& row : blockOnPaper(r)) page1.push_back(row);
    page1.emplace_back();
  }
  // Blank rows stand between blocks only: 5 header rows, 48 block rows and 7 blank ones make 60.
  page1.pop_back();
  EXPECT_EQ(paper.pages[0].rows, page1);
  EXPECT_EQ(paper.pages[0].rows.size(), 60u) << "rows 0 to 59";
  EXPECT_EQ(paper.pages[1].rows, headerOnPaper(1, "Regular", " December   5 2026", 2));
}

TEST_F(ListingTest, NineRecordsInTypeOrderGiveTwoNumberedPages) {
  std::vector<Record> nine = records(9);
  nine[8].type = "BIOGRAPHY";  // sorts first by type
  testing::addRecords(table, catalog::regularCatalog(), nine);
  const std::string bytes = print(2);
  // In type order a second BOLD_OFF follows the header of every later page.
  EXPECT_NE(bytes.find(kStars + ESC_F + ESC_F + CRLF + "      Title:" + blanks(4) + "TITLE 08"),
            std::string::npos);

  const PrintOut paper = folian::testing::printBytes(bytes);
  ASSERT_EQ(paper.pages.size(), 2u);
  EXPECT_EQ(paper.pages[0].rows[0], " December   5 2026" + blanks(54) + "Page   1");
  EXPECT_EQ(paper.pages[0].rows[5], "      Title:    TITLE 09") << "BIOGRAPHY first";
  // Row 12 starts the second block: five header rows, six of the first block and a blank one come
  // before it. With TITLE 09 moved to the front, TITLE 08 is the ninth and opens page 2.
  EXPECT_EQ(paper.pages[0].rows[12], "      Title:    TITLE 01");
  std::vector<std::string> page2 = headerOnPaper(2, "Regular", " December   5 2026", 2);
  for (const std::string& row : blockOnPaper(nine[7])) page2.push_back(row);
  EXPECT_EQ(paper.pages[1].rows, page2);
}

// While the listing prints, the screen shows what echoing its control codes and line breaks and
// clearing the screen after each would show: blank at every frame and at the end, with the
// output position where those echoes leave it (here from row 24, so they wrap and scroll).
TEST_F(ListingTest, TheScreenStaysBlankWithTheOutputPositionWhereEveryEchoLeavesIt) {
  testing::addRecords(table, catalog::regularCatalog(), records(17));
  video::ScriptedBackend everyEchoBackend;
  video::Console everyEcho(everyEchoBackend);
  // Both consoles start five columns from the right edge of the last row, so the two-character
  // codes soon wrap and scroll.
  for (video::Console* c : {&everyEcho, &console}) c->say(24, 75, "");
  everyEcho.write(ESC_E);
  for (int record = 1; record <= 17; ++record) {
    everyEcho.write(ESC_F);
    if (record % 8 == 0) {
      everyEcho.newLine();
      everyEcho.write("\r");
      everyEcho.write(ESC_E);
      everyEcho.write(ESC_F);  // type order
    }
  }
  bool allBlank = true;
  backend.onPresent([&](const video::Screen& screen, const video::Cursor&) {
    allBlank = allBlank && screen == video::Screen{};
  });
  print(2);
  // The hook refers to a local variable, and the backend belongs to the fixture, which outlives
  // this body.
  backend.onPresent({});
  EXPECT_TRUE(allBlank) << "every frame shown while the listing prints is blank";
  folian::testing::expectScreen(console.screen(), video::Screen{}, "the screen at the end");
  EXPECT_EQ(console.cursor(), everyEcho.cursor());
}

TEST_F(ListingTest, HeadersOfBothOptionsAndBothCatalogs) {
  backend.setTime(folian::testing::localTime(2027, 1, 31, 23, 59, 0));
  struct Case {
    int PSEL;
    const char* DBNAM;
  };
  for (const Case c : {Case{1, "Computer"}, Case{2, "Computer"}, Case{1, "Regular"}}) {
    session.vars.DBNAM = c.DBNAM;
    session.vars.PSEL = c.PSEL;
    // print() is not used because it opens REGULAR whatever the name. No index is needed, as the
    // catalogs are empty and only the header is printed.
    table.open(c.DBNAM == std::string("Computer") ? "COMPUTER" : "REGULAR");
    devices::StringSink out;
    devices::Printer printer(out);
    printListing(session, printer);
    const PrintOut paper = folian::testing::printBytes(out.bytes());
    ASSERT_EQ(paper.pages.size(), 1u);
    EXPECT_EQ(paper.pages[0].rows, headerOnPaper(c.PSEL, c.DBNAM, " January   31 2027", 1))
        << c.PSEL << " " << c.DBNAM;
  }
}

}  // namespace
}  // namespace folian::print
