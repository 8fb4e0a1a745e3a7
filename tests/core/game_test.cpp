#include <gtest/gtest.h>

#include <string>

#include "core/game.h"
#include "fakes.h"
#include "position.h"

namespace {

class GameTest : public testing::Test {
 protected:
  void SetUp() override {
    fakes::Reset();
    gameMode = MODE_COMPUTER;
    netRole = ROLE_HOST;
    difficulty = 2;
    piece1 = 15;
    piece2 = 16;
    myTurn = 0;
    NewGame();
  }
};

// Client coordinates of the centre of point (x, y).
int Px(int x) { return CellCentreX(x); }
int Py(int y) { return CellCentreY(y); }

TEST_F(GameTest, NewGameStartsEmptyWithPlayerOne) {
  PlaceStone(3, 3);
  gameOver = 1;
  NewGame();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(board[CellIndex(3, 3)], 0);
  EXPECT_EQ(currentPlayer, 1);
  EXPECT_EQ(lastMoveX, -1);
  EXPECT_EQ(lastMoveY, -1);
  EXPECT_EQ(lastStoneShown, 1);
  EXPECT_EQ(gameOver, 0);
  EXPECT_EQ(fakes::networkStarts, 0);
}

TEST_F(GameTest, PressMapping) {
  struct Case {
    int px, py, x, y;
  } cases[] = {{25, 55, 0, 0}, {29, 63, 0, 0}, {56, 90, 0, 0}, {57, 91, 1, 1}, {448, 482, 14, 14}};
  gameMode = MODE_TWO_PLAYERS;
  for (const Case &c : cases) {
    NewGame();
    OnBoardClick(c.px, c.py);
    ASSERT_EQ(historyLen, 1) << c.px << "," << c.py;
    EXPECT_EQ(history[0][0], c.x) << c.px << "," << c.py;
    EXPECT_EQ(history[0][1], c.y) << c.px << "," << c.py;
  }
}

TEST_F(GameTest, PressesPastTheLastSquaresAreIgnored) {
  gameMode = MODE_TWO_PLAYERS;
  for (auto [px, py] : {std::pair{449, 100}, {455, 487}, {100, 483}, {100, 487}, {0, 0}}) {
    OnBoardClick(px, py);
    EXPECT_EQ(historyLen, 0) << px << "," << py;
  }
}

TEST_F(GameTest, TwoPlayersAlternateAndTakeBackOneMove) {
  gameMode = MODE_TWO_PLAYERS;
  OnBoardClick(Px(7), Py(7));
  OnBoardClick(Px(8), Py(7));
  EXPECT_EQ(board[CellIndex(7, 7)], 1);
  EXPECT_EQ(board[CellIndex(8, 7)], 2);
  EXPECT_EQ(currentPlayer, 1);
  RequestUndo();
  EXPECT_EQ(historyLen, 1);
  EXPECT_EQ(board[CellIndex(8, 7)], 0);
  EXPECT_EQ(currentPlayer, 2);
  EXPECT_EQ(lastMoveX, 7);
  EXPECT_EQ(lastMoveY, 7);
  RequestUndo();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(lastMoveX, -1);
  EXPECT_EQ(lastMoveY, -1);
  RequestUndo();  // nothing left: nothing happens
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(currentPlayer, 1);
}

TEST_F(GameTest, PressOnAnOccupiedPointDoesNothing) {
  OnBoardClick(Px(7), Py(7));
  ASSERT_EQ(historyLen, 2);  // the person's stone and the reply
  OnBoardClick(Px(7), Py(7));
  EXPECT_EQ(historyLen, 2);
}

TEST_F(GameTest, ComputerTakeBackRemovesTwoStones) {
  OnBoardClick(Px(7), Py(7));
  OnBoardClick(Px(3), Py(3));
  ASSERT_EQ(historyLen, 4);
  int thirdX = history[1][0], thirdY = history[1][1];
  RequestUndo();
  EXPECT_EQ(historyLen, 2);
  EXPECT_EQ(currentPlayer, 1);
  EXPECT_EQ(lastMoveX, thirdX);
  EXPECT_EQ(lastMoveY, thirdY);
  RequestUndo();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(lastMoveX, -1);
}

TEST_F(GameTest, ComputerTakeBackNeverPassesTheHistory) {
  // A mode change during a two-player game leaves an odd history.
  gameMode = MODE_TWO_PLAYERS;
  OnBoardClick(Px(7), Py(7));
  gameMode = MODE_COMPUTER;
  RequestUndo();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(currentPlayer, 1);
  EXPECT_EQ(board[CellIndex(7, 7)], 0);
}

TEST_F(GameTest, WinMessageNamesTheWinnersColour) {
  gameMode = MODE_TWO_PLAYERS;
  piece1 = 2;  // yellow
  piece2 = 16;
  for (int i = 0; i < 4; ++i) {
    OnBoardClick(Px(i), Py(0));
    OnBoardClick(Px(i), Py(5));
  }
  EXPECT_TRUE(fakes::panelTexts.empty());
  OnBoardClick(Px(4), Py(0));
  ASSERT_EQ(fakes::panelTexts.size(), 1u);
  EXPECT_EQ(fakes::panelTexts[0], std::string("游戏结束，黄方胜，开始新游戏!!!"));
  EXPECT_EQ(gameOver, 1);
}

TEST_F(GameTest, PersonsWinningStoneGetsNoReply) {
  SetPosition({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 5}, {1, 5}, {2, 9}, {10, 5}});
  OnBoardClick(Px(4), Py(0));
  EXPECT_EQ(gameOver, 1);
  EXPECT_EQ(historyLen, 9);
  EXPECT_EQ(fakes::panelTexts.size(), 1u);
}

