#include "forms/form_steps.h"

#include "forms/record_window.h"
#include "ui/failure_box.h"

namespace folian::forms {
namespace {

std::string_view withoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace

const catalog::Catalog& reopenCatalog(ui::Session& session) {
  const catalog::Catalog* catalog = catalog::findCatalog(session.vars.DBNAM);
  if (catalog == nullptr || session.vars.DBNAM.empty()) {
    throw data::DataError(data::DataError::Kind::kInvalidArgument, {},
                          "no catalog is chosen (\"" + session.vars.DBNAM + "\")");
  }
  session.table.open(catalog->table,
                     {std::string(catalog->typeIndex), std::string(catalog->titleIndex)});
  session.table.goTop();
  return *catalog;
}

bool goToPick(data::Table& table, const std::optional<Pick>& pick) {
  if (!pick || !table.goRecord(pick->record)) return false;
  return withoutTrailingBlanks(table.field(catalog::kTitle)) == withoutTrailingBlanks(pick->title);
}

std::string cannotUseHeading(const ui::Session& session) {
  return "The " + session.vars.DBNAM + " catalog cannot be used:";
}

void runForm(ui::Session& session, Cursor cursor, const FormBody& body) {
  if (cursor == Cursor::kShown) session.video.CURSON();
  std::string heading = cannotUseHeading(session);
  std::optional<data::DataError> failure;
  try {
    body(heading);
  } catch (const data::DataError& error) {
    failure = error;
  }
  if (cursor == Cursor::kShown) session.video.CURSOFF();
  closeForm(session.console, session.video);
  if (failure) ui::reportDataError(session.console, session.video, heading, *failure);
}

void runPickedForm(ui::Session& session, const std::optional<Pick>& pick, Cursor cursor,
                   const FormBody& body) {
  runForm(session, cursor, [&](std::string& heading) {
    reopenCatalog(session);
    if (goToPick(session.table, pick)) {
      body(heading);
    } else {
      notFoundNotice(session.console, session.video);
    }
  });
}

}  // namespace folian::forms
