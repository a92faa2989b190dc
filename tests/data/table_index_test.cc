// The Table over its indexes: order with duplicate keys through appends, replaces, deletes and
// packs against a model, the cursor contract in index order, and indexes that do not belong.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data/dbf.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::readBytes;
using testing::TempDir;

// The table, its indexes and the model all take their widths from here, so that model keys can be
// compared byte for byte with the keys in the files.
constexpr std::size_t kTitleWidth = 10;
constexpr std::size_t kTypeWidth = 14;

// Gives a value the form it has in a fixed-width field: "NOVEL" at width 14 gains nine blanks, and
// a value that is too long is cut.
std::string pad(std::string_view value, std::size_t width) {
  std::string out(value.substr(0, std::min(value.size(), width)));
  out.resize(width, ' ');
  return out;
}

// BOOKS(TITLE C10, TYPE C14, NOTE C5) with BTYPE on TYPE and BTITLE on TITLE, both empty and
// with pages of at most four keys, so that a few dozen keys split and merge pages.
void createIndexedBooks(const std::filesystem::path& dir) {
  testing::createTable(dir, "BOOKS",
                       {{"TITLE", 'C', kTitleWidth}, {"TYPE", 'C', kTypeWidth}, {"NOTE", 'C', 5}});
  const auto none = []() -> std::optional<IndexEntry> { return std::nullopt; };
  NtxIndex::buildWithMaxItem(*posixEnv().openFile(dir / "BTYPE.NTX", OpenMode::kCreate, false),
                             "TYPE", kTypeWidth, 4, none);
  NtxIndex::buildWithMaxItem(*posixEnv().openFile(dir / "BTITLE.NTX", OpenMode::kCreate, false),
                             "TITLE", kTitleWidth, 4, none);
}

struct ModelRecord {
  std::string title, type;  // padded to the field widths
  bool deleted = false;
};

// The same writes applied to a vector of records; orders as the indexes give them.
class Model {
 public:
  // Record r is records[r - 1]. Deleted records keep their place, and so their number, until
  // pack().
  std::vector<ModelRecord> records;

  // Record numbers of the live records in (field, record number) order.
  std::vector<std::uint32_t> order(bool byType) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 1; r <= records.size(); ++r) {
      if (!records[r - 1].deleted) out.push_back(r);
    }
    // The numbers go in ascending and the sort is stable, so records with equal keys stay in
    // record order without a second comparison. Types NOVEL, TEXT, NOVEL, FICTION give 4, 1, 3, 2.
    std::stable_sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
      return key(a, byType) < key(b, byType);
    });
    return out;
  }

  // Every record's entry, deleted ones included, as the index must hold them.
  std::vector<testing::WalkedEntry> entries(bool byType) const {
    std::vector<testing::WalkedEntry> out;
    for (std::uint32_t r = 1; r <= records.size(); ++r) out.push_back({key(r, byType), r});
    // std::string compares its chars as unsigned bytes, the same order the walker demands of
    // neighbouring entries.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
    return out;
  }

  // Erasing closes the gaps and keeps the order, so later records move down: with record 1
  // deleted, 2, 3, 4 become 1, 2, 3. Call it together with Table::pack, or the numbers of the two
  // drift apart.
  void pack() {
    std::erase_if(records, [](const ModelRecord& r) { return r.deleted; });
  }

 private:
  const std::string& key(std::uint32_t record, bool byType) const {
    return byType ? records[record - 1].type : records[record - 1].title;
  }
};

// Leaves the table at its end, so a caller that needs a current record must position again
// afterwards.
std::vector<std::uint32_t> walk(Table& table) {
  std::vector<std::uint32_t> out;
  for (table.goTop(); !table.eof(); table.skip()) out.push_back(table.recordNumber());
  return out;
}

