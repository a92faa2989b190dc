// Records read in place from a mapping of the table file against the same table read through
// the file: every observation the same after replaces, deletes (here and elsewhere) and
// appends past the mapped records, over a table many read blocks long.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/dbf_format.h"
#include "data/env.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;

using testing::Call;
using testing::FaultEnv;

// Real files whose reads are counted; with `mappable` false no file is mapped, so the table
// reads every record through the file.
testing::Trigger probe(bool mappable) {
  return mappable ? testing::Trigger{}
                  : testing::Trigger{Call::kMap, 1, testing::Fault::kFail, EIO, /*onward=*/true};
}

constexpr int kRecords = 3000;  // some 2.5 times the records one read block holds
const std::vector<std::string> kTypes = {"NOVEL", "FICTION", "TEXT", "BIOGRAPHY"};

// BOOKS(TITLE C12, TYPE C14, NOTE C200) with BTITLE and BTYPE, records in random title order.
void createBooks(const std::filesystem::path& dir) {
  testing::createTable(dir, "BOOKS", {{"TITLE", 'C', 12}, {"TYPE", 'C', 14}, {"NOTE", 'C', 200}});
  const auto none = []() -> std::optional<IndexEntry> { return std::nullopt; };
  NtxIndex::build(*posixEnv().openFile(dir / "BTITLE.NTX", OpenMode::kCreate, false), "TITLE", 12,
                  none);
  NtxIndex::build(*posixEnv().openFile(dir / "BTYPE.NTX", OpenMode::kCreate, false), "TYPE", 14,
                  none);
  Table table(dir);
  table.open("BOOKS", {"BTITLE", "BTYPE"});
  std::mt19937 random(3);
  for (int i = 0; i < kRecords; ++i) {
    table.appendBlank();
    table.replace("TITLE", "T" + std::to_string(random() % 100000));  // duplicates: ties
    table.replace("TYPE", kTypes[random() % kTypes.size()]);
    table.replace("NOTE", "note of record " + std::to_string(i + 1));
  }
}

// Marks `records` deleted with a plain write to the closed file, as another program would.
void deleteElsewhere(const std::filesystem::path& dir, const std::vector<std::uint32_t>& records) {
  auto file = posixEnv().openFile(dir / "BOOKS.DBF", OpenMode::kReadWrite, false);
  const DbfFile dbf = DbfFile::open(std::move(file));
  const char flag = dbf::kDeleted;
  auto raw = posixEnv().openFile(dir / "BOOKS.DBF", OpenMode::kReadWrite, false);
  for (std::uint32_t r : records) raw->writeAt(dbf.layout().recordOffset(r), &flag, 1);
}

// What the screens can see of the table: both walks with every field, counts, locates.
std::vector<std::string> observe(Table& table) {
  std::vector<std::string> seen;
  for (table.goTop(); !table.eof(); table.skip()) {
    seen.push_back(std::to_string(table.recordNumber()) + table.field("TITLE") +
                   table.field("TYPE") + table.field("NOTE"));
  }
  for (table.skip(-1); seen.size() < 2 * kRecords; table.skip(-1)) {
    seen.push_back(std::to_string(table.recordNumber()) + table.field("TITLE"));
    if (table.recordNumber() == 0 || seen.back() == seen[seen.size() - 2]) break;
  }
  seen.push_back(std::to_string(table.count("TYPE", "")));
  for (const std::string& type : kTypes) {
    seen.push_back(type + std::to_string(table.count("TYPE", type)));
    table.locate("TYPE", type);
    seen.push_back(type + std::to_string(table.recordNumber()) + table.field("NOTE"));
    table.locate("TITLE", "T5");
    seen.push_back(std::to_string(table.recordNumber()) + table.field("NOTE"));
  }
  return seen;
}

