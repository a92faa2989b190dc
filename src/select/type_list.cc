#include "select/type_list.h"

namespace folian::select {

// The type list is not built yet: the hand-over comes straight back.
void DLISTCAT(ui::Session& session) {
  (void)session;
}

}  // namespace folian::select
