#include "forms/change_form.h"

#include <memory>
#include <string>
#include <vector>

#include "forms/form_steps.h"
#include "forms/record_window.h"
#include "video/field_editor.h"
#include "video/text.h"

namespace folian::forms {
namespace {

// Stores the edits of one change form into its record. The first edit that changes the record
// keeps the record as it stood when the form opened on it in the trash, in the same write step;
// an entry left as it was writes nothing.
class ChangeStore {
 public:
  explicit ChangeStore(ui::Session& session) : session_(session) {}

  void store(std::string_view field, const std::string& text) {
    data::Table& table = session_.table;
    if (table.field(field) == storedAs(text, table.fieldWidth(field))) return;
    if (trash_) {
      table.replace(field, text);
      return;
    }
    auto trash = std::make_unique<data::Table>(table.directory(), table.env());
    const catalog::TrashStamp stamp = openTrashNow(session_, *trash);
    catalog::changeIntoTrash(table, *trash, field, text, stamp);
    trash_ = std::move(trash);
  }

 private:
  // `text` as a field `width` wide holds it: cut, or padded with blanks.
  static std::string storedAs(const std::string& text, int width) {
    std::string stored = text.substr(0, static_cast<std::size_t>(width));
    stored.resize(static_cast<std::size_t>(width), ' ');
    return stored;
  }

  ui::Session& session_;
  std::unique_ptr<data::Table> trash_;  // open once the record's copy is in it
};

// Draws the change form's window over a cleared screen and returns an entry for each of the
// six fields, holding the record's value, that stores its edit into the record when left.
std::vector<video::FieldEntry> drawChangeForm(ui::Session& session, ChangeStore& changes) {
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
    entries.back().store = [&changes, field = line.field](const std::string& text) {
      changes.store(field, text);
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
    ChangeStore changes(session);
    std::vector<video::FieldEntry> entries = drawChangeForm(session, changes);
    heading = "The change could not be saved:";
    video::editFields(session.console, entries);
  });
}

}  // namespace folian::forms
