#include "app/notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/start.h"
#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"

namespace folian::app {
namespace {

using folian::testing::clearedWindow;
using folian::testing::joined;
using folian::testing::repeated;
using folian::testing::RunEnd;
using folian::testing::Span;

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
    shown = true;
    const video::Screen& screen = console.screen();
    // Rows 0 and 24 are blank in light grey; row 2 is blank inside the frame. The top and the
    // bottom of the double frame carry the title and the prompt.
    std::vector<Span> notice =
        joined(joined(clearedWindow(0, 0, 0, 79), clearedWindow(24, 0, 24, 79)),
               {
                   {1, 0, "gr+/n", "╔" + repeated("═", 5) + kTitle + repeated("═", 6) + "╗"},
                   {2, 0, "gr+/n", "║"},
                   {2, 1, "w/n", std::string(78, ' ')},
                   {2, 79, "gr+/n", "║"},
                   {23, 0, "gr+/n", "╚" + repeated("═", 26) + kPrompt + repeated("═", 23) + "╝"},
               });
    // The panel: rows 3 to 22 in bg/n between the frame's sides in gr+/n. Its wording is ours
    // but for the warranty: the other rows are taken as shown, in their colour, with rows 7, 14
    // and 22 blank between the paragraphs.
    for (int row = 3; row <= 22; ++row) {
      const bool gap = row == 7 || row == 14 || row == 22;
      notice = joined(notice,
                      {{row, 0, "gr+/n", "║"},
                       {row, 1, "bg/n", gap ? std::string(78, ' ') : screen.text(row, 1, 78), true},
                       {row, 79, "gr+/n", "║"}});
      if (!gap) {
        EXPECT_NE(screen.text(row, 1, 78), std::string(78, ' ')) << "paragraph row " << row;
      }
    }
    notice = joined(notice, {
                                {18, 35, "bg/n", "Warranty: This program is provided AS IS    "},
                                {19, 45, "bg/n", "with no warranty, expressed or    "},
                                {20, 45, "bg/n", "implied." + std::string(26, ' ')},
                            });
    folian::testing::expectSpans(screen, notice, "the notice");
    EXPECT_NE(screen.rowText(3).find("free for private use"), std::string::npos);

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
      after.console.say(5, 5, "selection screen");
      ui::endProgram(after.video);
    });
  });
  EXPECT_EQ(end, RunEnd::kProgramEnd);
  folian::testing::expectScreen(console.screen(), video::Screen{}, "the end of the program");
  EXPECT_EQ(console.cursor().shape, 0x0B0C) << "the shape in force at start";
  EXPECT_EQ(video.cursorState().visible, 1);
}

}  // namespace
}  // namespace folian::app
