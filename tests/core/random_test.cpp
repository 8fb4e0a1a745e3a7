#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/random.h"

namespace {

TEST(Generator, FirstDrawOfAFreshProcess) {
  // Before any clock seeding the state is that of srand(1), so the first
  // draw of a process is always 130 (the first ticker period, 60,130 ms).
  // The threadsafe style runs the statement in a new process, before
  // anything else has drawn.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(lcg::rand() == 130 ? 0 : 1), testing::ExitedWithCode(0), "");
  lcg::srand(1);
  EXPECT_EQ(lcg::rand(), 130);
}

TEST(Generator, ArithmeticIsFixed) {
  // Draws are bits 16..30 of state * 22695477 + 1; srand discards one draw.
  lcg::srand(0);
  uint32_t state = 1;  // the discarded draw from state 0
  for (int i = 0; i < 1000; ++i) {
    state = state * 22695477u + 1u;
    int r = lcg::rand();
    ASSERT_EQ(r, static_cast<int>((state >> 16) & 32767u)) << "draw " << i;
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

}  // namespace
