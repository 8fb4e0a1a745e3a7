#include "core/rules.h"

#include "ui/game_state.h"

// Every line of five or more holds a window of five centred on one of its
// stones, so testing the centred windows finds overlines as well.
bool FindFive() {
  auto same = [](int x, int y, int dx, int dy, BYTE v) {
    for (int k = -2; k <= 2; ++k)
      if (board[CellIndex(x + k * dx, y + k * dy)] != v) return false;
    return true;
  };
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      BYTE v = board[CellIndex(x, y)];
      if (v == 0) continue;
      bool midX = x >= 2 && x <= 12;
      bool midY = y >= 2 && y <= 12;
      if (midX && same(x, y, 1, 0, v)) return true;
      if (midY && same(x, y, 0, 1, v)) return true;
      if (midX && midY && (same(x, y, 1, 1, v) || same(x, y, -1, 1, v))) return true;
    }
  }
  return false;
}

bool IsBoardFull() {
  for (BYTE cell : board)
    if (cell == 0) return false;
  return true;
}
