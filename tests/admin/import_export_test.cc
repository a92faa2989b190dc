// export and import on real catalogs: round trips that give back every byte, refusals that
// name their line and field and change nothing, likely duplicates, the values stored as the
// forms store them, and the locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "admin/export.h"
#include "admin/import.h"
#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/dbf.h"
#include "data/error.h"
#include "data/table.h"
#include "import_export_fixture.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"

namespace folian::admin {
namespace {

using testing::readBytes;
using testing::TempDir;

const catalog::Catalog& regular() {
  return catalog::regularCatalog();
}

// A record of the Regular catalog from the bytes of its six fields.
std::string regularRecord(const std::array<std::string, 6>& fields) {
  // In the order TITLE, AUTHOR, TYPE, DESC, LOC, COM. The widths add up to 276, and the flag makes
  // it 277 bytes.
  static constexpr std::array<std::size_t, 6> kWidths = {64, 40, 14, 64, 30, 64};
  // The blank in front is the deletion flag of a live record.
  std::string record = " ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Cuts a longer value and pads a shorter one, so the result has the full record length
    // whatever is passed in. The values are code page 437 bytes, not UTF-8.
    std::string field = fields[i].substr(0, kWidths[i]);
    field.resize(kWidths[i], ' ');
    record += field;
  }
  return record;
}

// Every byte 01h-FFh, in fields that end in no blank.
std::vector<std::string> everyByteRecords() {
  std::string bytes;
  // The counter is an int because an unsigned char could not reach 256 and the loop would not end.
  for (int byte = 1; byte < 256; ++byte) bytes += static_cast<char>(byte);
  // Spreads the 255 bytes over the five fields other than TYPE: 64, 40, 64 and 30 bytes, then the
  // remaining 57 in COM. The blank, 20h, falls inside TITLE, where the padding cannot swallow it.
  // The second record puts control bytes at the start of a value and gives a type that is not one
  // of the catalog's.
  return {regularRecord({bytes.substr(0, 64), bytes.substr(64, 40), "NOVEL", bytes.substr(104, 64),
                         bytes.substr(168, 30), bytes.substr(198)}),
          regularRecord({"\x0D\x0A\x1A\x7F", "\x01\xFF", "\x01\xFF", "", "", ""})};
}

std::vector<std::string> manyRecords(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    // 7919 is a prime that does not divide 2000, so for 2000 records each title number comes up
    // once but out of order: 0, 1919, 1838 and so on. The title index thus has to place its keys
    // all over instead of at its end.
    const std::string n = std::to_string((i * 7919) % count);
    records.push_back(regularRecord({"Title " + n, "Author " + std::to_string(i % 50),
                                     i % 3 == 0 ? "TEXT" : "NOVEL", "d", "", "c" + n}));
  }
  return records;
}

// The records go into the source table directly, not through import, so the comparison at the end
// does not depend on import having stored them properly in the first place.
TEST(ImportExportTest, ExportThenImportGivesBackEveryRecordByteForByte) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
  };
  // Each case holds what a text format or the import could alter: control bytes, blanks at the
  // ends, separators and quotes, line breaks, letters in mixed case. The ß literal is split so
  // that its hex escape does not take in the e that follows.
  const std::vector<Case> cases = {
      {"every byte 01h-FFh", everyByteRecords()},
      {"blanks at both ends and blank fields",
       {regularRecord({"  LEADING", "", "NOVEL", "   ", " X ", ""}),
        regularRecord({"", "", "", "", "", ""})}},
      {"quotes, commas, CR and LF",
       {regularRecord({"SAY \"HI\", THEN", "\"", "TEXT", ",", "\r\n", "a\rb\nc"})}},
      {"letters in any case and types of any case",
       {regularRecord({"Les Mis\x82rables", "victor hugo", "novel",
                       "Stra\xE1"
                       "e",
                       "", ""})}},
      {"an empty catalog", {}},
      {"2,000 records, indexes of many pages", manyRecords(2000)},
  };
  for (const RecordFormat format : {RecordFormat::kCsv, RecordFormat::kJson}) {
    for (const Case& c : cases) {
      const std::string what =
          std::string(c.what) + (format == RecordFormat::kCsv ? " in CSV" : " in JSON");
      // Two fresh folders for each case and format, so the target starts empty and the record
      // numbers of both tables can agree.
      TempDir from, to;
      initCatalogs(from.path(), false);
      initCatalogs(to.path(), false);
      putRecords(from.path(), "REGULAR", c.records);
      const std::string exported = exportText(from.path(), regular(), format);
      ImportOptions options;
      options.format = format;
      // By default import upper-cases letters and accepts just the catalog's types. Both have to
      // be switched off, or "Les Misérables" would come back in capitals and the blank and unknown
      // types would be refused.
      options.values.keepCase = true;
      options.anyType = true;
      const ImportOutcome outcome = importText(to.path(), regular(), exported, options);
      EXPECT_EQ(outcome.refusals, std::vector<std::string>{}) << what;
      EXPECT_EQ(outcome.added, c.records.size()) << what;
      // Compares whole records, flag and padding included, in table order.
      EXPECT_EQ(tableRecords(to / "REGULAR.DBF"), c.records) << what;
      // The indexes are judged by a walker separate from the code that wrote them, and then by
      // check as well.
      expectIndexesHold(to.path(), regular(), c.records, what);
      EXPECT_EQ(problemLines(checkCatalogs(to.path())), std::vector<std::string>{}) << what;
    }
  }
}

