#include "select/title_picker.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "select/operation_help.h"
#include "ui/key_wait.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::select {

namespace {

constexpr std::int64_t kLinesPerPage = 16;
constexpr int kFirstLineRow = 7;  // line 1 of a page; line n stands on row n + 6
constexpr int kLastTitleColumn = 78;

// `value` right-aligned in `width` characters (wider values whole).
std::string rightAligned(std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  return digits;
}

int digitsOf(std::uint64_t value) {
  return static_cast<int>(std::to_string(value).size());
}

// Where the parts of a title line stand. Up to 999 titles: the number in columns 2 to 4, "." in
// column 5, a blank in column 7 and the title from column 8. With more titles every number takes
// the width of the largest, followed by ".", a blank and the title.
struct LineLayout {
  int numberWidth;
  int dotColumn;
  int blankColumn;
  int titleColumn;
};

LineLayout lineLayout(std::size_t titles) {
  if (titles <= 999) return {3, 5, 7, 8};
  const int width = digitsOf(titles);
  return {width, 2 + width, 3 + width, 4 + width};
}

// The state of one run of the picker.
class Picker {
 public:
  Picker(ui::Session& session, const catalog::TitleList& ANAME)
      : session_(session),
        console_(session.console),
        ANAME_(ANAME),
        NL_(static_cast<std::int64_t>(ANAME.size())),
        PAGES_((NL_ + kLinesPerPage - 1) / kLinesPerPage),
        layout_(lineLayout(ANAME.size())),
        pageNumberWidth_(std::max(3, digitsOf(static_cast<std::uint64_t>(PAGES_)))) {}

  PickerOutcome run() {
    bool afterEnd = false;
    for (;;) {
      if (PAGE_ != OPAGE_) {
        if (!drawPage(afterEnd)) return {PickerOutcome::End::kEmpty, 1};
      }
      afterEnd = false;
      console_.setColour("gr+/n");
      console_.say(arrowRow(), 1, video::cp437("►"));
      console_.setColour("bg/n");
      const int key = ui::waitKeyWithClock(
          console_, [&] { ui::drawBracketedClock(console_); }, ui::ClockRedraw::kReadsWithoutKey);
      console_.say(arrowRow(), 1, " ");
      namespace k = video::key;
      switch (key) {
        case k::kEnter:
          return {PickerOutcome::End::kPicked,
                  static_cast<std::size_t>((PAGE_ - 1) * kLinesPerPage + I_)};
        case k::kEsc:
          return {PickerOutcome::End::kLeft, 1};
        case k::kUp:
          --I_;
          break;
        case k::kDown:
          ++I_;
          break;
        case k::kPgUp:
          --PAGE_;
          break;
        case k::kPgDn:
          ++PAGE_;
          break;
        case k::kHome:
          PAGE_ = 1;
          I_ = 1;
          break;
        case k::kEnd:
          PAGE_ = PAGES_;
          I_ = NL_ - (PAGES_ - 1) * kLinesPerPage;
          afterEnd = true;
          break;
        case k::kF1:
          HLP_GEN(session_);
          break;
        default:
          break;  // keys without a meaning here are ignored
      }
      keepInBounds();
    }
  }

 private:
  int arrowRow() const { return static_cast<int>(I_) + kFirstLineRow - 1; }

  // Past either end of the page the arrow goes to the first line of the page before or after;
  // past either end of the list the pages wrap round.
  void keepInBounds() {
    if (I_ < 1) {
      --PAGE_;
      I_ = 1;
    } else if (I_ > IL_) {
      ++PAGE_;
      I_ = 1;
    }
    if (PAGE_ > PAGES_) {
      PAGE_ = 1;
    } else if (PAGE_ < 1) {
      PAGE_ = PAGES_;
    }
  }

  // Draws page PAGE; false, after the line output that tells so, when there is nothing to draw.
  bool drawPage(bool afterEnd) {
    session_.video.clearWindow(6, 1, 23, 78);
    OPAGE_ = PAGE_;
    const std::int64_t FL = (PAGE_ - 1) * kLinesPerPage + 1;
    if (FL > NL_) {
      console_.newLine();
      console_.write(" FL=" + rightAligned(static_cast<std::uint64_t>(FL), 4) +
                     ", NL=" + rightAligned(static_cast<std::uint64_t>(NL_), 3));
      return false;
    }
    IL_ = std::min(kLinesPerPage, NL_ - FL + 1);
    drawHeading();
    for (std::int64_t line = 1; line <= IL_; ++line) {
      drawTitleLine(static_cast<std::size_t>(FL + line - 1),
                    static_cast<int>(line) + kFirstLineRow - 1);
    }
    I_ = afterEnd ? IL_ : 1;
    return true;
  }

