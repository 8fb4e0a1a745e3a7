#include "core/rules.h"

// Every line of five or more holds a window of five centred on one of its
// stones, so testing the centred windows finds overlines as well.
bool FindFive(const BYTE *board) {
  auto same = [board](int x, int y, int dx, int dy, BYTE v) {
    for (int k = -2; k <= 2; ++k)
      if (board[CellIndex(x + k * dx, y + k * dy)] != v) return false;
    return true;
  };
  constexpr int last = BOARD_SIZE - 3;  // the last centre of a window
  for (int y = 0; y < BOARD_SIZE; ++y) {
    for (int x = 0; x < BOARD_SIZE; ++x) {
      BYTE v = board[CellIndex(x, y)];
      if (v == 0) continue;
      bool midX = x >= 2 && x <= last;
      bool midY = y >= 2 && y <= last;
      if (midX && same(x, y, 1, 0, v)) return true;
      if (midY && same(x, y, 0, 1, v)) return true;
      if (midX && midY && (same(x, y, 1, 1, v) || same(x, y, -1, 1, v))) return true;
    }
  }
  return false;
}

bool IsBoardFull(const BYTE *board) {
  for (int i = 0; i < BOARD_CELLS; ++i)
    if (board[i] == 0) return false;
  return true;
}
