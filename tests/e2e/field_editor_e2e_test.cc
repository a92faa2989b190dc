// The field editor on the real terminal backend, in a pseudo-terminal read back through a
// terminal emulator: typed characters beyond ASCII stored as their code page 437 bytes and shown
// as their glyphs, one the page lacks refused, the cursor where typing goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "terminal/terminal.h"
#include "video/bios.h"
#include "video/console.h"
#include "video/field_editor.h"

namespace folian::e2e {
namespace {

// Two entries of 8 characters at 12,10 (through "@!") and 13,10; once the editor ends, the
// bytes of both in hex at 20,0 and how it ended at 21,0, then a key ends the program.
int runEditor() {
  auto backend = terminal::openTerminal();
  video::Console console(*backend);
  video::VideoService video(console);
  video.CURSON();
  console.setColour("g/n,bg/n");
  std::vector<video::FieldEntry> entries(2);
  for (int i = 0; i < 2; ++i) {
    entries[i].row = 12 + i;
    entries[i].col = 10;
    entries[i].width = 8;
    entries[i].picture = i == 0 ? video::Picture::kUpper : video::Picture::kAsIs;
  }
  const video::EditOutcome outcome = video::editFields(console, entries);
  std::string hex;
  for (const video::FieldEntry& entry : entries) {
    for (unsigned char c : entry.text) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%02X ", c);
      hex += digits;
    }
  }
  video.CURSOFF();
  console.say(20, 0, hex);
  console.say(21, 0, outcome.end == video::EditEnd::kSaved ? "saved" : "not saved");
  console.waitKey();
  return 0;
}

TEST(FieldEditorE2eTest, TypedCharactersAreStoredAsTheirByteAndShownAsTheirGlyph) {
  PtyTerminal term([] { return runEditor(); });
  ASSERT_TRUE(term.waitFor([&] { return term.cursorVisible() && term.cursorRow() == 12; },
                           "the cursor shown on the first entry"));
  EXPECT_EQ(term.cursorCol(), 10);
  // "é" upper-cased to "É" by "@!", "↑" (byte 18h) as a character and not as Down, "€" refused.
  term.send("caf\xc3\xa9\xe2\x86\x91\xe2\x82\xac");
  ASSERT_TRUE(term.waitForText(12, 10, "CAFÉ↑   "));
  ASSERT_TRUE(term.waitFor([&] { return term.cursorCol() == 15 && term.cursorRow() == 12; },
                           "the cursor after the five characters"));
  term.send("\r");  // to the second entry
  ASSERT_TRUE(term.waitFor([&] { return term.cursorRow() == 13 && term.cursorCol() == 10; },
                           "the cursor on the second entry"));
  // "ñ" and "♦" (byte 04h, not Right) kept as typed, "Œ", which the page lacks, as "OE".
  term.send("\xc3\xb1\xe2\x99\xa6x\xc5\x92");
  ASSERT_TRUE(term.waitForText(13, 10, "ñ♦xOE   "));
  term.send("\x17");  // Ctrl-W, the Ctrl-End of terminals that have none
  ASSERT_TRUE(term.waitForText(21, 0, "saved"));
  EXPECT_EQ(term.text(20, 0, 48), "43 41 46 90 18 20 20 20 A4 04 78 4F 45 20 20 20 ");
  EXPECT_FALSE(term.cursorVisible());
  term.send("q");
  EXPECT_EQ(term.waitExit(), 0);
}

}  // namespace
}  // namespace folian::e2e