// walkFields gives the records and values that goTop() and skip() with fieldView() give, with
// the field the order is keyed on read from the keys, the others from the records, or all of
// them from the keys; stopped at any record it leaves that record current, and skip() goes on
// from there.
void expectWalkFieldsAsSkips(Table& table, const std::string& when) {
  const Table::FieldId fields[] = {table.fieldId("TYPE"), table.fieldId("TITLE"),
                                   table.fieldId("NOTE")};
  using Walked = std::vector<std::pair<std::uint32_t, std::vector<std::string>>>;
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
    const std::span<const Table::FieldId> some(fields, count);
    Walked skipped;
    for (table.goTop(); !table.eof(); table.skip()) {
      std::vector<std::string> values;
      for (const Table::FieldId field : some) values.emplace_back(table.fieldView(field));
      skipped.emplace_back(table.recordNumber(), values);
    }
    Walked walked;
    table.goTop();
    table.walkFields(some, [&](std::uint32_t record, std::span<const std::string_view> values) {
      walked.emplace_back(record, std::vector<std::string>(values.begin(), values.end()));
      return true;
    });
    EXPECT_TRUE(table.eof()) << when;
    ASSERT_EQ(walked, skipped) << when << ", " << count << " fields";
    for (std::size_t stop = 0; stop < skipped.size(); stop += 1 + skipped.size() / 5) {
      table.goTop();
      std::size_t seen = 0;
      table.walkFields(
          some, [&](std::uint32_t, std::span<const std::string_view>) { return seen++ < stop; });
      ASSERT_EQ(table.recordNumber(), skipped[stop].first) << when << ", stopped at " << stop;
      table.skip();
      EXPECT_EQ(table.recordNumber(), stop + 1 < skipped.size() ? skipped[stop + 1].first : 0u)
          << when << ", stopped at " << stop;
    }
  }
}

// `tinyPages`: the index still has the four-key pages it was created with (a pack rebuilds it
// with standard pages).
void expectIndexMatches(const std::filesystem::path& file, const Model& model, bool byType,
                        bool tinyPages, const std::string& when) {
  // A max_item of 0 makes the walker expect the standard one, which is 40 for TYPE and 50 for
  // TITLE. Pages under half_page are accepted here, as deletes and replaces may leave them.
  const testing::WalkReport report =
      testing::walkNtx(readBytes(file), {.maxItem = tinyPages ? 4 : 0, .requireHalfFull = false});
  EXPECT_TRUE(report.problems.empty()) << when << "\n" << testing::describe(report);
  EXPECT_EQ(report.entries, model.entries(byType)) << when << ": " << file.filename();
}

