#include "video/field_editor.h"

#include <algorithm>
#include <utility>

#include "text/fold.h"
#include "text/letter_case.h"
#include "video/key_codes.h"

namespace folian::video {
namespace {

// The bytes a key types: the byte of a character code page 437 holds (in `byte`), the folding of
// one it lacks (text::foldToCp437), or nothing (other keys, a character with no folding).
std::string_view typedBytes(int code, char& byte) {
  if (const std::optional<std::uint8_t> held = key::typedByte(code)) {
    byte = static_cast<char>(*held);
    return {&byte, 1};
  }
  if (const std::optional<char32_t> foreign = key::foreignOf(code)) {
    return text::foldToCp437(*foreign);
  }
  return {};
}

// Screen columns an entry shows in: its own setting, never more than its width nor past the
// right edge of the screen.
int visibleColumns(const FieldEntry& entry) {
  int columns = entry.columns > 0 ? std::min(entry.columns, entry.width) : entry.width;
  columns = std::min(columns, kCols - entry.col);
  return std::max(columns, 1);
}

// `shown` (already through the entry's picture) from character `offset`, in the enhanced colour.
void drawEntry(Console& console, const FieldEntry& entry, std::string_view shown, int offset) {
  const std::uint8_t attr = console.colour().enhanced;
  const int columns = visibleColumns(entry);
  for (int i = 0; i < columns; ++i) {
    const std::size_t at = static_cast<std::size_t>(offset + i);
    const char ch = at < shown.size() ? shown[at] : ' ';
    console.screen().put(entry.row, entry.col + i, static_cast<std::uint8_t>(ch), attr);
  }
}

// What a key does to the editor as a whole.
enum class Move { kStay, kBack, kForward, kSave, kEscape };

// The edit of one entry while the cursor is in it: the text as shown, the cursor's place in it
// and the first character on the screen.
class EntryEdit {
 public:
  explicit EntryEdit(const FieldEntry& entry)
      : entry_(entry), buffer_(applyPicture(entry.text, entry.picture)) {}

  const std::string& buffer() const { return buffer_; }
  // True when the user changed what the entry showed.
  bool edited() const { return buffer_ != applyPicture(entry_.text, entry_.picture); }

  // Draws the entry as edited and puts the cursor where typing goes.
  void show(Console& console) {
    const int columns = visibleColumns(entry_);
    if (pos_ < offset_) offset_ = pos_;
    if (pos_ >= offset_ + columns) offset_ = pos_ - columns + 1;
    drawEntry(console, entry_, buffer_, offset_);
    console.cursor().row = entry_.row;
    console.cursor().col = entry_.col + pos_ - offset_;
  }

  Move onKey(Console& console, int code) {
    switch (code) {
      case key::kUp:
        return Move::kBack;
      case key::kDown:
      case key::kEnter:
        return Move::kForward;
      case key::kCtrlEnd:
        return Move::kSave;
      case key::kEsc:
        return Move::kEscape;
      case key::kLeft:
        pos_ = std::max(pos_ - 1, 0);
        return Move::kStay;
      case key::kRight:
        pos_ = std::min(pos_ + 1, lastPos());
        return Move::kStay;
      case key::kHome:
        pos_ = 0;
        return Move::kStay;
      case key::kEnd:
        pos_ = std::min(textLength(), lastPos());
        return Move::kStay;
      case key::kBackspace:
        if (pos_ > 0) removeAt(--pos_);
        return Move::kStay;
      case key::kDel:
        removeAt(pos_);
        return Move::kStay;
      case key::kUnholdable:
        console.beep();
        return Move::kStay;
      default:
        return type(console, code);
    }
  }

  // Puts pasted text in from the cursor, overwriting as typing does, a line end or a tab as a
  // blank; the cursor ends just after it, never past the entry's last character. What does not
  // fit, or is no character the entry can hold, is left out, with one bell for the whole paste
  // (blanks past the end lose nothing: the entry is blank there).
  void takePaste(Console& console, const Paste& paste) {
    bool lost = paste.cut;
    int at = pos_;
    for (const int code : paste.characters) {
      const bool blank = code == key::kEnter || code == key::kTab;
      char byte = ' ';
      const std::string_view bytes = blank ? std::string_view(&byte, 1) : typedBytes(code, byte);
      if (bytes.empty()) lost = true;
      for (const char each : bytes) {
        if (at <= lastPos()) {
          put(at++, static_cast<std::uint8_t>(each));
        } else if (each != ' ') {
          lost = true;
        }
      }
    }
    pos_ = std::min(at, lastPos());
    if (lost) console.beep();
  }