// The same steps on a copy of the same table, read through a mapping and through the file.
class TableMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    createBooks(mapped_.path());
    std::filesystem::copy(mapped_.path(), unmapped_.path(),
                          std::filesystem::copy_options::recursive);
    open(mappedTable_);
    open(unmappedTable_);
  }

  static void open(Table& table, const std::vector<std::string>& indexes = {"BTITLE", "BTYPE"}) {
    table.open("BOOKS", indexes);
  }

  // Runs `step` on both tables, then checks both show the same.
  template <typename Step>
  void onBoth(const std::string& what, Step step) {
    step(mappedTable_);
    step(unmappedTable_);
    const std::vector<std::string> seen = observe(mappedTable_);
    ASSERT_EQ(seen, observe(unmappedTable_)) << what;
    ASSERT_GT(seen.size(), std::size_t{100}) << what;
  }

  TempDir mapped_, unmapped_;
  FaultEnv mappedFiles_{posixEnv(), probe(true)}, unmappedFiles_{posixEnv(), probe(false)};
  Table mappedTable_{mapped_.path(), mappedFiles_},
      unmappedTable_{unmapped_.path(), unmappedFiles_};
};

TEST_F(TableMappingTest, AWalkInTitleOrderReadsTheRecordsInPlace) {
  const int mappedBefore = mappedFiles_.count(Call::kRead);
  const int unmappedBefore = unmappedFiles_.count(Call::kRead);
  onBoth("open", [](Table&) {});
  const int mappedReads = mappedFiles_.count(Call::kRead) - mappedBefore;
  const int unmappedReads = unmappedFiles_.count(Call::kRead) - unmappedBefore;
  // Through the file the forward walk reads every record alone (the walk back reads only
  // titles, which come from the title index's keys); in place only the index pages.
  EXPECT_GT(unmappedReads, kRecords);
  EXPECT_LT(mappedReads, unmappedReads / 2);
}

TEST_F(TableMappingTest, ReadsInPlaceSeeEveryWriteOfTheSession) {
  onBoth("replaced and deleted", [](Table& table) {
    table.goTop();
    for (int i = 0; !table.eof(); ++i) {
      if (i % 7 == 0) {
        table.deleteRecord();  // moves on by itself
        continue;
      }
      if (i % 5 == 0) {
        table.replace("NOTE", "changed " + std::to_string(i));
        EXPECT_EQ(table.field("NOTE").substr(0, 8), "changed ");
      }
      // Moves the record back in title order, behind the walk.
      if (i % 11 == 0) table.replace("TITLE", "A" + std::to_string(i));
      table.skip();
    }
  });
  onBoth("appended past the mapped records", [](Table& table) {
    for (int i = 0; i < 40; ++i) {
      table.appendBlank();
      table.replace("TITLE", "T" + std::to_string(i));
      table.replace("TYPE", kTypes[std::size_t(i) % kTypes.size()]);
      table.replace("NOTE", "appended " + std::to_string(i));
      ASSERT_TRUE(table.field("NOTE").starts_with("appended " + std::to_string(i) + " "));
    }
    table.locate("NOTE", "appended 39");
    ASSERT_EQ(table.recordNumber(), std::uint32_t{kRecords + 40});
    table.deleteRecord();
  });
}

// Without an index on TYPE every count and locate by type scans the table: in place over the
// mapped records, then through the file over the ones appended since.
TEST_F(TableMappingTest, ScansRunInPlaceAndOnPastTheMappedRecords) {
  onBoth("title order alone", [&](Table& table) { open(table, {"BTITLE"}); });
  onBoth("appended and deleted", [](Table& table) {
    for (int i = 0; i < 30; ++i) {
      table.appendBlank();
      table.replace("TYPE", i % 2 == 0 ? "TEXT" : "NOVEL");
    }
    table.skip(-1);
    table.deleteRecord();
  });
  EXPECT_EQ(mappedTable_.count("TYPE", "TEXT"), unmappedTable_.count("TYPE", "TEXT"));
  mappedTable_.close();
  open(mappedTable_, {});
  std::uint64_t texts = 0;
  for (mappedTable_.goTop(); !mappedTable_.eof(); mappedTable_.skip()) {
    texts += mappedTable_.field("TYPE").starts_with("TEXT ") ? 1 : 0;
  }
  EXPECT_EQ(mappedTable_.count("TYPE", "TEXT"), texts);
  EXPECT_EQ(unmappedTable_.count("TYPE", "TEXT"), texts);
  // Every value matches "": the first-byte shortcut must not pass over anything.
  EXPECT_EQ(mappedTable_.countEach("TYPE", {"", "TEXT"}),
            (std::vector<std::uint64_t>{mappedTable_.countAll(), texts}));
}

