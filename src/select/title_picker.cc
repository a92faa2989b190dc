#include "select/title_picker.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "catalog/record_find.h"
#include "catalog/title_jump.h"
#include "select/operation_help.h"
#include "select/picker_line.h"
#include "text/fold.h"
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

// A key's typed bytes for a jump: a character the page holds, or the folding of one it lacks;
// empty for every other key.
std::string jumpBytes(int key) {
  if (const std::optional<std::uint8_t> byte = video::key::typedByte(key)) {
    return std::string(1, static_cast<char>(*byte));
  }
  if (const std::optional<char32_t> foreign = video::key::foreignOf(key)) {
    return std::string(text::foldToCp437(*foreign));
  }
  return {};
}

// The words of a find as they were typed, one blank between them, for the texts that name them.
std::string typedWords(std::string_view typed) {
  std::string words;
  for (std::size_t at = 0; at < typed.size();) {
    const std::size_t begin = typed.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(typed.find(' ', begin), typed.size());
    if (!words.empty()) words += ' ';
    words += typed.substr(begin, end - begin);
    at = end;
  }
  return words;
}

// The state of one run of the picker.
class Picker {
 public:
  Picker(ui::Session& session, const catalog::TitleList& ANAME)
      : session_(session), console_(session.console), ANAME_(ANAME), whole_(ANAME) {
    show(whole_);
  }

  PickerOutcome run() {
    for (;;) {
      if (PAGE_ != OPAGE_) {
        if (!drawPage()) return {PickerOutcome::End::kEmpty, 1};
        if (!jump_.empty()) showJumpText(session_, jump_, jumpFound_);
      }
      keepLine_ = false;
      console_.setColour("gr+/n");
      console_.say(arrowRow(), 1, video::cp437("►"));
      console_.setColour("bg/n");
      const int key = ui::waitKeyWithClock(
          console_,
          [&] {
            ui::drawBracketedClock(console_);
            endJumpAfterAPause();
          },
          ui::ClockRedraw::kReadsWithoutKey);
      console_.say(arrowRow(), 1, " ");
      if (messageShown_) {
        clearPickerLine(session_);
        messageShown_ = false;
      }
      if (const std::string typed = jumpBytes(key); !typed.empty() && key != '/') {
        jumpBy(typed);
        continue;
      }
      if (const std::optional<PickerOutcome> outcome = act(key)) return *outcome;
      keepInBounds();
    }
  }

 private:
  // The list on show: its titles, how many pages they make and how their lines are laid out.
  void show(const catalog::TitleView& list) {
    list_ = &list;
    NL_ = static_cast<std::int64_t>(list.size());
    PAGES_ = (NL_ + kLinesPerPage - 1) / kLinesPerPage;
    layout_ = lineLayout(list.size());
    pageNumberWidth_ = std::max(3, digitsOf(static_cast<std::uint64_t>(PAGES_)));
    OPAGE_ = 0;
  }

  // Acts on a key with a meaning here (a jump text ends with it); an outcome ends the picker.
  std::optional<PickerOutcome> act(int key) {
    endJump();
    namespace k = video::key;
    switch (key) {
      case k::kEnter:
        return PickerOutcome{PickerOutcome::End::kPicked, list_->position(picked()) + 1};
      case k::kEsc:
        if (list_ == &whole_) return PickerOutcome{PickerOutcome::End::kLeft, 1};
        showWholeList();
        break;
      case '/':
        find();
        break;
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
        keepLine_ = true;
        break;
      case k::kF1:
        HLP_GEN(session_);
        break;
      default:
        break;  // keys without a meaning here are ignored
    }
    return std::nullopt;
  }

  // The title under the arrow, from 0 in the list on show.
  std::size_t picked() const {
    return static_cast<std::size_t>((PAGE_ - 1) * kLinesPerPage + I_ - 1);
  }

  // Puts the arrow on title `n` (from 0) of the list on show, turning to its page.
  void moveTo(std::size_t n) {
    PAGE_ = static_cast<std::int64_t>(n) / kLinesPerPage + 1;
    I_ = static_cast<std::int64_t>(n) % kLinesPerPage + 1;
    keepLine_ = true;
  }

  // A typed character: added to the jump text while keys follow each other quickly, else the
  // start of a new one. A new jump text looks from the title after the arrow, so the same letter
  // again moves on to the next title beginning with it; a growing one from the title under it.
  void jumpBy(std::string_view typed) {
    const std::int64_t now = console_.steadyMilliseconds();
    const bool grows = !jump_.empty() && now - lastJumpKey_ < kJumpPauseMs;
    lastJumpKey_ = now;
    if (grows) {
      jump_ += typed;
    } else {
      jump_ = typed;
    }
    const std::size_t under = picked();
    const std::size_t start = grows ? under : (under + 1) % list_->size();
    const std::optional<std::size_t> target = catalog::jumpTarget(*list_, jump_, start);
    jumpFound_ = target.has_value();
    if (target && *target != under) {
      const std::int64_t shownPage = PAGE_;
      moveTo(*target);
      if (PAGE_ != shownPage) return;  // the page is drawn, and the jump text with it
    }
    showJumpText(session_, jump_, jumpFound_);
  }