TEST(TableIndexTest, OrderFollowsTheModelThroughAppendsReplacesDeletesAndPacks) {
  TempDir dir;
  createIndexedBooks(dir.path());
  Table table(dir.path());
  table.open("BOOKS", {"BTYPE", "BTITLE"});
  Model model;
  std::mt19937 random(7);
  const std::vector<std::string> titles = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
  const std::vector<std::string> types = {"NOVEL", "FICTION", "NON-FICTION", "TEXT"};
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  // Moves to the n-th live record in type order and checks it is the model's.
  auto goTo = [&](std::size_t n) {
    table.goTop();
    table.skip(static_cast<std::int64_t>(n));
    EXPECT_EQ(table.recordNumber(), model.order(true)[n]);
    return model.order(true)[n];
  };
  bool tinyPages = true;
  for (int step = 0; step < 400; ++step) {
    const int op = std::uniform_int_distribution<int>(0, 99)(random);
    const std::size_t live = model.order(true).size();
    std::string when = "step " + std::to_string(step);
    if (op < 45 || live == 0) {
      const std::string title = pick(titles), type = pick(types);
      table.appendBlank();
      table.replace("TYPE", type);
      table.replace("TITLE", title);
      model.records.push_back({pad(title, kTitleWidth), pad(type, kTypeWidth)});
      EXPECT_EQ(table.recordNumber(), model.records.size()) << when;
      when += " append";
    } else if (op < 75) {
      const std::uint32_t record =
          goTo(std::uniform_int_distribution<std::size_t>(0, live - 1)(random));
      const bool type = op < 60;
      const std::string value = pick(type ? types : titles);
      table.replace(type ? "TYPE" : "TITLE", value);
      (type ? model.records[record - 1].type : model.records[record - 1].title) =
          pad(value, type ? kTypeWidth : kTitleWidth);
      EXPECT_EQ(table.recordNumber(), record) << when;
      when += " replace";
    } else if (op < 95) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(0, live - 1)(random);
      goTo(n);
      table.deleteRecord();
      model.records[model.order(true)[n] - 1].deleted = true;
      // The next record in type order becomes current.
      const auto order = model.order(true);
      EXPECT_EQ(table.recordNumber(), n < order.size() ? order[n] : 0u) << when;
      when += " delete";
    } else {
      table.pack();
      model.pack();
      tinyPages = false;
      when += " pack";
    }
    ASSERT_EQ(walk(table), model.order(true)) << when;
    expectWalkFieldsAsSkips(table, when);
    // Both index files as the walker reads them from disk, after every write.
    expectIndexMatches(dir / "BTYPE.NTX", model, true, tinyPages, when);
    expectIndexMatches(dir / "BTITLE.NTX", model, false, tinyPages, when);
  }
  table.close();
  expectIndexMatches(dir / "BTYPE.NTX", model, true, tinyPages, "end");
  expectIndexMatches(dir / "BTITLE.NTX", model, false, tinyPages, "end");

  table.open("BOOKS", {"BTITLE", "BTYPE"});
  EXPECT_EQ(walk(table), model.order(false));
  expectWalkFieldsAsSkips(table, "title order");
  for (const std::string& type : types) {
    const auto order = model.order(true);
    const auto expected = std::count_if(order.begin(), order.end(), [&](std::uint32_t r) {
      return model.records[r - 1].type.starts_with(type);
    });
    EXPECT_EQ(table.count("TYPE", type), static_cast<std::uint64_t>(expected)) << type;
  }
  table.pack();
  model.pack();
  table.close();
  expectIndexMatches(dir / "BTYPE.NTX", model, true, false, "last pack");
  expectIndexMatches(dir / "BTITLE.NTX", model, false, false, "last pack");
}

// Four records in record order: 1 DUNE/NOVEL, 2 EMMA/TEXT, 3 ARIEL/NOVEL, 4 BEOWULF/FICTION.
class TableIndexOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    createIndexedBooks(dir_.path());
    table_.open("BOOKS", {"BTYPE", "BTITLE"});
    for (auto [title, type] : std::vector<std::pair<const char*, const char*>>{
             {"DUNE", "NOVEL"}, {"EMMA", "TEXT"}, {"ARIEL", "NOVEL"}, {"BEOWULF", "FICTION"}}) {
      table_.appendBlank();
      table_.replace("TITLE", title);
      table_.replace("TYPE", type);
    }
  }

  // Declared before table_, which takes its path from it; members are destroyed in reverse, so the
  // table goes before the directory object.
  TempDir dir_;
  Table table_{dir_.path()};
};

