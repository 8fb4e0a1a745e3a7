// Playing on the board: presses turned into points, the computer's answers
// and take-backs, in each mode, on the real window.
#include <string>
#include <utility>

#include "core/master.h"
#include "net/net_game.h"
#include "net/packet.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "window_fixture.h"

namespace uitest {
namespace {

class Play : public GameWindow {
 protected:
  void CtrlZ() {
    testsupport::KeyDown(VK_CONTROL);
    testsupport::PressKey('Z');
    testsupport::KeyUp(VK_CONTROL);
    testsupport::PumpPending();
  }
  // Player 1's four in row 0 and player 2's in row 5, player 1 to move.
  void TwoFours() {
    for (int x = 0; x < 4; ++x) {
      PlaceStone(x, 0);
      PlaceStone(x, 5);
    }
  }
};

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

// Against the computer, after either side's five, a take-back (Ctrl+Z or a
// right press, also on the board) takes off what it would have taken during
// the game, and the person plays on.
TEST_F(Play, ATakeBackAfterTheEndAgainstTheComputerReopensTheGame) {
  for (bool rightPress : {false, true}) {
    SCOPED_TRACE(rightPress ? "right press on the board" : "Ctrl+Z");
    auto takeBack = [&] {
      if (rightPress)
        ClickPoint(13, 8, testsupport::BUTTON_RIGHT);  // clear of the panel
      else
        CtrlZ();
    };
    // The person's five: its stone alone comes off.
    difficulty = 2;
    NewGame();
    TwoFours();
    ClickPoint(4, 0);
    ASSERT_EQ(gameOver, 1);
    ASSERT_EQ(historyLen, 9);
    takeBack();
    EXPECT_EQ(historyLen, 8);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(currentPlayer, 1);
    EXPECT_FALSE(ShowsWinMark(Shot(), 2, 0));
    ClickPoint(12, 3);  // the person plays, the computer answers
    EXPECT_EQ(historyLen, 10);
    EXPECT_EQ(board[CellIndex(12, 3)], 1);

    // The computer's five: its stone and the person's before it.
    NewGame();
    TwoFours();
    ClickPoint(10, 9);  // the computer completes row 5
    ASSERT_EQ(gameOver, 1);
    ASSERT_EQ(historyLen, 10);
    takeBack();
    EXPECT_EQ(historyLen, 8);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(board[CellIndex(10, 9)], 0);
    ClickPoint(4, 0);
    EXPECT_EQ(gameOver, 1);
    EXPECT_EQ(board[CellIndex(4, 0)], 1);
  }
}

// The master too: after the person's five the take-back gives the person
// the move; after an empty board the computer answers as ever.
TEST_F(Play, ATakeBackAfterThePersonsFiveAgainstTheMasterLeavesItIdle) {
  difficulty = DIFFICULTY_MASTER;
  NewGame();
  TwoFours();
  ClickPoint(4, 0);
  ASSERT_EQ(gameOver, 1);
  CtrlZ();
  EXPECT_EQ(historyLen, 8);
  EXPECT_FALSE(MasterThinking());
  ClickPoint(4, 0);
  EXPECT_EQ(gameOver, 1);
}

TEST_F(Play, APressOnAnEndedBoardStartsTheNextGameAndPlacesNothing) {
  gameMode = MODE_TWO_PLAYERS;
  TwoFours();
  ClickPoint(4, 0);
  ASSERT_EQ(gameOver, 1);
  ASSERT_EQ(panelShown, 1);
  ClickPoint(9, 9);
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(gameOver, 0);
  EXPECT_EQ(panelShown, 0);
  EXPECT_FALSE(finishedGame.kept);
  EXPECT_TRUE(ShowsBareBoard(Shot(), 0, 0));
  ClickPoint(9, 9);
  EXPECT_EQ(historyLen, 1);
}

// In a network game the next game begins on every machine at the end: the
// finished one cannot be taken back, and the panel says so.
TEST_F(Play, ANetworkGamesEndCannotBeTakenBack) {
  gameMode = MODE_NETWORK;
  TwoFours();
  PlaceStone(4, 0);
  ASSERT_TRUE(CheckGameOver());
  game.Start();  // as the network game starts the next
  ASSERT_TRUE(ShowingFinishedPosition());
  SetFocus(mainWindow);  // the panel's input box has it
  CtrlZ();
  EXPECT_EQ(panelShown, 1);
  EXPECT_EQ(Text(panelDisplay), std::string("上一局已经结束，不能悔棋。"));
}

// The opponent's request to take back its move is answered on the board
// with Y or N, even while the panel's input box had the keys; no answer in
// time counts as no. Each way, the question is gone afterwards.
TEST_F(Play, ATakeBackRequestIsAnsweredWithYOrNOrRunsOut) {
  gameMode = MODE_NETWORK;
  netRole = ROLE_GUEST;
  netConnected = 1;  // the client has no link: what is sent goes nowhere
  PlaceStone(7, 7);  // the host's stone, and the guest to move
  myTurn = 1;
  for (int key : {int{'N'}, 0, int{'Y'}}) {
    SCOPED_TRACE(key ? std::string(1, static_cast<char>(key)) : std::string("no answer"));
    NetPacket request{};
    request.type = PKT_UNDO_REQUEST;
    request.x = 1;
    SetFocus(panelInput);
    ApplyNetPacket(&request, sizeof request);
    EXPECT_NE(Text(panelDisplay).find("对方请求悔棋，同意吗？"), std::string::npos);
    if (key) {
      testsupport::PressKey(key);
      testsupport::PumpPending();
    } else {
      Advance(15000);
    }
    EXPECT_FALSE(NetworkAnswerUndo(true)) << "a question still waits";
  }
  netConnected = 0;
}

}  // namespace
}  // namespace uitest