  void endJump() {
    if (jump_.empty()) return;
    jump_.clear();
    clearPickerLine(session_);
  }

  // A pause after the last typed character ends the jump text.
  void endJumpAfterAPause() {
    if (!jump_.empty() && console_.steadyMilliseconds() - lastJumpKey_ >= kJumpPauseMs) endJump();
  }

  // "/": the find prompt, then the list of what was found.
  void find() {
    const std::optional<std::string> typed = askFindWords(session_);
    if (!typed) return;
    std::vector<std::string> words = text::matchWords(*typed);
    if (words.empty()) return;
    std::vector<std::uint32_t> positions =
        catalog::findInList(session_.table, ANAME_, std::move(words));
    if (positions.empty()) {
      showNothingFound(session_, typedWords(*typed));
      messageShown_ = true;
      return;
    }
    if (list_ == &whole_) wholePlace_ = {PAGE_, I_};
    found_.emplace(ANAME_, std::move(positions));
    foundWords_ = typedWords(*typed);
    show(*found_);
    clearHeadingText();
    PAGE_ = 1;
    I_ = 1;
  }

  // Esc in a found list: the whole list again, the arrow where it was before the find.
  void showWholeList() {
    show(whole_);
    found_.reset();
    clearHeadingText();
    PAGE_ = wholePlace_.first;
    I_ = wholePlace_.second;
    // The line stands on that page, however few titles the found list's page had.
    IL_ = std::min(kLinesPerPage, NL_ - (PAGE_ - 1) * kLinesPerPage);
    keepLine_ = true;
  }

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
  // The arrow goes to the first line, or stays on the line a key put it on (End, a jump).
  bool drawPage() {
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
    if (!keepLine_) I_ = 1;
    return true;
  }

  void drawHeading() {
    console_.setColour("gr+/n");
    console_.say(5, 2,
                 "Page" + rightAligned(static_cast<std::uint64_t>(PAGE_), pageNumberWidth_) +
                     " of" + rightAligned(static_cast<std::uint64_t>(PAGES_), pageNumberWidth_));
    if (list_ != &whole_) {
      drawFoundHeading();
      return;
    }
    console_.say(5, 22, "List Of All Items for Type:");
    console_.setColour("bg/n");
    const std::string& TYPEREC = session_.vars.TYPEREC;
    console_.say(5, 50, TYPEREC == "*" ? std::string_view("All Types") : TYPEREC);
  }

  // A found list's heading: how many were found, and the words, cut before the clock.
  void drawFoundHeading() {
    const std::string count = "Found " + std::to_string(NL_) + " for";
    console_.say(5, 22, count);
    console_.setColour("bg/n");
    const int col = 22 + static_cast<int>(count.size()) + 1;
    const std::string words = "\"" + foundWords_ + "\"";
    console_.say(5, col,
                 std::string_view(words).substr(
                     0, static_cast<std::size_t>(std::max(0, kLastHeadingColumn + 1 - col))));
  }

  // Row 5 between the page number and the clock, where the two headings differ.
  void clearHeadingText() { session_.video.clearWindow(5, 22, 5, kLastHeadingColumn); }

  // Title number `n` (from 1): its number, "." and the title as stored, cut at column 78.
  void drawTitleLine(std::size_t n, int row) {
    console_.setColour("g/n");
    console_.say(row, 2, rightAligned(n, layout_.numberWidth));
    console_.say(row, layout_.dotColumn, ".");
    console_.setColour("bg/n");
    const std::string_view title = list_->title(n - 1);
    console_.say(row, layout_.blankColumn, " ");
    console_.say(
        row, layout_.titleColumn,
        title.substr(0, static_cast<std::size_t>(kLastTitleColumn + 1 - layout_.titleColumn)));
  }

  // How long after a typed character the next one starts a new jump text.
  static constexpr std::int64_t kJumpPauseMs = 1000;
  // The last column of row 5 before the clock, which starts at 5,65 with a blank before it.
  static constexpr int kLastHeadingColumn = 63;

  ui::Session& session_;
  video::Console& console_;
  const catalog::TitleList& ANAME_;
  const catalog::TitleView whole_;
  std::optional<catalog::TitleView> found_;   // the titles the last find found
  std::string foundWords_;                    // the words it looked for, as typed
  const catalog::TitleView* list_ = nullptr;  // the list on show: whole_ or *found_
  std::int64_t NL_ = 0;                       // number of titles
  std::int64_t PAGES_ = 0;                    // number of pages
  LineLayout layout_{};
  int pageNumberWidth_ = 3;
  std::int64_t PAGE_ = 1;   // the page to show
  std::int64_t OPAGE_ = 0;  // the page on the screen; 0 before the first
  std::int64_t IL_ = 0;     // titles on the page on the screen
  std::int64_t I_ = 1;      // line of the arrow on the page
  bool keepLine_ = false;   // the next page drawn keeps the arrow on line I
  std::pair<std::int64_t, std::int64_t> wholePlace_{1, 1};  // PAGE and I before the find
  std::string jump_;                                        // the jump text while it is kept
  bool jumpFound_ = false;                                  // whether a title begins with it
  std::int64_t lastJumpKey_ = 0;
  bool messageShown_ = false;  // row 23 tells of a find that found nothing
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
