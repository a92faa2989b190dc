#include "version.h"

#include "version_config.h"

namespace folian {

const char* versionString() {
  return FOLIAN_VERSION_STRING;
}

const char* licenceLine() {
  // No licence has been chosen for FOLIAN yet; until one is, the terms of use are those of the
  // notice the program shows at its start.
  return "License: not yet chosen; the notice FOLIAN shows at start gives its terms of use.";
}

}  // namespace folian
