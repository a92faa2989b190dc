#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "catalog/title_list.h"
#include "forms/records.h"
#include "ui/session.h"

namespace folian::select {

// How the title picker ended.
struct PickerOutcome {
  enum class End {
    kPicked,  // Enter on a title
    kLeft,    // Esc: no title is picked
    kEmpty,   // there was no title to show
  };
  End end;
  // The number (from 1) of the picked title in the whole list, also when it was picked from a
  // list of what a find found; 1 unless one was picked.
  std::size_t INDX;
};

// The form a pick is handed to: forms::RECORDS (a stand-in in tests, which look at the pick).
using RecordsForm = std::function<void(ui::Session&, const std::optional<forms::Pick>&)>;

// The title picker of the Change, Delete and Locate modes, called by the type list after it has
// saved its screen and opened the catalog in the order TYPEREC needs. Reads the titles of the
// records of TYPEREC (every record for "*"), lets the user pick one with TYPE_SEL and hands it
// to `RECORDS` with the number of the record it was read from (nothing when there was no title
// to pick); puts the type list's screen back when the user leaves with Esc.
void GET_SEL(ui::Session& session, const RecordsForm& RECORDS = forms::RECORDS);

// The pages of the titles in `ANAME`, 16 to a page, with their numbers and an arrow that the
// user moves; returns on Enter, on Esc, or at once when `ANAME` is empty. The heading names
// TYPEREC ("All Types" for "*").
//   Typing jumps: each character typed (not "/") adds to a jump text, shown on row 23 while it
//   is kept, that is while the keys follow each other within a second; after a pause, or any
//   key with a meaning, a new one starts. The arrow goes to the first title, in list order and
//   wrapping round, beginning with the jump text (without regard to case and accents): a new
//   jump text looks from the title after the arrow, a growing one from the title under it.
//   "/" opens the find prompt on row 23: the list then holds only the titles of the records of
//   the whole list that hold every word typed (in any field, anywhere in it), in the list's
//   order, numbered from 1, its heading naming the words and how many were found. Esc there
//   brings the whole list back with the arrow where it was before "/". A find that matches
//   nothing says so on row 23 until the next key, and the list stays.
PickerOutcome TYPE_SEL(ui::Session& session, const catalog::TitleList& ANAME);

}  // namespace folian::select
