#include "forms/add_form.h"

#include <string>
#include <vector>

#include "forms/form_steps.h"
#include "forms/record_window.h"
#include "ui/active_catalog.h"
#include "video/field_editor.h"
#include "video/text.h"

namespace folian::forms {
namespace {

// The editor entries of a form and the field each one fills.
struct FormEntries {
  std::vector<std::string_view> fields;
  std::vector<video::FieldEntry> entries;
};

// Draws the add form's window: every field blank but the type, which shows TYPEREC and is not
// edited. Returns the entries Title, Author, Description, Location and Comments.
FormEntries drawAddForm(ui::Session& session) {
  video::Console& console = session.console;
  blackOutAbove(console, kFormTop);
  console.setColour("g/n,bg/n");
  FormEntries form;
  for (std::size_t i = 0; i < kRecordLines.size(); ++i) {
    const RecordLine& line = kRecordLines[i];
    const int row = startRecordLine(console, kFormTop, i);
    const int width = session.table.fieldWidth(line.field);
    if (line.field == catalog::kType) {
      std::string type = session.vars.TYPEREC;
      type.resize(static_cast<std::size_t>(width), ' ');
      writeValue(console, row, video::applyPicture(type, video::Picture::kUpper));
      continue;
    }
    form.fields.push_back(line.field);
    form.entries.push_back(valueEntry(row, width, ""));
    video::showEntry(console, form.entries.back());
  }
  console.say(23, 0, std::string(video::kCols - 1, ' ') + video::cp437("║"));
  drawWindowFrame(console, kFormTop, "[ Add a Record ]");
  console.say(24, 44, video::cp437("[ Press <CTRL-END> <◄─┘> To Save ]"));
  return form;
}

// The new record: the type and the text of every entry.
std::vector<data::Table::FieldValue> newRecord(const ui::Session& session,
                                               const FormEntries& form) {
  std::vector<data::Table::FieldValue> values = {{catalog::kType, session.vars.TYPEREC}};
  for (std::size_t i = 0; i < form.entries.size(); ++i) {
    values.push_back({form.fields[i], form.entries[i].text});
  }
  return values;
}

}  // namespace

void ADDDOC(ui::Session& session) {
  runForm(session, Cursor::kShown, [&](std::string& heading) {
    ui::reopenCatalog(session, ui::Order::kByType);
    FormEntries form = drawAddForm(session);
    if (!video::editFields(session.console, form.entries).anyChanged()) return;
    heading = "The new record could not be added:";
    session.table.appendRecord(newRecord(session, form));
  });
}

}  // namespace folian::forms
