#include "forms/form_steps.h"

#include "forms/record_window.h"
#include "text/blanks.h"
#include "ui/active_catalog.h"
#include "ui/failure_box.h"
#include "video/clock.h"

namespace folian::forms {
bool goToPick(data::Table& table, const std::optional<Pick>& pick) {
  if (!pick || !table.goRecord(pick->record)) return false;
  return text::withoutTrailingBlanks(table.field(catalog::kTitle)) ==
         text::withoutTrailingBlanks(pick->title);
}

catalog::TrashStamp openTrashNow(ui::Session& session, data::Table& trash) {
  catalog::openTrash(trash, session.table, ui::activeCatalog(session));
  const video::LocalTime now = session.console.now();
  return {now.date, video::timeText(now)};
}

std::string cannotUseHeading(const ui::Session& session) {
  return "The " + session.vars.DBNAM + " catalog cannot be used:";
}

std::optional<data::DataError> failureOf(const FormBody& body, std::string& heading) {
  try {
    body(heading);
  } catch (const data::StepSavedError& error) {
    heading = kSavedHeading;
    return error;
  } catch (const data::PackCommittedError& error) {
    heading = kDeletedHeading;
    return error;
  } catch (const data::DataError& error) {
    return error;
  }
  return std::nullopt;
}

void reportFailure(ui::Session& session, const std::string& heading,
                   const data::DataError& failure) {
  // Nothing was written into files another program changed: they are read again as they are,
  // and when they can no longer be used, the box of an opening says why after this one.
  std::optional<data::DataError> unusable;
  if (failure.kind() == data::DataError::Kind::kChanged) unusable = ui::readCatalogAgain(session);
  ui::reportDataError(session.console, session.video, heading, failure);
  if (unusable) {
    ui::reportDataError(session.console, session.video, cannotUseHeading(session), *unusable);
  }
}

void runForm(ui::Session& session, Cursor cursor, const FormBody& body) {
  if (cursor == Cursor::kShown) session.video.CURSON();
  std::string heading = cannotUseHeading(session);
  const std::optional<data::DataError> failure = failureOf(body, heading);
  if (cursor == Cursor::kShown) session.video.CURSOFF();
  closeForm(session.console, session.video);
  if (failure) reportFailure(session, heading, *failure);
}

void runPickedForm(ui::Session& session, const std::optional<Pick>& pick, Cursor cursor,
                   const FormBody& body) {
  runForm(session, cursor, [&](std::string& heading) {
    // Type order, so that no form relies on the position a screen before it left.
    ui::reopenCatalog(session, ui::Order::kByType);
    if (goToPick(session.table, pick)) {
      body(heading);
    } else {
      notFoundNotice(session.console, session.video);
    }
  });
}

}  // namespace folian::forms
