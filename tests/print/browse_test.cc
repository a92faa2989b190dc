#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/print_records.h"
#include "print/report.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"
#include "video/key_codes.h"

namespace folian::print {
namespace {

using folian::testing::RunEnd;
using testing::Record;
namespace key = video::key;

// Keeps the titles of the blocks as the browse writes them, through the console's echo of its
// line output (the browse itself echoes nothing).
class TitleRecorder : public video::EchoSink {
 public:
  void newLine() override { lines_.emplace_back(); }
  void write(std::string_view text) override {
    if (lines_.empty()) lines_.emplace_back();
    lines_.back() += text;
  }
  // The title of every block written so far, "(blank)" for a blank one.
  std::vector<std::string> titles() const {
    constexpr std::string_view kLabel = "   TITLE      : ";
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
      if (line.substr(0, kLabel.size()) != kLabel) continue;
      std::string title = line.substr(kLabel.size());
      while (!title.empty() && title.back() == ' ') title.pop_back();
      out.push_back(title.empty() ? "(blank)" : title);
    }
    return out;
  }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class BrowseTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    session.vars.DBNAM = "Regular";
    session.vars.PSEL = 3;
    console.setFileEcho(&recorder);
  }
  void TearDown() override { console.setFileEcho(nullptr); }

  // Titles "R01" ... in title order, all of one type.
  void addTitles(int count) {
    std::vector<Record> records;
    for (int i = count; i >= 1; --i) {
      records.push_back({std::string(i < 10 ? "R0" : "R") + std::to_string(i), "NOVEL"});
    }
    testing::addRecords(table, catalog::regularCatalog(), records);
  }

  // Browses TYPEREC as the type list hands it over: the catalog reopened in title order for
  // "*", in type order for a type.
  RunEnd browse(const std::string& TYPEREC) {
    session.vars.TYPEREC = TYPEREC;
    table.open("REGULAR", TYPEREC == "*" ? std::vector<std::string>{"RTITLE", "RTYPE"}
                                         : std::vector<std::string>{"RTYPE", "RTITLE"});
    return run([](ui::Session& s) { REPORT(s); });
  }

  std::vector<std::string> names(std::initializer_list<int> numbers) {
    std::vector<std::string> out;
    for (int n : numbers) out.push_back(std::string(n < 10 ? "R0" : "R") + std::to_string(n));
    return out;
  }

  bool showsClosingMessage() {
    return folian::testing::rowsText(console.screen(), 0, 24)
               .find("Press any key to continue...") != std::string::npos;
  }

  TitleRecorder recorder;
};

TEST_F(BrowseTest, AfterEachThreeBlocksTheQuestionWithTheAnswerInItsEntry) {
  addTitles(4);
  backend.check([&] {
    EXPECT_EQ(recorder.titles(), names({1, 2, 3}));
    folian::testing::expectSpans(console.screen(),
                                 {{24, 24, "bg/n", "Do you want to continue [Y]"},
                                  {23, 0, "g/n", " "},
                                  {22, 0, "g/n", " "},
                                  {19, 0, "g/n", "   COMMENTS   : "}},
                                 "the question");
    EXPECT_EQ(console.colour().enhanced, folian::testing::attributeOf("bg/n"));
  });
  backend.text("y");
  backend.check([&] {
    EXPECT_EQ(recorder.titles(), names({1, 2, 3, 4}));
    EXPECT_TRUE(showsClosingMessage());
    folian::testing::expectSpans(console.screen(), {{24, 0, "g/n", "Press any key to continue..."}},
                                 "the closing message");
  });
  backend.key(' ');
  EXPECT_EQ(browse("*"), RunEnd::kReturned);
  folian::testing::expectScreen(console.screen(), video::Screen{}, "cleared at the end");
}

TEST_F(BrowseTest, NStopsAtOnceOnTheLastRecordShownWithoutTheClosingMessage) {
  addTitles(7);
  backend.text("n");  // upper-cased as typed
  EXPECT_EQ(browse("*"), RunEnd::kReturned);
  EXPECT_EQ(recorder.titles(), names({1, 2, 3}));
  EXPECT_FALSE(showsClosingMessage());
  EXPECT_EQ(table.field(catalog::kTitle).substr(0, 3), "R03");
}

TEST_F(BrowseTest, BackTwiceThenOnGoesAsTheDirectionRulesSay) {
  addTitles(12);
  backend.text("Y").text("Y").text("B").text("B").text("Y").text("N");
  EXPECT_EQ(browse("*"), RunEnd::kReturned);
  // rk = R09 is the last of a group: B gives R08 R07 R06, B again R05 R04 R03, then Y goes on
  // forward from the last one shown.
  EXPECT_EQ(recorder.titles(), names({1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 4, 5, 6}));
}

TEST_F(BrowseTest, BackwardsNearTheStartShowsTheSecondRecordOverAndOver) {
  addTitles(5);
  // Enter and Esc keep the answer shown, so the browse goes on backwards.
  backend.text("B").key(key::kEnter).key(key::kEsc).text("N");
  EXPECT_EQ(browse("*"), RunEnd::kReturned);
  EXPECT_EQ(recorder.titles(), names({1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST_F(BrowseTest, ANamedTypeRunsOnIntoTheTypesThatFollowIt) {
  testing::addRecords(table, catalog::regularCatalog(),
                      {{"ODE", "TEXT"},
                       {"BRONTE", "BIOGRAPHY"},
                       {"EMMA", "NOVEL"},
                       {"ATLAS", "NOVEL"},
                       {"HOBBIT", "FICTION"}});
  backend.text("Y");
  backend.key(' ');
  EXPECT_EQ(browse("NOVEL"), RunEnd::kReturned);
  // Within a type, the type index keeps the order the records were added in.
  EXPECT_EQ(recorder.titles(), (std::vector<std::string>{"EMMA", "ATLAS", "ODE"}))
      << "the last of a group is the last record: one question, then the end";
  EXPECT_TRUE(table.eof());
}

TEST_F(BrowseTest, ATypeWithNoRecordsOrAnEmptyCatalogShowsOneBlankBlock) {
  backend.check([&] { EXPECT_TRUE(showsClosingMessage()); }).key(' ');
  EXPECT_EQ(browse("*"), RunEnd::kReturned);
  EXPECT_EQ(recorder.titles(), std::vector<std::string>{"(blank)"});

  testing::addRecords(table, catalog::regularCatalog(), {{"EMMA", "NOVEL"}});
  recorder.clear();
  backend.key(' ');
  EXPECT_EQ(browse("TEXT"), RunEnd::kReturned);
  EXPECT_EQ(recorder.titles(), std::vector<std::string>{"(blank)"});
}

}  // namespace
}  // namespace folian::print