  void drawHeading() {
    console_.setColour("gr+/n");
    console_.say(5, 2,
                 "Page" + rightAligned(static_cast<std::uint64_t>(PAGE_), pageNumberWidth_) +
                     " of" + rightAligned(static_cast<std::uint64_t>(PAGES_), pageNumberWidth_));
    console_.say(5, 22, "List Of All Items for Type:");
    console_.setColour("bg/n");
    const std::string& TYPEREC = session_.vars.TYPEREC;
    console_.say(5, 50, TYPEREC == "*" ? std::string_view("All Types") : TYPEREC);
  }

  // Title number `n` (from 1): its number, "." and the title as stored, cut at column 78.
  void drawTitleLine(std::size_t n, int row) {
    console_.setColour("g/n");
    console_.say(row, 2, rightAligned(n, layout_.numberWidth));
    console_.say(row, layout_.dotColumn, ".");
    console_.setColour("bg/n");
    const std::string_view title = ANAME_.title(n - 1);
    console_.say(row, layout_.blankColumn, " ");
    console_.say(
        row, layout_.titleColumn,
        title.substr(0, static_cast<std::size_t>(kLastTitleColumn + 1 - layout_.titleColumn)));
  }

  ui::Session& session_;
  video::Console& console_;
  const catalog::TitleList& ANAME_;
  const std::int64_t NL_;     // number of titles
  const std::int64_t PAGES_;  // number of pages
  const LineLayout layout_;
  const int pageNumberWidth_;
  std::int64_t PAGE_ = 1;   // the page to show
  std::int64_t OPAGE_ = 0;  // the page on the screen; 0 before the first
  std::int64_t IL_ = 0;     // titles on the page on the screen
  std::int64_t I_ = 1;      // line of the arrow on the page
};

// The picked title as the table stores it: with the trailing blanks that fill its field.
std::string storedTitle(data::Table& table, std::string_view title) {
  std::string stored(title);
  const int width = table.fieldWidth(catalog::kTitle);
  if (static_cast<int>(stored.size()) < width) stored.resize(static_cast<std::size_t>(width), ' ');
  return stored;
}

}  // namespace

PickerOutcome TYPE_SEL(ui::Session& session, const catalog::TitleList& ANAME) {
  return Picker(session, ANAME).run();
}

void GET_SEL(ui::Session& session, const RecordsForm& RECORDS) {
  video::Console& console = session.console;
  session.video.clearWindow(5, 1, 23, 78);
  console.setColour("bg/n");
  console.say(8, 30, "One Moment Please...");
  console.setColour("gr+/n");
  console.say(24, 10, video::cp437("[ Enter <◄─┘> for Selection, <F1> for Help, <ESC> for Exit ]"));
  console.present();  // shown while the titles are read
  const catalog::TitleList ANAME = catalog::readTitles(session.table, session.vars.TYPEREC);

  const PickerOutcome outcome = TYPE_SEL(session, ANAME);
  if (outcome.end == PickerOutcome::End::kLeft) {
    session.video.clearWindow(5, 1, 23, 78);
    console.setColour("gr+/n");
    std::string line;
    for (int col = 2; col <= 77; ++col) line += video::cp437("═");
    console.say(24, 2, line);
    console.restoreScreen();
    return;
  }
  std::optional<forms::Pick> pick;
  if (outcome.end == PickerOutcome::End::kPicked) {
    const std::size_t i = outcome.INDX - 1;
    pick = forms::Pick{storedTitle(session.table, ANAME.title(i)), ANAME.record(i)};
    session.vars.RECTITLE = pick->title;
  } else {
    session.vars.RECTITLE = "  ";  // what the list holds before its first title
  }
  RECORDS(session, pick);
  session.vars.RECTITLE.clear();
}

}  // namespace folian::select
