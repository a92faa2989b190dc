#include "terminal/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "terminal/terminal_probe.h"
#include "text/cp437.h"
#include "video/key_codes.h"

namespace folian::terminal {
namespace {

constexpr int kEscDelayMs = 25;
// The most bytes read as the rest of one control sequence that ncurses does not know.
constexpr int kLongestSequence = 32;

bool noColourRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// A terminfo string without its "$<...>" padding, which only tputs understands.
std::string withoutPadding(const char* capability) {
  std::string out;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string capabilityString(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(value);
}

// A capability of the terminal's description, or `fallback` where it does not describe one. The
// bracketed paste sequences are those of xterm, which every terminal that brackets pastes uses,
// and a terminal that does not know them ignores them.
std::string capabilityOr(const char* name, const char* fallback) {
  const std::string described = capabilityString(name);
  return described.empty() ? fallback : described;
}

// The bytes of a UTF-8 character that begins with `lead`: 2 to 4, or 0 when none begins so.
int utf8Length(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `next` may stand at `index` (1 to 3) of a UTF-8 character that begins with `lead`: a
// continuation byte, and after the lead none that makes an overlong form, a surrogate or a code
// point past U+10FFFF.
bool utf8Continues(int lead, int index, int next) {
  if (next < 0x80 || next > 0xBF) return false;
  if (index != 1) return true;
  switch (lead) {
    case 0xE0:
      return next >= 0xA0;
    case 0xED:
      return next <= 0x9F;
    case 0xF0:
      return next >= 0x90;
    case 0xF4:
      return next <= 0x8F;
    default:
      return true;
  }
}

// The code a pasted character is kept as (see video::Paste), or nothing for a control character
// that is not kept; `character` is nothing for bytes that were no character.
std::optional<int> pastedCode(std::optional<char32_t> character) {
  if (!character) return video::key::kUnholdable;
  if (*character == '\r' || *character == '\n') return video::key::kEnter;
  if (*character == '\t') return video::key::kTab;
  if (*character < 0x20 || *character == 0x7F) return std::nullopt;
  return characterKey(*character);
}

chtype acsOf(text::LineGlyph line) {
  switch (line) {
    case text::LineGlyph::kHorizontal:
      return ACS_HLINE;
    case text::LineGlyph::kVertical:
      return ACS_VLINE;
    case text::LineGlyph::kUpperLeft:
      return ACS_ULCORNER;
    case text::LineGlyph::kUpperRight:
      return ACS_URCORNER;
    case text::LineGlyph::kLowerLeft:
      return ACS_LLCORNER;
    case text::LineGlyph::kLowerRight:
      return ACS_LRCORNER;
    case text::LineGlyph::kTeeRight:
      return ACS_LTEE;
    case text::LineGlyph::kTeeLeft:
      return ACS_RTEE;
    case text::LineGlyph::kTeeDown:
      return ACS_TTEE;
    case text::LineGlyph::kTeeUp:
      return ACS_BTEE;
    case text::LineGlyph::kCross:
      return ACS_PLUS;
    case text::LineGlyph::kBlock:
      return ACS_BLOCK;
    case text::LineGlyph::kShade:
      return ACS_CKBOARD;
    case text::LineGlyph::kLightShade:
      return ACS_BOARD;
    case text::LineGlyph::kBullet:
      return ACS_BULLET;
    case text::LineGlyph::kDiamond:
      return ACS_DIAMOND;
    case text::LineGlyph::kDegree:
      return ACS_DEGREE;
    case text::LineGlyph::kPlusMinus:
      return ACS_PLMINUS;
    case text::LineGlyph::kArrowLeft:
      return ACS_LARROW;
    case text::LineGlyph::kArrowRight:
      return ACS_RARROW;
    case text::LineGlyph::kArrowUp:
      return ACS_UARROW;
    case text::LineGlyph::kArrowDown:
      return ACS_DARROW;
    case text::LineGlyph::kLessEqual:
      return ACS_LEQUAL;
    case text::LineGlyph::kGreaterEqual:
      return ACS_GEQUAL;
    case text::LineGlyph::kPi:
      return ACS_PI;
    case text::LineGlyph::kSterling:
      return ACS_STERLING;
    case text::LineGlyph::kNone:
      break;
  }
  return 0;
}

}  // namespace

std::string tooSmallMessage(int cols, int rows) {
  return "FOLIAN needs a terminal of at least " + std::to_string(video::kCols) + "x" +
         std::to_string(video::kRows) + " (this one is " + std::to_string(cols) + "x" +
         std::to_string(rows) + ")";
}

CursesTerminal::CursesTerminal(const char* term_type, std::FILE* out, std::FILE* in)
    : out_(out), input_fd_(fileno(in)) {
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  requireKnownTerminal(term_type, fileno(out));
  screen_ = newterm(term_type, out, in);
  if (screen_ == nullptr) {
    const char* name = term_type != nullptr ? term_type : std::getenv("TERM");
    throw std::runtime_error(std::string("cannot set up the terminal \"") +
                             (name != nullptr ? name : "") + "\" (is TERM set to a known type?)");
  }
  try {
    setUp();
  } catch (...) {
    endwin();
    delscreen(screen_);
    throw;
  }
}

void CursesTerminal::setUp() {
  set_term(screen_);
  // ncurses reads a delay the user set in ESCDELAY itself; only the default is ours.
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kEscDelayMs);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  paste_on_ = capabilityOr("BE", "\x1b[?2004h");
  paste_off_ = capabilityOr("BD", "\x1b[?2004l");
  leave_sequence_ = capabilityString("sgr0") + capabilityString("cnorm") +
                    capabilityString("rmkx") + capabilityString("rmcup") + paste_off_;
  initColours();
  keys_ = std::make_unique<KeyDecoder>();
  paste_start_ = keys_->keyCodeFor(capabilityOr("PS", "\x1b[200~").c_str());
  paste_end_ = keys_->keyCodeFor(capabilityOr("PE", "\x1b[201~").c_str());
  writeNow(paste_on_);
  curs_set(0);
}

CursesTerminal::~CursesTerminal() {
  if (isendwin() == FALSE) giveBack();
  delscreen(screen_);
}

void CursesTerminal::writeNow(const std::string& sequence) {
  std::fputs(sequence.c_str(), out_);
  std::fflush(out_);
}

void CursesTerminal::giveBack() {
  endwin();
  writeNow(paste_off_);
  // Both what ncurses has read ahead and what waits in the terminal: keys typed for us must not
  // reach the shell or the program that reads the terminal next.
  flushinp();
}

void CursesTerminal::initColours() {
  // Decided from the description before start_color, which would otherwise set colours even
  // for a monochrome rendering.
  depth_ = chooseColourDepth(has_colors() == TRUE, tigetnum(const_cast<char*>("colors")),
                             tigetnum(const_cast<char*>("pairs")), noColourRequested());
  if (depth_ == ColourDepth::kMonochrome) return;
  if (start_color() != OK) {
    depth_ = ColourDepth::kMonochrome;
    return;
  }
  const int foregrounds = depth_ == ColourDepth::kSixteen ? 16 : 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      const int pair = colourPair(foreground, background, depth_);
      if (pair != 0) {
        init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                  static_cast<short>(background));
      }
    }
  }
}

