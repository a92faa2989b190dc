/*
 * Draws the texts that take turns on one row of the title picker. Each is written after the row is
 * blanked, so a shorter one leaves no remains of a longer one. Nothing is remembered here: the
 * caller decides when a text goes. Only the find prompt puts the colours back.
 */
#include "select/picker_line.h"

#include <vector>

#include "video/field_editor.h"
#include "video/text.h"

namespace folian::select {
namespace {

constexpr int kRow = 23;
constexpr int kLastColumn = 78;
constexpr int kTextColumn = 8;  // after "Jump: ", "Find: "
// Fills columns 8 to 53, leaving column 54 blank before the keys.
constexpr int kEntryWidth = 46;
constexpr int kKeysColumn = 55;

// `text` cut so that, written at `col`, it ends by column 78.
std::string_view fitted(std::string_view text, int col) {
  // At column 8 this keeps 78 + 1 - 8 = 71 characters. `col` must not exceed 79, or the negative
  // count would turn huge and cut nothing.
  return text.substr(0, static_cast<std::size_t>(kLastColumn + 1 - col));
}

}  // namespace

void clearPickerLine(ui::Session& session) {
  session.video.clearWindow(kRow, 1, kRow, kLastColumn);
}

void showJumpText(ui::Session& session, std::string_view jump, bool found) {
  video::Console& console = session.console;
  clearPickerLine(session);
  console.setColour("gr+/n");
  console.say(kRow, 2, "Jump:");
  console.setColour("bg/n");
  // A named string, because `fitted` returns a view into it.
  const std::string shown =
      found ? std::string(jump) : std::string(jump) + "  (no title begins so)";
  console.say(kRow, kTextColumn, fitted(shown, kTextColumn));
}

std::optional<std::string> askFindWords(ui::Session& session) {
  video::Console& console = session.console;
  const video::Colour colours = console.colour();
  clearPickerLine(session);
  console.setColour("gr+/n,n/w");
  console.say(kRow, 2, "Find:");
  console.say(kRow, kKeysColumn, video::cp437("<◄─┘> Find  <ESC> Close"));
  std::vector<video::FieldEntry> entries(1);
  entries[0].row = kRow;
  entries[0].col = kTextColumn;
  entries[0].width = kEntryWidth;
  session.video.CURSON();
  const video::EditOutcome outcome = video::editFields(console, entries);
  session.video.CURSOFF();
  console.setColour(colours);
  clearPickerLine(session);
  // Any other ending returns the text, even an empty one, so callers must check for words
  // themselves.
  if (outcome.end == video::EditEnd::kEscaped) return std::nullopt;
  return entries[0].text;
}

void showNothingFound(ui::Session& session, std::string_view words) {
  video::Console& console = session.console;
  clearPickerLine(session);
  console.setColour("bg/n");
  console.say(kRow, 2, fitted("Nothing found for \"" + std::string(words) + "\"", 2));
}

}  // namespace folian::select
