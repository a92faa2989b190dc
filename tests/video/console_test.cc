/*
 * Drives a Console over a ScriptedBackend and compares the cells it leaves with lists of spans,
 * each giving a row, a column, a colour and a text. The tests follow one output position through
 * say, write, newLine, frames, scrolling and the save buffer, since where one call stops decides
 * where the next one writes. Others check where output goes, to the screen, a selected device or
 * the echoes, and how often the backend is shown the screen. ScreenTest works on a bare Screen,
 * without console or backend.
 */
#include "video/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "video/key_codes.h"
#include "video/scripted_backend.h"

namespace folian::video {
namespace {

using folian::testing::clearedWindow;
using folian::testing::joined;
using folian::testing::Span;

// `text` and blanks after it to the row's end.
std::string wholeRow(const std::string& text) {
  // The text must not be longer than a row: the subtraction is unsigned, so one character too many
  // would ask for a huge number of blanks.
  return text + std::string(kCols - text.size(), ' ');
}

// googletest builds this fixture anew for each test, so colours, output position, saved screen and
// script never carry over from one test to another.
class ConsoleTest : public ::testing::Test {
 protected:
  void expectShown(const std::vector<Span>& spans, std::string_view what) {
    folian::testing::expectSpans(console.screen(), spans, what);
  }

