#include "core/game.h"

#include <cassert>
#include <cstdio>

#include "core/computer.h"
#include "core/master.h"
#include "core/rules.h"
#include "net/net_game.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/panel.h"

namespace {

// The board, the history and the turn must always agree: the cells hold
// exactly the recorded moves, alternately player 1 and player 2 from the
// first, and the player to move is the one after the last.
[[maybe_unused]] bool HistoryMatchesBoard() {
  int stones = 0;
  for (BYTE cell : board)
    if (cell != 0) ++stones;
  if (stones != historyLen) return false;
  for (int i = 0; i < historyLen; ++i) {
    int x = history[i][0], y = history[i][1];
    if (!OnBoard(x, y) || board[CellIndex(x, y)] == 0) return false;
  }
  return true;
}

// A stone that stops being the last one must be visible before the blink
// moves on, or it could stay hidden.
void ShowLastStone() {
  if (lastStoneShown == 0) {
    lastStoneShown = 1;
    InvalidateCell(lastMoveX, lastMoveY);
    UpdateWindow(mainWindow);
  }
}

int OtherPlayer(int player) { return player == 1 ? 2 : 1; }

}  // namespace

void NewGame() {
  CancelMasterMove();
  for (BYTE &cell : board) cell = 0;
  historyLen = 0;
  currentPlayer = 1;
  lastMoveX = -1;
  lastMoveY = -1;
  lastStoneShown = 1;
  gameOver = 0;
  if (gameMode == MODE_NETWORK) NetworkStartGame();
  InvalidateRect(mainWindow, nullptr, FALSE);
}

void PlaceStone(int x, int y) {
  assert(OnBoard(x, y) && board[CellIndex(x, y)] == 0 && "PlaceStone needs an empty point");
  assert(historyLen < HISTORY_CAPACITY);
  board[CellIndex(x, y)] = static_cast<BYTE>(currentPlayer);
  history[historyLen][0] = static_cast<BYTE>(x);
  history[historyLen][1] = static_cast<BYTE>(y);
  ++historyLen;
  ShowLastStone();
  // The new stone is drawn for a full period before its first hidden phase.
  KillTimer(mainWindow, TIMER_BLINK);
  SetTimer(mainWindow, TIMER_BLINK, BLINK_PERIOD, nullptr);
  lastMoveX = x;
  lastMoveY = y;
  currentPlayer = OtherPlayer(currentPlayer);
  InvalidateCell(x, y);
  PlayClick();
  assert(HistoryMatchesBoard());
}

void TakeBackMove() {
  if (historyLen <= 0) return;
  --historyLen;
  ShowLastStone();
  if (historyLen > 0) {
    lastMoveX = history[historyLen - 1][0];
    lastMoveY = history[historyLen - 1][1];
  } else {
    lastMoveX = -1;
    lastMoveY = -1;
  }
  int x = history[historyLen][0], y = history[historyLen][1];
  board[CellIndex(x, y)] = 0;
  InvalidateCell(x, y);
  history[historyLen][0] = 0;
  history[historyLen][1] = 0;
  currentPlayer = OtherPlayer(currentPlayer);
  myTurn = myTurn ? 0 : 1;
  assert(HistoryMatchesBoard());
}

bool CheckGameOver() {
  // Five is tested before the full board: the stone that fills the last
  // point and completes five wins, as the rules say.
  int winner = 0;
  if (FindFive()) {
    winner = OtherPlayer(currentPlayer);  // it has just moved
    char text[300];
    std::snprintf(text, sizeof text, "游戏结束，%s方胜，开始新游戏!!!",
                  PieceColourName(winner == 1 ? piece1 : piece2));
    ShowPanel(text);
  } else if (IsBoardFull()) {
    ShowPanel("游戏结束，平局，开始新游戏!!!");
  } else {
    return false;
  }
  OnGameFinished(winner);
  if (gameMode == MODE_NETWORK && netRole == ROLE_HOST) NetworkSendGameOver();
  gameOver = 1;
  return true;
}

void InvalidateCell(int x, int y) {
  RECT r{BOARD_ORIGIN_X + CELL_PITCH * x, BOARD_ORIGIN_Y + CELL_PITCH * y,
         BOARD_ORIGIN_X + CELL_PITCH * (x + 1), BOARD_ORIGIN_Y + CELL_PITCH * (y + 1)};
  InvalidateRect(mainWindow, &r, FALSE);
}

void OnBoardClick(int px, int py) {
  // Division truncates toward zero, so the few pixels left of and above the
  // first squares still mean column and row 0.
  int x = (px - BOARD_ORIGIN_X) / CELL_PITCH;
  int y = (py - BOARD_ORIGIN_Y) / CELL_PITCH;
  // The board picture reaches a few pixels past the last squares; those map
  // to column or row 15, which is no point of the board.
  if (!OnBoard(x, y)) return;
  if (board[CellIndex(x, y)] != 0) return;
  // While the master thinks the board takes no presses: its move comes next.
  if (MasterThinking()) return;
  switch (gameMode) {
    case MODE_COMPUTER: {
      PlaceStone(x, y);
      if (CheckGameOver()) return;
      if (difficulty == DIFFICULTY_MASTER) {
        StartMasterMove();  // the reply arrives as WM_MASTER_MOVE
        break;
      }
      Point reply = ChooseComputerMove(currentPlayer);
      PlaceStone(reply.x, reply.y);
      CheckGameOver();
      break;
    }
    case MODE_TWO_PLAYERS:
      PlaceStone(x, y);
      CheckGameOver();
      break;
    case MODE_NETWORK: NetworkSendMove(x, y); break;
  }
}

void RequestUndo() {
  switch (gameMode) {
    case MODE_COMPUTER:
      // While the master thinks there is no reply yet: the person's stone
      // alone goes back, and the person is to move again.
      if (MasterThinking()) {
        CancelMasterMove();
        TakeBackMove();
        break;
      }
      // Two moves (the reply and the person's stone before it), but never
      // more than are recorded: after a change of mode the history can be odd.
      for (int i = 0; i < 2 && historyLen > 0; ++i) TakeBackMove();
      break;
    case MODE_TWO_PLAYERS: TakeBackMove(); break;
    case MODE_NETWORK: NetworkSendUndo(); break;
  }
}
