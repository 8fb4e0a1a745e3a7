/*
 * Plays short games on the global game and board, checking that the turn, the history, the last
 * move and the result stay in step as stones are placed, judged and taken back. Every test starts
 * from a fresh two-player game, and those about another mode set it themselves. Place passes the
 * turn, and the tests then call Judge for the outcome. Positions too long to play out are written
 * straight into board, followed by SyncHistory.
 */
#include <gtest/gtest.h>

#include "core/game.h"
#include "position.h"

namespace {

class GameTest : public testing::Test {
 protected:
  void SetUp() override {
    // Start keeps the mode and strength, so only a new Game clears what an earlier test left in
    // them.
    game = Game();
    game.gameMode = MODE_TWO_PLAYERS;
    game.Start();
  }
};

TEST_F(GameTest, StartEmptiesTheBoardAndKeepsModeAndStrength) {
  game.gameMode = MODE_COMPUTER;
  game.difficulty = 2;
  game.Place(3, 3);
  // Set by hand so that Start has an ended game to reset.
  game.gameOver = 1;
  game.Start();
  EXPECT_EQ(game.historyLen, 0);
  EXPECT_EQ(board[CellIndex(3, 3)], 0);
  EXPECT_EQ(game.currentPlayer, 1);
  EXPECT_EQ(game.lastMoveX, -1);
  EXPECT_EQ(game.lastMoveY, -1);
  EXPECT_EQ(game.gameOver, 0);
  EXPECT_EQ(game.result, RESULT_NONE);
  EXPECT_EQ(game.gameMode, MODE_COMPUTER);
  EXPECT_EQ(game.difficulty, 2);
}

TEST_F(GameTest, PlayersAlternateAndTakeBacksUndoOneMoveEach) {
  ASSERT_TRUE(game.Place(7, 7));
  ASSERT_TRUE(game.Place(8, 7));
  EXPECT_EQ(board[CellIndex(7, 7)], 1);
  EXPECT_EQ(board[CellIndex(8, 7)], 2);
  EXPECT_EQ(game.currentPlayer, 1);
  EXPECT_EQ(game.lastMoveX, 8);

  Point removed = game.TakeBack();
  EXPECT_EQ(removed.x, 8);
  EXPECT_EQ(removed.y, 7);
  EXPECT_EQ(game.historyLen, 1);
  EXPECT_EQ(board[CellIndex(8, 7)], 0);
  EXPECT_EQ(game.currentPlayer, 2);
  EXPECT_EQ(game.lastMoveX, 7);
  EXPECT_EQ(game.lastMoveY, 7);

  game.TakeBack();
  EXPECT_EQ(game.historyLen, 0);
  EXPECT_EQ(game.lastMoveX, -1);
  EXPECT_EQ(game.lastMoveY, -1);
  // Nothing left: nothing happens.
  EXPECT_EQ(game.TakeBack().x, NO_POINT.x);
  EXPECT_EQ(game.historyLen, 0);
  EXPECT_EQ(game.currentPlayer, 1);
}

TEST_F(GameTest, PlaceRefusesPointsOffTheBoardOrTaken) {
  game.Place(4, 4);
  // The taken point comes first, then one point just past each of the four sides.
  for (Point p : {Point{4, 4}, Point{-1, 0}, Point{0, -1}, Point{BOARD_SIZE, 0}, Point{0, BOARD_SIZE}}) {
    EXPECT_FALSE(game.Place(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(game.historyLen, 1);
    EXPECT_EQ(game.currentPlayer, 2);
  }
}

TEST_F(GameTest, FiveWinsForThePlayerWhoPlacedIt) {
  for (int i = 0; i < 4; ++i) {
    game.Place(i, 0);
    EXPECT_EQ(game.Judge(), RESULT_NONE);
    game.Place(i, 5);
    EXPECT_EQ(game.Judge(), RESULT_NONE);
  }
  game.Place(4, 0);
  EXPECT_EQ(game.Judge(), RESULT_WIN);
  EXPECT_EQ(game.winner, 1);
  EXPECT_EQ(game.gameOver, 1);
}

TEST_F(GameTest, FullBoardIsADrawUnlessTheLastStoneMakesFive) {
  FillWithoutFive();
  board[CellIndex(14, 14)] = 0;
  // The stones went into board without Place, so the history must be synced before the last one is
  // played.
  SyncHistory();
  ASSERT_TRUE(game.Place(14, 14));
  EXPECT_EQ(game.Judge(), RESULT_DRAW);
  EXPECT_EQ(game.winner, 0);
  EXPECT_EQ(game.gameOver, 1);

  // The 225th stone completes five: a win, not a draw.
  ClearPosition();
  FillWithoutFive();
  for (int x = 0; x < 4; ++x) board[CellIndex(x, 0)] = 1;
  board[CellIndex(4, 0)] = 0;
  SyncHistory();
  // The four stones in row 0 are player 1's, so the turn is forced to 1; a stone of player 2 at
  // (4, 0) would not make the five.
  game.currentPlayer = 1;
  ASSERT_TRUE(game.Place(4, 0));
  EXPECT_EQ(game.Judge(), RESULT_WIN);
  EXPECT_EQ(game.winner, 1);
}

TEST_F(GameTest, ComputerMovePlaysForThePlayerToMoveAtTheGamesStrength) {
  // Both sides have four; player 2 is to move and completes its own.
  SetPosition({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {9, 9}}, {{5, 5}, {6, 5}, {7, 5}, {8, 5}});
  ASSERT_EQ(game.currentPlayer, 2);
  for (Difficulty strength : {0, 1, 2}) {
    game.difficulty = strength;
    Point p = game.ComputerMove();
    // Either end of the four in row 5 wins; (4, 0) would merely block player 1.
    EXPECT_TRUE((p.x == 4 || p.x == 9) && p.y == 5) << "strength " << strength;
  }
}

TEST_F(GameTest, MovesToTakeBackByModeNeverPassTheHistory) {
  struct Case {
    int mode;
    bool thinking;
    int moves;  // recorded
    // Against the computer two moves come off, or one while it thinks; with a single stone
    // recorded the answer drops from 2 to 1.
    int want;
  } cases[] = {
      {MODE_COMPUTER, false, 4, 2}, {MODE_COMPUTER, false, 1, 1},    {MODE_COMPUTER, false, 0, 0},
      {MODE_COMPUTER, true, 3, 1},  {MODE_TWO_PLAYERS, false, 3, 1}, {MODE_TWO_PLAYERS, false, 0, 0},
      {MODE_NETWORK, false, 3, 0},
  };
  for (const Case &c : cases) {
    game.Start();
    game.gameMode = c.mode;
    for (int i = 0; i < c.moves; ++i) game.Place(i, 0);
    EXPECT_EQ(game.MovesToTakeBack(c.thinking), c.want)
        << "mode " << c.mode << ", thinking " << c.thinking << ", moves " << c.moves;
  }
}

// Player 1's five along row 0, the last stone placed at (4, 0); player 2's
// stones in row 5.
void PlayFiveForPlayerOne(Game &g) {
  // Row 0 goes to whoever is to move on entry, so one stone played beforehand hands the five to
  // player 2.
  for (int i = 0; i < 4; ++i) {
    g.Place(i, 0);
    g.Place(i, 5);
  }
  g.Place(4, 0);
}

TEST_F(GameTest, ATakeBackAfterTheEndReopensTheGame) {
  PlayFiveForPlayerOne(game);
  ASSERT_EQ(game.Judge(), RESULT_WIN);
  game.TakeBack();
  EXPECT_EQ(game.gameOver, 0);
  EXPECT_EQ(game.result, RESULT_NONE);
  EXPECT_EQ(game.winner, 0);
  // Player 1 placed the ninth and last stone, so removing it gives the turn back to player 1.
  EXPECT_EQ(game.currentPlayer, 1);
  // Whoever is to move can move, and the game ends again as it would have.
  ASSERT_TRUE(game.Place(4, 0));
  EXPECT_EQ(game.Judge(), RESULT_WIN);
}

TEST_F(GameTest, AfterTheEndAgainstTheComputerTheSameMovesComeOffAsDuringTheGame) {
  game.gameMode = MODE_COMPUTER;
  // The person (player 1) made the five: only that stone comes off, as
  // while the master thinks; it is the person's move again.
  PlayFiveForPlayerOne(game);
  game.Judge();
  EXPECT_EQ(game.MovesToTakeBack(false), 1);
  game.TakeBack();
  EXPECT_FALSE(game.ComputerToMove());
  // The computer made the five: its stone and the person's before it.
  game.Start();
  // This extra stone lies off rows 0 and 5 and shifts the turn. The computer's five is then the
  // tenth stone, and taking back two leaves eight, with the person to move.
  game.Place(9, 9);
  PlayFiveForPlayerOne(game);  // player 2's five now, in row 0
  ASSERT_EQ(game.Judge(), RESULT_WIN);
  ASSERT_EQ(game.winner, 2);
  EXPECT_EQ(game.MovesToTakeBack(false), 2);
}

TEST_F(GameTest, TheComputerIsToMoveOnlyInAGameThatGoesOn) {
  game.gameMode = MODE_COMPUTER;
  EXPECT_FALSE(game.ComputerToMove());  // the person begins
  game.Place(7, 7);
  EXPECT_TRUE(game.ComputerToMove());
  game.gameMode = MODE_TWO_PLAYERS;
  EXPECT_FALSE(game.ComputerToMove());
  game.gameMode = MODE_COMPUTER;
  game.Start();
  // Nine stones leave player 2, the computer, next in turn, so only the ended game can make
  // ComputerToMove false here.
  PlayFiveForPlayerOne(game);
  game.Judge();
  EXPECT_FALSE(game.ComputerToMove());
}

}  // namespace
