#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "video/console.h"

namespace folian::video {

// How an entry shows and takes its text.
enum class Picture {
  kAsIs,   // every byte as it stands
  kUpper,  // "@!": letters upper-cased as they are typed and as they are shown
};

// `text` as `picture` shows it.
std::string applyPicture(std::string_view text, Picture picture);

// One entry of the field editor: a text of `width` characters edited at row, col.
struct FieldEntry {
  int row = 0;
  int col = 0;
  int width = 1;  // characters the text holds; REQUIRES: width >= 1
  Picture picture = Picture::kAsIs;
  // The entry's text. The editor makes it exactly `width` characters (cut or blank-padded) and
  // puts each edit into it when the entry is left.
  std::string text;
  // Screen columns the entry shows in; 0: its width. A narrower entry scrolls sideways under
  // the cursor while it is edited.
  int columns = 0;
  // Where an edit goes when the entry is left with a text other than the one it last held (a
  // variable, a record field). Empty: only `text` changes. It may throw: the editor then ends
  // by that exception, and `text` keeps what it held before.
  std::function<void(const std::string&)> store;
};

// How the editor ended.
enum class EditEnd {
  kSaved,     // Ctrl-End: the entry being edited was stored too
  kEscaped,   // Esc: the edit of the entry being edited was dropped
  kLeftLast,  // the last entry was left forwards (Enter, Down, typing past its end)
};

struct EditOutcome {
  EditEnd end = EditEnd::kEscaped;
  // For each entry: whether its text now differs from the text it held when the editor began.
  std::vector<bool> changed;
  bool anyChanged() const;
};

// Shows `entry` at its place in the enhanced colour, through its picture, from its first
// character; the output position is not moved.
void showEntry(Console& console, const FieldEntry& entry);

// The field editor over `entries`, from the first one: every entry is shown, then keys are read
// until Ctrl-End, Esc, or leaving the last entry.
//   Up, Down and Enter move to the entry before or after (Up on the first entry stays there);
//   leaving an entry any way but Esc stores its edit.
//   A typed character overwrites the one under the cursor and moves on; past the entry's end the
//   next entry is reached, so a one-character entry is filled by one character, and as the last
//   entry that ends the editor.
//   Left and Right move inside the entry, Home and End go to its start and to just after its
//   last non-blank character, Backspace deletes the character before the cursor and Del the one
//   under it, the rest of the text closing up.
//   A typed character that code page 437 lacks goes in as its folding (text::foldToCp437: "’"
//   as "'", "Œ" as "OE", "…" as "..."), as far as the entry has room; one with no folding, and
//   bytes that are no character, sound the bell; other keys are ignored.
//   Pasted text goes into the entry being edited only: from the cursor, overwriting, a line end
//   or a tab as a blank, characters the page lacks as their foldings, the cursor after it; what
//   does not fit is left out with one bell, and a paste never moves to another entry nor ends the
//   editor.
// The console's cursor stands where typing goes; after the editor it stays where it was last.
// REQUIRES: !entries.empty().
EditOutcome editFields(Console& console, std::vector<FieldEntry>& entries);

}  // namespace folian::video
