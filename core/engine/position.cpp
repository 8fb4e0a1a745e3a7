#include "core/engine/position.h"

#include <cstring>

#include "core/engine/params.h"

namespace engine {
namespace {

const int DX[4] = {1, 0, 1, 1};
const int DY[4] = {0, 1, 1, -1};

// A line window is the eight points at offsets -4..-1 and 1..4 around the
// point; slot k holds offset OFFSETS[k], two bits each in a 16-bit key:
// 0 empty, 1 and 2 the players, 3 the edge or a wall.
const int OFFSETS[8] = {-4, -3, -2, -1, 1, 2, 3, 4};
int Slot(int offset) { return offset < 0 ? offset + 4 : offset + 3; }

enum WindowCell { W_EMPTY, W_OWN, W_BLOCKED };

// Length of the run of own stones through the middle of a nine-point window.
int RunThroughMiddle(const int *w) {
  int n = 1;
  for (int i = 3; i >= 0 && w[i] == W_OWN; --i) ++n;
  for (int i = 5; i < 9 && w[i] == W_OWN; ++i) ++n;
  return n;
}

// The shape of a window whose middle holds an own stone, found by trying
// the empty points: a four has points that make five, a three has points
// that make a four, and so on down. Memoised by the window's base-3 index.
struct ShapeTables {
  uint8_t byWindow[6561];
  bool known[6561];
  // Both colours' shapes of a window side by side: one cache line a lookup.
  uint8_t byKey[65536][2];

  static int Index(const int *w) {
    int idx = 0;
    for (int i = 8; i >= 0; --i)
      if (i != 4) idx = idx * 3 + w[i];
    return idx;
  }

  int Classify(int *w) {
    int idx = Index(w);
    if (known[idx]) return byWindow[idx];
    int shape = LINE_NONE;
    if (RunThroughMiddle(w) >= 5) {
      shape = LINE_FIVE;
    } else {
      int fivePoints = 0;
      for (int i = 0; i < 9; ++i)
        if (w[i] == W_EMPTY) {
          w[i] = W_OWN;
          if (RunThroughMiddle(w) >= 5) ++fivePoints;
          w[i] = W_EMPTY;
        }
      if (fivePoints >= 2) {
        shape = LINE_OPEN_FOUR;
      } else if (fivePoints == 1) {
        shape = LINE_FOUR;
      } else {
        for (int i = 0; i < 9; ++i)
          if (w[i] == W_EMPTY) {
            w[i] = W_OWN;
            int next = Classify(w);
            w[i] = W_EMPTY;
            int weaker = next == LINE_OPEN_FOUR    ? LINE_OPEN_THREE
                         : next == LINE_FOUR       ? LINE_THREE
                         : next == LINE_OPEN_THREE ? LINE_OPEN_TWO
                         : next == LINE_THREE      ? LINE_TWO
                         : next == LINE_OPEN_TWO   ? LINE_ONE
                                                   : LINE_NONE;
            if (weaker > shape) shape = weaker;
          }
      }
    }
    known[idx] = true;
    byWindow[idx] = static_cast<uint8_t>(shape);
    return shape;
  }

