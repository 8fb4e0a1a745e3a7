#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/classify.h"
#include "core/computer.h"
#include "core/random.h"
#include "position.h"
#include "signature.h"

namespace {

// A second whose first draw after seeding is odd (reading order) or even
// (reverse order), so the visit order of a test is fixed.
long long SecondFor(bool readingOrder) {
  for (long long t = 1000;; ++t) {
    lcg::srand(static_cast<unsigned>(t));
    if ((lcg::rand() % 2 == 1) == readingOrder) return t;
  }
}
long long readingSecond, reverseSecond;
Difficulty difficulty = 2;
long long ReadingClock() { return readingSecond; }
long long ReverseClock() { return reverseSecond; }

class ComputerTest : public testing::Test {
 protected:
  void SetUp() override {
    readingSecond = SecondFor(true);
    reverseSecond = SecondFor(false);
    clockSeconds = ReadingClock;
    difficulty = 2;
  }
};

void ExpectMove(Point got, Point want, const char *what) {
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
}

TEST_F(ComputerTest, OwnFiveBeforeEverything) {
  // Player 2 (the computer) has four; player 1 has four too.
  SetPosition({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {9, 9}}, {{5, 5}, {6, 5}, {7, 5}, {8, 5}});
  for (int level = 0; level < 3; ++level) {
    difficulty = level;
    Point p = ChooseComputerMove(board, 2, difficulty);
    EXPECT_TRUE((p.x == 4 || p.x == 9) && p.y == 5) << "level " << level;
  }
}

TEST_F(ComputerTest, BlocksTheOpponentsFive) {
  SetPosition({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{5, 5}, {9, 9}, {12, 3}});
  for (int level = 0; level < 3; ++level) {
    difficulty = level;
    ExpectMove(ChooseComputerMove(board, 2, difficulty), {4, 0}, "block");
  }
}

TEST_F(ComputerTest, OwnOpenFourBeforeStoppingTheOpponents) {
  // Both sides have an open three; the computer makes its open four.
  SetPosition({{4, 2}, {5, 2}, {6, 2}, {0, 14}}, {{4, 10}, {5, 10}, {6, 10}});
  for (int level = 0; level < 3; ++level) {
    difficulty = level;
    Point p = ChooseComputerMove(board, 2, difficulty);
    EXPECT_EQ(p.y, 10) << "level " << level;
    EXPECT_TRUE(p.x == 3 || p.x == 7) << "level " << level;
  }
}

TEST_F(ComputerTest, AnswerToTheFirstStoneDependsOnVisitOrder) {
  for (int level = 0; level < 3; ++level) {
    difficulty = level;
    SetPosition({{7, 7}}, {});
    clockSeconds = ReadingClock;
    ExpectMove(ChooseComputerMove(board, 2, difficulty), {8, 8}, "reading order");
    clockSeconds = ReverseClock;
    ExpectMove(ChooseComputerMove(board, 2, difficulty), {6, 6}, "reverse order");
  }
}

// The clock read at each draw, in turn: the first for the rows, then one
// for each row's columns; the last value repeats.
std::vector<long long> clockScript;
size_t clockReads;
long long ScriptedClock() { return clockScript[std::min(clockReads++, clockScript.size() - 1)]; }

TEST_F(ComputerTest, EachRowDrawsItsOwnColumnOrder) {
  long long fwd = readingSecond, rev = reverseSecond;
  // After a stone at (7, 7) its eight neighbours tie; the last one visited
  // wins, so the answer shows the order of the rows and of rows 6 to 8.
  struct {
    const char *what;
    std::vector<long long> script;
    Point want;
  } cases[] = {
      {"rows down, columns right", {fwd}, {8, 8}},
      {"rows down, columns left", {fwd, rev}, {6, 8}},
      {"rows up, columns right", {rev, fwd}, {8, 6}},
      {"rows up, columns left", {rev}, {6, 6}},
      // The clock passes a second before the ninth row (row 8 going down,
      // row 6 going up): only the rows from there on turn.
      {"rows down, the last rows' columns left", {fwd, fwd, fwd, fwd, fwd, fwd, fwd, fwd, fwd, rev}, {6, 8}},
      {"rows up, the last rows' columns right", {rev, rev, rev, rev, rev, rev, rev, rev, rev, fwd}, {8, 6}},
      {"rows down, the first rows' columns left", {fwd, rev, rev, rev, rev, rev, rev, rev, rev, fwd}, {8, 8}},
  };
  clockSeconds = ScriptedClock;
  for (int level = 0; level < 3; ++level) {
    difficulty = level;
    for (const auto &c : cases) {
      SetPosition({{7, 7}}, {});
      clockScript = c.script;
      clockReads = 0;
      ExpectMove(ChooseComputerMove(board, 2, difficulty), c.want, c.what);
    }
  }
}

TEST_F(ComputerTest, CornerStoneIsAnsweredDiagonally) {
  for (auto clock : {ReadingClock, ReverseClock}) {
    clockSeconds = clock;
    SetPosition({{0, 0}}, {});
    ExpectMove(ChooseComputerMove(board, 2, difficulty), {1, 1}, "corner");
  }
}

TEST_F(ComputerTest, DifficultyDecidesBetweenFourShapes) {
  // The computer (2) can make two fours, each with one end blocked.
  // A = (4, 3): four in row 3 and an open two in column 4.
  // B = (10, 11): four in column 10 and a single open stone on a diagonal,
  // where player 1 would make an open two with (11, 11).
  SetPosition({{0, 3}, {10, 7}, {11, 11}}, {{1, 3}, {2, 3}, {3, 3}, {4, 4}, {10, 8}, {10, 9}, {10, 10}});
  ASSERT_EQ(ClassifyPoint(board, 4, 3, 2), THREAT_FOUR_OPEN_TWO);
  ASSERT_EQ(ClassifyPoint(board, 4, 3, 1), THREAT_OPEN_ONE);
  ASSERT_EQ(ClassifyPoint(board, 10, 11, 2), THREAT_FOUR_OPEN_ONE);
  ASSERT_EQ(ClassifyPoint(board, 10, 11, 1), THREAT_OPEN_TWO);
  // Difficulty 2 ranks the shapes apart: A has lo 10, B lo 12.
  difficulty = 2;
  ExpectMove(ChooseComputerMove(board, 2, difficulty), {4, 3}, "difficulty 2");
  // Difficulty 0 merges them (lo 10 both); B's opponent number is smaller.
  difficulty = 0;
  ExpectMove(ChooseComputerMove(board, 2, difficulty), {10, 11}, "difficulty 0");
}

TEST_F(ComputerTest, LastEmptyPoint) {
  ClearPosition();
  FillWithoutFive();
  board[CellIndex(6, 9)] = 0;
  SyncHistory();
  ExpectMove(ChooseComputerMove(board, game.currentPlayer, difficulty), {6, 9}, "only point");
}

// Each difficulty's two tables, as rows of threat classes: own and
// opponent's priority at difficulty 2, then 1, then 0.
constexpr int kPriorityTable[21][6] = {
    {0, 1, 0, 1, 0, 1},       {2, 3, 2, 3, 2, 3},       {4, 6, 4, 6, 4, 6},       {5, 7, 5, 7, 5, 7},
    {8, 9, 8, 9, 8, 9},       {10, 21, 10, 15, 10, 12}, {11, 22, 10, 15, 10, 12}, {12, 23, 10, 15, 10, 12},
    {13, 24, 11, 16, 10, 12}, {14, 25, 11, 16, 10, 12}, {15, 26, 11, 16, 10, 12}, {16, 27, 12, 17, 11, 13},
    {17, 28, 13, 18, 11, 13}, {18, 29, 14, 19, 11, 13}, {19, 30, 14, 19, 11, 13}, {20, 31, 14, 19, 11, 13},
    {32, 33, 20, 21, 14, 15}, {34, 35, 22, 23, 16, 17}, {36, 37, 24, 25, 18, 19}, {38, 39, 26, 27, 20, 21},
    {40, 41, 28, 29, 22, 23},
};

TEST(MovePriority, TablesOfEveryDifficulty) {
  for (int threat = 0; threat <= THREAT_NONE; ++threat)
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(OwnPriority(level, threat), kPriorityTable[threat][2 * (2 - level)])
          << "own, difficulty " << level << ", class " << threat;
      EXPECT_EQ(OpponentPriority(level, threat), kPriorityTable[threat][2 * (2 - level) + 1])
          << "opponent, difficulty " << level << ", class " << threat;
    }
}

// The moves chosen in the benchmark's fixed positions, at every difficulty
// with the visit order fixed: any change of the computer's play changes it.
TEST(ComputerSignature, MatchesTheKnownValue) {
  std::string first;
  EXPECT_EQ(MoveSignature(&first), 0xa02d9a7bd98fc235ull) << "first moves:" << first;
}

}  // namespace
