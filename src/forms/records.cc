#include "forms/records.h"

#include "forms/change_form.h"
#include "forms/delete_form.h"
#include "forms/view_form.h"

namespace folian::forms {

void RECORDS(ui::Session& session, const std::optional<Pick>& pick) {
  switch (session.vars.SEL) {
    case 2:
      MODDOC(session, pick);
      return;
    case 3:
      DELDOC(session, pick);
      return;
    case 4:
      VUEDOC(session, pick);
      return;
    default:
      return;  // Add, Print and Exit never reach a form through a picked title
  }
}

}  // namespace folian::forms
