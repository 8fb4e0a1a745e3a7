#include "core/computer.h"

#include <cassert>
#include <cstring>

#include "core/classify.h"
#include "core/random.h"

namespace {

constexpr int kSlots = 45;

// Priority (lower is more urgent) of each threat class, for the computer's
// own class and for the opponent's, at difficulty 0, 1 and 2. The own and
// the opponent's numbers of one difficulty never meet, so a point's two
// numbers are never equal.
constexpr int kOwnPriority[3][21] = {
    {0, 2, 4, 5, 8, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 14, 16, 18, 20, 22},
    {0, 2, 4, 5, 8, 10, 10, 10, 11, 11, 11, 12, 13, 14, 14, 14, 20, 22, 24, 26, 28},
    {0, 2, 4, 5, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 32, 34, 36, 38, 40},
};
constexpr int kOpponentPriority[3][21] = {
    {1, 3, 6, 7, 9, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 15, 17, 19, 21, 23},
    {1, 3, 6, 7, 9, 15, 15, 15, 16, 16, 16, 17, 18, 19, 19, 19, 21, 23, 25, 27, 29},
    {1, 3, 6, 7, 9, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 35, 37, 39, 41},
};

// Even draws visit from the last row or column down to 0. The generator is seeded from the clock
// before every draw, so all draws within one second agree.
bool DrawDescending() {
  lcg::srand(static_cast<unsigned>(clockSeconds()));
  return lcg::rand() % 2 == 0;
}

}  // namespace

int OwnPriority(int level, int threat) { return kOwnPriority[level][threat]; }
int OpponentPriority(int level, int threat) { return kOpponentPriority[level][threat]; }

Point ChooseComputerMove(const BYTE *board, int side, Difficulty strength) {
  int other = side == 1 ? 2 : 1;
  int level = strength >= 0 && strength <= 2 ? strength : 0;
  // slot[lo][hi] holds the cell index of the last point visited with that
  // pair of priorities, or -1.
  short slot[kSlots][kSlots];
  std::memset(slot, 0xff, sizeof slot);

  bool rowsDescending = DrawDescending();
  for (int r = 0; r < BOARD_SIZE; ++r) {
    int y = rowsDescending ? BOARD_SIZE - 1 - r : r;
    bool colsDescending = DrawDescending();
    for (int c = 0; c < BOARD_SIZE; ++c) {
      int x = colsDescending ? BOARD_SIZE - 1 - c : c;
      if (board[CellIndex(x, y)] != 0) continue;
      int a = OwnPriority(level, ClassifyPoint(board, x, y, side));
      int d = OpponentPriority(level, ClassifyPoint(board, x, y, other));
      int lo = a < d ? a : d, hi = a < d ? d : a;
      slot[lo][hi] = static_cast<short>(CellIndex(x, y));
    }
  }
  for (int lo = 0; lo < kSlots; ++lo)
    for (int hi = 0; hi < kSlots; ++hi)
      if (slot[lo][hi] >= 0) return Point{slot[lo][hi] % BOARD_SIZE, slot[lo][hi] / BOARD_SIZE};
  assert(!"ChooseComputerMove needs an empty point");
  return Point{-1, -1};
}
