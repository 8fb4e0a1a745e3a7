// The window's shared state: start values, the colour names of the stone
// pictures and the panel's words for the end of a game.
#include <gtest/gtest.h>

#include <string>

#include "ui/game_state.h"

namespace {

TEST(GameState, ProcessStartValues) {
  EXPECT_STREQ(hostAddress, "192.168.0.1");
  EXPECT_STREQ(ownHostName, "192.168.0.1");
  EXPECT_EQ(WM_PANEL_SHOW, 1124u);
  EXPECT_EQ(WM_PANEL_HIDE, 1125u);
  EXPECT_EQ(TickerPeriod(130), 60130u);
}

TEST(GameState, ColourNamesAreGbk) {
  // The names are stored as GBK, two bytes each: 黑 is 0xBA 0xDA, 白 0xB0 0xD7.
  EXPECT_STREQ(PieceColourName(15), "\xBA\xDA");
  EXPECT_STREQ(PieceColourName(16), "\xB0\xD7");
  EXPECT_STREQ(PieceColourName(3), PieceColourName(11));  // 绿
  EXPECT_STRNE(PieceColourName(8), PieceColourName(9));   // 白 and 蓝
  EXPECT_STREQ(PieceColourName(2), "黄");
}

TEST(GameState, EndTextNamesTheWinnersColourOrADraw) {
  piece1 = 2;  // yellow
  piece2 = 16;
  Game g;
  g.result = RESULT_WIN;
  char text[300];
  struct {
    int winner;
    const char *want;
  } wins[] = {{1, "游戏结束，黄方胜，开始新游戏!!!"}, {2, "游戏结束，白方胜，开始新游戏!!!"}};
  for (const auto &w : wins) {
    g.winner = w.winner;
    GameEndText(g, text, sizeof text);
    EXPECT_EQ(std::string(text), w.want);
  }
  g.result = RESULT_DRAW;
  g.winner = 0;
  GameEndText(g, text, sizeof text);
  EXPECT_EQ(std::string(text), "游戏结束，平局，开始新游戏!!!");
}

}  // namespace