TerminalInput CursesTerminal::read(int timeout_ms) {
  wtimeout(stdscr, timeout_ms);
  // Bytes, not characters: ncurses' own decoding of UTF-8 would swallow the keys after an
  // invalid byte until a read timed out.
  const int unit = wgetch(stdscr);
  if (unit == ERR) {
    // Also what a closed terminal gives, at once and for ever: say so instead of letting a
    // key loop spin on it.
    if (inputHungUp()) throw std::runtime_error("the terminal has gone away (its input is closed)");
    return {TerminalInput::Kind::kTimeout, 0};
  }
  if (unit == KEY_RESIZE) return {TerminalInput::Kind::kResize, 0};
  if (unit == paste_start_) return readPaste();
  if (unit > 0xFF) return {TerminalInput::Kind::kKey, keys_->decode(true, unit)};
  if (unit == 0x1B && skipRestOfUnknownSequence()) {
    return {TerminalInput::Kind::kKey, video::key::kNone};
  }
  const std::optional<char32_t> character = readCharacter(unit);
  if (!character) return {TerminalInput::Kind::kInvalid, 0};
  const bool leave = *character == 0x1B || *character == 0x03;
  return {TerminalInput::Kind::kKey, keys_->decode(false, static_cast<int>(*character)), leave};
}