  // Declared before the console, which is built on it: members are built in this order and
  // destroyed in reverse, so the backend outlives its user.
  ScriptedBackend backend;
  Console console{backend};
};

TEST_F(ConsoleTest, SayWritesInTheStandardColourAndMovesTheOutputPosition) {
  console.setColour("gr+/n");
  console.say(3, 10, "Hello");
  // The blanks on both sides, still in w/n, show that the new colour reaches just the five cells
  // written. The output position ends at 10 + 5 = 15.
  expectShown({{3, 9, "w/n", " "}, {3, 10, "gr+/n", "Hello"}, {3, 15, "w/n", " "}}, "Hello");
  EXPECT_EQ(console.outputRow(), 3);
  EXPECT_EQ(console.outputCol(), 15);

  // Control bytes land in the cells as they are.
  console.say(4, 0, std::string("\x07\x0D\x0A\x1A", 4));
  expectShown({{4, 0, "gr+/n", std::string("\x07\x0D\x0A\x1A", 4), true}}, "control bytes");
  EXPECT_EQ(backend.beepCount(), 0);
}

TEST_F(ConsoleTest, SayRunsOnToTheNextRowAndDropsWhatFallsOffTheScreen) {
  console.say(2, 77, "abcdef");
  // Columns 77 to 79 take three of the six characters; the other three start row 3, which leaves
  // the output position at column 3.
  expectShown({{2, 77, "w/n", "abc"}, {3, 0, "w/n", "def "}}, "on to the next row");
  EXPECT_EQ(console.outputRow(), 3);
  EXPECT_EQ(console.outputCol(), 3);

  console.say(24, 78, "xyz");
  // Nothing wrapped round to the top.
  expectShown(joined({{24, 78, "w/n", "xy"}}, clearedWindow(0, 0, 0, 79)), "off the screen");
  // With z dropped, the position rests on the last cell and does not go on to a column 80.
  EXPECT_EQ(console.outputRow(), 24);
  EXPECT_EQ(console.outputCol(), 79);
}

TEST_F(ConsoleTest, NumbersAreRightAlignedAndWiderOnesWrittenWhole) {
  struct Case {
    std::int64_t value;
    int width;
    const char* expected;
  };
  // The width is a minimum: 7 in 3 gets two blanks, while 123456 in 3 keeps its six digits.
  // 4294967296 is 2 to the 32nd, so a value cut to 32 bits on the way would show as 0.
  const Case cases[] = {
      {0, 10, "         0"},
      {1234, 10, "      1234"},
      {7, 3, "  7"},
      {1988, 5, " 1988"},
      {-42, 5, "  -42"},
      {123456, 3, "123456"},
      {4294967296, 10, "4294967296"},
  };
  int row = 0;
  for (const Case& c : cases) {
    console.sayNumber(row, 5, c.value, c.width);
    const std::string expected = c.expected;
    expectShown({{row, 5, "w/n", expected + " "}},
                std::to_string(c.value) + " in " + std::to_string(c.width));
    EXPECT_EQ(console.outputCol(), 5 + static_cast<int>(expected.size()));
    ++row;
  }
  console.sayNumber(20, 0, 5);  // the default width is that of counts
  expectShown({{20, 0, "w/n", "         5"}}, "the default width");
}

TEST_F(ConsoleTest, DatesAreMonthDayYear) {
  console.sayDate(5, 2, data::Date{1988, 7, 4});
  EXPECT_EQ(console.outputCol(), 10);
  // A default Date still takes the eight cells of a written one, with its slashes in place.
  console.sayDate(6, 2, data::Date{});
  expectShown({{5, 2, "w/n", "07/04/88"}, {6, 2, "w/n", "  /  /  "}}, "dates");
}

TEST_F(ConsoleTest, FramesDrawOnlyTheBorderInCp437) {
  console.say(2, 2, "inside");
  console.setColour("gr+/n");
  // The corners are inclusive: columns 1 to 9 give a corner, seven bars and a corner, and rows 1
  // to 4 leave two rows inside.
  console.frame(1, 1, 4, 9, FrameStyle::kSingle);
  // The inside keeps its text and colour.
  expectShown({{1, 0, "w/n", " "},
               {1, 1, "gr+/n", "┌───────┐"},
               {1, 10, "w/n", " "},
               {2, 1, "gr+/n", "│"},
               {2, 2, "w/n", "inside "},
               {2, 9, "gr+/n", "│"},
               {3, 1, "gr+/n", "│"},
               {3, 2, "w/n", "       "},
               {3, 9, "gr+/n", "│"},
               {4, 0, "w/n", " "},
               {4, 1, "gr+/n", "└───────┘"},
               {4, 10, "w/n", " "}},
              "the single frame");
  EXPECT_EQ(console.outputRow(), 2) << "the frame does not move the output position";
  EXPECT_EQ(console.outputCol(), 8);

  console.frame(10, 20, 12, 23, FrameStyle::kDouble);
  expectShown({{10, 20, "gr+/n", "╔══╗"},
               {11, 20, "gr+/n", "║"},
               {11, 21, "w/n", "  "},
               {11, 23, "gr+/n", "║"},
               {12, 20, "gr+/n", "╚══╝"}},
              "the double frame");
}

TEST_F(ConsoleTest, NewLineScrollsFromTheLastRowWithABlankRowIn) {
  console.setColour("w+/b");
  console.say(0, 0, "top");
  console.say(1, 0, "second");
  console.say(24, 0, "bottom");
  console.say(10, 40, "x");
  // The last say left the output on row 10, so this goes to row 11. Text standing on row 24 does
  // not cause a scroll; the output position does.
  console.newLine();
  EXPECT_EQ(console.outputRow(), 11);
  EXPECT_EQ(console.outputCol(), 0);
  // Later spans lie over earlier ones: the row is blank in w/n except where "top" covers it.
  expectShown({{0, 0, "w/n", wholeRow("")}, {0, 0, "w+/b", "top"}}, "no scroll above the last row");

  console.say(24, 6, "!");
  console.newLine();
  EXPECT_EQ(console.outputRow(), 24);
  EXPECT_EQ(console.outputCol(), 0);
  expectShown(joined({{0, 0, "w/n", wholeRow("")},
                      {0, 0, "w+/b", "second"},
                      {23, 0, "w/n", wholeRow("")},
                      {23, 0, "w+/b", "bottom!"}},
                     clearedWindow(24, 0, 24, 79)),
              "scrolled up one row");
}

TEST_F(ConsoleTest, WriteAtTheOutputPositionWrapsAndScrolls) {
  console.say(5, 3, "ab");
  console.write("cd");
  expectShown({{5, 3, "w/n", "abcd "}}, "written on");
  EXPECT_EQ(console.outputCol(), 7);

  // An empty text writes no cell and just places the output position.
  console.say(24, 78, "");
  console.say(0, 0, "first");
  console.say(24, 78, "");
  console.write("xyz");
  // x and y take columns 78 and 79; z finds no room, so the screen scrolls first, carrying xy up
  // to row 23, and z opens row 24.
  expectShown({{23, 78, "w/n", "xy"}, {24, 0, "w/n", "z "}}, "wrapped and scrolled");
  EXPECT_EQ(console.outputRow(), 24);
  EXPECT_EQ(console.outputCol(), 1);
  EXPECT_NE(console.screen().rowText(0), wholeRow("first")) << "the screen scrolled";

  // A line that fills its row to the end wraps only when more follows: a new line after it takes
  // the output to the very next row.
  console.say(10, 0, "");
  console.write(std::string(kCols, 'w'));
  EXPECT_EQ(console.outputRow(), 10);
  console.newLine();
  console.write("next");
  console.say(12, 76, "");
  console.write("abcdef");
  expectShown({{11, 0, "w/n", "next "}, {12, 76, "w/n", "abcd"}, {13, 0, "w/n", "ef "}},
              "rows filled to the end");
}

TEST_F(ConsoleTest, ALongOutputScrollsLikeAGridCopiedRowByRow) {
  // The rows the screen should show, kept the slow way: a grid of strings moved up by copying.
  std::vector<std::string> model(kRows, wholeRow(""));
  // Starting on the last row makes each newLine below scroll by exactly one row, as the model's
  // erase and push_back do.
  console.say(24, 0, "");
  // 82 lines turn a 25-row screen over three times and stop 7 rows into the next turn, so the ring
  // does not end where it began.
  for (int line = 0; line < 3 * kRows + 7; ++line) {
    const std::string text = "line " + std::to_string(line);
    console.newLine();
    console.write(text);
    model.erase(model.begin());
    model.push_back(wholeRow(text));
    if (line % 11 == 0) {
      // A save and restore in between keeps the rows wherever the ring stood.
      console.saveScreen();
      // The restore must take this text away and also bring the output position back to the last
      // row, or the next newLine would not scroll.
      console.say(0, 0, "covered");
      console.restoreScreen();
    }
  }
  // Filled without any scrolling, so its rows lie differently in the ring from the console's
  // although they show the same.
  Screen copied;
  for (int row = 0; row < kRows; ++row) {
    copied.putRun(row, 0, model[static_cast<std::size_t>(row)], 0x07);
  }
  folian::testing::expectScreen(console.screen(), copied, "the grid copied row by row");
  EXPECT_EQ(console.screen(), copied) << "equal whatever row the ring starts on";
  copied.put(5, 5, 'X', 0x07);
  EXPECT_NE(console.screen(), copied);
}

TEST(ScreenTest, RunsAndFillsWriteExactlyTheirCellsWhateverWroteTheRowBefore) {
  Screen screen;
  std::string text;
  // The step of 7 gives 100 different bytes, so a run shifted by one column cannot pass. A zero
  // byte is among them: i = 73 gives 512.
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>(i * 7 + 1));
  screen.putRun(3, 2, text, 0x1E);  // longer than the row: cut at column 79
  for (int c = 0; c < kCols; ++c) {
    const Cell want = c < 2 ? Cell{} : Cell{static_cast<std::uint8_t>(text[c - 2]), 0x1E};
    ASSERT_EQ(screen.at(3, c), want) << "column " << c;
  }
  // The first five bytes fall left of column 0, and the other 16 fill columns 0 to 15.
  screen.putRun(4, -5, text.substr(0, 21), 0x70);  // starts left of the screen
  EXPECT_EQ(screen.text(4, 0, 16), text.substr(5, 16));
  EXPECT_EQ(screen.at(4, 16), Cell{});

