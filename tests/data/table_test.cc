/*
 * Exercises a Table opened without an index, so records come in the order they were appended.
 * SetUp gives each test an empty BOOKS table in a temporary directory, and the tests that need
 * rows add their own. The assertions follow one shared cursor: moving, searching, counting and
 * deleting all shift it, and later reads and writes act on the record where it ends, so statement
 * order matters. End-of-file is an ordinary position at which reads give blanks and writes change
 * nothing.
 */
#include "data/table.h"

#include <gtest/gtest.h>

#include "data/error.h"
#include "support/fixed_clock_env.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;

// A small catalog table in record order (no index): the cursor contract without index order.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::createTable(dir_.path(), "BOOKS",
                         {{"TITLE", 'C', 12}, {"TYPE", 'C', 14}, {"SEEN", 'D', 8}});
    table_.open("BOOKS");
  }

  // Relies on appendBlank leaving the new record current, since both replace calls write to the
  // current record. SEEN stays blank.
  void add(std::string_view title, std::string_view type) {
    table_.appendBlank();
    table_.replace("TITLE", title);
    table_.replace("TYPE", type);
  }

  // TITLE of every record from the top, trailing blanks cut.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    // Moves the shared cursor, so the caller's position is lost and the table is left at eof.
    for (table_.goTop(); !table_.eof(); table_.skip()) {
      std::string title = table_.field("TITLE");
      // For an all-blank title find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
      // is an empty string.
      out.push_back(title.substr(0, title.find_last_not_of(' ') + 1));
    }
    return out;
  }

  static constexpr Date kToday = {2026, 12, 24};
  // Declaration order matters: table_ is built from dir_ and clock_, so both must come before it
  // and outlive it.
  TempDir dir_;
  testing::FixedClockEnv clock_{posixEnv(), kToday};
  Table table_{dir_.path(), clock_};
};

TEST_F(TableTest, EmptyTableIsAtEofAndReadsBlank) {
  EXPECT_TRUE(table_.eof());
  EXPECT_EQ(table_.recordNumber(), 0u);
  EXPECT_EQ(table_.field("TITLE"), std::string(12, ' '));
  EXPECT_TRUE(table_.dateField("SEEN").empty());
  table_.skip(-1);
  EXPECT_TRUE(table_.eof());
  EXPECT_EQ(table_.countAll(), 0u);
  EXPECT_EQ(table_.count("TYPE", ""), 0u);
  table_.locate("TYPE", "");
  EXPECT_TRUE(table_.eof());
}

TEST_F(TableTest, SkipStopsAtEofForwardAndAtTheFirstRecordBackward) {
  add("A", "NOVEL");
  add("B", "TEXT");
  add("C", "NOVEL");
  table_.goTop();
  table_.skip(2);
  EXPECT_EQ(table_.recordNumber(), 3u);
  // A backward skip past the start stops on record 1 and does not set eof.
  table_.skip(-10);
  EXPECT_FALSE(table_.eof());
  EXPECT_EQ(table_.recordNumber(), 1u);
  table_.skip(3);
  EXPECT_TRUE(table_.eof());
  table_.skip(5);
  EXPECT_TRUE(table_.eof());
  table_.skip(-1);  // back from eof: the last record
  EXPECT_EQ(table_.recordNumber(), 3u);
}

TEST_F(TableTest, ReplaceCutsAndPadsAndDoesNothingAtEof) {
  // 24 characters into a width of 12: the stored title keeps the first 12, including the blank
  // after LONG.
  add("A VERY LONG TITLE INDEED", "NOVEL");
  EXPECT_EQ(table_.field("TITLE"), "A VERY LONG ");
  EXPECT_EQ(table_.field("type"), "NOVEL         ");
  table_.replaceDate("SEEN", {1988, 9, 21});
  EXPECT_EQ(table_.dateField("SEEN"), (Date{1988, 9, 21}));
  table_.skip();
  ASSERT_TRUE(table_.eof());
  table_.replace("TITLE", "LOST");
  table_.deleteRecord();
  table_.goTop();
  EXPECT_EQ(table_.field("TITLE"), "A VERY LONG ");
  EXPECT_EQ(table_.countAll(), 1u);
  EXPECT_EQ(table_.fieldWidth("TYPE"), 14);
  EXPECT_TRUE(table_.hasField("Title"));
  EXPECT_FALSE(table_.hasField("PRICE"));
  EXPECT_THROW(table_.field("PRICE"), DataError);
  EXPECT_THROW(table_.replaceDate("TITLE", {1988, 9, 21}), DataError);
}

