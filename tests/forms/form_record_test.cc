// What the forms do to the catalog: which record they act on, what the add form appends, what
// the change form stores and when, what the delete form removes; read back by python3-dbfread
// and the indexes walked by the independent walker.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/title_list.h"
#include "catalog_readback.h"
#include "form_fixture.h"
#include "forms/add_form.h"
#include "forms/records.h"
#include "support/screen_rows.h"

namespace folian::forms {
namespace {

using folian::testing::RunEnd;
using testing::FormTest;
using testing::keys;
using testing::Record;
namespace key = video::key;

class FormRecordTest : public FormTest {
 protected:
  // Two records titled alike in different types, and one more between them in title order.
  void addTwins() {
    first_ = addRecord({{"TITLE", "SHARED"}, {"AUTHOR", "FIRST AUTHOR"}, {"TYPE", "TEXT"}});
    addRecord({{"TITLE", "OTHER"}, {"TYPE", "NOVEL"}});
    second_ = addRecord({{"TITLE", "SHARED"}, {"AUTHOR", "SECOND AUTHOR"}, {"TYPE", "NOVEL"}});
  }

  // The picks a title picker offers for TYPEREC, read as it reads them: the catalog open in
  // type order for a type, in title order for "*".
  std::vector<Pick> picksOf(std::string_view TYPEREC) {
    table.open("REGULAR", TYPEREC == "*" ? std::vector<std::string>{"RTITLE", "RTYPE"}
                                         : std::vector<std::string>{"RTYPE", "RTITLE"});
    const catalog::TitleList list = catalog::readTitles(table, TYPEREC);
    std::vector<Pick> picks;
    for (std::size_t i = 0; i < list.size(); ++i) {
      picks.push_back(Pick{std::string(list.title(i)), list.record(i)});
    }
    return picks;
  }

  // The pick of `record` in the list of TYPEREC.
  Pick pickIn(std::string_view TYPEREC, std::uint32_t record) {
    for (const Pick& pick : picksOf(TYPEREC)) {
      if (pick.record == record) return pick;
    }
    ADD_FAILURE() << "record " << record << " is not in the list of " << TYPEREC;
    return {};
  }

  RunEnd runRecords(int SEL, const std::optional<Pick>& pick) {
    session.vars.SEL = SEL;
    return run([&](ui::Session& s) { RECORDS(s, pick); });
  }

  // The files of the catalog folder with their bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      bytes[entry.path().filename().string()] = folian::testing::readBytes(entry.path());
    }
    return bytes;
  }

  void expectReadBackByDbfread(const std::vector<Record>& expected) {
    table.close();
    const auto read = testing::readWithDbfread(dir / "REGULAR.DBF");
    if (read.skipped) {
      ADD_FAILURE() << "python3-dbfread is not installed (scripts/install-deps.sh installs it)";
      return;
    }
    std::vector<Record> records;
    for (const auto& record : read.records) records.emplace_back(record.begin(), record.end());
    EXPECT_EQ(records, expected);
  }

  std::uint32_t first_ = 0, second_ = 0;
};

