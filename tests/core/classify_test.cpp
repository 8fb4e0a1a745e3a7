#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/classify.h"
#include "position.h"

namespace {

// The four lines through a point, each with its backward step; the forward
// step is the opposite one.
enum Dir { V, H, R, F };
constexpr int kBackStep[4][2] = {{0, -1}, {-1, 0}, {1, -1}, {-1, -1}};
const char *const kDirName[4] = {"vertical", "horizontal", "rising", "falling"};

// One line through P, written from its backward end to its forward end:
// * is P, o a stone of the colour rated, x a stone of the other colour,
// . an empty point, | the edge (the test checks that it lies off the board).
// Points not written are empty.
struct Line {
  Dir dir;
  const char *cells;
};

struct ClassCase {
  const char *name;
  std::vector<Line> lines;
  int expected;
  Point p{7, 7};
};

// Each line is read from its backward end: a vertical line from the top, a
// horizontal one from the left, a rising diagonal from its upper right end,
// a falling one from its upper left end. The centre's cases also run with
// every line turned into the next direction, three times over, so that each
// shape is met in all four directions.
const ClassCase kCentreCases[] = {
    // The shapes of one line, and the ladder's pairs of lines.
    {"five", {{H, "oo*oo"}}, THREAT_FIVE},
    {"five closed at both ends", {{H, "xoooo*x"}}, THREAT_FIVE},
    {"overline", {{V, "ooo*oo"}}, THREAT_FIVE},
    {"open four", {{H, ".ooo*."}}, THREAT_OPEN_FOUR},
    {"open four beside an open three", {{V, ".o*oo."}, {H, ".oo*."}}, THREAT_OPEN_FOUR},
    {"double four", {{V, "xooo*."}, {H, ".*ooox"}}, THREAT_DOUBLE_FOUR},
    {"double four, across", {{V, "xooo*."}, {R, "xo*oo."}}, THREAT_DOUBLE_FOUR},
    {"two split fours", {{H, "ooo.*"}, {R, "*.ooo"}}, THREAT_DOUBLE_FOUR},
    {"split four behind and a four", {{V, ".oo.*ox"}, {F, "xooo*."}}, THREAT_DOUBLE_FOUR},
    {"four three", {{H, "xooo*."}, {V, ".oo*."}}, THREAT_FOUR_THREE},
    {"split four and split three", {{F, "xoo*.o."}, {H, ".o*.o."}}, THREAT_FOUR_THREE},
    {"double three", {{V, ".oo*."}, {F, ".o*o."}}, THREAT_DOUBLE_THREE},
    {"open three and split three", {{H, ".oo*."}, {R, ".o*.o."}}, THREAT_DOUBLE_THREE},
    {"four and open two", {{V, "xooo*."}, {H, ".o*."}}, THREAT_FOUR_OPEN_TWO},
    {"four and closed three", {{H, "xooo*."}, {R, "xoo*."}}, THREAT_FOUR_CLOSED_THREE},
    {"four and open ones", {{F, ".*ooox"}}, THREAT_FOUR_OPEN_ONE},
    {"four and closed two", {{V, "xooo*."}, {H, "xo*."}, {R, "x*"}, {F, "*x"}}, THREAT_FOUR_CLOSED_TWO},
    {"four alone", {{H, "xooo*."}, {V, "x*"}, {R, "x*x"}, {F, "*x"}}, THREAT_FOUR},
    {"four alone, a stone past its gap", {{R, "xooo*.o"}, {V, "x*"}, {H, "x*"}, {F, "x*"}}, THREAT_FOUR},
    {"open three and open two", {{H, ".oo*."}, {V, ".o*."}}, THREAT_OPEN_THREE_OPEN_TWO},
    {"open three and closed three", {{V, ".oo*."}, {F, "xoo*."}}, THREAT_OPEN_THREE_CLOSED_THREE},
    {"open three and a three closed ahead", {{R, ".o*o."}, {H, ".*oox"}}, THREAT_OPEN_THREE_CLOSED_THREE},
    {"open three and open ones", {{H, ".oo*."}}, THREAT_OPEN_THREE_OPEN_ONE},
    {"open three and closed two",
     {{V, ".oo*."}, {H, "xo*."}, {R, "x*"}, {F, "*x"}},
     THREAT_OPEN_THREE_CLOSED_TWO},
    {"open three alone", {{F, ".oo*."}, {V, "x*"}, {H, "*x"}, {R, "x*"}}, THREAT_OPEN_THREE},
    {"open two", {{H, ".o*."}}, THREAT_OPEN_TWO},
    {"open two alone", {{V, ".*o."}, {H, "x*"}, {R, "*x"}, {F, "x*"}}, THREAT_OPEN_TWO},
    {"two with a stone across the gap", {{H, "o.o*."}}, THREAT_OPEN_TWO},
    {"closed three", {{R, "xoo*."}}, THREAT_CLOSED_THREE},
    {"two closed threes", {{V, "xoo*."}, {H, ".*oox"}}, THREAT_CLOSED_THREE},
    {"closed two", {{F, "xo*."}}, THREAT_CLOSED_TWO},
    {"open one", {}, THREAT_OPEN_ONE},
    {"open one between the opponent's stones", {{H, "x.*.x"}}, THREAT_OPEN_ONE},
    {"nothing", {{V, "x*"}, {H, "*x"}, {R, "x*"}, {F, "*x"}}, THREAT_NONE},
    {"dead two, dead three, dead four", {{V, "xo*x"}, {H, "xoo*x"}, {R, "xo*oox"}, {F, "x*"}}, THREAT_NONE},

    // Stones across a gap. The gapped side is the one with more stones
    // beyond its gap; on a tie, the forward side.
    {"split four alone", {{H, "ooo.*"}}, THREAT_OPEN_ONE},
    {"split open three alone", {{V, "oo.*."}}, THREAT_OPEN_ONE},
    {"one-gap tie, forward far end free", {{H, "xo.o*.o."}, {V, ".oo*."}}, THREAT_DOUBLE_THREE},
    {"one-gap tie, forward far end taken", {{H, ".o.o*.ox"}, {V, ".oo*."}}, THREAT_OPEN_THREE_OPEN_TWO},
    {"split three closed past its gap", {{R, "xo.*o."}, {H, ".oo*."}}, THREAT_OPEN_THREE_OPEN_TWO},
    {"split three, both ends free", {{R, ".o*.o."}, {H, ".oo*."}}, THREAT_DOUBLE_THREE},
    {"split four closed at both ends", {{V, "xoo*.ox"}, {H, ".oo*."}}, THREAT_OPEN_THREE_CLOSED_THREE},
    {"split four with one free end", {{V, "xoo*.o."}, {H, ".oo*."}}, THREAT_FOUR_THREE},
    {"a line's four and three count once", {{F, "o.o*o.o"}}, THREAT_OPEN_THREE_OPEN_ONE},
};

// Points at the board's edges, which close a line as the opponent's stone
// does, and the square corner in its four orientations.
const ClassCase kPlacedCases[] = {
    {"empty top-left corner", {}, THREAT_NONE, {0, 0}},
    {"empty bottom-right corner", {}, THREAT_NONE, {14, 14}},
    {"empty bottom-left corner", {}, THREAT_NONE, {0, 14}},
    {"empty top edge", {}, THREAT_OPEN_ONE, {7, 0}},
    {"empty left edge", {}, THREAT_OPEN_ONE, {0, 7}},
    {"five down from the top edge", {{V, "|oooo*"}}, THREAT_FIVE, {7, 4}},
    {"five from the top-right corner", {{R, "|*oooo"}}, THREAT_FIVE, {14, 0}},
    {"four against the right edge", {{H, ".*ooo|"}}, THREAT_FOUR_OPEN_ONE, {11, 7}},
    {"four against the bottom-left corner", {{R, ".*ooo|"}}, THREAT_FOUR_OPEN_ONE, {3, 11}},
    {"four against the top-left corner", {{F, "|ooo*."}}, THREAT_FOUR_OPEN_ONE, {3, 3}},
    {"four up from the bottom edge", {{V, ".*ooo|"}}, THREAT_FOUR_OPEN_ONE, {7, 11}},
    {"three against the bottom edge", {{V, ".*oo|"}}, THREAT_CLOSED_THREE, {7, 12}},
    {"two against the right edge", {{H, ".*o|"}}, THREAT_CLOSED_TWO, {13, 7}},
    {"split four against the edge", {{H, "|ooo.*."}, {V, "xooo*."}}, THREAT_DOUBLE_FOUR, {4, 7}},
    {"split three against the edge", {{H, "|o.o*."}, {V, ".oo*."}}, THREAT_OPEN_THREE_OPEN_TWO, {3, 7}},
    {"two fours from the corner", {{H, "|*ooo.."}, {V, "|*ooo.."}}, THREAT_DOUBLE_FOUR, {0, 0}},
    {"open three under the top edge", {{V, "|.*oo."}}, THREAT_OPEN_THREE_OPEN_ONE, {7, 1}},

    // The square corner lifts only the classes from open two down.
    {"square corner, down and left", {{H, "o.*"}, {V, "*.o"}, {R, "*o."}}, THREAT_SQUARE_CORNER},
    {"square corner, down and right", {{H, "*.o"}, {V, "*.o"}, {F, "*o."}}, THREAT_SQUARE_CORNER},
    {"square corner, up and right", {{H, "*.o"}, {V, "o.*"}, {R, ".o*"}}, THREAT_SQUARE_CORNER},
    {"square corner, up and left", {{H, "o.*"}, {V, "o.*"}, {F, ".o*"}}, THREAT_SQUARE_CORNER},
    {"square corner over a closed three", {{H, "o.*"}, {V, "*.o"}, {R, "x*oo."}}, THREAT_SQUARE_CORNER},
    {"square corner over a closed two",
     {{H, "|*.o"}, {V, "|*.o"}, {F, "|*o."}},
     THREAT_SQUARE_CORNER,
     {0, 0}},
    {"square corner over nothing", {{H, "|*.o"}, {V, "|*.o"}, {F, "|*oox"}}, THREAT_SQUARE_CORNER, {0, 0}},
    {"square corner and an open three",
     {{H, ".*oo."}, {V, "|*oox"}, {F, "|*oox"}, {R, "|*."}},
     THREAT_OPEN_THREE,
     {5, 0}},
    {"square corner, opponent's neighbour", {{H, "o.*x"}, {V, "*.o"}, {R, "*o."}}, THREAT_OPEN_TWO},
    {"square corner, opponent's far corner", {{H, "o.*"}, {V, "*.o"}, {R, "*ox"}}, THREAT_CLOSED_TWO},
    {"square corner without its centre", {{H, "o.*"}, {V, "*.o"}}, THREAT_OPEN_ONE},
};

// Puts the case's stones on an empty board, the lines turned by `turn`
// directions; false (with a message) when the case does not fit the board.
bool Place(const ClassCase &c, int turn, int colour, std::string &error) {
  ClearPosition();
  for (const Line &line : c.lines) {
    const char *star = std::strchr(line.cells, '*');
    if (star == nullptr) {
      error = "no * in a line";
      return false;
    }
    int dir = (line.dir + turn) % 4;
    int bx = kBackStep[dir][0], by = kBackStep[dir][1];
    int starAt = static_cast<int>(star - line.cells);
    for (int i = 0; line.cells[i] != '\0'; ++i) {
      int back = starAt - i;  // steps backward from P; negative is forward
      int x = c.p.x + back * bx, y = c.p.y + back * by;
      char ch = line.cells[i];
      if ((ch == '|') == OnBoard(x, y)) {
        error = std::string("'") + ch + "' at step " + std::to_string(back) + " of the " + kDirName[dir] +
                " line " + (ch == '|' ? "is on the board" : "is off the board");
        return false;
      }
      if (ch == 'o') board[CellIndex(x, y)] = static_cast<BYTE>(colour);
      if (ch == 'x') board[CellIndex(x, y)] = static_cast<BYTE>(3 - colour);
    }
  }
  return true;
}

void Check(const ClassCase &c, int turns) {
  for (int turn = 0; turn < turns; ++turn)
    for (int colour = 1; colour <= 2; ++colour) {
      std::string error;
      ASSERT_TRUE(Place(c, turn, colour, error)) << c.name << ": " << error;
      EXPECT_EQ(ClassifyPoint(board, c.p.x, c.p.y, colour), c.expected)
          << c.name << ", turned " << turn << ", colour " << colour;
    }
}

TEST(ClassifyPoint, KnownPositions) {
  for (const ClassCase &c : kCentreCases) Check(c, 4);
  for (const ClassCase &c : kPlacedCases) Check(c, 1);
}

TEST(ClassifyPoint, NeverReadsItsOwnCell) {
  SetPosition({{4, 7}, {5, 7}, {6, 7}}, {});
  int before = ClassifyPoint(board, 7, 7, 1);
  board[CellIndex(7, 7)] = 2;  // a caller's stale value must not matter
  EXPECT_EQ(ClassifyPoint(board, 7, 7, 1), before);
}

}  // namespace
