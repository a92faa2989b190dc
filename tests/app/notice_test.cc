/*
 * Runs the program's start routine against a scripted backend and checks the notice, the key that
 * ends it and the state handed to the next screen. Keys and checks are queued first and played in
 * order once start() runs, so a check sees the console as it is while the program waits. A
 * recording callback takes the place of the selection screen, and the tests read what it kept
 * after the run.
 */
#include "app/notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/start.h"
#include "screen_test_support.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"

namespace folian::app {
namespace {

using folian::testing::attrAt;
using folian::testing::charAt;
using folian::testing::columnsNotIn;
using folian::testing::padded;
using folian::testing::rowText;
using folian::testing::RunEnd;
using folian::testing::text;

constexpr std::uint8_t kPanel = 0x03;  // bg/n
constexpr std::uint8_t kFrame = 0x0E;  // gr+/n
constexpr std::uint8_t kBlank = 0x07;  // what clear window leaves

const std::string kTitle = "[ \"FOLIAN\" Text/Reference Book And Software Documentation Catalog ]";
const std::string kPrompt = "[ Press Any Key To Continue ]";

class NoticeTest : public folian::testing::ScreenTest {
 protected:
  // Runs the start routine with a selection screen that only records that it ran and how the
  // screen and colour were when it began.
  RunEnd start() {
    // The callback copies the screen and colour at the moment of the handover. Reading the console
    // after the run would not tell what the next screen was given.
    return run([&](ui::Session& s) {
      runProgram(s, [&](ui::Session& after) {
        nextRuns++;
        screenAtNext = after.console.screen();
        colourAtNext = after.console.colour();
      });
    });
  }
  // Checks the notice as it stands while the key is awaited.
  void checkNoticeWhenShown() {
    // Only queues the check, so it has to be called before the key that ends the notice is queued.
    backend.check([&] { expectNotice(); });
  }

  void expectNotice() {
    // Tells the test that the queued check was reached; without it, a script that stopped early
    // would skip these expectations unnoticed.
    shown = true;
    // Rows 0 and 24 are blank in light grey; row 2 is blank inside the frame.
    EXPECT_EQ(rowText(console, 0), padded(""));
    EXPECT_TRUE(columnsNotIn(console, 0, 0, 80, kBlank).empty());
    EXPECT_EQ(rowText(console, 24), padded(""));
    EXPECT_TRUE(columnsNotIn(console, 24, 0, 80, kBlank).empty());
    // The frame already has its sides here, but the inside is still in the cleared colour: the
    // panel colour begins at row 3.
    EXPECT_EQ(rowText(console, 2), "\xBA" + std::string(78, ' ') + "\xBA");
    EXPECT_TRUE(columnsNotIn(console, 2, 1, 78, kBlank).empty());

    // The top and the bottom of the double frame, with the title and the prompt over them.
    EXPECT_EQ(rowText(console, 1),
              "\xC9" + std::string(5, '\xCD') + kTitle + std::string(6, '\xCD') + "\xBB");
    // Both rows fill 80 columns: 1 + 5 + 67 + 6 + 1 for the title and 1 + 26 + 29 + 23 + 1 for the
    // prompt. That puts the title at column 6 and the prompt at column 27.
    EXPECT_EQ(rowText(console, 23),
              "\xC8" + std::string(26, '\xCD') + kPrompt + std::string(23, '\xCD') + "\xBC");
    EXPECT_EQ(text(console, 1, 6, 67), kTitle);
    EXPECT_EQ(text(console, 23, 27, 29), kPrompt);
    EXPECT_TRUE(columnsNotIn(console, 1, 0, 80, kFrame).empty());
    EXPECT_TRUE(columnsNotIn(console, 23, 0, 80, kFrame).empty());

    // The panel: rows 3 to 22 in bg/n between the frame's sides in gr+/n.
    for (int row = 2; row <= 22; ++row) {
      EXPECT_EQ(charAt(console, row, 0), 0xBA) << "row " << row;
      EXPECT_EQ(charAt(console, row, 79), 0xBA) << "row " << row;
      EXPECT_EQ(attrAt(console, row, 0), kFrame) << "row " << row;
      EXPECT_EQ(attrAt(console, row, 79), kFrame) << "row " << row;
    }
    for (int row = 3; row <= 22; ++row) {
      EXPECT_TRUE(columnsNotIn(console, row, 1, 78, kPanel).empty()) << "row " << row;
    }
    // The blank rows between and after the paragraphs. They pass the colour check above too, so
    // they belong to the panel.
    for (int row : {7, 14, 22}) {
      EXPECT_EQ(text(console, row, 1, 78), std::string(78, ' ')) << "row " << row;
    }
    // Rows 18 to 20 are not in this list because their text is checked word for word below.
    for (int row : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15, 16, 17, 21}) {
      EXPECT_NE(text(console, row, 1, 78), std::string(78, ' ')) << "paragraph row " << row;
    }
    EXPECT_EQ(text(console, 18, 35, 40), "Warranty: This program is provided AS IS");
    EXPECT_EQ(text(console, 19, 45, 30), "with no warranty, expressed or");
    EXPECT_EQ(text(console, 20, 45, 8), "implied.");
    // The warranty text ends at column 74 on rows 18 and 19 (35 + 40 - 1 and 45 + 30 - 1) and at
    // column 52 on row 20. The rest up to the frame side at column 79 must be blank.
    EXPECT_EQ(text(console, 18, 75, 4), "    ");
    EXPECT_EQ(text(console, 19, 75, 4), "    ");
    EXPECT_EQ(text(console, 20, 53, 26), std::string(26, ' '));
    EXPECT_NE(rowText(console, 3).find("free for private use"), std::string::npos);

