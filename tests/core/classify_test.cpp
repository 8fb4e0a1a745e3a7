#include <gtest/gtest.h>

#include <vector>

#include "core/classify.h"
#include "position.h"

namespace {

struct ClassCase {
  const char *name;
  std::vector<Point> own, opponent;
  Point p;
  int expected;
};

// Colour 1 is rated; own stones are 1, the opponent's 2.
const ClassCase kCases[] = {
    {"empty centre", {}, {}, {7, 7}, THREAT_OPEN_ONE},
    {"empty corner", {}, {}, {0, 0}, THREAT_NONE},
    {"empty top edge", {}, {}, {7, 0}, THREAT_OPEN_ONE},
    {"five", {{3, 7}, {4, 7}, {5, 7}, {6, 7}}, {}, {7, 7}, THREAT_FIVE},
    {"overline counts as five", {{2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}}, {}, {7, 7}, THREAT_FIVE},
    {"five from both sides", {{5, 7}, {6, 7}, {8, 7}, {9, 7}}, {}, {7, 7}, THREAT_FIVE},
    {"open four", {{4, 7}, {5, 7}, {6, 7}}, {}, {7, 7}, THREAT_OPEN_FOUR},
    {"four with open ones", {{4, 7}, {5, 7}, {6, 7}}, {{3, 7}}, {7, 7}, THREAT_FOUR_OPEN_ONE},
    {"four alone",
     {{4, 7}, {5, 7}, {6, 7}},
     {{3, 7}, {7, 6}, {7, 8}, {6, 6}, {8, 8}, {8, 6}, {6, 8}},
     {7, 7},
     THREAT_FOUR},
    {"double four",
     {{4, 7}, {5, 7}, {6, 7}, {7, 4}, {7, 5}, {7, 6}},
     {{3, 7}, {7, 3}},
     {7, 7},
     THREAT_DOUBLE_FOUR},
    {"four three", {{4, 7}, {5, 7}, {6, 7}, {7, 5}, {7, 6}}, {{3, 7}}, {7, 7}, THREAT_FOUR_THREE},
    {"double three", {{5, 7}, {6, 7}, {7, 5}, {7, 6}}, {}, {7, 7}, THREAT_DOUBLE_THREE},
    {"split four alone", {{3, 7}, {4, 7}, {5, 7}}, {}, {7, 7}, THREAT_OPEN_ONE},
    {"split four and four",
     {{3, 7}, {4, 7}, {5, 7}, {7, 4}, {7, 5}, {7, 6}},
     {{7, 3}},
     {7, 7},
     THREAT_DOUBLE_FOUR},
    {"split four and open three", {{3, 7}, {4, 7}, {5, 7}, {7, 5}, {7, 6}}, {}, {7, 7}, THREAT_FOUR_THREE},
    {"split open three alone", {{5, 7}, {6, 7}}, {}, {8, 7}, THREAT_OPEN_ONE},
    {"two with a stone across the gap", {{4, 7}, {6, 7}}, {}, {7, 7}, THREAT_OPEN_TWO},
    {"open three and open two", {{5, 7}, {6, 7}, {7, 6}}, {}, {7, 7}, THREAT_OPEN_THREE_OPEN_TWO},
    {"closed three", {{5, 7}, {6, 7}}, {{4, 7}}, {7, 7}, THREAT_CLOSED_THREE},
    {"open two", {{6, 7}}, {}, {7, 7}, THREAT_OPEN_TWO},
    {"square corner", {{5, 7}, {6, 8}, {7, 9}}, {}, {7, 7}, THREAT_SQUARE_CORNER},
    {"square corner spoilt by a neighbour", {{5, 7}, {6, 8}, {7, 9}}, {{8, 7}}, {7, 7}, THREAT_OPEN_TWO},
    {"square corner spoilt by the far corner", {{5, 7}, {6, 8}, {7, 9}}, {{5, 9}}, {7, 7}, THREAT_CLOSED_TWO},
    {"four against the edge", {{0, 7}, {1, 7}, {2, 7}}, {}, {3, 7}, THREAT_FOUR_OPEN_ONE},
    {"closed two against the edge", {{0, 0}}, {}, {1, 0}, THREAT_CLOSED_TWO},
    // On the edge the missing neighbour passes: the square at the top-left
    // corner still counts.
    {"square corner on the edge", {{0, 2}, {1, 1}, {2, 0}}, {}, {0, 0}, THREAT_SQUARE_CORNER},
};

TEST(ClassifyPoint, KnownPositions) {
  for (const ClassCase &c : kCases) {
    ClearPosition();
    for (Point p : c.own) board[CellIndex(p.x, p.y)] = 1;
    for (Point p : c.opponent) board[CellIndex(p.x, p.y)] = 2;
    EXPECT_EQ(ClassifyPoint(c.p.x, c.p.y, 1), c.expected) << c.name;
    // The same position with the colours swapped gives the same class.
    for (BYTE &cell : board) cell = cell ? static_cast<BYTE>(3 - cell) : 0;
    EXPECT_EQ(ClassifyPoint(c.p.x, c.p.y, 2), c.expected) << c.name << " (colours swapped)";
  }
}

TEST(ClassifyPoint, NeverReadsItsOwnCell) {
  SetPosition({{4, 7}, {5, 7}, {6, 7}}, {});
  int before = ClassifyPoint(7, 7, 1);
  board[CellIndex(7, 7)] = 2;  // a caller's stale value must not matter
  EXPECT_EQ(ClassifyPoint(7, 7, 1), before);
}

}  // namespace