TEST_F(TableIndexOrderTest, SkipLocateAndCountFollowTheControllingOrder) {
  // Type order: 4 FICTION, 1 NOVEL, 3 NOVEL, 2 TEXT.
  EXPECT_EQ(walk(table_), (std::vector<std::uint32_t>{4, 1, 3, 2}));
  table_.goTop();
  // Skipping back beyond the first record stays on the first record, here 4.
  table_.skip(-3);
  EXPECT_EQ(table_.recordNumber(), 4u);
  table_.skip(2);
  EXPECT_EQ(table_.recordNumber(), 3u);
  table_.skip(1);
  table_.skip(1);
  EXPECT_TRUE(table_.eof());
  // From the end, one step back reaches the last record, 2, and the second reaches 3.
  table_.skip(-2);
  EXPECT_EQ(table_.recordNumber(), 3u);

  // The first match in type order, not in record order.
  table_.locate("TITLE", "");
  EXPECT_EQ(table_.recordNumber(), 4u);
  table_.locate("TYPE", "NOVEL");
  EXPECT_EQ(table_.recordNumber(), 1u);
  table_.skip();
  EXPECT_EQ(table_.recordNumber(), 3u);
  // "NON" would sort just before "NOVEL", so a seek that took the next key without comparing it
  // would wrongly stop at record 1.
  table_.locate("TYPE", "NON");
  EXPECT_TRUE(table_.eof());
  // The first 14 bytes equal the stored key of a novel, so cutting the value to the field width
  // would produce a false match. The count below has to refuse it too.
  table_.locate("TYPE", "NOVEL           LONGER THAN THE FIELD");
  EXPECT_TRUE(table_.eof());
  EXPECT_EQ(table_.count("TYPE", "NOVEL           LONGER THAN THE FIELD"), 0u);
  table_.locate("TITLE", "EMMA");
  EXPECT_EQ(table_.recordNumber(), 2u);
  // The record was found by TITLE, yet the cursor moves in type order: before EMMA, the only TEXT,
  // comes the last NOVEL, record 3.
  table_.skip(-1);
  EXPECT_EQ(table_.recordNumber(), 3u);
  // An empty value matches all four records. The results follow the order of the values asked for,
  // and the cursor is left at the end.
  EXPECT_EQ(table_.countEach("TYPE", {"NOVEL", "FICTION", "TEXT", "", "NON-FICTION"}),
            (std::vector<std::uint64_t>{2, 1, 1, 4, 0}));
  EXPECT_TRUE(table_.eof());

  // A replace of the controlling field moves the record in the order and the cursor with it.
  table_.locate("TITLE", "DUNE");
  // Record 1 moves from second place to the front, so the next skip reaches 4 and not 3, which
  // followed it before.
  table_.replace("TYPE", "ANTHOLOGY");
  table_.skip();
  EXPECT_EQ(table_.recordNumber(), 4u);
  EXPECT_EQ(walk(table_), (std::vector<std::uint32_t>{1, 4, 3, 2}));
}

// goRecord seeks the record's entry among many equal keys spread over several pages, and the
// walk goes on from there in the controlling order; a record it cannot go to leaves the
// position as it was.
TEST_F(TableIndexOrderTest, GoRecordFindsTheRecordAmongEqualKeysAndRefusesWhatIsNotThere) {
  // Adds records 5 to 34, which makes 32 NOVEL keys in pages of at most four. The key alone cannot
  // find a record; its number has to take part in the search.
  for (int i = 0; i < 30; ++i) {
    table_.appendRecord({{"TITLE", "N" + std::to_string(i)}, {"TYPE", "NOVEL"}});
  }
  // The last order names no index, so the same round trip is also made in plain record order.
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"BTYPE", "BTITLE"}, std::vector<std::string>{"BTITLE", "BTYPE"},
        std::vector<std::string>{}}) {
    SCOPED_TRACE(order.empty() ? "record order" : order.front());
    table_.open("BOOKS", order);
    const std::vector<std::uint32_t> walked = walk(table_);
    for (std::size_t i = 0; i < walked.size(); ++i) {
      ASSERT_TRUE(table_.goRecord(walked[i]));
      EXPECT_EQ(table_.recordNumber(), walked[i]);
      // Going on from each record shows that goRecord set the position in the index and not just
      // the current record. After the last one the number is 0.
      table_.skip();
      EXPECT_EQ(table_.recordNumber(), i + 1 < walked.size() ? walked[i + 1] : 0u);
    }
  }
  table_.open("BOOKS", {"BTYPE", "BTITLE"});
  ASSERT_TRUE(table_.goRecord(20));
  table_.deleteRecord();
  ASSERT_TRUE(table_.goRecord(7));
  // In turn: below the first record, the one just deleted, one past the last of 34, and far
  // outside the table.
  for (const std::uint32_t absent : {0u, 20u, 35u, 1000u}) {
    EXPECT_FALSE(table_.goRecord(absent)) << absent;
    EXPECT_EQ(table_.recordNumber(), 7u) << absent;
  }
  table_.skip();
  EXPECT_EQ(table_.recordNumber(), 8u);
}

