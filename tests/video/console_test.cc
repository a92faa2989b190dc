#include "video/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_test_support.h"
#include "video/key_codes.h"
#include "video/scripted_backend.h"

namespace folian::video {
namespace {

using folian::testing::attrAt;
using folian::testing::padded;
using folian::testing::rowText;
using folian::testing::text;

class ConsoleTest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  Console console{backend};
};

TEST_F(ConsoleTest, SayWritesInTheStandardColourAndMovesTheOutputPosition) {
  console.setColour("gr+/n");
  console.say(3, 10, "Hello");
  EXPECT_EQ(text(console, 3, 9, 7), " Hello ");
  for (int c = 10; c < 15; ++c) EXPECT_EQ(attrAt(console, 3, c), 0x0E) << "column " << c;
  EXPECT_EQ(attrAt(console, 3, 15), 0x07);
  EXPECT_EQ(console.outputRow(), 3);
  EXPECT_EQ(console.outputCol(), 15);

  // Control bytes land in the cells as they are.
  console.say(4, 0, std::string("\x07\x0D\x0A\x1A", 4));
  EXPECT_EQ(text(console, 4, 0, 4), std::string("\x07\x0D\x0A\x1A", 4));
  EXPECT_EQ(backend.beepCount(), 0);
}

TEST_F(ConsoleTest, SayRunsOnToTheNextRowAndDropsWhatFallsOffTheScreen) {
  console.say(2, 77, "abcdef");
  EXPECT_EQ(text(console, 2, 77, 3), "abc");
  EXPECT_EQ(text(console, 3, 0, 4), "def ");
  EXPECT_EQ(console.outputRow(), 3);
  EXPECT_EQ(console.outputCol(), 3);

  console.say(24, 78, "xyz");
  EXPECT_EQ(text(console, 24, 78, 2), "xy");
  EXPECT_EQ(rowText(console, 0), padded(""));  // nothing wrapped round to the top
  EXPECT_EQ(console.outputRow(), 24);
  EXPECT_EQ(console.outputCol(), 79);
}

TEST_F(ConsoleTest, NumbersAreRightAlignedAndWiderOnesWrittenWhole) {
  struct Case {
    std::int64_t value;
    int width;
    const char* expected;
  };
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
    EXPECT_EQ(text(console, row, 5, static_cast<int>(expected.size()) + 1), expected + " ")
        << c.value << " in " << c.width;
    EXPECT_EQ(console.outputCol(), 5 + static_cast<int>(expected.size()));
    ++row;
  }
  console.sayNumber(20, 0, 5);  // the default width is that of counts
  EXPECT_EQ(text(console, 20, 0, 10), "         5");
}

TEST_F(ConsoleTest, DatesAreMonthDayYear) {
  console.sayDate(5, 2, data::Date{1988, 7, 4});
  EXPECT_EQ(text(console, 5, 2, 8), "07/04/88");
  EXPECT_EQ(console.outputCol(), 10);
  console.sayDate(6, 2, data::Date{});
  EXPECT_EQ(text(console, 6, 2, 8), "  /  /  ");
}

