// Playing on the board: presses turned into points, the computer's answers
// and take-backs, in each mode, on the real window.
#include <utility>

#include "core/master.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "window_fixture.h"

namespace uitest {
namespace {

class Play : public GameWindow {};

TEST_F(Play, PressesMapToPointsAndPastTheLastSquaresToNothing) {
  gameMode = MODE_TWO_PLAYERS;
  struct {
    int px, py, x, y;
  } points[] = {{25, 55, 0, 0}, {29, 63, 0, 0}, {56, 90, 0, 0}, {57, 91, 1, 1}, {448, 482, 14, 14}};
  for (const auto &c : points) {
    NewGame();
    OnBoardClick(c.px, c.py);
    ASSERT_EQ(historyLen, 1) << c.px << "," << c.py;
    EXPECT_EQ(history[0][0], c.x) << c.px << "," << c.py;
    EXPECT_EQ(history[0][1], c.y) << c.px << "," << c.py;
  }
  NewGame();
  for (auto [px, py] : {std::pair{449, 100}, {455, 487}, {100, 483}, {100, 487}, {0, 0}}) {
    OnBoardClick(px, py);
    EXPECT_EQ(historyLen, 0) << px << "," << py;
  }
}

TEST_F(Play, ComputerAnswersAtOnceAndATakeBackRemovesBoth) {
  difficulty = 2;
  NewGame();
  ClickPoint(7, 7);
  ASSERT_EQ(historyLen, 2);
  ClickPoint(7, 7);  // taken: no stone, no answer
  EXPECT_EQ(historyLen, 2);
  ClickPoint(3, 3);
  ASSERT_EQ(historyLen, 4);
  int thirdX = history[1][0], thirdY = history[1][1];
  RequestUndo();
  EXPECT_EQ(historyLen, 2);
  EXPECT_EQ(currentPlayer, 1);
  EXPECT_EQ(lastMoveX, thirdX);
  EXPECT_EQ(lastMoveY, thirdY);

  // A mode change during a two-player game leaves an odd history; the
  // take-back stops at the empty board.
  NewGame();
  gameMode = MODE_TWO_PLAYERS;
  ClickPoint(7, 7);
  gameMode = MODE_COMPUTER;
  RequestUndo();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(currentPlayer, 1);
  EXPECT_EQ(board[CellIndex(7, 7)], 0);
}

TEST_F(Play, ThePersonsWinningStoneGetsNoAnswer) {
  for (Difficulty strength : {0, DIFFICULTY_MASTER}) {
    difficulty = strength;
    NewGame();
    // The person's four in row 0, the computer's stones placed far apart.
    for (int x = 0; x < 4; ++x) {
      PlaceStone(x, 0);
      PlaceStone(2 * x, 10);
    }
    ClickPoint(4, 0);
    EXPECT_EQ(gameOver, 1) << strength;
    EXPECT_EQ(historyLen, 9) << strength;
    EXPECT_FALSE(MasterThinking()) << strength;
  }
}

TEST_F(Play, ANetworkPressOnlyAsksTheRelay) {
  gameMode = MODE_NETWORK;
  ClickPoint(5, 6);
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(board[CellIndex(5, 6)], 0);
}

}  // namespace
}  // namespace uitest