TEST_F(TableIndexOrderTest, RecordsDeletedElsewhereAreInvisibleInIndexOrder) {
  table_.close();
  // Another program marks record 1 (DUNE, NOVEL) deleted without packing.
  {
    DbfFile dbf =
        DbfFile::open(posixEnv().openFile(dir_ / "BOOKS.DBF", OpenMode::kReadWrite, false));
    dbf.writeInRecord(1, 0, "*");
  }
  table_.open("BOOKS");
  expectWalkFieldsAsSkips(table_, "record order");
  table_.open("BOOKS", {"BTYPE", "BTITLE"});
  EXPECT_EQ(walk(table_), (std::vector<std::uint32_t>{4, 3, 2}));
  expectWalkFieldsAsSkips(table_, "type order");
  EXPECT_EQ(table_.count("TYPE", "NOVEL"), 1u);
  EXPECT_EQ(table_.countAll(), 3u);
  table_.locate("TITLE", "DUNE");
  EXPECT_TRUE(table_.eof());
  table_.locate("TYPE", "NOVEL");
  EXPECT_EQ(table_.recordNumber(), 3u);
  table_.skip(-1);
  EXPECT_EQ(table_.recordNumber(), 4u);
  table_.pack();
  EXPECT_EQ(table_.countAll(), 3u);
  EXPECT_EQ(walk(table_), (std::vector<std::uint32_t>{3, 2, 1}));
}

