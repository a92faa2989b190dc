#include "forms/delete_form.h"

#include <memory>
#include <string>
#include <vector>

#include "forms/form_steps.h"
#include "forms/record_window.h"
#include "video/field_editor.h"

namespace folian::forms {
namespace {

// What a failure to delete the record is said under.
constexpr std::string_view kDeletionHeading = "The record could not be deleted:";

// The answer field between the parentheses of the bottom border's question.
constexpr int kAnswerRow = 24;
constexpr int kAnswerCol = 74;

void drawDeleteForm(ui::Session& session) {
  session.video.clearWindow(0, 0, 24, 79);
  blackOutAbove(session.console, kFormTop);
  writeRecordLines(session.console, session.table, kFormTop, video::Picture::kAsIs);
  drawWindowFrame(session.console, kFormTop, "[ DELETE a Record ]");
}

// The question on the bottom border and its answer, NCHOICE: "N" until the user types over it.
// The answer shows in yellow on black, whatever enhanced colour the screens before set.
std::string askToConfirm(video::Console& console) {
  console.setColour("gr+/r,gr+/n");
  console.say(kAnswerRow, 41, "[ Enter (Y) To Confirm Deletion ( ) ]");
  std::vector<video::FieldEntry> answer(1);
  answer[0].row = kAnswerRow;
  answer[0].col = kAnswerCol;
  answer[0].width = 1;
  answer[0].picture = video::Picture::kUpper;
  answer[0].text = "N";
  video::showEntry(console, answer[0]);
  console.setColour("gr/n");
  video::editFields(console, answer);
  return answer[0].text;
}

// Says on the terminal that the record goes, while the pack runs.
void announceDeletion(video::Console& console) {
  console.newLine();
  console.beep();
  console.setColour("gr+/r");
  console.say(24, 2, "[ Record Now Being DELETED ! ]");
  console.setColour("g/n");
  console.present();
}

}  // namespace

void DELDOC(ui::Session& session, const std::optional<Pick>& pick) {
  runPickedForm(session, pick, Cursor::kHidden, [&](std::string& heading) {
    drawDeleteForm(session);
    const std::string NCHOICE = askToConfirm(session.console);
    if (NCHOICE != "Y") return;
    announceDeletion(session.console);
    heading = kDeletionHeading;
    // The record goes into the trash in the step that marks it deleted: marked, it is gone from
    // every list. The pack that removes it for good runs while the type list shows again (the
    // next operation on the table waits for it); a pack that fails takes the mark back, and the
    // trash entry with it (its message says so).
    auto trash = std::make_unique<data::Table>(session.table.directory(), session.table.env());
    const catalog::TrashStamp stamp = openTrashNow(session, *trash);
    catalog::deleteIntoTrashAndPackInBackground(session.table, std::move(trash), stamp);
  });
}

bool finishDeletion(ui::Session& session) {
  std::string heading(kDeletionHeading);
  const std::optional<data::DataError> failure =
      failureOf([&](std::string&) { session.table.finishPack(); }, heading);
  if (!failure) return true;
  reportFailure(session, heading, *failure);
  return false;
}

}  // namespace folian::forms
