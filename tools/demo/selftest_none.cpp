// The self-test drives the windows through the Linux layer's test support,
// which the real Win32 API does not have.
#include <cstdio>

#include "tools/demo/demo.h"

bool demo::SelfTest(const char *) {
  std::fputs("--self-test needs the Linux platform layer\n", stderr);
  return false;
}