// walkRecords visits the records skip() walks through, in each order, from where the table
// stands, over many pages of a deep tree (with records deleted by another program among them),
// each current during its visit and given with its own bytes; a visit that throws leaves the
// table on its record.
TEST_F(TableIndexOrderTest, WalkRecordsVisitsWhatSkipWalksEachCurrentWithItsBytes) {
  for (int i = 0; i < 60; ++i) {
    table_.appendRecord({{"TITLE", "N" + std::to_string(i % 17)}, {"TYPE", i % 3 ? "NOVEL" : "A"}});
  }
  table_.close();
  {
    DbfFile dbf =
        DbfFile::open(posixEnv().openFile(dir_ / "BOOKS.DBF", OpenMode::kReadWrite, false));
    for (const std::uint32_t r : {2u, 30u, 31u}) dbf.writeInRecord(r, 0, "*");
  }
  const std::size_t titleAt = [&] {
    table_.open("BOOKS");
    return table_.fieldOffset("TITLE");
  }();
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"BTYPE", "BTITLE"}, std::vector<std::string>{"BTITLE", "BTYPE"},
        std::vector<std::string>{}}) {
    SCOPED_TRACE(order.empty() ? "record order" : order.front());
    table_.open("BOOKS", order);
    const std::vector<std::uint32_t> skipped = walk(table_);
    for (const std::size_t from : {std::size_t{0}, std::size_t{25}, skipped.size() - 1}) {
      table_.goTop();
      table_.skip(static_cast<std::int64_t>(from));
      std::vector<std::uint32_t> visited;
      table_.walkRecords([&](const char* bytes) {
        visited.push_back(table_.recordNumber());
        EXPECT_EQ(std::string_view(bytes + titleAt, kTitleWidth), table_.fieldView("TITLE"));
        EXPECT_EQ(bytes[0], ' ');
      });
      EXPECT_EQ(visited, std::vector<std::uint32_t>(skipped.begin() + static_cast<long>(from),
                                                    skipped.end()));
      EXPECT_TRUE(table_.eof());
    }
    table_.walkRecords([](const char*) { ADD_FAILURE() << "a visit at eof"; });
    table_.goTop();
    table_.skip(5);
    int visits = 0;
    EXPECT_THROW(table_.walkRecords([&](const char*) {
      if (++visits == 3) throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(table_.recordNumber(), skipped[7]);
    table_.skip();
    EXPECT_EQ(table_.recordNumber(), skipped[8]) << "the walk goes on from there";
  }
}

// What mends the fault found by opening BOOKS with `indexes` and counting, or kNone.
DataError::Remedy openRemedy(const std::filesystem::path& dir,
                             const std::vector<std::string>& indexes) {
  try {
    Table table(dir);
    table.open("BOOKS", indexes);
    // Counting stays inside the try so that a fault which shows only when the records are read is
    // reported too.
    table.countAll();
  } catch (const DataError& error) {
    return error.remedy();
  }
  return DataError::Remedy::kNone;
}

// The message of opening BOOKS with `indexes`, or "" when it opens.
std::string openProblem(const std::filesystem::path& dir, const std::vector<std::string>& indexes) {
  // Declared outside the try so that the handler can still ask whether the failed open left the
  // table closed.
  Table table(dir);
  try {
    table.open("BOOKS", indexes);
    return "";
  } catch (const DataError& error) {
    EXPECT_EQ(error.kind(), DataError::Kind::kCorruption) << error.what();
    EXPECT_FALSE(table.isOpen());
    return error.what();
  }
}

TEST_F(TableIndexOrderTest, OpenRefusesThreeIndexesOrOneTwice) {
  EXPECT_THROW(table_.open("BOOKS", {"BTYPE", "BTITLE", "BTYPE"}), DataError);
  // Index names are compared without regard to case, so these two are the same index.
  EXPECT_THROW(table_.open("BOOKS", {"BTYPE", "btype"}), DataError);
  // The fixture had the table open; a refused open leaves it closed, not on its former indexes.
  EXPECT_FALSE(table_.isOpen());
  table_.open("BOOKS", {"btitle", "BTYPE"});
  EXPECT_EQ(walk(table_), (std::vector<std::uint32_t>{3, 4, 1, 2}));
}

TEST_F(TableIndexOrderTest, AnIndexThatDoesNotBelongIsRefusedNamingItAndTheRepair) {
  table_.close();
  const std::string type = readBytes(dir_ / "BTYPE.NTX");
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"another table's index",
       [&] {
         testing::createTable(dir_.path(), "OTHER", {{"NAME", 'C', 14}});
         DbfFile other =
             DbfFile::open(posixEnv().openFile(dir_ / "OTHER.DBF", OpenMode::kRead, false));
         auto out = posixEnv().openFile(dir_ / "OTHER.NTX", OpenMode::kCreate, false);
         buildIndexFile(*out, other, *other.findField("NAME"));
         std::filesystem::rename(dir_ / "OTHER.NTX", dir_ / "BTYPE.NTX");
       },
       "BTYPE.NTX: the index is keyed on NAME, which BOOKS.DBF does not have"},
      {"a key of another width",
       [&] {
         testing::createTable(dir_.path(), "WIDE", {{"TYPE", 'C', 20}});
         DbfFile other =
             DbfFile::open(posixEnv().openFile(dir_ / "WIDE.DBF", OpenMode::kRead, false));
         auto out = posixEnv().openFile(dir_ / "WIDE.NTX", OpenMode::kCreate, false);
         buildIndexFile(*out, other, *other.findField("TYPE"));
         std::filesystem::rename(dir_ / "WIDE.NTX", dir_ / "BTYPE.NTX");
       },
       "the index keys are 20 bytes but field TYPE of BOOKS.DBF is 14"},
      {"an index behind its table",
       [&] {
         DbfFile dbf =
             DbfFile::open(posixEnv().openFile(dir_ / "BOOKS.DBF", OpenMode::kReadWrite, false));
         dbf.append(dbf.blankRecord());
       },
       "the index holds 4 entries but BOOKS.DBF has 5 records: it is out of step"},
      {"a key that differs from its record",
       [&] {
         DbfFile dbf =
             DbfFile::open(posixEnv().openFile(dir_ / "BOOKS.DBF", OpenMode::kReadWrite, false));
         dbf.writeInRecord(4, 11, "XX");  // record 4 (FICTION) comes first in type order
       },
       "the first entry's key differs from field TYPE of record 4"},
      {"a garbage page",
       [&] {
         std::string bytes = type;
         for (std::size_t i = 1024; i < 1100; ++i) bytes[i] = '\xEE';
         testing::writeBytes(dir_ / "BTYPE.NTX", bytes);
       },
       "BTYPE.NTX"},
  };
  const std::string books = readBytes(dir_ / "BOOKS.DBF");
  for (const Case& c : cases) {
    testing::writeBytes(dir_ / "BOOKS.DBF", books);
    testing::writeBytes(dir_ / "BTYPE.NTX", type);
    ASSERT_EQ(openProblem(dir_.path(), {"BTYPE", "BTITLE"}), "") << c.what;
    c.damage();
    const std::string problem = openProblem(dir_.path(), {"BTYPE", "BTITLE"});
    EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": " << problem;
    EXPECT_EQ(openRemedy(dir_.path(), {"BTYPE", "BTITLE"}), DataError::Remedy::kRebuildIndexes)
        << c.what;
  }
}