TEST(ImportExportTest, ExportWritesTheFormatsOthersRead) {
  TempDir dir;
  initCatalogs(dir.path(), false);
  // Byte 9Ah is Ü and 01h is ☺ in code page 437, so the expected text also shows the conversion to
  // UTF-8.
  putRecords(dir.path(), "REGULAR",
             {regularRecord({"J\x9ARGEN'S \"BOOK\", VOL 2", "A", "TEXT", "", "", "\x01"}),
              regularRecord({"ZEBRA", "B", "NOVEL", "", "", ""}),
              regularRecord({"APPLE", "C", "NOVEL", "", "", ""})});
  // ZEBRA is marked but stays in the table, so the exports must skip it while APPLE keeps record
  // number 3.
  markDeleted(dir / "REGULAR.DBF", 2);
  // A value is quoted here when it holds a quote or a comma, with inner quotes doubled. Rows end
  // in CR LF, and no record number is written.
  EXPECT_EQ(exportText(dir.path(), regular(), RecordFormat::kCsv),
            "TITLE,AUTHOR,TYPE,DESC,LOC,COM\r\n"
            "\"JÜRGEN'S \"\"BOOK\"\", VOL 2\",A,TEXT,,,☺\r\n"
            "APPLE,C,NOVEL,,,\r\n");
  // In title order APPLE comes first, yet "record" still gives the place in the table, so the
  // numbers run 3, 1.
  EXPECT_EQ(exportText(dir.path(), regular(), RecordFormat::kJson, ExportOrder::kTitle),
            "[\n"
            "{\"record\": 3, \"TITLE\": \"APPLE\", \"AUTHOR\": \"C\", \"TYPE\": \"NOVEL\", "
            "\"DESC\": \"\", \"LOC\": \"\", \"COM\": \"\"},\n"
            "{\"record\": 1, \"TITLE\": \"JÜRGEN'S \\\"BOOK\\\", VOL 2\", \"AUTHOR\": \"A\", "
            "\"TYPE\": \"TEXT\", \"DESC\": \"\", \"LOC\": \"\", \"COM\": \"☺\"}\n"
            "]\n");
  EXPECT_EQ(exportText(dir.path(), catalog::computerCatalog(), RecordFormat::kJson), "[]\n");
  const std::string byType =
      exportText(dir.path(), regular(), RecordFormat::kCsv, ExportOrder::kType);
  EXPECT_LT(byType.find("APPLE"), byType.find("JÜRGEN")) << byType;  // NOVEL before TEXT
  // What a cut-off import left is settled by the next writer; until then nothing is exported.
  testing::writeBytes(dir / "REGULAR.DBF.pack-journal", "");
  try {
    exportText(dir.path(), regular(), RecordFormat::kCsv);
    FAIL() << "exported beside a cut-off import";
  } catch (const data::DataError& error) {
    EXPECT_EQ(std::string(error.what()),
              "REGULAR.DBF: a pack or import was cut off (its journal REGULAR.DBF.pack-journal is "
              "still there)");
  }
}