TEST_F(ConsoleTest, FramesDrawOnlyTheBorderInCp437) {
  console.say(2, 2, "inside");
  console.setColour("gr+/n");
  console.frame(1, 1, 4, 9, FrameStyle::kSingle);
  EXPECT_EQ(text(console, 1, 0, 11), " \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF ");
  EXPECT_EQ(text(console, 2, 1, 9), "\xB3inside \xB3");
  EXPECT_EQ(text(console, 3, 1, 9), "\xB3       \xB3");
  EXPECT_EQ(text(console, 4, 0, 11), " \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 ");
  EXPECT_EQ(attrAt(console, 2, 2), 0x07) << "inside kept its colour";
  EXPECT_EQ(attrAt(console, 1, 1), 0x0E);
  EXPECT_EQ(attrAt(console, 4, 9), 0x0E);
  EXPECT_EQ(console.outputRow(), 2) << "the frame does not move the output position";
  EXPECT_EQ(console.outputCol(), 8);

  console.frame(10, 20, 12, 23, FrameStyle::kDouble);
  EXPECT_EQ(text(console, 10, 20, 4), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(text(console, 11, 20, 4), "\xBA  \xBA");
  EXPECT_EQ(text(console, 12, 20, 4), "\xC8\xCD\xCD\xBC");
}

TEST_F(ConsoleTest, NewLineScrollsFromTheLastRowWithABlankRowIn) {
  console.setColour("w+/b");
  console.say(0, 0, "top");
  console.say(1, 0, "second");
  console.say(24, 0, "bottom");
  console.say(10, 40, "x");
  console.newLine();
  EXPECT_EQ(console.outputRow(), 11);
  EXPECT_EQ(console.outputCol(), 0);
  EXPECT_EQ(rowText(console, 0), padded("top")) << "no scroll above the last row";

  console.say(24, 6, "!");
  console.newLine();
  EXPECT_EQ(console.outputRow(), 24);
  EXPECT_EQ(console.outputCol(), 0);
  EXPECT_EQ(rowText(console, 0), padded("second"));
  EXPECT_EQ(rowText(console, 23), padded("bottom!"));
  EXPECT_EQ(attrAt(console, 23, 0), 0x1F);
  EXPECT_EQ(rowText(console, 24), padded(""));
  EXPECT_TRUE(folian::testing::columnsNotIn(console, 24, 0, kCols, 0x07).empty());
}

TEST_F(ConsoleTest, WriteAtTheOutputPositionWrapsAndScrolls) {
  console.say(5, 3, "ab");
  console.write("cd");
  EXPECT_EQ(text(console, 5, 3, 5), "abcd ");
  EXPECT_EQ(console.outputCol(), 7);

  console.say(24, 78, "");
  console.say(0, 0, "first");
  console.say(24, 78, "");
  console.write("xyz");
  EXPECT_EQ(text(console, 23, 78, 2), "xy");
  EXPECT_EQ(text(console, 24, 0, 2), "z ");
  EXPECT_EQ(console.outputRow(), 24);
  EXPECT_EQ(console.outputCol(), 1);
  EXPECT_NE(rowText(console, 0), padded("first")) << "the screen scrolled";

  // A line that fills its row to the end wraps only when more follows: a new line after it takes
  // the output to the very next row.
  console.say(10, 0, "");
  console.write(std::string(kCols, 'w'));
  EXPECT_EQ(console.outputRow(), 10);
  console.newLine();
  console.write("next");
  EXPECT_EQ(text(console, 11, 0, 5), "next ");
  console.say(12, 76, "");
  console.write("abcdef");
  EXPECT_EQ(text(console, 12, 76, 4), "abcd");
  EXPECT_EQ(text(console, 13, 0, 3), "ef ");
}

TEST_F(ConsoleTest, ALongOutputScrollsLikeAGridCopiedRowByRow) {
  // The rows the screen should show, kept the slow way: a grid of strings moved up by copying.
  std::vector<std::string> model(kRows, padded(""));
  console.say(24, 0, "");
  model[24] = padded("");
  for (int line = 0; line < 3 * kRows + 7; ++line) {
    const std::string text = "line " + std::to_string(line);
    console.newLine();
    console.write(text);
    model.erase(model.begin());
    model.push_back(padded(text));
    if (line % 11 == 0) {
      // A save and restore in between keeps the rows wherever the ring stood.
      console.saveScreen();
      console.say(0, 0, "covered");
      console.restoreScreen();
    }
  }
  for (int row = 0; row < kRows; ++row) {
    EXPECT_EQ(rowText(console, row), model[static_cast<std::size_t>(row)]) << "row " << row;
  }
  Screen copied;
  for (int row = 0; row < kRows; ++row) {
    copied.putRun(row, 0, model[static_cast<std::size_t>(row)], 0x07);
  }
  EXPECT_EQ(console.screen(), copied) << "equal whatever row the ring starts on";
  copied.put(5, 5, 'X', 0x07);
  EXPECT_NE(console.screen(), copied);
}

TEST(ScreenTest, RunsAndFillsWriteExactlyTheirCellsWhateverWroteTheRowBefore) {
  Screen screen;
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>(i * 7 + 1));
  screen.putRun(3, 2, text, 0x1E);  // longer than the row: cut at column 79
  for (int c = 0; c < kCols; ++c) {
    const Cell want = c < 2 ? Cell{} : Cell{static_cast<std::uint8_t>(text[c - 2]), 0x1E};
    ASSERT_EQ(screen.at(3, c), want) << "column " << c;
  }
  screen.putRun(4, -5, text.substr(0, 21), 0x70);  // starts left of the screen
  EXPECT_EQ(screen.text(4, 0, 16), text.substr(5, 16));
  EXPECT_EQ(screen.at(4, 16), Cell{});

  // Blanking a row counts as done only where nothing was written since, by any way of writing.
  screen.fill(5, 0, kCols, Cell{});
  screen.at(5, 40) = Cell{'a', 0x07};
  screen.fill(6, 0, kCols, Cell{});
  screen.put(6, 0, 'b', 0x07);
  screen.fill(7, 10, 30, Cell{'-', 0x4F});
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
  EXPECT_LT(backend.presentCount(), kLines / 100) << "not once a line";
  EXPECT_EQ(text(console, 24, 0, 26), "   TITLE      : SOME TITLE");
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
  console.write("echo");  // output at the output position still goes to the screen
  console.selectDevice(nullptr);
  console.say(3, 0, "screen");
  EXPECT_EQ(device.writes, "5,70:Page;0,70:        12;");
  EXPECT_EQ(rowText(console, 5), padded(""));
  EXPECT_EQ(rowText(console, 0), padded(""));
  EXPECT_EQ(text(console, 2, 2, 6), "abecho");
  EXPECT_EQ(text(console, 3, 0, 6), "screen");
}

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
  console.say(7, 9, "");
  console.saveScreen();  // overwrites the first save
  console.say(0, 0, "third ");
  console.say(2, 2, "");
  console.cursor().shape = 0x8F8F;

  console.restoreScreen();
  EXPECT_EQ(rowText(console, 0), padded("second"));
  EXPECT_EQ(console.outputRow(), 7);
  EXPECT_EQ(console.outputCol(), 9);
  EXPECT_EQ(console.cursor().shape, 0x8F8F) << "the cursor shape is not part of the save";

  console.say(0, 0, "fourth");
  console.say(1, 1, "");
  console.restoreScreen();  // nothing saved any more: nothing changes
  EXPECT_EQ(rowText(console, 0), padded("fourth"));
  EXPECT_EQ(console.outputRow(), 1);
  EXPECT_EQ(console.outputCol(), 1);
}

TEST_F(ConsoleTest, KeysArePresentedFirst) {
  backend.key('a')
      .advance(1)
      .key(key::kEsc)
      .check([&] { EXPECT_EQ(backend.lastScreen().text(0, 0, 2), "hi"); })
      .key(key::kF2);
  console.say(0, 0, "hi");
  EXPECT_EQ(console.readKey(), 'a');
  EXPECT_EQ(backend.presentCount(), 1);
  EXPECT_EQ(console.readKey(), 0);
  EXPECT_EQ(console.waitKey(), key::kEsc);
  EXPECT_EQ(console.waitKey(), key::kF2);
  EXPECT_EQ(backend.presentCount(), 4);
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
  EXPECT_EQ(console.now().weekday, 1);
}

}  // namespace
}  // namespace folian::video
