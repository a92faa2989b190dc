#pragma once

namespace folian {

// The program's version, as set in the build.
const char* versionString();

}  // namespace folian
