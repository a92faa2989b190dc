#include "print/report.h"

namespace folian::print {

// The browse and the export are not built yet: the hand-over comes straight back.
void REPORT(ui::Session& session) {
  (void)session;
}

}  // namespace folian::print
