// What FOLIAN and folian-admin check say for each damage a catalog can suffer, and that
// following the advice they give keeps every record and leaves check sound (or, where the only
// mend is a copy of the file, still reporting the fault until it is restored).
#include <gtest/gtest.h>

#include <functional>

#include "admin/maintenance.h"
#include "catalog/advice.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/error.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "support/temp_dir.h"

namespace folian::admin {
namespace {

using Remedy = data::DataError::Remedy;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Patches in place: as many bytes are taken out as are put in, so the file keeps its length as
// long as the patch ends inside it. An offset beyond the end throws std::out_of_range.
void poke(const std::filesystem::path& path, std::size_t at, std::string_view bytes) {
  std::string content = readBytes(path);
  content.replace(at, bytes.size(), bytes);
  writeBytes(path, content);
}

// Low byte first, as the DBF header stores its numbers: 226 becomes E2h 00h. The high byte is not
// masked, so the value must fit in 16 bits.
std::string le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
// The low half goes first too: 37 becomes 25h 00h 00h 00h.
std::string le32(unsigned value) {
  return le16(value & 0xFFFF) + le16(value >> 16);
}

// What the catalog opening of FOLIAN reports: the message and the advice of its box.
struct Opening {
  // Stays empty when the catalog opened without an error, which is how the tests recognise a sound
  // one.
  std::string message;
  Remedy remedy = Remedy::kNone;
};

// Counts the records first, then opens the table with both indexes. The first DataError ends the
// sequence, so a damaged catalog yields one message and one remedy. The counts land in `vars`,
// which the caller owns, so that they can be compared before and after a repair.
Opening openCatalog(const std::filesystem::path& dir, catalog::SharedVariables& vars) {
  try {
    data::Table table(dir);
    catalog::countRecords(table, catalog::regularCatalog(), vars);
    // The title index is checked at its first open, as the type list makes it.
    table.open(catalog::regularCatalog().table, {"RTITLE", "RTYPE"});
    table.goTop();
  } catch (const data::DataError& error) {
    return {error.what(), error.remedy()};
  }
  return {};
}

// Carries out what the advice names, as a user would.
void follow(Remedy remedy, const std::filesystem::path& dir, const std::string& original) {
  // `original` matters to one remedy alone, the restore; the others must work from the damaged
  // files themselves. FAIL in the default branch returns from this function but not from the
  // calling test, whose later checks still run.
  switch (remedy) {
    case Remedy::kRebuildIndexes:
      reindexCatalogs(dir);
      break;
    case Remedy::kRepairTable:
      repairTables(dir);
      break;
    case Remedy::kRestoreTable:
      writeBytes(dir / "REGULAR.DBF", original);  // the backup copy
      break;
    default:
      FAIL() << "no advice to follow";
  }
}

// Each case starts from the same sound sample, damages one thing, compares what opening and check
// report, then follows the advice and checks again. The three saved files are enough to undo a
// case, since the damages touch no others.
TEST(DamageAdviceTest, EachFaultIsReportedAsItsOwnAndTheAdviceKeepsEveryRecord) {
  TempDir dir;
  initCatalogs(dir.path(), /*sample=*/true);
  const std::string regular = readBytes(dir / "REGULAR.DBF");
  const std::string rtype = readBytes(dir / "RTYPE.NTX"), rtitle = readBytes(dir / "RTITLE.NTX");
  catalog::SharedVariables expected;
  ASSERT_EQ(openCatalog(dir.path(), expected).message, "");
  // The expected messages spell out counts and sizes that hold for a sample of 38 records, so a
  // sample of another size must stop the test here.
  ASSERT_EQ(expected.HOWMANY, 38u);
  // 32 bytes of file header, 32 for each of the six fields and the closing 0Dh make 225.
  const std::size_t headerLength = 32 + 6 * 32 + 1;
  // The deletion flag and the six field widths make 277 bytes. Record n therefore starts at 225 +
  // (n - 1) * 277, which puts the flag of record 5 at offset 1333.
  const std::size_t recordLength = 1 + 64 + 40 + 14 + 64 + 30 + 64;

  struct Case {
    const char* what;
    // Run on freshly restored files, with the folder as its argument.
    std::function<void(const std::filesystem::path&)> damage;
    const char* folian;  // the message FOLIAN's box shows
    Remedy remedy;
    // Searched for as a substring, so a case may give just the start of a long line, whereas
    // `folian` must match in full.
    const char* check;  // a line check prints
  };
  // The lambdas capture the two lengths by reference, which is sound because the cases do not
  // outlive this test.
  const std::vector<Case> cases = {
      {"a deletion flag other than blank or *",
       [&](const auto& d) { poke(d / "REGULAR.DBF", headerLength + 4 * recordLength, "X"); },
       "REGULAR.DBF: record 5 has deletion flag 58h at offset 1333 (20h or 2Ah expected)",
       Remedy::kRestoreTable,
       "REGULAR.DBF: record 5 has deletion flag 58h at offset 1333 (20h or 2Ah expected)"},
      {"an index keyed on another field of the same width",
       [&](const auto& d) {
         std::filesystem::remove(d / "RTITLE.NTX");
         data::DbfFile dbf = data::DbfFile::open(
             data::posixEnv().openFile(d / "REGULAR.DBF", data::OpenMode::kRead, false));
         auto out = data::posixEnv().openFile(d / "RTITLE.NTX", data::OpenMode::kCreate, false);
         // DESC is 64 bytes wide like TITLE, so the key length cannot give the swap away; the
         // field the index is keyed on has to be compared.
         data::buildIndexFile(*out, dbf, *dbf.findField("DESC"));
       },
       "RTITLE.NTX: the index is keyed on DESC, but the catalog's order needs it keyed on TITLE",
       Remedy::kRebuildIndexes,
       "RTITLE.NTX: keyed on DESC, the catalog's order needs it keyed on TITLE"},
      {"a stale key in the middle of the index",
       [&](const auto& d) {
         // Record 20's type changed behind the index's back.
         poke(d / "REGULAR.DBF", headerLength + 19 * recordLength + 1 + 64 + 40, "TEXT          ");
       },
       "RTYPE.NTX: the index's keys differ from field TYPE of REGULAR.DBF: at least one key "
       "does not match its record",
       Remedy::kRebuildIndexes, "RTYPE.NTX: the key of record 20 differs from its TYPE field"},
      {"a stale title in the middle of the title index, checked at its first open",
       [&](const auto& d) { poke(d / "REGULAR.DBF", headerLength + 19 * recordLength + 1, "Z"); },
       "RTITLE.NTX: the index's keys differ from field TITLE of REGULAR.DBF: at least one key "
       "does not match its record",
       Remedy::kRebuildIndexes, "RTITLE.NTX: the key of record 20 differs from its TITLE field"},
      {"a header length one byte too long",
       [&](const auto& d) { poke(d / "REGULAR.DBF", 8, le16(headerLength + 1)); },
       "REGULAR.DBF: header length 226 at offset 8 runs past the field descriptors, which end "
       "with 0Dh at offset 224: byte 20h at offset 225 is not padding (it should be 225)",
       Remedy::kRepairTable, "REGULAR.DBF: header length 226 at offset 8 runs past"},
      {"a header length one byte too short",
       [&](const auto& d) { poke(d / "REGULAR.DBF", 8, le16(headerLength - 1)); },
       "REGULAR.DBF: header length 224 at offset 8 ends before the 0Dh that closes the field "
       "descriptors at offset 224 (it should be at least 225)",
       Remedy::kRepairTable, "REGULAR.DBF: header length 224 at offset 8 ends before"},
      {"a record count one too low", [&](const auto& d) { poke(d / "REGULAR.DBF", 4, le32(37)); },
       "REGULAR.DBF: the header counts 37 records (offset 4), but the file holds 38 whole "
       "records and RTYPE.NTX has keys for 38: the record count is too low",
       Remedy::kRepairTable,
       "REGULAR.DBF: 1 whole and 0 stray bytes of records after the last counted record 37"},
      {"a record count one too high", [&](const auto& d) { poke(d / "REGULAR.DBF", 4, le32(39)); },
       "REGULAR.DBF: the header counts 39 records of 277 bytes (10803 bytes from offset 225) but "
       "the file holds only 10527 bytes after the header",
       Remedy::kRepairTable, "REGULAR.DBF: the header counts 39 records"},
      {"a missing index", [&](const auto& d) { std::filesystem::remove(d / "RTITLE.NTX"); },
       "RTITLE.NTX: file not found", Remedy::kRebuildIndexes, "RTITLE.NTX: file not found"},
      {"a missing table", [&](const auto& d) { std::filesystem::remove(d / "REGULAR.DBF"); },
       "REGULAR.DBF: file not found", Remedy::kRestoreTable, "REGULAR.DBF: file not found"},
  };
  for (const Case& c : cases) {
    // All three files are written back whatever the last case did, so a removed file returns and
    // no damage carries over.
    writeBytes(dir / "REGULAR.DBF", regular);
    writeBytes(dir / "RTYPE.NTX", rtype);
    writeBytes(dir / "RTITLE.NTX", rtitle);
    c.damage(dir.path());

    catalog::SharedVariables vars;
    const Opening opening = openCatalog(dir.path(), vars);
    EXPECT_EQ(opening.message, c.folian) << c.what;
    EXPECT_EQ(opening.remedy, c.remedy) << c.what;
    const std::vector<Problem> problems = checkCatalogs(dir.path());
    std::string lines;
    for (const std::string& line : problemLines(problems)) lines += line + "\n";
    EXPECT_NE(lines.find(c.check), std::string::npos) << c.what << ":\n" << lines;
    // check advises the same remedy as FOLIAN, in a line of its own.
    const std::vector<std::string> advice = adviceLines(problems, dir.path());
    // The advice must be a whole line equal to the text for this remedy, not a part of some other
    // line.
    EXPECT_NE(std::find(advice.begin(), advice.end(),
                        catalog::adviceFor(c.remedy, dir.path(), dir / "REGULAR.DBF")),
              advice.end())
        << c.what;

    follow(c.remedy, dir.path(), regular);
    // Sound again means that check lists no problem at all, not merely that the damage of this
    // case is gone.
    EXPECT_EQ(problemLines(checkCatalogs(dir.path())), std::vector<std::string>{}) << c.what;
    catalog::SharedVariables after;
    EXPECT_EQ(openCatalog(dir.path(), after).message, "") << c.what;
    EXPECT_EQ(after.HOWMANY, expected.HOWMANY) << c.what;
    // That case changes the type of record 20 in the table, and rebuilding the index keeps the new
    // type, so the counts by type may rightly differ. The comparison goes through string_view
    // because comparing two char pointers would not compare their text.
    if (std::string_view(c.what) != "a stale key in the middle of the index") {
      EXPECT_EQ(after.NOVTYP, expected.NOVTYP) << c.what;
      EXPECT_EQ(after.TXTTYP, expected.TXTTYP) << c.what;
    }
  }
}

TEST(DamageAdviceTest, AFolderWithoutACatalogOrWithAnInitCutOffIsAdvisedSo) {
  TempDir dir;
  catalog::SharedVariables vars;
  Opening opening = openCatalog(dir.path(), vars);
  EXPECT_EQ(opening.remedy, Remedy::kCreateCatalog) << opening.message;
  EXPECT_EQ(checkCatalogs(dir.path()).front().remedy, Remedy::kCreateCatalog);
  // The test puts neither of the two files named here in the folder, so the journal alone has to
  // turn the advice from creating a catalog to finishing one.
  writeBytes(dir / "folian-init.journal", "UTILITY.DBF.init-new\tUTILITY.DBF\n");
  opening = openCatalog(dir.path(), vars);
  EXPECT_EQ(opening.remedy, Remedy::kFinishInit) << opening.message;
  EXPECT_EQ(checkCatalogs(dir.path()).front().remedy, Remedy::kFinishInit);
  // Follows the advice: running init again over the leftover journal must end in a sound catalog.
  initCatalogs(dir.path(), false);
  EXPECT_EQ(problemLines(checkCatalogs(dir.path())), std::vector<std::string>{});
}

}  // namespace
}  // namespace folian::admin
