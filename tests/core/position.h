// Small fixtures for board positions: stones are listed by point, and the
// history is filled to match so the game's own invariants hold.
#pragma once

#include <initializer_list>

#include "core/game.h"

// The game the tests set up, and its board.
inline Game game;
inline BYTE (&board)[BOARD_CELLS] = game.board;

inline void ClearPosition() {
  Game fresh;
  fresh.gameMode = game.gameMode;
  fresh.difficulty = game.difficulty;
  game = fresh;
}

// Records every stone on the board in the history (in cell order) and gives
// the turn to the player whose move it would be.
inline void SyncHistory() {
  game.historyLen = 0;
  int ones = 0, twos = 0;
  for (int i = 0; i < BOARD_CELLS; ++i) {
    if (board[i] == 0) continue;
    game.history[game.historyLen][0] = static_cast<BYTE>(i % BOARD_SIZE);
    game.history[game.historyLen][1] = static_cast<BYTE>(i / BOARD_SIZE);
    ++game.historyLen;
    (board[i] == 1 ? ones : twos)++;
  }
  game.currentPlayer = ones > twos ? 2 : 1;
}

inline void Put(std::initializer_list<Point> points, int player) {
  for (Point p : points) board[CellIndex(p.x, p.y)] = static_cast<BYTE>(player);
}

inline void SetPosition(std::initializer_list<Point> ones, std::initializer_list<Point> twos) {
  ClearPosition();
  Put(ones, 1);
  Put(twos, 2);
  SyncHistory();
}

// A full board with no line longer than two: colour ((x / 2) + y) % 2.
inline void FillWithoutFive() {
  for (int y = 0; y < BOARD_SIZE; ++y)
    for (int x = 0; x < BOARD_SIZE; ++x) board[CellIndex(x, y)] = static_cast<BYTE>(1 + ((x / 2) + y) % 2);
}