TEST_F(FormRecordTest, EachFormActsOnThePickedOneOfTwoRecordsWithTheSameTitle) {
  addTwins();
  // The second record, picked from its own type's list and from the list of every type; the
  // first, picked from the list of every type.
  const struct {
    const char* list;
    std::uint32_t* record;
    const char* author;
  } cases[] = {{"NOVEL", &second_, "SECOND AUTHOR"},
               {"*", &second_, "SECOND AUTHOR"},
               {"*", &first_, "FIRST AUTHOR"},
               {"TEXT", &first_, "FIRST AUTHOR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.author);
    const Pick pick = pickIn(c.list, *c.record);
    backend.check([&] {
      folian::testing::expectSpans(console.screen(),
                                   {{17, 15, "bg/n", testing::padTo(c.author, 14)}},
                                   "the author in the view form");
    });
    backend.key(key::kEsc);
    EXPECT_EQ(runRecords(4, pick), RunEnd::kReturned);

    backend.check([&] {
      folian::testing::expectSpans(console.screen(),
                                   {{18, 15, "bg/n", testing::padTo(c.author, 14)}},
                                   "the author in the change form");
    });
    backend.text("changed").key(key::kCtrlEnd);
    EXPECT_EQ(runRecords(2, pick), RunEnd::kReturned);
    const auto after = records();
    EXPECT_EQ(after.at(*c.record).at("TITLE").substr(0, 7), "CHANGED");
    for (const auto& [number, record] : after) {
      if (number != *c.record) {
        EXPECT_NE(record.at("TITLE").substr(0, 7), "CHANGED") << "record " << number;
      }
    }
    // Put the title back for the next case.
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    ASSERT_TRUE(table.goRecord(*c.record));
    table.replace("TITLE", "SHARED");
    table.close();
  }

  // The delete form removes the second one, picked from the list of every type.
  const Pick second = pickIn("*", second_);
  backend.key('y');
  EXPECT_EQ(runRecords(3, second), RunEnd::kReturned);
  const auto left = records();
  ASSERT_EQ(left.size(), 2u);
  for (const auto& [number, record] : left) {
    EXPECT_NE(record.at("AUTHOR").substr(0, 13), "SECOND AUTHOR");
  }
  testing::expectRegularIndexesMatch(dir.path());
}

TEST_F(FormRecordTest, AnAddFormLeftWithNothingChangedAppendsNothing) {
  addTwins();
  const struct {
    const char* what;
    std::vector<int> script;
  } cases[] = {
      {"Esc at once", {key::kEsc}},
      {"Esc after typing into the first entry", keys({"dune", key::kEsc})},
      {"Ctrl-End at once", {key::kCtrlEnd}},
      {"every entry left untouched",
       {key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter}},
      {"a change typed back to blank", keys({"x", key::kLeft, " ", key::kCtrlEnd})},
  };
  const auto before = files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    runAddForm(c.script);
    table.close();
    EXPECT_TRUE(files() == before) << "a file of the catalog changed";
  }
}

TEST_F(FormRecordTest, TheAddFormAppendsOneRecordWhenItEnds) {
  const struct {
    const char* what;
    std::vector<int> script;
    Record record;
  } cases[] = {
      {"every entry typed, Ctrl-End",
       keys({"dune", key::kEnter, "herbert", key::kDown, "sf", key::kEnter, "s3", key::kEnter, "ok",
             key::kCtrlEnd}),
       {{"TITLE", "DUNE"},
        {"AUTHOR", "HERBERT"},
        {"TYPE", "AUTO-BIOGRAPHY"},
        {"DESC", "SF"},
        {"LOC", "S3"},
        {"COM", "OK"}}},
      {"the title left, Esc in the author",
       keys({"emma", key::kEnter, "au", key::kEsc}),
       {{"TITLE", "EMMA"}, {"TYPE", "AUTO-BIOGRAPHY"}}},
      {"leaving the last entry",
       keys({key::kDown, key::kDown, key::kDown, key::kDown, "x", key::kEnter}),
       {{"COM", "X"}, {"TYPE", "AUTO-BIOGRAPHY"}}},
      {"a character beyond ASCII",
       keys({key::typedCharacter(0x82), "te", key::kCtrlEnd}),
       {{"TITLE", "\x90TE"}, {"TYPE", "AUTO-BIOGRAPHY"}}},
  };
  session.vars.TYPEREC = "AUTO-BIOGRAPHY";
  std::vector<Record> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    runAddForm(c.script);
    expected.push_back(stored(c.record));
    std::vector<Record> now;
    for (const auto& [number, record] : records()) now.push_back(record);
    EXPECT_EQ(now, expected);
  }
  // Counted under its type, in both indexes, and read alike by another reader.
  table.open("REGULAR", {"RTYPE", "RTITLE"});
  EXPECT_EQ(table.count("TYPE", "AUTO-BIOGRAPHY"), expected.size());
  table.close();
  testing::expectRegularIndexesMatch(dir.path());
  expectReadBackByDbfread(expected);
}