// The values as the record forms store them: in code page 437, upper case where a capital is to
// be had, the type matched in any case, blanks at the end left to the field.
TEST(ImportExportTest, ValuesAreStoredAsTheFormsStoreThem) {
  TempDir dir;
  initCatalogs(dir.path(), false);
  // The header shows that field names match in any case, that fields may be missing, and that a
  // Record column is accepted without being stored. The type of the second row has blanks after it
  // and still matches TEXT.
  const std::string csv =
      "title,Author,TYPE,desc,Record\r\n"
      "Les Misérables,Victor Hugo,Novel,Straße ñandú Ærö,12\r\n"
      "Plain,,text   ,,\r\n";
  const std::string folded = "TITLE,AUTHOR,TYPE\r\nŒuvres — “Vol. 1”,Łukasz,TEXT\r\n";
  ImportOptions options;
  const ImportOutcome outcome = importText(dir.path(), regular(), csv, options);
  EXPECT_EQ(outcome.refusals, std::vector<std::string>{});
  EXPECT_EQ(outcome.summary, "in.csv: added 2 records to REGULAR.DBF");
  // é, ñ and ö have capitals in code page 437 and become 90h, A5h and 99h. ú and ß have none
  // there, so they stay A3h and E1h.
  EXPECT_EQ(tableRecords(dir / "REGULAR.DBF"),
            (std::vector<std::string>{regularRecord({"LES MIS\x90RABLES", "VICTOR HUGO", "NOVEL",
                                                     "STRA\xE1"
                                                     "E \xA5"
                                                     "AND\xA3 \x92R\x99",
                                                     "", ""}),
                                      regularRecord({"PLAIN", "", "TEXT", "", "", ""})}));
  // --fold stores a character code page 437 lacks as its folding, upper-cased as the rest.
  options.values.fold = true;
  // The character Œ becomes OE, the dash a hyphen, the curly quotes straight ones and Ł a plain L.
  // The curly quotes are no CSV quotes, so they do not delimit the value.
  EXPECT_TRUE(importText(dir.path(), regular(), folded, options).ok());
  EXPECT_EQ(tableRecords(dir / "REGULAR.DBF").back(),
            regularRecord({"OEUVRES - \"VOL. 1\"", "LUKASZ", "TEXT", "", "", ""}));
  // --type gives the rows without one theirs.
  options.typeForBlank = "fiction";
  importText(dir.path(), regular(), "TITLE\r\nNo type\r\n", options);
  EXPECT_EQ(tableRecords(dir / "REGULAR.DBF").back(),
            regularRecord({"NO TYPE", "", "FICTION", "", "", ""}));
}

