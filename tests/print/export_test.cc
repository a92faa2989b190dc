/*
 * Checks the text export byte for byte, and the screen during it, by running REPORT with PSEL 4
 * for title order or 5 for type order. exportIn opens the catalog with the matching index first,
 * queues a key and plays the script. The file must then hold the text that block builds for each
 * record, in index order, with one 0x1A byte at the end. Other tests compare the frames of a long
 * run with a console that draws each line, and make the write fail or find something else at the
 * file's name.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "print/print_records.h"
#include "print/report.h"
#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "support/temp_dir.h"

namespace folian::print {
namespace {

using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::readBytes;
using folian::testing::RunEnd;
using folian::testing::writeBytes;
using testing::Record;
using testing::stored;

// The export file's text of one block, from the block's table: each line started by CR LF.
std::string block(const Record& r, std::size_t typeWidth = 14) {
  // Values are padded to their field widths, so a block has a fixed size. With CR LF and the
  // 16-character labels the five lines take 82 + 32 + 82 + 48 + 82 bytes, and the two lines of one
  // blank take 6: 332 in all.
  return "\r\n   TITLE      : " + stored(r.title, 64) +
         "\r\n   TYPE       : " + stored(r.type, typeWidth) +
         "\r\n   DESCRIPTION: " + stored(r.desc, 64) + "\r\n   LOCATION   : " + stored(r.loc, 30) +
         "\r\n   COMMENTS   : " + stored(r.com, 64) + "\r\n \r\n ";
}

class ExportTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    session.vars.DBNAM = "Regular";
  }

  // Runs the export of option 4 (title order) or 5 (type order), with a key for the closing
  // message.
  RunEnd exportIn(int PSEL) {
    session.vars.PSEL = PSEL;
    table.open("REGULAR", PSEL == 4 ? std::vector<std::string>{"RTITLE", "RTYPE"}
                                    : std::vector<std::string>{"RTYPE", "RTITLE"});
    // Queued after the caller's own steps, so a check sees the closing message or the error box
    // before this key ends it.
    backend.key(' ');
    return run([](ui::Session& s) { REPORT(s); });
  }

  std::filesystem::path exported() const { return dir / "REGULAR.TXT"; }

  // The print menu's frames, drawn again after the export.
  void expectFrames() {
    expectSpans(console.screen(), folian::testing::mainFrames(), "the frames after the export");
  }

  // Added in neither export order: by title the indexes run 1, 2, 0 and by type 2, 0, 1. The bytes
  // 0x82, 0x1B and 0x07 must reach the file unchanged, and the sixth value of a record is not part
  // of the exported text.
  const std::vector<Record> kRecords = {
      {"ZEN AND THE ART", "NON-FICTION", "MOTORCYCLES", "HALL", "", "PIRSIG"},
      {"ALICE", "NOVEL", "A RABBIT HOLE", "STUDY", "FIRST EDITION", "CARROLL"},
      {"MIDDLE\x82 \x1b\x07", "BIOGRAPHY", "STORED BYTES", "ATTIC", "", ""},
  };
};

TEST_F(ExportTest, BothOrdersWriteTheSameBlocksInTheirOrderAndTheSecondReplacesTheFirst) {
  testing::addRecords(table, catalog::regularCatalog(), kRecords);
  ASSERT_EQ(exportIn(4), RunEnd::kReturned);
  EXPECT_EQ(folian::testing::readBytes(exported()),
            block(kRecords[1]) + block(kRecords[2]) + block(kRecords[0]) + "\x1a");
  EXPECT_TRUE(table.eof());
  expectFrames();

  // The same file name again: an export that appended would leave six blocks here.
  ASSERT_EQ(exportIn(5), RunEnd::kReturned);
  EXPECT_EQ(folian::testing::readBytes(exported()),
            block(kRecords[2]) + block(kRecords[0]) + block(kRecords[1]) + "\x1a");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.')
        << "a temporary file is left: " << entry.path();
  }
}

TEST_F(ExportTest, TheLinesShowOnTheScreenAsTheyAreWrittenThenTheClosingMessage) {
  testing::addRecords(table, catalog::regularCatalog(), {kRecords[1]});
  // Puts the output position on the bottom row, so that each new line scrolls: seven block lines
  // and the closing message end up on rows 17 to 24.
  console.say(24, 0, "");
  backend.check([&] {
    // The block's lines scroll up from the bottom, one row each, the 80-character ones too.
    expectSpans(console.screen(),
                joined(folian::testing::clearedWindow(16, 0, 16, 79),
                       {
                           {17, 0, "g/n", "   TITLE      : ALICE"},
                           {18, 0, "g/n", "   TYPE       : NOVEL         "},
                           {19, 0, "g/n", "   DESCRIPTION: A RABBIT HOLE"},
                           {20, 0, "g/n", "   LOCATION   : STUDY"},
                           {21, 0, "g/n", "   COMMENTS   : FIRST EDITION"},
                           {22, 0, "g/n", " "},
                           {23, 0, "g/n", " "},
                           {24, 0, "g/n", "Press any key to continue..."},
                       }),
                "the lines and the closing message");
  });
  session.vars.PSEL = 4;
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  backend.key(' ');
  ASSERT_EQ(run([](ui::Session& s) { REPORT(s); }), RunEnd::kReturned);
  EXPECT_EQ(folian::testing::readBytes(exported()), block(kRecords[1]) + "\x1a")
      << "the closing message is not in the file";
}

// The screen a user sees while a long export runs: each frame, and the screen at the end, are the
// cells and the cursor that drawing every line of every block would leave at that point.
TEST_F(ExportTest, EachFrameAndTheEndShowWhatDrawingEveryLineWouldShow) {
  std::vector<Record> records;
  // Two-digit numbers make title order the same as the order of adding, which the expected screens
  // below rely on.
  for (int i = 10; i < 40; ++i) {
    const std::string n = std::to_string(i);
    // The description fills its line to the last column (16 + 64 = 80), where a wrap would show,
    // and the control bytes must look the same on both consoles.
    records.push_back({"TITLE " + n, "NOVEL", std::string(64, 'd'), "SHELF\x1b" + n, "C\x07" + n});
  }
  testing::addRecords(table, catalog::regularCatalog(), records);

  // Every line drawn, on a console of its own, from the screen the export starts on: blank, the
  // output position on row 10 (the first blocks fill the screen before it scrolls).
  video::ScriptedBackend everyLineBackend;
  video::Console everyLine(everyLineBackend);
  everyLine.setColour("g/n,g/n");
  // Both consoles must start on the same row. From row 10 the first block ends on row 17 and the
  // second on row 24; the third one scrolls.
  everyLine.say(10, 0, "");
  console.say(10, 0, "");
  std::vector<std::pair<video::Screen, video::Cursor>> afterEachBlock;
  for (const Record& r : records) {
    for (const std::string& line :
         {"   TITLE      : " + stored(r.title, 64), "   TYPE       : " + stored(r.type, 14),
          "   DESCRIPTION: " + stored(r.desc, 64), "   LOCATION   : " + stored(r.loc, 30),
          "   COMMENTS   : " + stored(r.com, 64), std::string(" "), std::string(" ")}) {
      everyLine.newLine();
      everyLine.write(line);
    }
    // Index n holds the screen after n + 1 blocks.
    afterEachBlock.emplace_back(everyLine.screen(), everyLine.cursor());
  }
  everyLine.newLine();
  everyLine.write("Press any key to continue...");

  std::vector<std::pair<video::Screen, video::Cursor>> frames;
  // Keeps a copy of each frame presented. The callback refers to the local frames, so it is taken
  // off again after the run.
  backend.onPresent([&](const video::Screen& screen, const video::Cursor& cursor) {
    frames.emplace_back(screen, cursor);
  });
  console.setFrameTime(std::chrono::nanoseconds(0));  // every look at the clock finds one due
  ASSERT_EQ(exportIn(4), RunEnd::kReturned);
  backend.onPresent({});

  ASSERT_GE(frames.size(), 3u) << "frames while the export runs, and the closing message";
  std::size_t blocks = 0;
  // The last frame is left out: it holds the closing message and is compared on its own below.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    // The search starts at the previous match, so frames may repeat a state but cannot go back to
    // an earlier one.
    const auto same = std::find(afterEachBlock.begin() + static_cast<std::ptrdiff_t>(blocks),
                                afterEachBlock.end(), frames[i]);
    ASSERT_NE(same, afterEachBlock.end())
        << "frame " << i << " is the screen after no number of blocks from " << blocks << " on:\n"
        << folian::testing::rowsText(frames[i].first, 0, 24);
    blocks = static_cast<std::size_t>(same - afterEachBlock.begin());
  }
  // blocks is now the index matched by the last frame before the closing message. The two bounds
  // ask for 1 to 28, that is at least two blocks drawn and not yet all thirty.
  EXPECT_GT(blocks, 0u) << "a frame shows blocks while the export runs";
  EXPECT_LT(blocks, records.size() - 1) << "a frame shows blocks while the export runs";
  folian::testing::expectScreen(frames.back().first, everyLine.screen(),
                                "the screen at the closing message");
  EXPECT_EQ(frames.back().second.row, everyLine.cursor().row);
  EXPECT_EQ(frames.back().second.col, everyLine.cursor().col);

  std::string file;
  for (const Record& r : records) file += block(r);
  EXPECT_EQ(folian::testing::readBytes(exported()), file + "\x1a");
}

TEST_F(ExportTest, AnEmptyCatalogWritesOneBlankBlock) {
  // With no record to read, the labels are still written, each followed by a blank value of full
  // width.
  ASSERT_EQ(exportIn(4), RunEnd::kReturned);
  EXPECT_EQ(folian::testing::readBytes(exported()), block({}) + "\x1a");
  session.vars.DBNAM = "Computer";
  session.vars.PSEL = 5;
  table.open("COMPUTER", {"CTYPE", "CTITLE"});
  backend.key(' ');
  ASSERT_EQ(run([](ui::Session& s) { REPORT(s); }), RunEnd::kReturned);
  EXPECT_EQ(folian::testing::readBytes(dir / "COMPUTER.TXT"), block({}, 11) + "\x1a");
}

TEST_F(ExportTest, AFailureKeepsTheOldFileAndSaysWhichFileAndWhy) {
  testing::addRecords(table, catalog::regularCatalog(), kRecords);
  folian::testing::writeBytes(exported(), "the export of last week");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with EFBIG, the error behind "File too large".
  signal(SIGXFSZ, SIG_IGN);
  // One block takes 332 bytes, so the export fails within the first. The hard limit stays as it
  // was, which lets the process raise the soft one again afterwards.
  const rlimit full{300, saved.rlim_max};  // a disk that fills after 300 bytes
  setrlimit(RLIMIT_FSIZE, &full);
  backend.check([&] {
    const std::string box = folian::testing::rowsText(console.screen(), 0, 24);
    EXPECT_NE(box.find("The text file could not be written:"), std::string::npos) << box;
    EXPECT_NE(box.find("REGULAR.TXT: File too large"), std::string::npos) << box;
    EXPECT_NE(box.find("A file of that name written before is kept as it was."), std::string::npos)
        << box;
  });
  // The result is kept until the limit and the signal are restored, so that the expectations do
  // not run under them.
  const RunEnd end = exportIn(4);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(end, RunEnd::kReturned);
  EXPECT_EQ(backend.pendingSteps(), 0u) << "the box took the key";
  EXPECT_EQ(folian::testing::readBytes(exported()), "the export of last week");
  expectFrames();

  std::filesystem::remove(exported());
  std::filesystem::create_directory(exported());
  backend.check([&] {
    const std::string box = folian::testing::rowsText(console.screen(), 0, 24);
    EXPECT_NE(box.find("REGULAR.TXT: a directory has that name"), std::string::npos) << box;
  });
  EXPECT_EQ(exportIn(4), RunEnd::kReturned);
  EXPECT_TRUE(std::filesystem::is_directory(exported()));
}

TEST_F(ExportTest, ASymbolicLinkAtTheNameIsReplacedAndWhatItPointsAtIsKept) {
  testing::addRecords(table, catalog::regularCatalog(), {kRecords[0]});
  const std::filesystem::path precious = dir / "precious.txt";
  folian::testing::writeBytes(precious, "not to be overwritten");
  // Opening this name for writing would follow the link and overwrite precious.txt, so the export
  // has to put a new file in the place of the link itself.
  std::filesystem::create_symlink(precious, exported());
  ASSERT_EQ(exportIn(4), RunEnd::kReturned);
  EXPECT_EQ(folian::testing::readBytes(precious), "not to be overwritten");
  EXPECT_FALSE(std::filesystem::is_symlink(exported()));
  EXPECT_EQ(folian::testing::readBytes(exported()), block(kRecords[0]) + "\x1a");
}

}  // namespace
}  // namespace folian::print
