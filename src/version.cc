#include "version.h"

#include "version_config.h"

namespace folian {

const char* versionString() {
  return FOLIAN_VERSION_STRING;
}

}  // namespace folian
