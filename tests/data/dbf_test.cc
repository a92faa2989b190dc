/*
 * Checks reading and writing of DBF table files at the level of single bytes. The fixture creates
 * one small table, BOOKS.DBF, in a temporary folder; tests append records, read the file back raw,
 * and compare it with bytes worked out by hand. Other tests write altered bytes over the file and
 * open it again, to see which damage is tolerated, such as records beyond the stored count, and
 * which is refused with a DataError. The offsets used throughout follow from the field list and
 * the fixed date.
 */
#include "data/dbf.h"

#include <gtest/gtest.h>

#include "data/dbf_format.h"
#include "data/error.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Offsets in a record, after the flag byte at 0: TITLE 1, WHEN 11, PAGES 19, LENT 24. Changing a
// field here shifts the sizes and offsets written out in the tests below.
const std::vector<DbfFieldSpec> kFields = {
    {"TITLE", 'C', 10}, {"WHEN", 'D', 8}, {"PAGES", 'N', 5}, {"LENT", 'L', 1}};

class DbfTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_ / "BOOKS.DBF"; }

  // The date is fixed so that the header's date bytes can be predicted.
  DbfFile create() {
    return DbfFile::create(posixEnv().openFile(path(), OpenMode::kCreate, false), kFields,
                           {2026, 12, 22});
  }

  // Creates the table with `records` appended and returns its bytes.
  std::string withRecords(const std::vector<std::string>& records) {
    {
      // The inner block ends the table's life before the bytes are read back.
      DbfFile dbf = create();
      for (const std::string& record : records) dbf.append(record);
    }
    return readBytes(path());
  }

  // Returns the error that opening the file raises. If none is raised, the test is marked as
  // failed and a placeholder error is returned, so the caller's further checks can still run.
  DataError openError() {
    try {
      DbfFile::open(posixEnv().openFile(path(), OpenMode::kRead, false));
    } catch (const DataError& error) {
      return error;
    }
    ADD_FAILURE() << "opened without error";
    return DataError(DataError::Kind::kInvalidArgument, {}, "");
  }

  TempDir dir_;
};

// Each record is 25 bytes: the flag (blank, or * for deleted), 10 of title, 8 of date, 5 of
// right-aligned number and 1 logical.
const std::string kRecord1 = " DUNE      19650801  412T";
const std::string kRecord2 = "*EMMA      18151223  474F";

TEST_F(DbfTest, CreatesTheHeaderByteForByte) {
  create();
  const std::string bytes = readBytes(path());
  // The 32-byte header, four descriptors of 32 bytes, the closing 0Dh and the end mark 1Ah make
  // 162 bytes.
  ASSERT_EQ(bytes.size(), 32u + 4 * 32 + 1 + 1);
  EXPECT_EQ(bytes[0], '\x03');
  EXPECT_EQ(bytes.substr(1, 3), std::string("\x7E\x0C\x16", 3));  // 126 = 2026 - 1900
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
  // Numbers are stored low byte first, so A1 00 is 161, the offset of the first record just after
  // the 0Dh at 160.
  EXPECT_EQ(bytes.substr(8, 2), std::string("\xA1\x00", 2));   // 161
  EXPECT_EQ(bytes.substr(10, 2), std::string("\x19\x00", 2));  // 1 + 10 + 8 + 5 + 1 = 25
  EXPECT_EQ(bytes.substr(12, 17), std::string(17, '\0'));
  EXPECT_EQ(bytes[29], '\x01');
  EXPECT_EQ(bytes.substr(32, 11), std::string("TITLE\0\0\0\0\0\0", 11));
  EXPECT_EQ(bytes[43], 'C');
  // In a descriptor the type is at byte 11 and the length at byte 16: for TITLE, starting at 32,
  // these are 43 and 48.
  EXPECT_EQ(bytes[48], '\x0A');
  // PAGES is the third descriptor, at 32 + 2 * 32 = 96.
  EXPECT_EQ(bytes[96 + 11], 'N');
  EXPECT_EQ(bytes[160], '\x0D');
  EXPECT_EQ(bytes[161], '\x1A');
}

TEST_F(DbfTest, AppendWritesRecordsThenTheCountAndReadsThemBack) {
  const std::string bytes = withRecords({kRecord1, kRecord2});
  // Just one end mark for two records: the second append wrote over the mark left by the first.
  EXPECT_EQ(bytes.size(), 161u + 2 * 25 + 1);
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(bytes.substr(161, 50), kRecord1 + kRecord2);
  EXPECT_EQ(bytes.back(), '\x1A');

  DbfFile dbf = DbfFile::open(posixEnv().openFile(path(), OpenMode::kRead, false));
  ASSERT_EQ(dbf.recordCount(), 2u);
  // readRecord is given no size, so the buffer must hold a whole record of 25 bytes.
  std::string record(25, '\0');
  dbf.readRecord(2, record.data());
  EXPECT_EQ(record, kRecord2);
  ASSERT_NE(dbf.findField("pages"), nullptr);
  EXPECT_EQ(dbf.findField("PAGES")->offset, 19u);
  EXPECT_EQ(dbf.findField("LENT")->type, 'L');
  EXPECT_EQ(dbf.layout().lastUpdate, (Date{2026, 12, 22}));
  // Records are numbered from 1, so 3 is the first number past a count of 2.
  EXPECT_THROW(dbf.readRecord(3, record.data()), DataError);
}