TEST_F(TableMappingTest, RecordsDeletedElsewhereAreSkippedInPlaceToo) {
  mappedTable_.close();
  unmappedTable_.close();
  std::vector<std::uint32_t> deleted;
  for (std::uint32_t r = 1; r <= kRecords; r += 3) deleted.push_back(r);
  deleted.push_back(kRecords);
  deleteElsewhere(mapped_.path(), deleted);
  deleteElsewhere(unmapped_.path(), deleted);
  onBoth("deleted elsewhere", [&](Table& table) { open(table); });
  for (mappedTable_.goTop(); !mappedTable_.eof(); mappedTable_.skip()) {
    ASSERT_NE((mappedTable_.recordNumber() - 1) % 3, 0u);
    ASSERT_NE(mappedTable_.recordNumber(), std::uint32_t{kRecords});
  }
  EXPECT_EQ(mappedTable_.countAll(), kRecords - deleted.size());
}

// A first pass that only counts runs in parts at once on a large table read in place; it
// must count, check every flag and compare every key just as the pass in record order through
// the file does, and report the same first fault.
TEST(TableFirstPassTest, ACountingPassInPartsCountsAndReportsAsOnePassInOrder) {
  constexpr std::uint32_t kMany = 70000;
  const std::vector<std::string> types = {"NOVEL", "TEXT", "FICTION", "TEXTBOOK"};
  const std::vector<DbfFieldSpec> fields = {{"TYPE", 'C', 14}, {"NOTE", 'C', 20}};
  std::string table = encodeDbfHeader(fields, {2026, 1, 2}, kMany);
  const std::size_t header = table.size(), length = 1 + 14 + 20;
  for (std::uint32_t r = 1; r <= kMany; ++r) {
    std::string record = " " + types[(r * 7) % types.size()];
    record.resize(1 + 14, ' ');
    record += "RECORD " + std::to_string(r);
    record.resize(length, ' ');
    if (r % 1000 == 0) record[0] = dbf::kDeleted;
    table += record;
  }
  table += static_cast<char>(dbf::kEndOfFile);
  TempDir dir;
  testing::writeBytes(dir / "BIG.DBF", table);
  {
    const DbfFile dbf = DbfFile::open(posixEnv().openFile(dir / "BIG.DBF", OpenMode::kRead, false));
    buildIndexFile(*posixEnv().openFile(dir / "BTYPE.NTX", OpenMode::kCreate, false), dbf,
                   *dbf.findField("TYPE"));
    buildIndexFile(*posixEnv().openFile(dir / "BNOTE.NTX", OpenMode::kCreate, false), dbf,
                   *dbf.findField("NOTE"));
  }
  // Opened and counted in turn; or, `held`, held and then opened and counted at once, the
  // index's pages read and checked while the records are passed.
  const auto observe = [&](bool mappable, bool held = false) -> std::string {
    FaultEnv files(posixEnv(), probe(mappable));
    Table opened(dir.path(), files);
    const std::vector<std::string> values = {"NOVEL", "TEXT", "", "NONE"};
    try {
      std::vector<std::uint64_t> counts;
      if (held) {
        opened.hold("BIG", {"BTYPE"});
        counts = opened.openAndCountEach("BIG", {"BTYPE"}, "TYPE", values);
      } else {
        opened.open("BIG", {"BTYPE"});
        counts = opened.countEach("TYPE", values);
      }
      std::string seen = opened.eof() ? "" : "not at the end ";
      for (std::uint64_t n : counts) seen += std::to_string(n) + " ";
      return seen + std::to_string(opened.countAll());
    } catch (const DataError& error) {
      return error.what();
    }
  };
  // A quarter of the records of each type; the 70 marked deleted (every thousandth) are all
  // novels; "TEXT" matches TEXT and TEXTBOOK.
  EXPECT_EQ(observe(true), "17430 35000 69930 0 69930");
  EXPECT_EQ(observe(false), observe(true));
  EXPECT_EQ(observe(true, true), observe(true));

  const auto damaged = [&](const std::vector<std::pair<std::uint32_t, std::string>>& writes) {
    std::string bytes = table;
    for (const auto& [record, text] : writes) {
      bytes.replace(header + (record - 1) * length, text.size(), text);
    }
    testing::writeBytes(dir / "BIG.DBF", bytes);
  };
  struct Case {
    std::vector<std::pair<std::uint32_t, std::string>> writes;
    const char* says;
  };
  for (const Case& c : {
           Case{{{60000, " BIOGRAPHY"}}, "BTYPE.NTX: the index's keys differ from field TYPE"},
           Case{{{60000, "#"}, {20, "?"}}, "BIG.DBF: record 20 has deletion flag 3Fh"},
           Case{{{60000, "#"}}, "BIG.DBF: record 60000 has deletion flag 23h"},
       }) {
    damaged(c.writes);
    const std::string seen = observe(true);
    EXPECT_TRUE(seen.starts_with(c.says)) << seen;
    EXPECT_EQ(observe(false), seen);
    EXPECT_EQ(observe(true, true), seen);
  }

  // An index walked after the first pass is compared with the records in a pass of its own (in
  // parts while it is walked, where the table is read in place): a key that differs from its
  // record anywhere is found either way.
  const auto walkedLater = [&](bool mappable) -> std::string {
    FaultEnv files(posixEnv(), probe(mappable));
    Table opened(dir.path(), files);
    try {
      opened.hold("BIG", {"BTYPE", "BNOTE"});
      opened.open("BIG", {"BTYPE"});
      opened.countAll();
      opened.open("BIG", {"BNOTE", "BTYPE"});
      return std::to_string(opened.recordNumber());
    } catch (const DataError& error) {
      return error.what();
    }
  };
  damaged({});
  EXPECT_EQ(walkedLater(true), "1");
  EXPECT_EQ(walkedLater(false), "1");
  damaged({{69999, std::string(" ") + types[(69999 * 7) % types.size()] + "          OTHER"}});
  EXPECT_TRUE(walkedLater(true).starts_with("BNOTE.NTX: the index's keys differ from field NOTE"))
      << walkedLater(true);
  EXPECT_EQ(walkedLater(false), walkedLater(true));

  // A damaged page of the index: its fault, unless the table has one of its own, which is
  // told first (an index is rebuilt from its table), however the index is read.
  const std::string index = testing::readBytes(dir / "BTYPE.NTX");
  std::string broken = index;
  broken.replace(2 * 1024, 2, "\xff\xff");  // a page holding 65535 keys
  testing::writeBytes(dir / "BTYPE.NTX", broken);
  for (const Case& c :
       {Case{{}, "BTYPE.NTX: page at offset 2048 holds 65535 keys"},
        Case{{{60000, "#"}, {20, "?"}}, "BIG.DBF: record 20 has deletion flag 3Fh"}}) {
    damaged(c.writes);
    const std::string seen = observe(true);
    EXPECT_TRUE(seen.starts_with(c.says)) << seen;
    EXPECT_EQ(observe(false), seen);
    EXPECT_EQ(observe(true, true), seen);
  }
}

}  // namespace
}  // namespace folian::data
