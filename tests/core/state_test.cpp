#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ui/game_state.h"

namespace {

TEST(GameState, ProcessStartValues) {
  // Run before anything else in this binary touches them? Not guaranteed, so
  // only the values no other test changes are checked here.
  EXPECT_STREQ(hostAddress, "192.168.0.1");
  EXPECT_STREQ(ownHostName, "192.168.0.1");
  EXPECT_EQ(WM_PANEL_SHOW, 1124u);
  EXPECT_EQ(WM_PANEL_HIDE, 1125u);
}

TEST(GameState, ColourNamesAreGbk) {
  // The names are stored as GBK, two bytes each: 黑 is 0xBA 0xDA, 白 0xB0 0xD7.
  EXPECT_STREQ(PieceColourName(15), "\xBA\xDA");
  EXPECT_STREQ(PieceColourName(16), "\xB0\xD7");
  EXPECT_STREQ(PieceColourName(3), PieceColourName(11));  // 绿
  EXPECT_STRNE(PieceColourName(8), PieceColourName(9));   // 白 and 蓝
  EXPECT_STREQ(PieceColourName(2), "黄");
}

TEST(Generator, FirstDrawOfAFreshProcess) {
  // Before any clock seeding the state is that of srand(1), so the first
  // ticker period after start is always 60,130 ms. The threadsafe style runs
  // the statement in a new process, before anything else has drawn.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(TickerPeriod(lcg::rand()) == 60130u ? 0 : 1), testing::ExitedWithCode(0), "");
  lcg::srand(1);
  EXPECT_EQ(TickerPeriod(lcg::rand()), 60130u);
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
