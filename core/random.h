// The process-wide generator and the clock that seeds it. The computer
// player seeds and draws from it to order its visit; the window's ticker
// draws from it too.
#pragma once

// The clock in whole seconds that seeds the generator. The product reads the
// real clock; tests put their own here to fix the computer's visit order.
extern long long (*clockSeconds)();

// A 32-bit linear congruential generator whose arithmetic is fixed, so that
// the same seed gives the same game on every build. It is seeded with 1
// before anything else runs.
namespace lcg {
void srand(unsigned seed);  // sets the state and discards one draw
int rand();                 // 0..32767
}  // namespace lcg
