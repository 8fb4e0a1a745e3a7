#include "core/engine/position.h"

#include <cstring>

#include "core/engine/params.h"

namespace engine {
namespace {

// A line window is the eight points at offsets -4..-1 and 1..4 around the
// point; slot k holds offset OFFSETS[k], two bits each in a 16-bit key:
// 0 empty, 1 and 2 the players, 3 the edge or a wall.
const int OFFSETS[8] = {-4, -3, -2, -1, 1, 2, 3, 4};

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

// Built by the first position made, not before main: the game shows its
// first frame without it. A position keeps a pointer to it, so the search
// never meets the guard on its hot path.
const ShapeTables &Shapes() {
  static const ShapeTables tables;
  return tables;
}

// The board as lines: each of the four directions' lines is one word of
// two bits a point (0 empty, 1 and 2 the players, 3 a wall), with four
// points of edge (3) before its first point and after its last. A point's
// window in a line is then a shift of its line's word, and a play writes
// four words instead of the 32 windows around it.
constexpr int LINES = 2 * SIZE - 1;
constexpr int PAD = 4;
// From a point to the next one along each direction: across, down, down
// to the right, up to the right.
const int STEP[4] = {1, SIZE, SIZE + 1, 1 - SIZE};

struct Geometry {
  uint8_t line[CELLS][4];
  uint8_t shift[CELLS][4];       // twice the point's place in its line's word
  uint64_t emptyLine[4][LINES];  // every line of an empty board
  int16_t near[CELLS][25];       // the points within two steps (king or knight-like)
  uint8_t nearCount[CELLS];
  Geometry() {
    for (auto &dir : emptyLine)
      for (uint64_t &w : dir) w = ~uint64_t(0);
    for (int c = 0; c < CELLS; ++c) {
      int x = c % SIZE, y = c / SIZE;
      const int lineOf[4] = {y, x, x - y + SIZE - 1, x + y};
      const int placeOf[4] = {x, y, x, x};
      for (int d = 0; d < 4; ++d) {
        line[c][d] = static_cast<uint8_t>(lineOf[d]);
        shift[c][d] = static_cast<uint8_t>(2 * (placeOf[d] + PAD));
        emptyLine[d][lineOf[d]] &= ~(uint64_t(3) << shift[c][d]);
      }
      nearCount[c] = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < SIZE && ny >= 0 && ny < SIZE)
            near[c][nearCount[c]++] = static_cast<int16_t>(ny * SIZE + nx);
        }
    }
  }
};

const Geometry &Geo() {
  static const Geometry g;
  return g;
}
const Geometry *const geometry = &Geo();

// The window key (see OFFSETS) of the point at shift in a line's word: the
// eight points around it, the point itself left out.
inline unsigned WindowKey(uint64_t word, int shift) {
  unsigned w = static_cast<unsigned>(word >> (shift - 2 * PAD));
  return (w & 0xFF) | ((w >> 2) & 0xFF00);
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

// The threat and the worth of every combination of four line shapes, by
// the index s0 * 729 + s1 * 81 + s2 * 9 + s3; side by side, as one load.
struct PointValue {
  int16_t worth;
  uint8_t threat;
};
const int POWER9[4] = {729, 81, 9, 1};

struct Combinations {
  PointValue of[6561];
  Combinations() {
    for (int i = 0; i < 6561; ++i) {
      uint8_t s[4] = {uint8_t(i / 729), uint8_t(i / 81 % 9), uint8_t(i / 9 % 9), uint8_t(i % 9)};
      of[i].threat = CombineSlow(s);
      of[i].worth = static_cast<int16_t>(SHAPE_WORTH[s[0]] + SHAPE_WORTH[s[1]] + SHAPE_WORTH[s[2]] +
                                         SHAPE_WORTH[s[3]] + PT_BONUS[of[i].threat]);
    }
  }
};
const Combinations combinations;

}  // namespace

uint64_t SideKey(int colour) { return ZKeys().side[colour]; }

Position::Position()
    : shapeByKey_(Shapes().byKey), log_(new uint32_t[MAX_CHANGES]), frames_(new Frame[MAX_FRAMES]) {
  uint8_t empty[CELLS] = {};
  SetUp(empty);
}