std::optional<char32_t> CursesTerminal::readCharacter(int first) {
  if (first < 0x80) return static_cast<char32_t>(first);
  if (!utf8_) {
    const wint_t wide = btowc(first);
    if (wide == WEOF) return std::nullopt;
    return static_cast<char32_t>(wide);
  }
  const int length = utf8Length(first);
  if (length == 0) return std::nullopt;
  char32_t value = static_cast<char32_t>(first & (0x7F >> length));
  // The rest of a character is sent with its first byte; a byte alone (a Latin-1 character
  // typed on a terminal set to another encoding) is dropped after the Esc delay.
  wtimeout(stdscr, get_escdelay());
  for (int index = 1; index < length; ++index) {
    const int next = wgetch(stdscr);
    if (next == ERR) return std::nullopt;
    if (!utf8Continues(first, index, next)) {
      ungetch(next);
      return std::nullopt;
    }
    value = value << 6 | static_cast<char32_t>(next & 0x3F);
  }
  return value;
}

TerminalInput CursesTerminal::readPaste() {
  TerminalInput input{TerminalInput::Kind::kPaste, 0};
  video::Paste& paste = input.paste;
  bool resized = false;
  bool after_return = false;
  for (;;) {
    wtimeout(stdscr, kPasteSilenceMs);
    const int unit = wgetch(stdscr);
    if (unit == ERR) {
      if (inputHungUp()) {
        throw std::runtime_error("the terminal has gone away (its input is closed)");
      }
      break;  // the end never came
    }
    if (unit == paste_end_) break;
    if (unit == KEY_RESIZE) {
      resized = true;
      continue;
    }
    const bool second_of_return_line_feed = after_return && unit == '\n';
    after_return = unit == '\r';
    // A key sequence within the text is no character of it.
    if (unit > 0xFF || second_of_return_line_feed) continue;
    const std::optional<int> code = pastedCode(readCharacter(unit));
    if (!code) continue;
    if (paste.characters.size() < video::kLongestPaste) {
      paste.characters.push_back(*code);
    } else {
      paste.cut = true;
    }
  }
  if (resized) ungetch(KEY_RESIZE);
  return input;
}

bool CursesTerminal::skipRestOfUnknownSequence() {
  // ncurses has waited the Esc delay for what follows an Esc already, so whatever came with it
  // is waiting now.
  wtimeout(stdscr, 0);
  int next = wgetch(stdscr);
  if (next == ERR) return false;  // an Esc alone
  // Two Escs, or a resize or a paste after the Esc: left for the next read.
  if (next == 0x1B || next == KEY_RESIZE || next == paste_start_) {
    ungetch(next);
    return false;
  }
  if (next > 0xFF) return true;      // Alt with a key the description names
  if (next != '[' && next != 'O') {  // Alt with a character
    readCharacter(next);
    return true;
  }
  // The rest of a control sequence: parameter and intermediate bytes up to its final byte
  // (CSI), or the one byte after O (SS3). It may still be on its way.
  wtimeout(stdscr, get_escdelay());
  const bool control_sequence = next == '[';
  for (int bytes = 0; bytes < kLongestSequence; ++bytes) {
    next = wgetch(stdscr);
    if (next == ERR) break;
    if (next > 0xFF) {  // a key that came after the sequence
      ungetch(next);
      break;
    }
    if (!control_sequence || next < 0x20 || next > 0x3F) break;
  }
  return true;
}

