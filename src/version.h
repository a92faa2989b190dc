#pragma once

namespace folian {

// The program's version, as set in the build.
const char* versionString();

// The one line on the program's licence that --version shows.
const char* licenceLine();

}  // namespace folian
