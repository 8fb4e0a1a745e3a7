/*
 * Steps one shared state per draw, so each caller's draws shift the sequence the others see.
 */
#include "core/random.h"

#include <cstdint>
#include <ctime>

static long long RealClockSeconds() { return static_cast<long long>(std::time(nullptr)); }
long long (*clockSeconds)() = RealClockSeconds;

namespace lcg {
namespace {
uint32_t state = 22695478u;  // srand(1): state 1, then one draw
}

void srand(unsigned seed) {
  state = seed;
  rand();
}

// Unsigned wraparound gives the modulus 2^32; the low 16 bits, which repeat soonest, are dropped.
int rand() {
  state = state * 22695477u + 1u;
  return static_cast<int>((state >> 16) & 32767u);
}
}  // namespace lcg
