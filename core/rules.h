// The rules of free-style five in a row: five or more in an unbroken line
// wins, a full board is a draw. Every part of the program that knows the
// board's size takes it from here.
#pragma once

#include "platform.h"

constexpr int BOARD_SIZE = 15;
constexpr int BOARD_CELLS = BOARD_SIZE * BOARD_SIZE;
// Every move fills an empty point and a full board ends the game.
constexpr int HISTORY_CAPACITY = BOARD_CELLS;

struct Point {
  int x;
  int y;
};

inline bool OnBoard(int x, int y) { return x >= 0 && x < BOARD_SIZE && y >= 0 && y < BOARD_SIZE; }
inline int CellIndex(int x, int y) { return y * BOARD_SIZE + x; }

// A board is BOARD_CELLS cells, cell y * BOARD_SIZE + x: 0 empty, else the
// player (1 or 2) whose stone is there.

// True when some line of five or more equal stones stands on the board. It
// does not say whose: only the stone just placed can have made it.
bool FindFive(const BYTE *board);
// True when no point is empty.
bool IsBoardFull(const BYTE *board);
