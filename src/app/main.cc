#include <cstdio>

#include "version.h"

int main() {
  std::printf("folian %s\n", folian::versionString());
  return 0;
}