// Runs each input against a fresh sample catalog. A refused input must leave the folder byte for
// byte as it was, even when other rows of the same file are good; the accepted ones show that the
// option named in a refusal really lifts it.
TEST(ImportExportTest, RefusalsNameTheirLineAndFieldAndChangeNothing) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> refusals;
    ImportOptions options = {};
    std::size_t added = 0;  // with the options, nothing refused
  };
  const std::string fields =
      "no field of the Regular catalog, whose fields are TITLE, AUTHOR, "
      "TYPE, DESC, LOC, COM";
  const std::string types = "NOVEL, BIOGRAPHY, AUTO-BIOGRAPHY, FICTION, NON-FICTION, TEXT";
  ImportOptions cut, fold, anyType, json;
  // Each of these switches on one option by itself, so an accepted case proves that this option
  // alone was needed.
  cut.values.cut = true;
  fold.values.fold = true;
  anyType.anyType = true;
  json.format = RecordFormat::kJson;
  // One character more than TITLE holds.
  const std::string title65(65, 'x');
  std::vector<Case> cases = {
      {"an unknown field", "TITLE,ISBN,TYPE\r\nA,1,NOVEL\r\n", {"in.csv:1: ISBN: " + fields}},
      {"a field named twice",
       "TITLE,Title\r\n",
       {"in.csv:1: TITLE: named twice in the header row"}},
      {"too many cells",
       "TITLE,TYPE\r\nA,NOVEL\r\nB,NOVEL,extra\r\n",
       {"in.csv:3: 3 values, and the header row names 2 fields"}},
      {"invalid UTF-8",
       "TITLE,TYPE\r\nA\xFF"
       "B,NOVEL\r\n",
       {"in.csv:2: invalid UTF-8 (byte 2 of a value)"}},
      {"a character code page 437 lacks",
       "TITLE,TYPE\r\n\"Œuvres\",TEXT\r\n",
       {"in.csv:2: TITLE: 'Œ' (U+0152) is not in code page 437 (--fold stores it as \"OE\")"}},
      {"a character code page 437 lacks, --fold", "TITLE,TYPE\r\n\"Œuvres\",TEXT\r\n", {}, fold, 1},
      {"a character without a folding, --fold",
       "TITLE,TYPE\r\nPrix 5 €,TEXT\r\n",
       {"in.csv:2: TITLE: '€' (U+20AC) is not in code page 437, and has no folding"},
       fold},
      {"a line break in a value",
       "TITLE,TYPE\r\n\"two\nlines\",TEXT\r\n",
       {"in.csv:2: TITLE: a line break (U+000A) is not in code page 437, and has no folding"}},
      {"a value too long",
       "TITLE,TYPE\r\n" + title65 + ",TEXT\r\n",
       {"in.csv:2: TITLE: 65 characters, and the field holds 64 (--cut keeps the first 64)"}},
      {"a value too long, --cut", "TITLE,TYPE\r\n" + title65 + ",TEXT\r\n", {}, cut, 1},
      {"an unknown type",
       "TITLE,TYPE\r\nA,Poetry\r\n",
       {"in.csv:2: TYPE: \"Poetry\" is none of the Regular catalog's types: " + types +
        " (--any-type takes it)"}},
      {"an unknown type, --any-type", "TITLE,TYPE\r\nA,Poetry\r\n", {}, anyType, 1},
      {"no type",
       "TITLE\r\nA\r\n",
       {"in.csv:2: TYPE: no type, and the Regular catalog's types are " + types +
        " (--type TYPE gives one to the rows without, --any-type takes them without)"}},
      {"an unterminated quote",
       "TITLE,TYPE\r\nA,NOVEL\r\n\"B,NOVEL\r\nC,NOVEL\r\n",
       {"in.csv:3: a double quote opened here is never closed"}},
      {"an empty file",
       "",
       {"in.csv:1: the file is empty: a header row naming the fields is needed"}},
      {"a file that is not CSV",
       std::string("\x89PNG\r\n\x1A\n\0\0", 10),
       {"in.csv:1: \x89PNG: " + fields}},
      {"a NUL byte",
       std::string("TITLE,TYPE\r\nA\0,NOVEL\r\n", 20),
       {"in.csv:2: a NUL byte: this is no text file"}},
      {"JSON given as CSV",
       "[{\"TITLE\": \"A\"}]\n",
       {"in.csv:1: a double quote inside a value that does not begin with one"}},
      {"several problems in one row",
       "TITLE,AUTHOR,TYPE\r\n" + title65 + ",Œ,x\r\n",
       {"in.csv:2: TITLE: 65 characters, and the field holds 64 (--cut keeps the first 64)",
        "in.csv:2: AUTHOR: 'Œ' (U+0152) is not in code page 437 (--fold stores it as \"OE\")",
        "in.csv:2: TYPE: \"x\" is none of the Regular catalog's types: " + types +
            " (--any-type takes it)"}},
      {"JSON: an unknown key, a value that is no text, at the line its object starts",
       "[\n{\"TITLE\": \"A\", \"TYPE\": \"NOVEL\"},\n{\"TITLE\": \"B\",\n \"ISBN\": \"1\", "
       "\"TYPE\": "
       "\"TEXT\"},\n{\"TITLE\": [\"C\"], \"TYPE\": \"TEXT\"}\n]\n",
       {"in.csv:3: ISBN: " + fields,
        "in.csv:5: TITLE: a JSON array is no text: the value must be a string"},
       json},
      {"JSON: not JSON",
       "[\n{\"TITLE\": \"A\", \"TYPE\": \"NOVEL\"}\n{\"TITLE\": \"B\"}]",
       {"in.csv:3: not JSON: expected ',' or ']' after a record, found '{'"},
       json},
  };
  std::string many = "TITLE,TYPE\r\n";
  // POEM is not one of the catalog's types, so each of the 25 rows is refused once.
  for (int i = 0; i < 25; ++i) many += "Book " + std::to_string(i) + ",POEM\r\n";
  for (const Case& c : cases) {
    TempDir dir;
    initCatalogs(dir.path(), true);
    // Takes names as well as contents, so a temporary file or a journal left behind would show up
    // as a difference.
    const std::map<std::string, std::string> before = folderBytes(dir.path());
    const ImportOutcome outcome = importText(dir.path(), regular(), c.input, c.options);
    EXPECT_EQ(outcome.refusals, c.refusals) << c.what;
    EXPECT_EQ(outcome.added, c.added) << c.what;
    if (c.refusals.empty()) {
      EXPECT_EQ(outcome.summary, "in.csv: added 1 record to REGULAR.DBF") << c.what;
      // An accepted input has changed the table, so the comparison with the folder as it was must
      // be skipped.
      continue;
    }
    // Counts refusals, not rows: the row with a bad title, author and type adds three.
    EXPECT_EQ(outcome.refused, c.refusals.size()) << c.what;
    EXPECT_EQ(outcome.summary,
              "in.csv: nothing was added to REGULAR.DBF: " + std::to_string(c.refusals.size()) +
                  (c.refusals.size() == 1 ? " refusal" : " refusals"))
        << c.what;
    EXPECT_EQ(folderBytes(dir.path()), before) << c.what;
  }
  // The first 20 refusals are listed, and all are counted.
  TempDir dir;
  initCatalogs(dir.path(), true);
  const ImportOutcome outcome = importText(dir.path(), regular(), many, {});
  EXPECT_EQ(outcome.refused, 25u);
  ASSERT_EQ(outcome.refusals.size(), 20u);
  EXPECT_EQ(outcome.refusals[19].substr(0, 16), "in.csv:21: TYPE:");
}