TEST_F(DbfTest, AcceptsAMissingEndMarkAndIgnoresUncountedRecordsWholeOrTorn) {
  std::string bytes = withRecords({kRecord1});
  // Drops only the final 1Ah; the one counted record is still complete.
  writeBytes(path(), bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(DbfFile::open(posixEnv().openFile(path(), OpenMode::kRead, false)).recordCount(), 1u);

  // An append cut off after its record but before its count: the record is not in the table,
  // and the next append takes its place.
  writeBytes(path(), bytes.substr(0, bytes.size() - 1) + kRecord2 + "\x1A");
  DbfFile dbf = DbfFile::open(posixEnv().openFile(path(), OpenMode::kReadWrite, false));
  EXPECT_EQ(dbf.recordCount(), 1u);
  EXPECT_EQ(dbf.layout().uncommittedRecords, 1u);
  dbf.append(kRecord1);
  // The file is read while the table is still open, so the append must already have reached it. Of
  // the 187 old bytes, the slice takes 178 from offset 8, up to the end of the first record at 186
  // and without the end mark. The new record then stands where the uncounted one was.
  EXPECT_EQ(readBytes(path()), bytes.substr(0, 4) + std::string("\x02\0\0\0", 4) +
                                   bytes.substr(8, bytes.size() - 9) + kRecord1 + "\x1A");

  // The same cut off inside its record: the part record is not in the table either.
  writeBytes(path(), bytes.substr(0, bytes.size() - 1) + std::string(kRecord2).substr(0, 16));
  DbfFile torn = DbfFile::open(posixEnv().openFile(path(), OpenMode::kReadWrite, false));
  EXPECT_EQ(torn.recordCount(), 1u);
  // 16 of the 25 bytes of a second record follow the counted one.
  EXPECT_EQ(torn.layout().partialBytes, 16u);
  torn.append(kRecord1);
  // The new record covers all 16 stray bytes, so the result is the same as after the whole
  // uncounted record.
  EXPECT_EQ(readBytes(path()), bytes.substr(0, 4) + std::string("\x02\0\0\0", 4) +
                                   bytes.substr(8, bytes.size() - 9) + kRecord1 + "\x1A");
}

TEST_F(DbfTest, RefusesDamagedHeadersWithTheNumbers) {
  const std::string good = withRecords({kRecord1, kRecord2});
  struct Case {
    const char* what;
    std::string bytes;
    DataError::Kind kind;
    const char* message;
  };
  // Overwrites bytes in a copy of the good file and keeps its size. Values containing zero bytes
  // need an explicit length, since a plain literal would end at the first zero.
  auto poke = [&](std::size_t offset, std::string value) {
    std::string bytes = good;
    bytes.replace(offset, value.size(), value);
    return bytes;
  };
  // Each row breaks one thing. A count of 3 needs 75 bytes of records where only 50 and the end
  // mark follow; a record length of 24 contradicts the fields' sum of 25; 00 10 read low byte
  // first is 4096. Cutting 10 bytes from 212 leaves 202, that is 41 after offset 161.
  const std::vector<Case> cases = {
      {"short", good.substr(0, 20), DataError::Kind::kCorruption, "shorter than the 32-byte"},
      {"memo", poke(0, "\x83"), DataError::Kind::kUnsupported, "memo file"},
      {"version", poke(0, "\x30"), DataError::Kind::kUnsupported, "version byte 30h"},
      {"count", poke(4, std::string("\x03\0\0\0", 4)), DataError::Kind::kCorruption,
       "counts 3 records of 25 bytes"},
      {"huge count", poke(4, "\xFF\xFF\xFF\xFF"), DataError::Kind::kCorruption, "4294967295"},
      {"record length", poke(10, std::string("\x18\0", 2)), DataError::Kind::kCorruption,
       "record length 24"},
      {"header length", poke(8, std::string("\x00\x10", 2)), DataError::Kind::kCorruption,
       "header length 4096"},
      {"no end of descriptors", poke(160, " "), DataError::Kind::kCorruption, "not closed by 0Dh"},
      {"memo field", poke(32 + 11, "M"), DataError::Kind::kUnsupported, "memo field"},
      {"bad type", poke(32 + 11, "X"), DataError::Kind::kUnsupported, "type 'X'"},
      {"date length", poke(64 + 16, "\x07"), DataError::Kind::kCorruption, "length 7"},
      {"name", poke(32, "T\x01"), DataError::Kind::kCorruption, "byte 01h"},
      {"truncated mid-record", good.substr(0, good.size() - 10), DataError::Kind::kCorruption,
       "counts 2 records of 25 bytes (50 bytes from offset 161) but the file holds only 41"},
  };
  for (const Case& c : cases) {
    writeBytes(path(), c.bytes);
    const DataError error = openError();
    EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
    // Only a part of the message is compared, mostly the numbers found, so the wording around it
    // may change.
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
        << c.what << ": " << error.what();
    // Every refusal must also name the file concerned.
    EXPECT_NE(std::string(error.what()).find("BOOKS.DBF"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace folian::data
