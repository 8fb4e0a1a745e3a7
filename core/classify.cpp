#include "core/classify.h"

#include "core/rules.h"

namespace {

struct Side {
  int stones;       // consecutive stones of the colour next to the point
  bool open;        // the point after them is empty
  int beyond;       // when open: stones right after that empty point
  bool beyondOpen;  // when open: the point after those is empty too
};

inline bool Empty(const BYTE *board, int x, int y) { return OnBoard(x, y) && board[CellIndex(x, y)] == 0; }
inline bool Holds(const BYTE *board, int x, int y, int c) {
  return OnBoard(x, y) && board[CellIndex(x, y)] == c;
}

Side Measure(const BYTE *board, int x, int y, int dx, int dy, int c) {
  Side s{0, false, 0, false};
  x += dx;
  y += dy;
  while (Holds(board, x, y, c)) {
    ++s.stones;
    x += dx;
    y += dy;
  }
  if (!Empty(board, x, y)) return s;  // the edge closes a side like a stone would
  s.open = true;
  x += dx;
  y += dy;
  while (Holds(board, x, y, c)) {
    ++s.beyond;
    x += dx;
    y += dy;
  }
  s.beyondOpen = Empty(board, x, y);
  return s;
}

struct Shapes {
  bool five, openFour, four, openThree, three, openTwo, two, openOne;
  bool anyFour, anyOpenThree;
};

Shapes Shape(const Side &back, const Side &fwd) {
  int run = back.stones + fwd.stones + 1;
  bool ob = back.open, of = fwd.open;
  // The gapped side is the one with more stones across its gap; on a tie,
  // the forward side.
  bool backGapped = back.beyond > fwd.beyond;
  int gapStones = backGapped ? back.beyond : fwd.beyond;
  bool gapOpenBack = backGapped ? back.beyondOpen : back.open;
  bool gapOpenFwd = backGapped ? fwd.open : fwd.beyondOpen;

  Shapes s;
  s.five = run >= 5;
  s.openFour = run == 4 && ob && of;
  s.four = run == 4 && (ob || of);
  s.openThree = run == 3 && ob && of;
  s.three = run == 3 && (ob || of);
  s.openTwo = run == 2 && ob && of;
  s.two = run == 2 && (ob || of);
  s.openOne = run == 1 && ob && of;
  bool gapFour = run + gapStones >= 4 && (gapOpenBack || gapOpenFwd);
  bool gapOpenThree = run + gapStones == 3 && gapOpenBack && gapOpenFwd;
  s.anyFour = s.four || gapFour;
  s.anyOpenThree = s.openThree || gapOpenThree;
  return s;
}

// Backward and forward steps of the four lines through a point.
constexpr int kDirections[4][4] = {
    {0, -1, 0, 1},   // vertical
    {-1, 0, 1, 0},   // horizontal
    {1, -1, -1, 1},  // rising diagonal
    {-1, -1, 1, 1},  // falling diagonal
};

// P is a corner of a 3 x 3 square whose two neighbouring corners and centre
// hold the colour; a stone at P then joins lines in three directions at once.
bool SquareCorner(const BYTE *board, int x, int y, int c) {
  auto emptyOrOwn = [board, c](int px, int py) { return Empty(board, px, py) || Holds(board, px, py, c); };
  // A neighbour off the board passes: only a stone that is not ours spoils it.
  constexpr int kNeighbours[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
  for (const auto &n : kNeighbours) {
    int nx = x + n[0], ny = y + n[1];
    if (OnBoard(nx, ny) && !emptyOrOwn(nx, ny)) return false;
  }
  constexpr int kOrientations[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (const auto &o : kOrientations) {
    int sx = o[0], sy = o[1];
    int fx = x + 2 * sx, fy = y + 2 * sy;
    if (!OnBoard(fx, fy)) continue;
    if (Holds(board, fx, y, c) && Holds(board, x + sx, y + sy, c) && Holds(board, x, fy, c) &&
        emptyOrOwn(fx, fy))
      return true;
  }
  return false;
}

}  // namespace

int ClassifyPoint(const BYTE *board, int x, int y, int c) {
  Shapes s[4];
  for (int d = 0; d < 4; ++d) {
    const int *k = kDirections[d];
    s[d] = Shape(Measure(board, x, y, k[0], k[1], c), Measure(board, x, y, k[2], k[3], c));
  }
  auto any = [&](bool Shapes::*flag) {
    for (const Shapes &d : s)
      if (d.*flag) return true;
    return false;
  };
  // One flag in one line and the other in a different line.
  auto pair = [&](bool Shapes::*a, bool Shapes::*b) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (i != j && s[i].*a && s[j].*b) return true;
    return false;
  };

  int result;
  if (any(&Shapes::five))
    result = THREAT_FIVE;
  else if (any(&Shapes::openFour))
    result = THREAT_OPEN_FOUR;
  else if (pair(&Shapes::anyFour, &Shapes::anyFour))
    result = THREAT_DOUBLE_FOUR;
  else if (pair(&Shapes::anyFour, &Shapes::anyOpenThree))
    result = THREAT_FOUR_THREE;
  else if (pair(&Shapes::anyOpenThree, &Shapes::anyOpenThree))
    result = THREAT_DOUBLE_THREE;
  else if (pair(&Shapes::four, &Shapes::openTwo))
    result = THREAT_FOUR_OPEN_TWO;
  else if (pair(&Shapes::four, &Shapes::three))
    result = THREAT_FOUR_CLOSED_THREE;
  else if (pair(&Shapes::four, &Shapes::openOne))
    result = THREAT_FOUR_OPEN_ONE;
  else if (pair(&Shapes::four, &Shapes::two))
    result = THREAT_FOUR_CLOSED_TWO;
  else if (any(&Shapes::four))
    result = THREAT_FOUR;
  else if (pair(&Shapes::openThree, &Shapes::openTwo))
    result = THREAT_OPEN_THREE_OPEN_TWO;
  else if (pair(&Shapes::openThree, &Shapes::three))
    result = THREAT_OPEN_THREE_CLOSED_THREE;
  else if (pair(&Shapes::openThree, &Shapes::openOne))
    result = THREAT_OPEN_THREE_OPEN_ONE;
  else if (pair(&Shapes::openThree, &Shapes::two))
    result = THREAT_OPEN_THREE_CLOSED_TWO;
  else if (any(&Shapes::openThree))
    result = THREAT_OPEN_THREE;
  else if (any(&Shapes::openTwo))
    result = THREAT_OPEN_TWO;
  else if (any(&Shapes::three))
    result = THREAT_CLOSED_THREE;
  else if (any(&Shapes::two))
    result = THREAT_CLOSED_TWO;
  else if (any(&Shapes::openOne))
    result = THREAT_OPEN_ONE;
  else
    result = THREAT_NONE;

  // The square corner ranks above the weak shapes only; it never replaces a
  // four or a three.
  if (result >= THREAT_OPEN_TWO && SquareCorner(board, x, y, c)) result = THREAT_SQUARE_CORNER;
  return result;
}