  // Blanking a row counts as done only where nothing was written since, by any way of writing.
  screen.fill(5, 0, kCols, Cell{});
  // The assignment goes through the reference after at() has returned, so handing the reference
  // out must itself count as writing to the row.
  screen.at(5, 40) = Cell{'a', 0x07};
  screen.fill(6, 0, kCols, Cell{});
  screen.put(6, 0, 'b', 0x07);
  screen.fill(7, 10, 30, Cell{'-', 0x4F});
  // The rows were last written by putRun, at(), put and a partial fill. A row wrongly taken for
  // blank would keep its old cells and differ from a new Screen.
  for (int row : {3, 4, 5, 6, 7}) screen.fill(row, 0, kCols, Cell{});
  EXPECT_EQ(screen, Screen{});
  screen.fill(8, 70, 10, Cell{'x', 0x02});
  EXPECT_EQ(screen.text(8, 68, 12), "  xxxxxxxxxx");
  EXPECT_EQ(screen.at(8, 79).attr, 0x02);
}

TEST_F(ConsoleTest, ALongOutputIsShownNowAndThenNotForEveryLine) {
  constexpr int kLines = 200'000;
  for (int line = 0; line < kLines; ++line) {
    console.newLine();
    console.write("   TITLE      : SOME TITLE");
  }
  EXPECT_GE(backend.presentCount(), 1) << "the first lines are shown";
  // The bound is 2,000 presents for 200,000 lines.
  EXPECT_LT(backend.presentCount(), kLines / 100) << "not once a line";
  expectShown({{24, 0, "w/n", "   TITLE      : SOME TITLE"}}, "the last line");
}

TEST_F(ConsoleTest, SayGoesToTheSelectedDeviceAndNotToTheScreen) {
  struct Device : DeviceSink {
    void writeAt(int row, int col, std::string_view text) override {
      writes += std::to_string(row) + "," + std::to_string(col) + ":" + std::string(text) + ";";
    }
    std::string writes;
  } device;
  console.say(2, 2, "ab");
  console.selectDevice(&device);
  console.say(5, 70, "Page");
  console.sayNumber(0, 70, 12, 10);
  // The says to the device did not move the screen's output position: it is still 2,4, behind
  // "ab".
  console.write("echo");  // output at the output position still goes to the screen
  // Null sends say back to the screen, and also lets go of the local device before the console
  // could outlive it.
  console.selectDevice(nullptr);
  console.say(3, 0, "screen");
  EXPECT_EQ(device.writes, "5,70:Page;0,70:        12;");
  expectShown(joined(joined(clearedWindow(5, 0, 5, 79), clearedWindow(0, 0, 0, 79)),
                     {{2, 2, "w/n", "abecho"}, {3, 0, "w/n", "screen"}}),
              "only the screen's own output");
}

// Writes a new line as a visible mark, so that one string holds both kinds of call in their order.
class RecordingEcho : public EchoSink {
 public:
  void newLine() override { bytes += "<NL>"; }
  void write(std::string_view text) override { bytes += text; }
  std::string bytes;
};

TEST_F(ConsoleTest, WriteAndNewLineEchoWhileEchoIsOn) {
  RecordingEcho printer, file;
  console.write("before");
  console.setPrinterEcho(&printer);
  console.setFileEcho(&file);
  console.write("Title");
  console.newLine();
  console.say(3, 3, "not echoed");
  // The two echoes are switched separately: the file goes on receiving after the printer has
  // stopped.
  console.setPrinterEcho(nullptr);
  console.write("file only");
  console.setFileEcho(nullptr);
  console.newLine();
  EXPECT_EQ(printer.bytes, "Title<NL>");
  EXPECT_EQ(file.bytes, "Title<NL>file only");
}

TEST_F(ConsoleTest, OneSaveBufferThatRestoreEmpties) {
  console.say(0, 0, "first");
  console.saveScreen();
  console.say(0, 0, "second");
  // Places the output position that the save below must carry along with the cells.
  console.say(7, 9, "");
  console.saveScreen();  // overwrites the first save
  console.say(0, 0, "third ");
  console.say(2, 2, "");
  console.cursor().shape = 0x8F8F;

  console.restoreScreen();
  expectShown({{0, 0, "w/n", wholeRow("second")}}, "the second save");
  EXPECT_EQ(console.outputRow(), 7);
  EXPECT_EQ(console.outputCol(), 9);
  EXPECT_EQ(console.cursor().shape, 0x8F8F) << "the cursor shape is not part of the save";

  console.say(0, 0, "fourth");
  console.say(1, 1, "");
  console.restoreScreen();  // nothing saved any more: nothing changes
  expectShown({{0, 0, "w/n", wholeRow("fourth")}}, "nothing restored");
  EXPECT_EQ(console.outputRow(), 1);
  EXPECT_EQ(console.outputCol(), 1);
}

TEST_F(ConsoleTest, KeysArePresentedFirst) {
  backend.key('a')
      .advance(1)
      .key(key::kEsc)
      .check([&] { EXPECT_EQ(backend.lastScreen().text(0, 0, 2), "hi"); })
      .key(key::kF2)
      .paste("p");
  console.say(0, 0, "hi");
  EXPECT_EQ(console.readKey(), 'a');
  EXPECT_EQ(backend.presentCount(), 1);
  // The script's next step is a passing of time and no key, so readKey returns 0 without waiting.
  EXPECT_EQ(console.readKey(), 0);
  EXPECT_EQ(console.waitKey(), key::kEsc);
  EXPECT_EQ(console.waitKey(), key::kF2);
  EXPECT_TRUE(console.waitInput().paste.has_value());
  // Three kinds of read, five calls, one present each, even though the screen did not change in
  // between.
  EXPECT_EQ(backend.presentCount(), 5);
  EXPECT_EQ(backend.lastScreen(), console.screen());
  EXPECT_EQ(backend.pendingSteps(), 0u);
}

TEST_F(ConsoleTest, BeepRunCommandAndTime) {
  console.beep();
  console.beep();
  EXPECT_EQ(backend.beepCount(), 2);

  backend.setCommandStatus(3);
  console.say(0, 0, "menu");
  EXPECT_EQ(console.runCommand({"/bin/sh", "-c", "exit 3"}), 3);
  ASSERT_EQ(backend.commands().size(), 1u);
  EXPECT_EQ(backend.commands()[0], (std::vector<std::string>{"/bin/sh", "-c", "exit 3"}));
  EXPECT_EQ(backend.repaintCount(), 1) << "the whole screen is drawn again afterwards";
  EXPECT_EQ(backend.lastScreen().text(0, 0, 4), "menu");

  LocalTime time;
  time.date = {1988, 7, 4};
  time.hour = 23;
  backend.setTime(time);
  EXPECT_EQ(console.now().date, time.date);
  EXPECT_EQ(console.now().hour, 23);
  // The weekday is not set above: 4 July 1988 was a Monday, which counts as 1.
  EXPECT_EQ(console.now().weekday, 1);
}

}  // namespace
}  // namespace folian::video
