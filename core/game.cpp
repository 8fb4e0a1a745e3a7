#include "core/game.h"

#include <cassert>
#include <cstring>

namespace {

// The board, the history and the turn must always agree: the cells hold
// exactly the recorded moves, and the player to move is the one after the
// last.
[[maybe_unused]] bool HistoryMatchesBoard(const Game &g) {
  int stones = 0;
  for (BYTE cell : g.board)
    if (cell != 0) ++stones;
  if (stones != g.historyLen) return false;
  for (int i = 0; i < g.historyLen; ++i) {
    int x = g.history[i][0], y = g.history[i][1];
    if (!OnBoard(x, y) || g.board[CellIndex(x, y)] == 0) return false;
  }
  return true;
}

}  // namespace

int OtherPlayer(int player) { return player == 1 ? 2 : 1; }

void Game::Start() {
  std::memset(board, 0, sizeof board);
  historyLen = 0;
  currentPlayer = 1;
  lastMoveX = -1;
  lastMoveY = -1;
  gameOver = 0;
  result = RESULT_NONE;
  winner = 0;
  computerPlayer = computerMovesFirst ? 1 : 2;
}

bool Game::Playable(int x, int y) const { return OnBoard(x, y) && board[CellIndex(x, y)] == 0; }

bool Game::Place(int x, int y) {
  if (!Playable(x, y) || historyLen >= HISTORY_CAPACITY) return false;
  board[CellIndex(x, y)] = static_cast<BYTE>(currentPlayer);
  history[historyLen][0] = static_cast<BYTE>(x);
  history[historyLen][1] = static_cast<BYTE>(y);
  ++historyLen;
  lastMoveX = x;
  lastMoveY = y;
  currentPlayer = OtherPlayer(currentPlayer);
  assert(HistoryMatchesBoard(*this));
  return true;
}

Point Game::TakeBack() {
  if (historyLen <= 0) return NO_POINT;
  --historyLen;
  Point removed{history[historyLen][0], history[historyLen][1]};
  board[CellIndex(removed.x, removed.y)] = 0;
  history[historyLen][0] = 0;
  history[historyLen][1] = 0;
  if (historyLen > 0) {
    lastMoveX = history[historyLen - 1][0];
    lastMoveY = history[historyLen - 1][1];
  } else {
    lastMoveX = -1;
    lastMoveY = -1;
  }
  currentPlayer = OtherPlayer(currentPlayer);
  gameOver = 0;
  result = RESULT_NONE;
  winner = 0;
  assert(HistoryMatchesBoard(*this));
  return removed;
}

Result Game::Judge() {
  Result r = RESULT_NONE;
  if (FindFive(board))
    r = RESULT_WIN;
  else if (IsBoardFull(board))
    r = RESULT_DRAW;
  if (r == RESULT_NONE) return r;
  gameOver = 1;
  result = r;
  winner = r == RESULT_WIN ? OtherPlayer(currentPlayer) : 0;  // it has just moved
  return r;
}

Point Game::ComputerMove() const {
  if (historyLen == 0) return Point{BOARD_SIZE / 2, BOARD_SIZE / 2};
  return ChooseComputerMove(board, currentPlayer, difficulty);
}

int Game::MovesToTakeBack(bool masterThinking) const {
  int wanted = 0, movable = historyLen;
  switch (gameMode) {
    // While the master thinks there is no reply yet, and after the
    // person's stone has ended the game there will be none: the person's
    // stone alone goes back. Otherwise the reply and the person's stone
    // before it; after a change of mode the history can be odd.
    case MODE_COMPUTER:
      wanted = masterThinking || (gameOver && currentPlayer == computerPlayer) ? 1 : 2;
      if (computerPlayer == 1 && movable > 0) --movable;
      break;
    case MODE_TWO_PLAYERS: wanted = 1; break;
    default: return 0;
  }
  return wanted < movable ? wanted : movable;
}

bool Game::ComputerToMove() const {
  return gameMode == MODE_COMPUTER && !gameOver && currentPlayer == computerPlayer && !IsBoardFull(board);
}
