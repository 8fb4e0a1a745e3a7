// The rules of free-style five in a row on the shared board: five or more
// in an unbroken line wins, a full board is a draw.
#pragma once

struct Point {
  int x;
  int y;
};

inline bool OnBoard(int x, int y) { return x >= 0 && x < 15 && y >= 0 && y < 15; }
inline int CellIndex(int x, int y) { return y * 15 + x; }

// True when some line of five or more equal stones stands on the board. It
// does not say whose: only the stone just placed can have made it.
bool FindFive();
// True when no point is empty.
bool IsBoardFull();
