// The master engine's board: stones plus, for every empty point and both
// colours, the shape a stone there would make in each of the four lines.
// Shapes come from a table indexed by the eight neighbours of the point in
// that line, read from the line's word of two bits a point, so a move
// writes four words and refreshes only the empty points within four steps
// of it along its lines; the evaluation sums and the per-shape counts
// follow along, and undo puts back what the move changed from a log.
// Free-style rules: five or more in a row wins.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

constexpr int SIZE = 15;
constexpr int CELLS = SIZE * SIZE;
constexpr int NO_CELL = -1;
// A point that holds neither player's stone but is not free either: the
// old winning lines of a continuous Gomocup game.
constexpr int WALL = 3;

// A player, as the boards given to the engine hold its stones: the first
// player's are 1, the second's 2.
enum Colour : int { FIRST = 1, SECOND = 2 };
constexpr Colour Opponent(Colour c) { return c == FIRST ? SECOND : FIRST; }

// What a stone placed on an empty point makes in one line; o own, x the
// opponent or the edge, * the stone, . empty. Stronger shapes are larger.
enum LineShape : uint8_t {
  LINE_NONE,        // x*x          nothing can come of it
  LINE_ONE,         // ..*..        one stone that can still become an open two
  LINE_TWO,         // xo*...       two that can only become a closed three
  LINE_OPEN_TWO,    // ..o*..       two that can become an open three
  LINE_THREE,       // xoo*..       three that can become a four, not an open one
  LINE_OPEN_THREE,  // .oo*..       three that can become an open four
  LINE_FOUR,        // xooo*.       four: exactly one point makes five
  LINE_OPEN_FOUR,   // .ooo*.       four with two points that make five
  LINE_FIVE,        // oo*oo        five or more
  LINE_SHAPES
};

// What a stone on an empty point makes across its four lines, strongest
// first in meaning (larger value).
enum PointThreat : uint8_t {
  PT_NOTHING,
  PT_SOME_ONE,      // a single stone with room
  PT_SOME_TWO,      // a closed two
  PT_TWO,           // an open two or a closed three
  PT_TWO_TWO,       // two of the above in different lines
  PT_THREE,         // an open three
  PT_THREE_THREE,   // two open threes
  PT_FOUR_ONLY,     // a four and nothing that wins with it
  PT_FOUR_THREE,    // a four and an open three
  PT_WINNING_FOUR,  // an open four or two fours: wins unless the opponent has a four
  PT_MAKES_FIVE,
  PT_KINDS
};

class Position {
 public:
  Position();
  // Empties the board. cells: 225 values, 0 empty, 1 and 2 the players,
  // WALL for a point nobody may play.
  void SetUp(const uint8_t *cells);
  void Play(int cell, int colour);
  void Undo(int cell);

  int At(int cell) const { return stone_[cell]; }
  bool Empty(int cell) const { return stone_[cell] == 0; }
  uint64_t Key() const { return key_; }
  int Stones() const { return stones_; }
  // Stones of either colour within two steps (king or knight-like square).
  int Near(int cell) const { return near_[cell]; }

  LineShape Shape(int colour, int cell, int dir) const {
    return LineShape(shape_[4 * At(colour, cell) + dir]);
  }
  PointThreat Threat(int colour, int cell) const { return PointThreat(threat_[At(colour, cell)]); }
  // The evaluation's worth of an empty point to a colour.
  int Worth(int colour, int cell) const { return worth_[At(colour, cell)]; }
  int TotalWorth(int colour) const { return total_[colour - 1]; }
  // Empty points where a stone of colour would make the threat.
  int Count(int colour, PointThreat t) const { return count_[colour - 1][t]; }
  // Empty points where colour would make at least a four.
  int FourPoints(int colour) const {
    return Count(colour, PT_FOUR_ONLY) + Count(colour, PT_FOUR_THREE) + Count(colour, PT_WINNING_FOUR) +
           Count(colour, PT_MAKES_FIVE);
  }
  // The first empty point (in board order) where colour makes five, or NO_CELL.
  int FivePoint(int colour) const;
  // The first empty point from from on (in board order) where colour's
  // threat is at least least, or CELLS.
  int NextThreat(int colour, int from, PointThreat least) const;
  // A point where colour makes five on a line through cell, or NO_CELL.
  int FivePointNear(int colour, int cell) const;

  // A search of one colour's fours reads little of the other colour, and
  // half of a play's work is that colour's shapes. Focused on a colour,
  // plays keep that colour's shapes, threats, worths and counts in full, of
  // the other colour only where it makes five (Threat, Count and FivePoint
  // of PT_MAKES_FIVE), and neither the sums of the other colour nor the
  // near counts. All of it is right again once every play made while
  // focused is undone, in order. Returns the focus it replaces; 0 is none.
  int Focus(int colour) {
    int was = focus_;
    focus_ = colour;
    return was;
  }

 private:
  // Undo puts back what a play changed from a log rather than working the
  // shapes out again, which took as long as the play itself. Each play is
  // a frame of changes; an undo out of order falls back to working them out
  // and forgets the frames below, whose saved values no longer hold.
  // A change is one point's shape in one line for one colour, packed in
  // 32 bits: the point's combination index before it (bits 0-12), the
  // shape's place in shape_ (13-23), the shape before it (24-27).
  struct Frame {
    int cell;
    int logStart;
    bool counted;  // the play counted in the near counts
    int total[2];
    int count[2][PT_KINDS];
  };
  // There are never more frames than stones on the board.
  static constexpr int MAX_FRAMES = CELLS;
  // A play changes at most one shape per colour at each of the 32 points
  // along its lines.
  static constexpr int MAX_CHANGES = MAX_FRAMES * 64;

  void UndoWorkedOut(int cell);
  int Lift(int cell, bool refresh);
  void AddNear(int cell, int delta);
  unsigned Window(int cell, int dir) const;
  void Refresh(int cell);
  template <bool log, int k>
  [[gnu::always_inline]] uint32_t *Reshape(int cell, int dir, unsigned fresh, uint32_t *end);
  enum Keep { KEEP_BOTH, KEEP_FOCUS, KEEP_FOCUS_AND_FIVES };
  void SetLines(int cell, int value);
  // full: the colour index kept in full when focused.
  template <bool log, Keep keep, int full>
  void RefreshAround(int cell);
  void Leave(int cell);
  void Enter(int cell);

  uint8_t stone_[CELLS];
  // Each direction's lines, two bits a point (see position.cpp).
  uint64_t line_[4][2 * SIZE - 1];
  // A point's state for each colour, at At(colour, cell); its shapes at
  // four times that, plus the direction.
  static int At(int colour, int cell) { return (colour - 1) * CELLS + cell; }
  uint8_t shape_[2 * CELLS * 4];
  // The four shapes of a point as one index into the table of their
  // threat and worth: shape[0] * 729 + shape[1] * 81 + shape[2] * 9 + shape[3].
  uint16_t combo_[2 * CELLS];
  uint8_t threat_[2 * CELLS];
  int16_t worth_[2 * CELLS];
  uint8_t near_[CELLS];
  int total_[2];
  int count_[2][PT_KINDS];
  uint64_t key_;
  int stones_;
  // Both colours' shape of each window key (position.cpp).
  const uint8_t (*shapeByKey_)[2];
  std::unique_ptr<uint32_t[]> log_;
  std::unique_ptr<Frame[]> frames_;
  int focus_ = 0;
  int logSize_ = 0;
  int frameCount_ = 0;
};

// The Zobrist key of the side to move, to join a position's key.
uint64_t SideKey(int colour);

}  // namespace engine