bool CursesTerminal::inputHungUp() const {
  pollfd input{input_fd_, POLLIN, 0};
  if (poll(&input, 1, 0) < 0) return false;
  return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool CursesTerminal::bigEnough() const {
  return LINES >= video::kRows && COLS >= video::kCols;
}

void CursesTerminal::drawCell(int row, int col, const video::Cell& cell) {
  const TerminalStyle style = terminalStyle(cell.attr, depth_);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.reverse) attributes |= A_REVERSE;
  const short pair = static_cast<short>(colourPair(style.foreground, style.background, depth_));
  // The last cell of a terminal of exactly 80x25 makes ncurses report that it could not move
  // the cursor past the end; the cell itself is written, so the result is not an error here.
  if (utf8_) {
    const wchar_t text[2] = {static_cast<wchar_t>(text::cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &glyph);
    return;
  }
  const text::NarrowGlyph narrow = text::cp437ToNarrow(cell.ch);
  chtype glyph = acsOf(narrow.line);
  if (glyph == 0) glyph = static_cast<unsigned char>(narrow.ascii);
  mvwaddch(stdscr, row, col, glyph | attributes | COLOR_PAIR(pair));
}

void CursesTerminal::draw(const video::Screen& screen, const video::Screen* previous,
                          const video::Cursor& cursor) {
  if (previous == nullptr) {
    clearok(curscr, TRUE);
    werase(stdscr);
  }
  for (int row = 0; row < video::kRows; ++row) {
    for (int col = 0; col < video::kCols; ++col) {
      const video::Cell& cell = screen.at(row, col);
      if (previous == nullptr || !(previous->at(row, col) == cell)) drawCell(row, col, cell);
    }
  }
  const bool visible = !video::cursorHidden(cursor.shape) && cursor.row >= 0 &&
                       cursor.row < video::kRows && cursor.col >= 0 && cursor.col < video::kCols;
  // Hidden before the cells change, shown only once it stands at its place, so it is never
  // seen travelling.
  if (!visible) curs_set(0);
  if (visible) wmove(stdscr, cursor.row, cursor.col);
  leaveok(stdscr, visible ? FALSE : TRUE);
  wrefresh(stdscr);
  if (visible) curs_set(1);
}

void CursesTerminal::drawTooSmall() {
  werase(stdscr);
  const std::string message = tooSmallMessage(COLS, LINES);
  mvwaddnstr(stdscr, 0, 0, message.c_str(), COLS);
  mvwaddnstr(stdscr, 1, 0, kTooSmallHint, COLS);
  curs_set(0);
  leaveok(stdscr, TRUE);
  wrefresh(stdscr);
}

void CursesTerminal::suspend() {
  def_prog_mode();
  giveBack();
}

void CursesTerminal::resume() {
  reset_prog_mode();
  writeNow(paste_on_);
  clearok(curscr, TRUE);
}

void CursesTerminal::printLine(std::string_view text, std::uint8_t attr) {
  const TerminalStyle style = terminalStyle(attr, depth_);
  std::string line;
  if (depth_ != ColourDepth::kMonochrome) {
    const std::string foreground = capabilityString("setaf");
    const std::string background = capabilityString("setab");
    if (!foreground.empty()) line += tiparm(foreground.c_str(), style.foreground);
    if (!background.empty()) line += tiparm(background.c_str(), style.background);
  }
  if (style.bold) line += capabilityString("bold");
  if (style.reverse) line += capabilityString("rev");
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (utf8_) {
      char encoded[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t length =
          std::wcrtomb(encoded, static_cast<wchar_t>(text::cp437ToUnicode(byte)), &state);
      if (length != static_cast<std::size_t>(-1)) line.append(encoded, length);
    } else {
      const text::NarrowGlyph narrow = text::cp437ToNarrow(byte);
      line.push_back(narrow.line == text::LineGlyph::kNone ? narrow.ascii : '?');
    }
  }
  line += capabilityString("sgr0");
  line += "\r\n";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

void CursesTerminal::bell() {
  ::beep();
}

}  // namespace folian::terminal
