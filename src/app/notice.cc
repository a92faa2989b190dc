/*
 * Shows the licence notice as one full screen, waits for a key and passes control on to the next
 * screen. The text is a fixed table of full-width lines checked at compile time, so drawing needs
 * no wrapping or clipping. The order of drawing matters: the text goes down first, then the frame
 * over its outer columns, then the title and prompt over the frame's top and bottom edges.
 */
#include "app/notice.h"

#include <array>
#include <string_view>

#include "video/console.h"

namespace folian::app {
namespace {

constexpr int kFirstPanelRow = 3;

// Rows 3 to 22, each a full 80-column line with a blank at both ends for the frame's sides.
// Rows 7, 14 and 22 separate the three paragraphs; the disclaimer stands at 18,35, 19,45 and
// 20,45.
constexpr std::array<std::string_view, 20> kPanel = {
    "    FOLIAN is free for private use. You may run it on any computer you own to   ",
    "    keep the catalog of your own books, reference works and software manuals.   ",
    "    No fee is asked for it, and no one may sell it or charge a fee for it,      ",
    "    alone or as part of another product.                                        ",
    "                                                                                ",
    "    You may copy this program and give copies to others, provided that every    ",
    "    copy is complete and unchanged and carries this notice. You may not remove  ",
    "    or alter this notice, the title lines or the author's notice line.          ",
    "    A club or a user group may share it with its members on the same terms,     ",
    "    asking no more than the cost of the disk. Use by a business, a school or a  ",
    "    library needs the written permission of the author.                         ",
    "                                                                                ",
    "    Your catalog files are your own. Keep copies of them: a power failure or a  ",
    "    full disk while records are being written can damage a table, and the       ",
    "    author cannot recover lost records for you.                                 ",
    "    Use it at your own risk.       Warranty: This program is provided AS IS     ",
    "                                             with no warranty, expressed or     ",
    "                                             implied.                           ",
    "    The author is not liable for any loss or damage that comes from its use.    ",
    "                                                                                ",
};

// Runs only at compile time, so a line that is a character short or long stops the build. The
// blanks at both ends matter because the frame is drawn over columns 0 and 79 and would overwrite
// a letter there.
consteval bool panelLinesFit() {
  for (std::string_view line : kPanel) {
    if (line.size() != video::kCols || line.front() != ' ' || line.back() != ' ') return false;
  }
  return true;
}
static_assert(panelLinesFit(), "every notice line is 80 columns with blanks at both ends");

constexpr std::string_view kTitle =
    "[ \"FOLIAN\" Text/Reference Book And Software Documentation Catalog ]";
constexpr std::string_view kPrompt = "[ Press Any Key To Continue ]";
// Fixed lengths keep both texts inside the frame's corners: the title at column 6 ends at 72, the
// prompt at column 27 ends at 55.
static_assert(kTitle.size() == 67 && kPrompt.size() == 29);

}  // namespace

// `next` must hold a function, since calling an empty std::function throws, and here that would
// happen only after the key press.
void WARSCRN(ui::Session& session, const std::function<void(ui::Session&)>& next) {
  video::Console& console = session.console;
  session.video.clearWindow(0, 0, 24, 79);

  console.setColour("bg/n");
  for (std::size_t i = 0; i < kPanel.size(); ++i) {
    console.say(kFirstPanelRow + static_cast<int>(i), 0, kPanel[i]);
  }

  console.setColour("gr+/n");
  console.frame(1, 0, 23, 79, video::FrameStyle::kDouble);
  console.say(1, 6, kTitle);
  console.say(23, 27, kPrompt);

  console.newLine();
  // Any key will do, so the result is ignored.
  console.waitKey();

  // Clears the notice and replaces the frame's colour, so the next screen does not inherit either.
  session.video.clearWindow(0, 0, 24, 79);
  console.setColour("gr/n");
  next(session);
}

}  // namespace folian::app