 private:
  int lastPos() const { return entry_.width - 1; }
  // Characters up to and including the last non-blank one.
  int textLength() const {
    const std::size_t last = buffer_.find_last_not_of(' ');
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  }
  void removeAt(int at) {
    buffer_.erase(static_cast<std::size_t>(at), 1);
    buffer_.push_back(' ');
  }
  // Puts `byte` at `at`, through the entry's picture.
  void put(int at, std::uint8_t byte) {
    const std::uint8_t stored = entry_.picture == Picture::kUpper ? text::upperCp437(byte) : byte;
    buffer_[static_cast<std::size_t>(at)] = static_cast<char>(stored);
  }
  // A typed character: its bytes go in from the cursor as far as the entry has room; reaching
  // the entry's end moves on. A character with no folding rings the bell; other keys do nothing.
  Move type(Console& console, int code) {
    char byte = 0;
    const std::string_view bytes = typedBytes(code, byte);
    if (bytes.empty()) {
      if (key::foreignOf(code)) console.beep();
      return Move::kStay;
    }
    for (const char each : bytes) {
      put(pos_, static_cast<std::uint8_t>(each));
      if (pos_ == lastPos()) return Move::kForward;
      ++pos_;
    }
    return Move::kStay;
  }

  const FieldEntry& entry_;
  std::string buffer_;
  int pos_ = 0;
  int offset_ = 0;
};

// Runs the keys of one entry until a key leaves it. Up on the first entry keeps it.
Move editEntry(Console& console, EntryEdit& edit, bool first) {
  for (;;) {
    edit.show(console);
    const Input input = console.waitInput();
    if (input.paste) {
      edit.takePaste(console, *input.paste);
      continue;
    }
    const Move move = edit.onKey(console, input.key);
    if (move == Move::kStay || (move == Move::kBack && first)) continue;
    return move;
  }
}

// Puts the entry's edit into the entry and its store, when it changed what the entry held.
void storeEdit(FieldEntry& entry, const EntryEdit& edit) {
  if (!edit.edited()) return;
  if (entry.store) entry.store(edit.buffer());
  entry.text = edit.buffer();
}

}  // namespace

std::string applyPicture(std::string_view text, Picture picture) {
  std::string shown(text);
  if (picture == Picture::kUpper) {
    for (char& ch : shown)
      ch = static_cast<char>(folian::text::upperCp437(static_cast<std::uint8_t>(ch)));
  }
  return shown;
}

bool EditOutcome::anyChanged() const {
  return std::find(changed.begin(), changed.end(), true) != changed.end();
}

void showEntry(Console& console, const FieldEntry& entry) {
  drawEntry(console, entry, applyPicture(entry.text, entry.picture), 0);
}

EditOutcome editFields(Console& console, std::vector<FieldEntry>& entries) {
  std::vector<std::string> initial;
  for (FieldEntry& entry : entries) {
    entry.text.resize(static_cast<std::size_t>(entry.width), ' ');
    initial.push_back(entry.text);
    showEntry(console, entry);
  }

  EditOutcome outcome;
  for (std::size_t current = 0;;) {
    EntryEdit edit(entries[current]);
    const Move move = editEntry(console, edit, current == 0);
    if (move != Move::kEscape) storeEdit(entries[current], edit);
    showEntry(console, entries[current]);
    if (move == Move::kBack) {
      --current;
      continue;
    }
    if (move == Move::kForward && current + 1 < entries.size()) {
      ++current;
      continue;
    }
    outcome.end = move == Move::kSave     ? EditEnd::kSaved
                  : move == Move::kEscape ? EditEnd::kEscaped
                                          : EditEnd::kLeftLast;
    break;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    outcome.changed.push_back(entries[i].text != initial[i]);
  }
  return outcome;
}

}  // namespace folian::video