TEST(ImportExportTest, LikelyDuplicatesAreReportedAndAddedUnlessSkipped) {
  // The sample's first novel is THE SALT ROAD by MARGARET ELLERBY, record 1.
  const std::string csv =
      "TITLE,AUTHOR,TYPE\r\n"
      "the salt road,Margaret Ellerby,NOVEL\r\n"  // a record's, in another case
      "Été,Zoë,NOVEL\r\n"
      "The Salt Road,Someone Else,NOVEL\r\n"  // another author: no duplicate
      "ETE,ZOE,TEXT\r\n";                     // the row of line 3, without its accents
  for (const bool skip : {false, true}) {
    TempDir dir;
    initCatalogs(dir.path(), true);
    ImportOptions options;
    options.skipDuplicates = skip;
    std::vector<std::string> reported;
    const ImportOutcome outcome =
        importText(dir.path(), regular(), csv, options,
                   [&](const std::string& line) { reported.push_back(line); });
    const std::string then = skip ? "; left out" : "; added all the same";
    // A match with a record names the record and a match within the file names the earlier line.
    // The quoted title and author are the new row's values as they would be stored, hence the
    // capitals.
    EXPECT_EQ(reported,
              (std::vector<std::string>{
                  "in.csv:2: likely a duplicate of record 1, \"THE SALT ROAD\" by \"MARGARET "
                  "ELLERBY\"" +
                      then,
                  "in.csv:5: likely a duplicate of line 3, \"ETE\" by \"ZOE\"" + then}));
    EXPECT_EQ(outcome.duplicates, 2u);
    EXPECT_EQ(outcome.added, skip ? 2u : 4u);
    EXPECT_EQ(outcome.summary, "in.csv: added " + std::string(skip ? "2" : "4") +
                                   " records to REGULAR.DBF; 2 likely duplicates " +
                                   (skip ? "left out" : "reported"));
    // The sample brings 38 records of its own.
    EXPECT_EQ(tableRecords(dir / "REGULAR.DBF").size(), 38 + outcome.added);
  }
}

// Runs the same rows with record 39 live and then deleted, to show that a deleted record is passed
// over and the next one with the same key is named in its place.
TEST(ImportExportTest, ADuplicateNamesTheFirstLiveRecordOfItsKeyBeforeAnEarlierRow) {
  for (const bool firstDeleted : {false, true}) {
    TempDir dir;
    initCatalogs(dir.path(), true);
    // Records 39 and 40, one key: ß is compared as SS, É as E.
    ASSERT_TRUE(importText(dir.path(), regular(),
                           "TITLE,AUTHOR,TYPE\r\nStraße,Renée,NOVEL\r\nSTRASSE,RENEE,NOVEL\r\n", {})
                    .ok());
    if (firstDeleted) markDeleted(dir / "REGULAR.DBF", 39);
    std::vector<std::string> reported;
    const ImportOutcome outcome =
        importText(dir.path(), regular(),
                   "TITLE,AUTHOR,TYPE\r\n"
                   "strasse,renee,NOVEL\r\n"  // the records' key
                   "Straße,Renée,TEXT\r\n"    // the records' key and line 2's: the record is named
                   ",,NOVEL\r\n"              // no title and no author: no one's duplicate
                   ",,NOVEL\r\n",
                   {}, [&](const std::string& line) { reported.push_back(line); });
    const std::string record = firstDeleted ? "record 40" : "record 39";
    // The second report quotes "STRAßE" and "RENÉE", the row's own spelling, although the record
    // it names may be spelled otherwise. The two rows with neither title nor author yield no
    // report, even though they equal each other.
    EXPECT_EQ(reported,
              (std::vector<std::string>{"in.csv:2: likely a duplicate of " + record +
                                            ", \"STRASSE\" by \"RENEE\"; added all the same",
                                        "in.csv:3: likely a duplicate of " + record +
                                            ", \"STRAßE\" by \"RENÉE\"; added all the same"}));
    EXPECT_EQ(outcome.duplicates, 2u);
    // Duplicates are reported but still added, so all four rows go in.
    EXPECT_EQ(outcome.added, 4u);
  }
}

