#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/trash.h"
#include "data/error.h"
#include "data/table.h"
#include "forms/records.h"
#include "ui/session.h"

namespace folian::forms {

// Steps every form takes.

// Makes the picked record current. False, when nothing was picked, when the record has gone or
// when it no longer holds the picked title: the form then shows the not-found notice.
bool goToPick(data::Table& table, const std::optional<Pick>& pick);

// Opens the trash of the active catalog (created when there is none yet) in `trash`, beside the
// catalog `session.table` holds, and gives the moment an entry made now is dated by.
catalog::TrashStamp openTrashNow(ui::Session& session, data::Table& trash);

// The heading of a failure to open the active catalog: "The Regular catalog cannot be used:".
std::string cannotUseHeading(const ui::Session& session);

// Whether a form shows the cursor while it runs (the add and change forms do).
enum class Cursor { kHidden, kShown };

// What a form does between opening and closing. `heading` says what it is doing, for the box
// that explains a failure ("The record could not be deleted:"); it starts as cannotUseHeading.
// A failure after the write was made durable has a heading of its own, which says so: a write
// kept in the journal (data::StepSavedError), a pack past its commit (data::PackCommittedError).
using FormBody = std::function<void(std::string& heading)>;

// The headings of a failure that came after the record was saved (each on one line of the box).
inline constexpr std::string_view kSavedHeading =
    "The record was saved; the next opening of the catalog finishes it:";
inline constexpr std::string_view kDeletedHeading =
    "The record was deleted; the next opening finishes the pack:";

// Runs a form: shows the cursor first when asked to and hides it again at the end, whichever
// way the form ends; then closes the form as every form closes. When a table operation of the
// body fails, the box naming the file and the problem follows the closing, over the screen the
// form returned to, until a key. A write refused because another program changed the catalog
// (kChanged) reads the catalog again before its box; when it can no longer be used, a second
// box says why, as its opening would.
void runForm(ui::Session& session, Cursor cursor, const FormBody& body);

// runForm's parts: `body` run, and the failure of a table operation in it returned, with the
// heading that says so (`heading` as the body left it, or the one of a write made durable);
// then the box of that failure, after the catalog is read again when another program changed
// it.
std::optional<data::DataError> failureOf(const FormBody& body, std::string& heading);
void reportFailure(ui::Session& session, const std::string& heading,
                   const data::DataError& failure);

// runForm for a form on a picked record: reopens the catalog and makes the picked record
// current before `body`; when it cannot be found, shows the not-found notice instead.
void runPickedForm(ui::Session& session, const std::optional<Pick>& pick, Cursor cursor,
                   const FormBody& body);

}  // namespace folian::forms