TEST_F(FormRecordTest, TheChangeFormStoresEachEntryAsItIsLeft) {
  const std::uint32_t dune = addRecord({{"TITLE", "DUNE"},
                                        {"AUTHOR", "HERBERT"},
                                        {"TYPE", "NOVEL"},
                                        {"DESC", "SF"},
                                        {"LOC", "S3"},
                                        {"COM", "ok"}});
  const std::uint32_t emma = addRecord({{"TITLE", "EMMA"}, {"TYPE", "NOVEL"}});
  // The title typed over and left, the type typed over (any text) and left, then Esc in the
  // description: its edit is dropped.
  backend.text("arrakis").key(key::kEnter);
  backend.key(key::kEnter);
  backend.text("zine").key(key::kDel).key(key::kEnter);
  backend.text("dropped").key(key::kEsc);
  EXPECT_EQ(runRecords(2, Pick{"DUNE", dune}), RunEnd::kReturned);
  const Record changed = stored({{"TITLE", "ARRAKIS"},
                                 {"AUTHOR", "HERBERT"},
                                 {"TYPE", "ZINE"},
                                 {"DESC", "SF"},
                                 {"LOC", "S3"},
                                 {"COM", "ok"}});
  EXPECT_EQ(records().at(dune), changed) << "the comments, never edited, keep their lower case";

  // The indexes follow: the record is found under its new title and its new type.
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  table.locate("TITLE", "ARRAKIS");
  EXPECT_EQ(table.recordNumber(), dune);
  table.locate("TITLE", "DUNE");
  EXPECT_TRUE(table.eof());
  table.open("REGULAR", {"RTYPE", "RTITLE"});
  EXPECT_EQ(table.count("TYPE", "ZINE"), 1u);
  EXPECT_EQ(table.count("TYPE", "NOVEL"), 1u);
  table.close();
  testing::expectRegularIndexesMatch(dir.path());
  expectReadBackByDbfread({changed, stored({{"TITLE", "EMMA"}, {"TYPE", "NOVEL"}})});
  (void)emma;
}

TEST_F(FormRecordTest, TheDeleteFormRemovesTheRecordForGood) {
  addTwins();
  backend.key('Y');
  EXPECT_EQ(runRecords(3, Pick{"SHARED", first_}), RunEnd::kReturned);
  table.close();
  EXPECT_EQ(data::DbfFile::open(
                data::posixEnv().openFile(dir / "REGULAR.DBF", data::OpenMode::kRead, false))
                .recordCount(),
            2u)
      << "packed: no record marked deleted is left in the file";
  testing::expectRegularIndexesMatch(dir.path());
  expectReadBackByDbfread(
      {stored({{"TITLE", "OTHER"}, {"TYPE", "NOVEL"}}),
       stored({{"TITLE", "SHARED"}, {"AUTHOR", "SECOND AUTHOR"}, {"TYPE", "NOVEL"}})});
}

TEST_F(FormRecordTest, EveryFormLeavesTheCatalogOpenInTypeOrder) {
  addTwins();
  const auto inTypeOrder = [&] {
    std::vector<std::string> types;
    for (table.goTop(); !table.eof(); table.skip())
      types.push_back(table.field("TYPE").substr(0, 5));
    return types;
  };
  const std::vector<std::string> expected = {"NOVEL", "NOVEL", "TEXT "};
  runAddForm({key::kEsc});
  EXPECT_EQ(inTypeOrder(), expected);
  for (int SEL : {2, 3, 4}) {
    table.open("REGULAR", {"RTITLE", "RTYPE"});  // the picker's order for "*"
    backend.key(key::kEsc);
    runRecords(SEL, Pick{"SHARED", first_});
    EXPECT_EQ(inTypeOrder(), expected) << SEL;
  }
}

}  // namespace
}  // namespace folian::forms