void Position::SetUp(const uint8_t *cells) {
  std::memset(stone_, 0, sizeof stone_);
  std::memset(near_, 0, sizeof near_);
  std::memcpy(line_, geometry->emptyLine, sizeof line_);
  std::memset(total_, 0, sizeof total_);
  std::memset(count_, 0, sizeof count_);
  key_ = 0;
  stones_ = 0;
  focus_ = 0;
  logSize_ = 0;
  frameCount_ = 0;
  for (int c = 0; c < CELLS; ++c) {
    for (int at = c; at < 2 * CELLS; at += CELLS) {
      combo_[at] = 0;
      threat_[at] = PT_NOTHING;
      worth_[at] = 0;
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
    total_[k] -= worth_[k * CELLS + cell];
    --count_[k][threat_[k * CELLS + cell]];
  }
}

void Position::Enter(int cell) {
  for (int k = 0; k < 2; ++k) {
    total_[k] += worth_[k * CELLS + cell];
    ++count_[k][threat_[k * CELLS + cell]];
  }
}

unsigned Position::Window(int cell, int d) const {
  const Geometry &g = *geometry;
  return WindowKey(line_[d][g.line[cell][d]], g.shift[cell][d]);
}

// The shape in line d of colour index k's point cell becomes fresh;
// what changed goes to the log at end (when log is set), and the log's new
// end comes back. Only what changed is worked out again: the combination
// index moves by the shape's step, and the sums and counts by the
// difference of the two combinations.
template <bool log, int k>
inline uint32_t *Position::Reshape(int cell, int d, unsigned fresh, uint32_t *end) {
  int at = k * CELLS + cell;
  unsigned place = 4 * at + d, old = shape_[place];
  if (fresh == old) return end;
  unsigned was = combo_[at];
  if (log) *end++ = was | place << 13 | old << 24;
  unsigned now = was + (fresh - old) * POWER9[d];
  const PointValue before = combinations.of[was], after = combinations.of[now];
  shape_[place] = static_cast<uint8_t>(fresh);
  combo_[at] = static_cast<uint16_t>(now);
  total_[k] += after.worth - before.worth;
  --count_[k][before.threat];
  ++count_[k][after.threat];
  threat_[at] = after.threat;
  worth_[at] = after.worth;
  return end;
}

void Position::Refresh(int cell) {
  Leave(cell);
  for (int k = 0; k < 2; ++k) {
    int at = k * CELLS + cell, idx = 0;
    for (int d = 0; d < 4; ++d) {
      shape_[4 * at + d] = shapeByKey_[Window(cell, d)][k];
      idx += shape_[4 * at + d] * POWER9[d];
    }
    combo_[at] = static_cast<uint16_t>(idx);
    threat_[at] = combinations.of[idx].threat;
    worth_[at] = combinations.of[idx].worth;
  }
  Enter(cell);
}

// Puts value (a colour, or 0 to lift) at cell in its four lines.
void Position::SetLines(int cell, int value) {
  const Geometry &g = *geometry;
  for (int d = 0; d < 4; ++d) {
    uint64_t &line = line_[d][g.line[cell][d]];
    int shift = g.shift[cell][d];
    line = (line & ~(uint64_t(3) << shift)) | (uint64_t(value) << shift);
  }
}

// Works out again the shapes of the empty points within four steps of
// cell along its lines: both colours', or
// (focused) the focus colour's and the other's fives alone.
template <bool log, Position::Keep keep, int full>
void Position::RefreshAround(int cell) {
  const Geometry &g = *geometry;
  uint32_t *end = log_.get() + logSize_;
  constexpr int other = 1 - full;
  for (int d = 0; d < 4; ++d) {
    uint64_t word = line_[d][g.line[cell][d]];
    int shift = g.shift[cell][d];
    // The empty points of the nine around cell, one bit each at its even
    // place (points off the board read as walls); the middle is cell.
    uint32_t window = static_cast<uint32_t>(word >> (shift - 2 * PAD)) & 0x3FFFF;
    uint32_t empty = ~(window | window >> 1) & 0x15455;
    for (; empty; empty &= empty - 1) {
      int bit = __builtin_ctz(empty), off = bit / 2 - PAD;
      int q = cell + off * STEP[d];
      const uint8_t *both = shapeByKey_[WindowKey(word, shift + 2 * off)];
      if (keep == KEEP_BOTH) {
        end = Reshape<log, 0>(q, d, both[0], end);
        end = Reshape<log, 1>(q, d, both[1], end);
      } else {
        end = Reshape<log, full>(q, d, both[full], end);
        if (keep == KEEP_FOCUS_AND_FIVES && both[other] == LINE_FIVE)
          end = Reshape<log, other>(q, d, LINE_FIVE, end);
      }
    }
  }
  if (log) logSize_ = static_cast<int>(end - log_.get());
}

void Position::Play(int cell, int colour) {
  Frame &f = frames_[frameCount_++];
  f.cell = cell;
  f.logStart = logSize_;
  f.counted = !focus_ && colour != WALL;
  std::memcpy(f.total, total_, sizeof total_);
  std::memcpy(f.count, count_, sizeof count_);
  Leave(cell);
  stone_[cell] = static_cast<uint8_t>(colour);
  ++stones_;
  key_ ^= ZKeys().stone[colour][cell];
  SetLines(cell, colour);
  // Focused, the other colour's shapes change only where its own stone
  // makes it a five: the focus colour's stones cannot take a five point of
  // the other's away but by filling it, and then it leaves the counts.
  if (!focus_)
    RefreshAround<true, KEEP_BOTH, 0>(cell);
  else if (focus_ == FIRST)
    colour == FIRST ? RefreshAround<true, KEEP_FOCUS, 0>(cell)
                    : RefreshAround<true, KEEP_FOCUS_AND_FIVES, 0>(cell);
  else
    colour == SECOND ? RefreshAround<true, KEEP_FOCUS, 1>(cell)
                     : RefreshAround<true, KEEP_FOCUS_AND_FIVES, 1>(cell);
  if (f.counted) AddNear(cell, 1);
}

void Position::Undo(int cell) {
  if (frameCount_ == 0 || frames_[frameCount_ - 1].cell != cell) {
    frameCount_ = logSize_ = 0;
    UndoWorkedOut(cell);
    return;
  }
  const Frame &f = frames_[--frameCount_];
  Lift(cell, false);
  const uint32_t *start = log_.get() + f.logStart;
  for (const uint32_t *at = log_.get() + logSize_; at != start;) {
    uint32_t ch = *--at;
    unsigned combo = ch & 0x1FFF, place = (ch >> 13) & 0x7FF, point = place >> 2;
    const PointValue was = combinations.of[combo];
    shape_[place] = static_cast<uint8_t>(ch >> 24);
    combo_[point] = static_cast<uint16_t>(combo);
    threat_[point] = was.threat;
    worth_[point] = was.worth;
  }
  logSize_ = f.logStart;
  // The sums and counts as they were before the play, the point itself
  // counted again as empty. Nothing refreshed its own shapes while it was
  // taken, and every play since has been undone: they are as they were.
  std::memcpy(total_, f.total, sizeof total_);
  std::memcpy(count_, f.count, sizeof count_);
  if (f.counted) AddNear(cell, -1);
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
  int colour = stone_[cell];
  stone_[cell] = 0;
  --stones_;
  key_ ^= ZKeys().stone[colour][cell];
  SetLines(cell, 0);
  if (refresh) RefreshAround<false, KEEP_BOTH, 0>(cell);
  return colour;
}

void Position::AddNear(int cell, int delta) {
  const Geometry &g = *geometry;
  for (int i = 0; i < g.nearCount[cell]; ++i)
    near_[g.near[cell][i]] = static_cast<uint8_t>(near_[g.near[cell][i]] + delta);
}

int Position::FivePoint(int colour) const {
  if (Count(colour, PT_MAKES_FIVE) == 0) return NO_CELL;
  int c = NextThreat(colour, 0, PT_MAKES_FIVE);
  return c < CELLS ? c : NO_CELL;
}

// Eight threats at a time: a byte of at least least reaches its top bit
// when 128 - least is added (threats are below 16, so no byte carries into
// the next). Most of the board holds none, and a search of fours looks for
// a handful of points on it.
int Position::NextThreat(int colour, int from, PointThreat least) const {
  const uint8_t *threat = threat_ + At(colour, 0);
  const uint64_t add = 0x0101010101010101ull * (0x80u - least), tops = 0x8080808080808080ull;
  int c = from;
  for (; c + 8 <= CELLS; c += 8) {
    uint64_t eight;
    std::memcpy(&eight, threat + c, sizeof eight);
    if (((eight + add) & tops) == 0) continue;
    for (int i = c; i < c + 8; ++i)
      if (threat[i] >= least && stone_[i] == 0) return i;
  }
  for (; c < CELLS; ++c)
    if (threat[c] >= least && stone_[c] == 0) return c;
  return CELLS;
}

int Position::FivePointNear(int colour, int cell) const {
  const Geometry &g = *geometry;
  for (int d = 0; d < 4; ++d) {
    uint64_t word = line_[d][g.line[cell][d]];
    int shift = g.shift[cell][d];
    for (int off = -4; off <= 4; ++off) {
      int q = cell + off * STEP[d];
      if (off != 0 && ((word >> (shift + 2 * off)) & 3) == 0 && Shape(colour, q, d) == LINE_FIVE) return q;
    }
  }
  return NO_CELL;
}

}  // namespace engine
