/*
 * Checks five-in-a-row detection and the full-board test on the shared global board. Each test
 * clears or sets that board before its first check, so none depends on what another left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "position.h"

namespace {

struct FiveCase {
  const char *name;
  std::vector<Point> stones;
  int player;
  bool five;
};

// Six in a row counts as a five. The edge and corner lines catch a scan that stops one cell short.
const FiveCase kFiveCases[] = {
    {"top edge, centred on (12, 0)", {{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}}, 2, true},
    {"rising diagonal to the corner", {{0, 14}, {1, 13}, {2, 12}, {3, 11}, {4, 10}}, 1, true},
    {"falling diagonal to the corner", {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}}, 1, true},
    {"left edge, vertical", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, 2, true},
    {"bottom edge", {{0, 14}, {1, 14}, {2, 14}, {3, 14}, {4, 14}}, 1, true},
    {"six in a row", {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}}, 1, true},
    {"four only", {{3, 5}, {4, 5}, {5, 5}, {6, 5}}, 1, false},
    {"five with a gap", {{3, 5}, {4, 5}, {5, 5}, {7, 5}, {8, 5}}, 1, false},
    {"bent line", {{3, 5}, {4, 5}, {5, 5}, {6, 6}, {7, 6}}, 1, false},
};

TEST(FindFive, Lines) {
  for (const FiveCase &c : kFiveCases) {
    ClearPosition();
    // Only the cells are written; the history stays empty, since FindFive is handed just the
    // board.
    for (Point p : c.stones) board[CellIndex(p.x, p.y)] = static_cast<BYTE>(c.player);
    EXPECT_EQ(FindFive(board), c.five) << c.name;
  }
}

TEST(FindFive, MixedColoursAreNoLine) {
  // Ignoring colour, x = 3 to 7 would be five.
  SetPosition({{3, 5}, {4, 5}, {6, 5}, {7, 5}}, {{5, 5}});
  EXPECT_FALSE(FindFive(board));
}

TEST(Rules, EmptyAndFullBoards) {
  ClearPosition();
  EXPECT_FALSE(FindFive(board));
  EXPECT_FALSE(IsBoardFull(board));
  FillWithoutFive();
  EXPECT_TRUE(IsBoardFull(board));
  EXPECT_FALSE(FindFive(board));
  // Emptying the far corner catches a scan that ends early.
  board[CellIndex(14, 14)] = 0;
  EXPECT_FALSE(IsBoardFull(board));
}

}  // namespace