    // The new line left the output position at 24,0; the cursor is hidden.
    EXPECT_EQ(console.outputRow(), 24);
    EXPECT_EQ(console.outputCol(), 0);
    EXPECT_TRUE(video::cursorHidden(console.cursor().shape));
    EXPECT_TRUE(video::cursorHidden(backend.lastCursor().shape)) << "hidden as presented";
    EXPECT_EQ(backend.lastScreen(), console.screen()) << "the notice was presented";
    EXPECT_EQ(nextRuns, 0) << "the selection screen waits for the key";
  }

  int nextRuns = 0;
  bool shown = false;
  video::Screen screenAtNext;
  video::Colour colourAtNext;
};

TEST_F(NoticeTest, ShowsTheNoticeWithTheCursorHiddenThenHandsOverOnABlankScreen) {
  console.cursor().shape = 0x0B0C;
  // The enhanced pair w+/b is 0x1F, bright white (15) on blue (1). It must survive the notice,
  // while the standard pair changes from w/n to gr/n.
  console.setColour("w/n,w+/b");
  checkNoticeWhenShown();
  backend.key('x');
  EXPECT_EQ(start(), RunEnd::kReturned);
  EXPECT_TRUE(shown);
  ASSERT_EQ(nextRuns, 1);
  EXPECT_EQ(screenAtNext, video::Screen{}) << "all blank in light grey";
  EXPECT_EQ(colourAtNext.standard, 0x06) << "gr/n";
  EXPECT_EQ(colourAtNext.enhanced, 0x1F) << "the enhanced pair is kept";
  // The cursor is still hidden at the handover, and the shape set above is kept so that it can be
  // shown again later.
  EXPECT_EQ(video.cursorState().savedShape, 0x0B0C);
  EXPECT_EQ(video.cursorState().visible, 0);
  // Nothing is left in the script, so the check and the one key were both used.
  EXPECT_EQ(backend.pendingSteps(), 0u);
}

TEST_F(NoticeTest, AnyKeyLeavesTheNoticeAndEscDoesNotEndTheProgram) {
  for (int key : {video::key::kEsc, video::key::kF1, video::key::kF2, video::key::kF10,
                  video::key::kEnter, video::key::kCtrlEnd, static_cast<int>(' ')}) {
    // The fixture is shared by all passes of the loop, so the count starts again for each key.
    nextRuns = 0;
    backend.key(key);
    EXPECT_EQ(start(), RunEnd::kReturned) << "key " << key;
    EXPECT_EQ(nextRuns, 1) << "key " << key;
  }
}

TEST_F(NoticeTest, WaitsForAKeyWhateverTheClockDoes) {
  // No key is queued, so a notice that waits properly runs the script out. One that gave up after
  // a time would return and call the next screen.
  backend.advance(3600).idle(5);
  checkNoticeWhenShown();
  EXPECT_EQ(start(), RunEnd::kScriptExhausted);
  EXPECT_TRUE(shown);
  EXPECT_EQ(nextRuns, 0);
}

TEST_F(NoticeTest, NeedsNoCatalogFiles) {
  // If files were already there, the test would prove nothing.
  ASSERT_TRUE(std::filesystem::is_empty(dir.path()));
  backend.key(video::key::kEnter);
  EXPECT_EQ(start(), RunEnd::kReturned);
  EXPECT_EQ(nextRuns, 1);
  EXPECT_FALSE(table.isOpen());
}

TEST_F(NoticeTest, EndProgramClearsShowsTheCursorAndEnds) {
  console.cursor().shape = 0x0B0C;
  backend.key('a');
  const RunEnd end = run([](ui::Session& s) {
    runProgram(s, [](ui::Session& after) {
      // The next screen starts out blank, so some text is written for endProgram to clear;
      // otherwise the blank screen expected below would prove little.
      after.console.say(5, 5, "selection screen");
      ui::endProgram(after.video);
    });
  });
  EXPECT_EQ(end, RunEnd::kProgramEnd);
  EXPECT_EQ(console.screen(), video::Screen{});
  EXPECT_EQ(console.cursor().shape, 0x0B0C) << "the shape in force at start";
  EXPECT_EQ(video.cursorState().visible, 1);
}

}  // namespace
}  // namespace folian::app
