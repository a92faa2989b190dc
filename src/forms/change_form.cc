#include "forms/change_form.h"

#include <string>
#include <vector>

#include "forms/form_steps.h"
#include "forms/record_window.h"
#include "video/field_editor.h"
#include "video/text.h"

namespace folian::forms {
namespace {

// Draws the change form's window over a cleared screen and returns an entry for each of the
// six fields, holding the record's value, that stores its edit into the record when left.
std::vector<video::FieldEntry> drawChangeForm(ui::Session& session) {
  video::Console& console = session.console;
  data::Table& table = session.table;
  session.video.clearWindow(0, 0, 24, 79);
  blackOutAbove(console, kFormTop);
  console.setColour("g/n,bg/n");
  std::vector<video::FieldEntry> entries;
  for (std::size_t i = 0; i < kRecordLines.size(); ++i) {
    const RecordLine& line = kRecordLines[i];
    const int row = startRecordLine(console, kFormTop, i);
    entries.push_back(valueEntry(row, table.fieldWidth(line.field), table.field(line.field)));
    entries.back().store = [&table, field = line.field](const std::string& text) {
      table.replace(field, text);
    };
    video::showEntry(console, entries.back());
  }
  drawWindowFrame(console, kFormTop, "[ MODIFY a Record ]");
  console.say(24, 44, video::cp437("[ Press <CTRL-END> <◄─┘> To Save ]"));
  return entries;
}

}  // namespace

void MODDOC(ui::Session& session, const std::optional<Pick>& pick) {
  runPickedForm(session, pick, Cursor::kShown, [&](std::string& heading) {
    std::vector<video::FieldEntry> entries = drawChangeForm(session);
    heading = "The change could not be saved:";
    video::editFields(session.console, entries);
  });
}

}  // namespace folian::forms