  ShapeTables() {
    std::memset(known, 0, sizeof known);
    for (int colour = 1; colour <= 2; ++colour)
      for (int key = 0; key < 65536; ++key) {
        int w[9];
        w[4] = W_OWN;
        for (int k = 0; k < 8; ++k) {
          int v = (key >> (2 * k)) & 3;
          w[OFFSETS[k] + 4] = v == 0 ? W_EMPTY : v == colour ? W_OWN : W_BLOCKED;
        }
        byKey[key][colour - 1] = static_cast<uint8_t>(Classify(w));
      }
  }
};

const ShapeTables &Shapes() {
  static const ShapeTables tables;
  return tables;
}
// Built before main, so the search never meets a guard on the hot path.
const ShapeTables *const shapeTables = &Shapes();

struct Geometry {
  int16_t neighbour[CELLS][4][9];  // [offset + 4], NO_CELL off the board
  uint16_t edgeKey[CELLS][4];      // the window of an empty board: edges only
  Geometry() {
    for (int c = 0; c < CELLS; ++c)
      for (int d = 0; d < 4; ++d) {
        edgeKey[c][d] = 0;
        for (int off = -4; off <= 4; ++off) {
          int x = c % SIZE + off * DX[d], y = c / SIZE + off * DY[d];
          bool on = x >= 0 && x < SIZE && y >= 0 && y < SIZE;
          neighbour[c][d][off + 4] = static_cast<int16_t>(on ? y * SIZE + x : NO_CELL);
          if (!on) edgeKey[c][d] |= static_cast<uint16_t>(3 << (2 * Slot(off)));
        }
      }
  }
};

const Geometry &Geo() {
  static const Geometry g;
  return g;
}

uint64_t SplitMix(uint64_t &s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct Keys {
  uint64_t stone[4][CELLS];
  uint64_t side[3];
  Keys() {
    uint64_t s = 20240601;
    for (auto &row : stone)
      for (uint64_t &k : row) k = SplitMix(s);
    for (uint64_t &k : side) k = SplitMix(s);
  }
};

const Keys &ZKeys() {
  static const Keys k;
  return k;
}

PointThreat CombineSlow(const uint8_t *s) {
  int five = 0, open4 = 0, four = 0, open3 = 0, two = 0, weak2 = 0, one = 0;
  for (int d = 0; d < 4; ++d) switch (s[d]) {
      case LINE_FIVE: ++five; break;
      case LINE_OPEN_FOUR:
        ++open4;
        ++four;
        break;
      case LINE_FOUR: ++four; break;
      case LINE_OPEN_THREE: ++open3; break;
      case LINE_THREE:
      case LINE_OPEN_TWO: ++two; break;
      case LINE_TWO: ++weak2; break;
      case LINE_ONE: ++one; break;
      default: break;
    }
  if (five) return PT_MAKES_FIVE;
  if (open4 || four >= 2) return PT_WINNING_FOUR;
  if (four) return open3 ? PT_FOUR_THREE : PT_FOUR_ONLY;
  if (open3 >= 2) return PT_THREE_THREE;
  if (open3) return PT_THREE;
  if (two >= 2) return PT_TWO_TWO;
  if (two) return PT_TWO;
  if (weak2) return PT_SOME_TWO;
  if (one) return PT_SOME_ONE;
  return PT_NOTHING;
}

// The threat and the worth of every combination of four line shapes.
struct Combinations {
  uint8_t threat[6561];
  int16_t worth[6561];
  Combinations() {
    for (int i = 0; i < 6561; ++i) {
      uint8_t s[4] = {uint8_t(i / 729), uint8_t(i / 81 % 9), uint8_t(i / 9 % 9), uint8_t(i % 9)};
      threat[i] = CombineSlow(s);
      worth[i] = static_cast<int16_t>(SHAPE_WORTH[s[0]] + SHAPE_WORTH[s[1]] + SHAPE_WORTH[s[2]] +
                                      SHAPE_WORTH[s[3]] + PT_BONUS[threat[i]]);
    }
  }
};
const Combinations combinations;

inline int CombinationIndex(const uint8_t *s) { return s[0] * 729 + s[1] * 81 + s[2] * 9 + s[3]; }

}  // namespace

uint64_t SideKey(int colour) { return ZKeys().side[colour]; }

Position::Position() : log_(new Change[MAX_CHANGES]), frames_(new Frame[MAX_FRAMES]) {
  uint8_t empty[CELLS] = {};
  SetUp(empty);
}

void Position::SetUp(const uint8_t *cells) {
  const Geometry &g = Geo();
  std::memset(stone_, 0, sizeof stone_);
  std::memset(near_, 0, sizeof near_);
  std::memcpy(lineKey_, g.edgeKey, sizeof lineKey_);
  std::memset(total_, 0, sizeof total_);
  std::memset(count_, 0, sizeof count_);
  key_ = 0;
  stones_ = 0;
  logSize_ = 0;
  frameCount_ = 0;
  for (int c = 0; c < CELLS; ++c) {
    for (int colour = 0; colour < 2; ++colour) {
      threat_[colour][c] = PT_NOTHING;
      worth_[colour][c] = 0;
    }
    Enter(c);
    Refresh(c);
  }
  for (int c = 0; c < CELLS; ++c)
    if (cells[c] >= 1 && cells[c] <= 3) Play(c, cells[c]);
}

// The point stops (Leave) or starts (Enter) counting as an empty point in
// the sums and counts.
void Position::Leave(int cell) {
  for (int k = 0; k < 2; ++k) {
    total_[k] -= worth_[k][cell];
    --count_[k][threat_[k][cell]];
  }
}

void Position::Enter(int cell) {
  for (int k = 0; k < 2; ++k) {
    total_[k] += worth_[k][cell];
    ++count_[k][threat_[k][cell]];
  }
}

void Position::RefreshLine(int cell, int d) {
  const uint8_t *both = shapeTables->byKey[lineKey_[cell][d]];
  for (int k = 0; k < 2; ++k) {
    uint8_t *s = shape_[k][cell];
    uint8_t fresh = both[k];
    if (fresh == s[d]) continue;
    if (logging_)
      log_[logSize_++] = Change{static_cast<int16_t>(cell), static_cast<uint8_t>(k * 4 + d), s[d],
                                threat_[k][cell], worth_[k][cell]};
    s[d] = fresh;
    int idx = CombinationIndex(s);
    int th = combinations.threat[idx], w = combinations.worth[idx];
    total_[k] += w - worth_[k][cell];
    --count_[k][threat_[k][cell]];
    ++count_[k][th];
    threat_[k][cell] = static_cast<uint8_t>(th);
    worth_[k][cell] = static_cast<int16_t>(w);
  }
}

void Position::Refresh(int cell) {
  const ShapeTables &t = Shapes();
  Leave(cell);
  for (int k = 0; k < 2; ++k) {
    uint8_t *s = shape_[k][cell];
    for (int d = 0; d < 4; ++d) s[d] = t.byKey[lineKey_[cell][d]][k];
    int idx = CombinationIndex(s);
    threat_[k][cell] = combinations.threat[idx];
    worth_[k][cell] = combinations.worth[idx];
  }
  Enter(cell);
}

void Position::Play(int cell, int colour) {
  const Geometry &g = Geo();
  Frame &f = frames_[frameCount_++];
  f.cell = cell;
  f.logStart = logSize_;
  std::memcpy(f.total, total_, sizeof total_);
  std::memcpy(f.count, count_, sizeof count_);
  logging_ = true;
  Leave(cell);
  stone_[cell] = static_cast<uint8_t>(colour);
  ++stones_;
  key_ ^= ZKeys().stone[colour][cell];
  for (int d = 0; d < 4; ++d)
    for (int off = -4; off <= 4; ++off) {
      int q = g.neighbour[cell][d][off + 4];
      if (off == 0 || q == NO_CELL) continue;
      lineKey_[q][d] = static_cast<uint16_t>(lineKey_[q][d] | (colour << (2 * Slot(-off))));
      if (stone_[q] == 0) RefreshLine(q, d);
    }
  logging_ = false;
  if (colour != WALL) AddNear(cell, 1);
}

void Position::Undo(int cell) {
  if (frameCount_ == 0 || frames_[frameCount_ - 1].cell != cell) {
    frameCount_ = logSize_ = 0;
    UndoWorkedOut(cell);
    return;
  }
  const Frame &f = frames_[--frameCount_];
  int colour = Lift(cell, false);
  while (logSize_ > f.logStart) {
    const Change ch = log_[--logSize_];
    int k = ch.colourAndDir >> 2, q = ch.cell;
    shape_[k][q][ch.colourAndDir & 3] = ch.shape;
    threat_[k][q] = ch.threat;
    worth_[k][q] = ch.worth;
  }
  // The sums and counts as they were before the play, the point itself
  // counted again as empty. Nothing refreshed its own shapes while it was
  // taken, and every play since has been undone: they are as they were.
  std::memcpy(total_, f.total, sizeof total_);
  std::memcpy(count_, f.count, sizeof count_);
  if (colour != WALL) AddNear(cell, -1);
}

void Position::UndoWorkedOut(int cell) {
  int colour = Lift(cell, true);
  // The point's own lines were not kept up while it was taken.
  Enter(cell);
  Refresh(cell);
  if (colour != WALL) AddNear(cell, -1);
}

// Takes the stone off the board and out of its neighbours' line windows,
// working their shapes out again when refresh is set; returns its colour.
int Position::Lift(int cell, bool refresh) {
  const Geometry &g = Geo();
  int colour = stone_[cell];
  stone_[cell] = 0;
  --stones_;
  key_ ^= ZKeys().stone[colour][cell];
  for (int d = 0; d < 4; ++d)
    for (int off = -4; off <= 4; ++off) {
      int q = g.neighbour[cell][d][off + 4];
      if (off == 0 || q == NO_CELL) continue;
      lineKey_[q][d] = static_cast<uint16_t>(lineKey_[q][d] & ~(3 << (2 * Slot(-off))));
      if (refresh && stone_[q] == 0) RefreshLine(q, d);
    }
  return colour;
}

void Position::AddNear(int cell, int delta) {
  int x = cell % SIZE, y = cell / SIZE;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      int nx = x + dx, ny = y + dy;
      if (nx >= 0 && nx < SIZE && ny >= 0 && ny < SIZE)
        near_[ny * SIZE + nx] = static_cast<uint8_t>(near_[ny * SIZE + nx] + delta);
    }
}

int Position::FivePoint(int colour) const {
  if (Count(colour, PT_MAKES_FIVE) == 0) return NO_CELL;
  for (int c = 0; c < CELLS; ++c)
    if (stone_[c] == 0 && threat_[colour - 1][c] == PT_MAKES_FIVE) return c;
  return NO_CELL;
}

int Position::FivePointNear(int colour, int cell) const {
  const Geometry &g = Geo();
  for (int d = 0; d < 4; ++d)
    for (int off = -4; off <= 4; ++off) {
      int q = g.neighbour[cell][d][off + 4];
      if (off != 0 && q != NO_CELL && stone_[q] == 0 && shape_[colour - 1][q][d] == LINE_FIVE) return q;
    }
  return NO_CELL;
}

}  // namespace engine
