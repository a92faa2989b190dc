#include "print/print_menu.h"

namespace folian::print {

// The print menu is not built yet: the hand-over comes straight back.
void PRTORDER(ui::Session& session, const std::function<void(ui::Session&)>& PROCEDE) {
  (void)session;
  (void)PROCEDE;
}

}  // namespace folian::print