TEST_F(TableTest, AFieldFoundOnceReadsAsByNameRecordAfterRecord) {
  add("DUNE", "NOVEL");
  add("EMMA", "FICTION");
  const Table::FieldId type = table_.fieldId("type");
  for (table_.goTop(); !table_.eof(); table_.skip()) {
    EXPECT_EQ(table_.fieldView(type), table_.field("TYPE"));
  }
  EXPECT_EQ(table_.fieldView(type), std::string(14, ' ')) << "blank at end-of-file";
  EXPECT_THROW(table_.fieldId("AUTHOR"), DataError);
  // Three fields take ids 0 to 2, so 3 is the first out of range.
  EXPECT_THROW(table_.fieldView(Table::FieldId{3}), DataError);
}

TEST_F(TableTest, EqualsComparesThePrefixOfTheRightHandLength) {
  add("ONE", "PROGRAMMING");
  add("TWO", "NON-FICTION");
  add("THREE", "FICTION");
  add("FOUR", "FICTION");
  struct Case {
    const char* value;
    std::uint64_t count;
    std::uint32_t first;
  };
  // Stored values are blank-padded to 14, so "FICTION " still matches, while "PROGRAMMING" with
  // four blanks is 15 long and matches nothing. An empty value matches every record, and case
  // counts. A first of 0 means locate ended at eof.
  for (const Case& c : std::vector<Case>{{"PROGRAMMING", 1, 1},
                                         {"", 4, 1},
                                         {"FICTION", 2, 3},
                                         {"NON-FICTION", 1, 2},
                                         {"FICTION ", 2, 3},
                                         {"PROGRAMMING    ", 0, 0},
                                         {"F", 2, 3},
                                         {"fiction", 0, 0}}) {
    EXPECT_EQ(table_.count("TYPE", c.value), c.count) << c.value;
    // The count leaves the cursor at eof, so the locate below must start from the top by itself.
    EXPECT_TRUE(table_.eof()) << c.value;
    table_.locate("TYPE", c.value);
    EXPECT_EQ(table_.recordNumber(), c.first) << c.value;
  }
  // Values are counted independently: the empty one takes all 4 records, including those already
  // counted for the others.
  EXPECT_EQ(table_.countEach("TYPE", {"FICTION", "NON-FICTION", "TEXT", ""}),
            (std::vector<std::uint64_t>{2, 1, 0, 4}));
}

TEST_F(TableTest, DeletedRecordsAreNeverCurrentNorCountedAndPackRemovesThem) {
  for (const char* title : {"A", "B", "C", "D"}) add(title, "NOVEL");
  table_.goTop();
  table_.deleteRecord();  // A: moves on to B
  EXPECT_EQ(table_.recordNumber(), 2u);
  table_.skip(2);
  table_.deleteRecord();  // D: the last, so eof
  EXPECT_TRUE(table_.eof());
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(table_.countAll(), 2u);
  EXPECT_EQ(table_.count("TYPE", "NOVEL"), 2u);
  table_.locate("TITLE", "A");
  EXPECT_TRUE(table_.eof());
  table_.goTop();
  // Record 1 is deleted, so going back from B finds no live record and stays on 2.
  table_.skip(-1);
  EXPECT_EQ(table_.recordNumber(), 2u);

  table_.pack();
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
  // Packing renumbers: B moves from record 2 to 1.
  table_.goTop();
  EXPECT_EQ(table_.recordNumber(), 1u);
  table_.close();
  table_.open("books");
  EXPECT_EQ(table_.countAll(), 2u);
}

TEST_F(TableTest, TheFirstWriteDatesTheTable) {
  // Reads the file anew at each call, so a write must have reached it by then. Bytes 1 to 3 are
  // year less 1900, month and day: 0x7E is 126, giving 2026.
  const auto header = [&] { return testing::readBytes(dir_ / "BOOKS.DBF").substr(1, 3); };
  ASSERT_EQ(header(), std::string("\x63\x01\x02", 3));  // as created: 1999-01-02
  table_.goTop();
  table_.replace("TITLE", "NOTHING");  // at eof: no write, no date
  EXPECT_EQ(header(), std::string("\x63\x01\x02", 3));
  add("A", "NOVEL");
  EXPECT_EQ(header(), std::string("\x7E\x0C\x18", 3));  // the clock's 2026-12-24
}

TEST_F(TableTest, OpenReportsAMissingTableByName) {
  try {
    table_.open("NOSUCH");
    FAIL() << "opened a missing table";
  } catch (const DataError& error) {
    EXPECT_EQ(error.kind(), DataError::Kind::kNotFound);
    EXPECT_NE(std::string(error.what()).find("NOSUCH.DBF"), std::string::npos) << error.what();
  }
  // SetUp had BOOKS open, so a failed open leaves the table closed instead of keeping the earlier
  // one.
  EXPECT_FALSE(table_.isOpen());
}

}  // namespace
}  // namespace folian::data
