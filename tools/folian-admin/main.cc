#include <cstdio>

int main() {
  std::fputs("folian-admin: no subcommands yet\n", stderr);
  return 2;
}
