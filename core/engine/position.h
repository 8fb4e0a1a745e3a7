// The master engine's board: stones plus, for every empty point and both
// colours, the shape a stone there would make in each of the four lines.
// Shapes come from a table indexed by the eight neighbours of the point in
// that line, so a move only has to refresh the 32 points within four steps
// of it along its lines; the evaluation sums and the per-shape counts follow
// along, and undo is the same walk backwards. Free-style rules: five or more
// in a row wins.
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

  LineShape Shape(int colour, int cell, int dir) const { return LineShape(shape_[colour - 1][cell][dir]); }
  PointThreat Threat(int colour, int cell) const { return PointThreat(threat_[colour - 1][cell]); }
  // The evaluation's worth of an empty point to a colour.
  int Worth(int colour, int cell) const { return worth_[colour - 1][cell]; }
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
  // A point where colour makes five on a line through cell, or NO_CELL.
  int FivePointNear(int colour, int cell) const;

 private:
  // Undo puts back what a play changed from a log rather than working the
  // shapes out again, which took as long as the play itself. Each play is
  // a frame of changes; an undo out of order falls back to working them out
  // and forgets the frames below, whose saved values no longer hold.
  struct Change {
    int16_t cell;
    uint8_t colourAndDir;  // colour index * 4 + direction
    uint8_t shape;
    uint8_t threat;
    int16_t worth;
  };
  struct Frame {
    int cell;
    int logStart;
    int total[2];
    int count[2][PT_KINDS];
  };
  // There are never more frames than stones on the board.
  static constexpr int MAX_FRAMES = CELLS;
  // A play changes at most one shape per colour in each of the 32 lines.
  static constexpr int MAX_CHANGES = MAX_FRAMES * 64;

  void UndoWorkedOut(int cell);
  int Lift(int cell, bool refresh);
  void AddNear(int cell, int delta);
  void Refresh(int cell);
  void RefreshLine(int cell, int dir);
  void Leave(int cell);
  void Enter(int cell);

  uint8_t stone_[CELLS];
  uint16_t lineKey_[CELLS][4];
  uint8_t shape_[2][CELLS][4];
  uint8_t threat_[2][CELLS];
  int16_t worth_[2][CELLS];
  uint8_t near_[CELLS];
  int total_[2];
  int count_[2][PT_KINDS];
  uint64_t key_;
  int stones_;
  std::unique_ptr<Change[]> log_;
  std::unique_ptr<Frame[]> frames_;
  int logSize_ = 0;
  int frameCount_ = 0;
  bool logging_ = false;
};

// The Zobrist key of the side to move, to join a position's key.
uint64_t SideKey(int colour);

}  // namespace engine