TEST(ImportExportTest, ADryRunSaysWhatWouldBeDoneAndChangesNothing) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  const std::map<std::string, std::string> before = folderBytes(dir.path());
  ImportOptions options;
  options.dryRun = true;
  // A dry run makes the same checks as a real import, so it reports what would be added, or
  // refuses.
  ImportOutcome outcome =
      importText(dir.path(), regular(), "TITLE,TYPE\r\nA,NOVEL\r\nB,TEXT\r\n", options);
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.summary,
            "in.csv: would add 2 records to REGULAR.DBF (a dry run: nothing was changed)");
  // POEM is refused in a dry run too, so a file can be tried out before it is imported.
  outcome = importText(dir.path(), regular(), "TITLE,TYPE\r\nA,POEM\r\n", options);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.refused, 1u);
  // Covers both runs above, the one that passed and the one that was refused.
  EXPECT_EQ(folderBytes(dir.path()), before);
}

// An import is refused while a session holds the catalog; its dry run, which only reads, runs
// beside it.
TEST(ImportExportTest, ImportIsRefusedWhileASessionHoldsTheCatalogAndItsDryRunReadsBesideIt) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  const std::map<std::string, std::string> before = folderBytes(dir.path());
  // The session gets an Env of its own while importText uses the shared one, so the two meet as
  // separate programs would and the lock of one stands in the way of the other.
  const std::unique_ptr<data::Env> folian = data::newPosixEnv();  // the session's program
  data::Table session(dir.path(), *folian);
  catalog::SharedVariables vars;
  // Counting comes first, as at the start of a session, and leaves the catalog held.
  catalog::countRecords(session, regular(), vars);
  session.open(catalog::kUsageTable);  // the main menu's table: the catalog stays held
  ImportOptions options;
  try {
    importText(dir.path(), regular(), "TITLE,TYPE\r\nA,NOVEL\r\n", options);
    FAIL() << "imported under a session";
  } catch (const data::DataError& error) {
    // Checks the kind as well as the text, so that some other DataError would not pass for the
    // lock.
    EXPECT_EQ(error.kind(), data::DataError::Kind::kLocked) << error.what();
    EXPECT_NE(std::string(error.what()).find("in use by another program"), std::string::npos);
  }
  // The same input as before, with the dry run as the one difference, while the session still
  // holds the catalog.
  options.dryRun = true;
  EXPECT_EQ(importText(dir.path(), regular(), "TITLE,TYPE\r\nA,NOVEL\r\n", options).summary,
            "in.csv: would add 1 record to REGULAR.DBF (a dry run: nothing was changed)");
  session.release();
  session.close();
  // Neither the refused import, the dry run nor the session itself may have altered, added or
  // removed a file.
  EXPECT_EQ(folderBytes(dir.path()), before);
}

// Export reads beside a running FOLIAN (another program here), as check does.
TEST(ImportExportTest, ExportWorksWhileASessionHoldsTheCatalog) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  // Taken before the session starts, as the text that the export beside it must reproduce.
  const std::string expected = exportText(dir.path(), regular(), RecordFormat::kCsv);
  const std::unique_ptr<data::Env> folian = data::newPosixEnv();
  data::Table session(dir.path(), *folian);
  catalog::SharedVariables vars;
  catalog::countRecords(session, regular(), vars);
  session.open(catalog::kUsageTable);
  // The text must be equal in full: being let in beside the session is not enough if the reading
  // gave other records.
  EXPECT_EQ(exportText(dir.path(), regular(), RecordFormat::kCsv), expected);
}

}  // namespace
}  // namespace folian::admin
