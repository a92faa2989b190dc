// A printer command that does not end: a box says FOLIAN waits for it, and Esc or Ctrl-C stops
// it, keeping the listing in FOLIAN.PRN.

#include <gtest/gtest.h>

#include <string>

#include "print/listing.h"
#include "print/print_records.h"
#include "support/printer_model.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"
#include "video/key_codes.h"

namespace folian::print {
namespace {

using folian::testing::RunEnd;
namespace key = video::key;

class PrinterWaitTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    testing::addRecords(table, catalog::regularCatalog(), {{"DUNE", "NOVEL"}});
    session.vars.DBNAM = "Regular";
    session.vars.PSEL = 1;
  }
  // The lines of the box, as one text: columns 6 to 73 of each row, without their blanks at the
  // ends, one after the other, so that a sentence is found wherever it wraps.
  std::string screenText() {
    std::string out;
    for (int row = 0; row < 25; ++row) {
      std::string line = console.screen().rowText(row).substr(6, 68);
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) out += (out.empty() ? "" : " ") + line;
    }
    return out;
  }
};

TEST_F(PrinterWaitTest, EscOrCtrlCStopsACommandThatDoesNotEndAndTheListingIsKept) {
  // Ctrl-C comes from the keyboard as the code of PgDn.
  for (const int stopKey : {key::kEsc, key::kPgDn}) {
    std::filesystem::remove(dir / "FOLIAN.PRN");
    session.settings.printerCommand = {"/bin/sh", "-c", "sleep 300"};
    table.open("REGULAR", {"RTITLE", "RTYPE"});
    backend.key('x').check([&] {
      const std::string shown = screenText();
      EXPECT_NE(shown.find("Waiting for the printer command to end:"), std::string::npos) << shown;
      EXPECT_NE(shown.find("\"sleep 300\" has not ended yet."), std::string::npos) << shown;
      EXPECT_NE(shown.find("Press Esc To Stop Waiting"), std::string::npos) << shown;
    });
    backend.key(stopKey).check([&] {
      const std::string shown = screenText();
      EXPECT_NE(shown.find("The listing could not be printed:"), std::string::npos) << shown;
      EXPECT_NE(shown.find("did not end and was stopped."), std::string::npos) << shown;
      EXPECT_NE(shown.find("The listing was kept in the file"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("Waiting for"), std::string::npos) << "the waiting box is gone";
    });
    backend.key(' ');
    EXPECT_EQ(run(PRINTLOG), RunEnd::kReturned) << "other keys wait on";
    const folian::testing::PrintOut paper =
        folian::testing::printBytes(folian::testing::readBytes(dir / "FOLIAN.PRN"));
    ASSERT_EQ(paper.pages.size(), 1u);
    EXPECT_EQ(paper.pages[0].rows[5], "      Title:    DUNE");
  }
}

TEST_F(PrinterWaitTest, AFailedCommandKeepsTheListingAndTheBoxSaysWhere) {
  session.settings.printerCommand = {"/bin/sh", "-c", "echo 'lp: no printer' >&2; exit 2"};
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  backend.check([&] {
    const std::string shown = screenText();
    EXPECT_NE(shown.find("ended with status 2."), std::string::npos) << shown;
    EXPECT_NE(shown.find("It said: lp: no printer"), std::string::npos) << shown;
    EXPECT_NE(shown.find("The listing was kept in the file"), std::string::npos) << shown;
  });
  backend.key(' ');
  EXPECT_EQ(run(PRINTLOG), RunEnd::kReturned);
  EXPECT_FALSE(folian::testing::readBytes(dir / "FOLIAN.PRN").empty());
}

}  // namespace
}  // namespace folian::print