TEST_F(GameTest, FullBoardIsADraw) {
  FillWithoutFive();
  board[CellIndex(14, 14)] = 0;
  SyncHistory();
  gameMode = MODE_TWO_PLAYERS;
  OnBoardClick(Px(14), Py(14));
  ASSERT_EQ(fakes::panelTexts.size(), 1u);
  EXPECT_EQ(fakes::panelTexts[0], std::string("游戏结束，平局，开始新游戏!!!"));
  EXPECT_EQ(gameOver, 1);
}

TEST_F(GameTest, LastStoneThatMakesFiveWins) {
  // The 225th stone completes five: it is a win, not a draw.
  FillWithoutFive();
  for (int x = 0; x < 4; ++x) board[CellIndex(x, 0)] = 1;
  board[CellIndex(4, 0)] = 0;
  SyncHistory();
  currentPlayer = 1;
  gameMode = MODE_TWO_PLAYERS;
  OnBoardClick(Px(4), Py(0));
  ASSERT_EQ(fakes::panelTexts.size(), 1u);
  EXPECT_EQ(fakes::panelTexts[0], std::string("游戏结束，黑方胜，开始新游戏!!!"));
}

TEST_F(GameTest, NetworkModeOnlySendsPackets) {
  gameMode = MODE_NETWORK;
  NewGame();
  EXPECT_EQ(fakes::networkStarts, 1);
  OnBoardClick(Px(5), Py(6));
  EXPECT_EQ(historyLen, 0);
  ASSERT_EQ(fakes::sentMoves.size(), 1u);
  EXPECT_EQ(fakes::sentMoves[0], std::make_pair(5, 6));
  RequestUndo();
  EXPECT_EQ(fakes::sentUndos, 1);
}

TEST_F(GameTest, OnlyTheHostReportsTheEndToTheRelay) {
  for (int role : {ROLE_HOST, ROLE_GUEST, ROLE_WATCHER}) {
    fakes::Reset();
    gameMode = MODE_NETWORK;
    netRole = role;
    SetPosition({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}});
    currentPlayer = 2;
    EXPECT_TRUE(CheckGameOver());
    EXPECT_EQ(fakes::sentGameOvers, role == ROLE_HOST ? 1 : 0) << "role " << role;
  }
}

TEST_F(GameTest, TakeBackFlipsMyTurnInEveryMode) {
  gameMode = MODE_TWO_PLAYERS;
  OnBoardClick(Px(1), Py(1));
  myTurn = 0;
  TakeBackMove();
  EXPECT_EQ(myTurn, 1);
}

TEST_F(GameTest, PlacingShowsTheHiddenLastStone) {
  gameMode = MODE_TWO_PLAYERS;
  OnBoardClick(Px(1), Py(1));
  lastStoneShown = 0;  // the blink has hidden (1, 1)
  OnBoardClick(Px(2), Py(2));
  EXPECT_EQ(lastStoneShown, 1);
  EXPECT_EQ(lastMoveX, 2);
}

}  // namespace