TEST_F(TableIndexOrderTest, AKeyThatDiffersFromItsRecordAnywhereIsCaughtByTheFirstPass) {
  table_.close();
  // Right count and a right first entry, so the checks of the open pass; a later entry is wrong
  // (it points past the table, or its key is another record's).
  const std::vector<std::vector<IndexEntry>> damaged = {
      {{pad("FICTION", kTypeWidth), 4},
       {pad("NOVEL", kTypeWidth), 1},
       {pad("NOVEL", kTypeWidth), 3},
       {pad("TEXT", kTypeWidth), 99}},
      {{pad("FICTION", kTypeWidth), 4},
       {pad("NOVEL", kTypeWidth), 1},
       {pad("NOVEL", kTypeWidth), 2},
       {pad("TEXT", kTypeWidth), 3}},
  };
  for (const std::vector<IndexEntry>& entries : damaged) {
    std::filesystem::remove(dir_ / "BTYPE.NTX");
    std::size_t next = 0;
    NtxIndex::build(*posixEnv().openFile(dir_ / "BTYPE.NTX", OpenMode::kCreate, false), "TYPE",
                    kTypeWidth, [&]() -> std::optional<IndexEntry> {
                      if (next == entries.size()) return std::nullopt;
                      return entries[next++];
                    });
    table_.open("BOOKS", {"BTYPE"});
    EXPECT_EQ(table_.recordNumber(), 4u);
    try {
      table_.skip();
      FAIL() << "walked on through a damaged index";
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kCorruption);
      EXPECT_EQ(error.remedy(), DataError::Remedy::kRebuildIndexes);
      EXPECT_EQ(std::string(error.what()),
                "BTYPE.NTX: the index's keys differ from field TYPE of BOOKS.DBF: at least one "
                "key does not match its record");
    }
    table_.close();
  }
}

TEST(TableIndexTest, AnUpperIndexHoldsUpperCaseKeysThroughWritesAndPacks) {
  TempDir dir;
  testing::createTable(dir.path(), "BOOKS", {{"TITLE", 'C', 6}});
  NtxIndex::build(*posixEnv().openFile(dir / "UTITLE.NTX", OpenMode::kCreate, false),
                  "UPPER(TITLE)", 6, []() -> std::optional<IndexEntry> { return std::nullopt; });
  Table table(dir.path());
  table.open("BOOKS", {"UTITLE"});
  for (const char* title : {"emma", "Dune", "ARIEL", "beowulf"}) {
    table.appendBlank();
    table.replace("TITLE", title);
  }
  table.locate("TITLE", "Dune");
  table.deleteRecord();
  const std::vector<testing::WalkedEntry> entries = {
      {"ARIEL ", 3}, {"BEOWUL", 4}, {"DUNE  ", 2}, {"EMMA  ", 1}};
  EXPECT_EQ(testing::walkNtx(readBytes(dir / "UTITLE.NTX")).entries, entries);
  EXPECT_EQ(walk(table), (std::vector<std::uint32_t>{3, 4, 1}));
  table.locate("TITLE", "emma");  // "=" on the field as stored, not on the key
  EXPECT_EQ(table.recordNumber(), 1u);
  table.pack();
  EXPECT_EQ(walk(table), (std::vector<std::uint32_t>{2, 3, 1}));
  table.close();
  const testing::WalkReport report = testing::walkNtx(readBytes(dir / "UTITLE.NTX"));
  EXPECT_EQ(report.keyExpression, "UPPER(TITLE)");
  EXPECT_EQ(report.entries,
            (std::vector<testing::WalkedEntry>{{"ARIEL ", 2}, {"BEOWUL", 3}, {"EMMA  ", 1}}));
}

}  // namespace
}  // namespace folian::data
