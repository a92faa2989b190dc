// The screen tests' one way of checking a screen (tests/support/screen_rows.h), checked itself:
// it must fail on a wrong cell and say where.
#include "support/screen_rows.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "video/colour.h"

namespace folian::testing {
namespace {

// The low four bits are the text colour and the high four the background, with bit 7 written as *.
// 0x4E is text 14 (gr+) on background 4 (r); 0x8E is text 14 on background 0 with the * added. The
// loop takes all 256 attributes through both conversions.
TEST(ScreenRowsTest, ColourNamesReadBackAsTheirAttribute) {
  EXPECT_EQ(colourName(0x03), "bg/n");
  EXPECT_EQ(colourName(0x4E), "gr+/r");
  EXPECT_EQ(colourName(0x70), "n/w");
  EXPECT_EQ(colourName(0x8E), "gr+*/n");
  for (int attr = 0; attr < 256; ++attr) {
    EXPECT_EQ(attributeOf(colourName(static_cast<std::uint8_t>(attr))), attr) << attr;
  }
}

TEST(ScreenRowsTest, AColourThatDoesNotReadFails) {
  EXPECT_NONFATAL_FAILURE(attributeOf("purple/n"), "\"purple/n\" is not one colour pair");
  EXPECT_NONFATAL_FAILURE(attributeOf("bg/n,n/w"), "is not one colour pair");
}

TEST(ScreenRowsTest, AWrongColourOrTextIsReportedWithTheRowAndItsColours) {
  const video::Screen shown = paint(video::Screen{}, {{5, 3, "bg/n", "<F1> Help"}});
  expectSpans(shown, {{5, 3, "bg/n", "<F1> Help"}, {5, 12, "w/n", " "}}, "as shown");
  // The text is 9 characters long from column 3, so it covers columns 3 to 11.
  // EXPECT_NONFATAL_FAILURE looks for one piece of text in exactly one failure, so the second part
  // of the message needs a call of its own.
  EXPECT_NONFATAL_FAILURE(expectSpans(shown, {{5, 3, "g/n", "<F1> Help"}}, "colour"),
                          "colour: row 5 differs at column 3: shown '<' in bg/n, expected '<' in "
                          "g/n\n  shown:    \"   <F1> Help");
  EXPECT_NONFATAL_FAILURE(expectSpans(shown, {{5, 3, "g/n", "<F1> Help"}}, "colour"),
                          "shown colours:    0-2 w/n, 3-11 bg/n, 12-79 w/n\n"
                          "  expected colours: 0-2 w/n, 3-11 g/n, 12-79 w/n");
  // The swapped letters begin at offset 6 of the text, which is column 3 + 6 = 9.
  EXPECT_NONFATAL_FAILURE(expectSpans(shown, {{5, 3, "bg/n", "<F1> Hlep"}}, "text"),
                          "text: row 5 differs at column 9: shown 'e' in bg/n, expected 'l'");
  EXPECT_NONFATAL_FAILURE(expectScreen(shown, video::Screen{}, "whole"),
                          "whole: row 5 differs at column 3");
}

TEST(ScreenRowsTest, LaterSpansAreDrawnOverEarlierOnesAndAColourlessOneKeepsTheColours) {
  // The first span puts A at column 9 and the two d's at 10 and 11. The second covers 6 to 9, so
  // column 10 keeps 0x03. The last has no colour and puts x at column 6 under the 0x70 already
  // there.
  const video::Screen drawn =
      paint(video::Screen{}, {{2, 6, "bg/n", "   Add  "}, {2, 6, "n/w", "   A"}, {2, 6, "", "x"}});
  EXPECT_EQ(drawn.at(2, 6), (video::Cell{'x', 0x70}));
  EXPECT_EQ(drawn.at(2, 10), (video::Cell{'d', 0x03}));
  expectSpans(drawn, {{2, 6, "bg/n", "   Add  "}, {2, 6, "n/w", "x  A"}}, "in order");
  EXPECT_NONFATAL_FAILURE(expectSpans(drawn, {{2, 6, "", "y"}}, "text only"),
                          "text only: row 2 differs at column 6: shown 'x' in n/w, expected 'y' "
                          "in n/w");
}

}  // namespace
}  // namespace folian::testing
