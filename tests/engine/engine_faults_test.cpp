// Faults of the master engine that play on without crashing: each test here
// fails when one part of the search goes wrong in a way that only weakens
// it (a sign, a bound, a key, a missed move), and every budget is in nodes
// or depth, so no result depends on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/computer.h"
#include "core/engine/search.h"
#include "core/engine/table.h"
#include "tests/engine/referee.h"

using namespace engine;

namespace {

int Cell(const std::string &name) { return (std::stoi(name.substr(1)) - 1) * 15 + (name[0] - 'a'); }

TEST(EngineTable, BoundsSettleOnlyTheirSideOfTheWindow) {
  struct Case {
    Bound bound;
    int stored, depth, alpha, beta;
    bool cuts;
  } cases[] = {
      {BOUND_EXACT, 50, 4, 0, 100, true},   {BOUND_EXACT, 50, 5, 0, 100, false},  // too shallow
      {BOUND_LOWER, 120, 4, 0, 100, true},  {BOUND_LOWER, 80, 4, 0, 100, false},
      {BOUND_LOWER, -20, 4, 0, 100, false}, {BOUND_UPPER, -20, 4, 0, 100, true},
      {BOUND_UPPER, 20, 4, 0, 100, false},  {BOUND_UPPER, 120, 4, 0, 100, false},
      {BOUND_LOWER, 100, 4, 0, 100, true},  {BOUND_UPPER, 0, 4, 0, 100, true},  // at the bounds
  };
  Table table(1 << 16);
  for (const Case &c : cases) {
    Entry &e = table.Slot(77);
    e = Entry{};
    table.Store(e, 77, 4, c.stored, 0, 5, c.bound);
    int score = 0;
    EXPECT_EQ(Table::Cuts(e, 77, c.depth, c.alpha, c.beta, 0, &score), c.cuts)
        << "bound " << int(c.bound) << " score " << c.stored << " depth " << c.depth;
    if (c.cuts) {
      EXPECT_EQ(score, c.stored);
    }
    EXPECT_FALSE(Table::Cuts(e, 78, 0, c.alpha, c.beta, 0, &score)) << "another position's entry";
  }
}

// A search's result, stored and met again with another window, settles
// that window only on the side the first window could prove.
TEST(EngineTable, AStoredResultCutsOnlyWhereItsWindowProvedIt) {
  struct Case {
    int best, alpha, beta;  // the first search
    int alpha2, beta2;      // the second
    bool cuts;
  } cases[] = {
      {150, 0, 100, 0, 140, true},      // failed high: at least 150, above the new beta
      {100, 0, 100, 50, 90, true},      // at beta is failed high too
      {150, 0, 100, 160, 300, false},   // at least 150 says nothing of above 160
      {-50, 0, 100, 10, 200, true},     // failed low: at most -50, below the new alpha
      {-50, 0, 100, -100, -60, false},  // at most -50 says nothing of below -60
      {40, 0, 100, -100, -60, true},    // exact
  };
  Table table(1 << 16);
  for (const Case &c : cases) {
    Entry &e = table.Slot(5);
    e = Entry{};
    table.Store(e, 5, 3, c.best, 0, 1, BoundOf(c.best, c.alpha, c.beta));
    int score = 0;
    EXPECT_EQ(Table::Cuts(e, 5, 3, c.alpha2, c.beta2, 0, &score), c.cuts)
        << c.best << " in (" << c.alpha << ", " << c.beta << ") met with (" << c.alpha2 << ", " << c.beta2
        << ")";
  }
}

TEST(EngineTable, WinsAreKeptAsDistancesFromTheNode) {
  // A five 7 plies below a node met at ply 3 (at ply 10), met again at ply
  // 5: the five is at ply 12 from there. The same for a loss.
  Table table(1 << 16);
  Entry &e = table.Slot(9);
  for (int sign : {1, -1}) {
    table.Store(e, 9, 6, sign * (WIN_SCORE - 10), 3, 5, BOUND_EXACT);
    int score = 0;
    ASSERT_TRUE(Table::Cuts(e, 9, 6, -WIN_SCORE, WIN_SCORE, 5, &score));
    EXPECT_EQ(score, sign * (WIN_SCORE - 12));
    e = Entry{};
  }
  // Ordinary scores are kept as they are.
  table.Store(e, 9, 6, 321, 3, 5, BOUND_EXACT);
  int score = 0;
  ASSERT_TRUE(Table::Cuts(e, 9, 6, -WIN_SCORE, WIN_SCORE, 8, &score));
  EXPECT_EQ(score, 321);
}

TEST(EngineTable, KeyHoldsTheStonesAndTheSideToMove) {
  Position a, b;
  a.Play(Cell("h8"), 1);
  a.Play(Cell("i9"), 2);
  a.Play(Cell("g7"), 1);
  b.Play(Cell("g7"), 1);
  b.Play(Cell("i9"), 2);
  b.Play(Cell("h8"), 1);
  EXPECT_EQ(TableKey(a, 2), TableKey(b, 2));  // the same position by another order
  EXPECT_NE(TableKey(a, 1), TableKey(a, 2));
  b.Undo(Cell("h8"));
  b.Play(Cell("h8"), 2);
  EXPECT_NE(TableKey(a, 2), TableKey(b, 2));
}

// The same stones with the other side to move are another position: a
// table filled searching for X must not change O's search of the board.
// The first search is timed (so the table is kept) but ends by its depth
// long before its time.
TEST(EngineTable, ASearchForOneSideLeavesTheOthersAlone) {
  // No two stones of a colour share a line: the threat searches have
  // nothing to try, and the first search is over in a moment.
  referee::Board b(225, 0);
  for (const char *x : {"h8", "k9"}) b[Cell(x)] = 1;
  for (const char *o : {"i6", "f10"}) b[Cell(o)] = 2;
  Limits lim;
  lim.maxDepth = 4;
  lim.millis = 600000;
  Searcher used, fresh;
  used.Think(b.data(), 1, lim);
  Result after = used.Think(b.data(), 2, lim);
  Result alone = fresh.Think(b.data(), 2, lim);
  EXPECT_EQ(after.move, alone.move);
  EXPECT_EQ(after.score, alone.score);
  EXPECT_EQ(after.nodes, alone.nodes);
}

// Every empty point within two of a stone is a candidate, up to the last
// point of the board; none farther away is.
TEST(EngineMoves, CandidatesAreEveryPointNearAStone) {
  std::vector<std::vector<std::string>> boards = {
      {"X..............", "...............", "...............", "...............", "...............",
       "...............", "...............", ".......O.......", "...............", "...............",
       "...............", "...............", "...............", "...............", "..............X"},
      {"...............", "...............", "...............", "...............", "...............",
       "...............", "...............", "...............", "...............", "...............",
       "...............", "...............", "...............", ".............O.", "............X.."},
  };
  Searcher s(size_t(1) << 20);
  for (const auto &rows : boards) {
    referee::Board b = referee::Parse(rows);
    std::set<int> want;
    for (int c = 0; c < 225; ++c) {
      if (b[c]) continue;
      for (int q = 0; q < 225; ++q)
        if (b[q] && std::abs(q % 15 - c % 15) <= 2 && std::abs(q / 15 - c / 15) <= 2) want.insert(c);
    }
    int moves[CELLS];
    int n = s.Candidates(b.data(), 1, moves);
    std::set<int> got(moves, moves + n);
    EXPECT_EQ(got.size(), static_cast<size_t>(n)) << "a candidate twice";
    EXPECT_EQ(got, want);
    EXPECT_TRUE(got.count(224) || b[224]) << "the last point";
  }
}

TEST(EngineEvaluation, TheStrongerSideScoresAboveZero) {
  // X has two open twos and the centre; O's stones are scattered.
  referee::Board b = referee::Parse({"O..............", "...............", "...............",
                                     "...............", "...............", "...............",
                                     "......XX.......", ".......X.......", "..............O"});
  Limits lim;
  lim.maxDepth = 1;
  Searcher s;
  EXPECT_GT(s.Think(b.data(), 1, lim).score, 0);
  lim.maxDepth = 2;
  EXPECT_LT(s.Think(b.data(), 2, lim).score, 0);
}

// X has two four-three points far apart; O, to move, cannot meet both, and
// X then wins by fours. A search of one ply must see it at its leaves,
// where the only way to is the continuous-four probe.
TEST(EngineSearch, LeavesWithAWinByFoursInHandAreWon) {
  referee::Board b = referee::Parse(
      {"...............", "...............", ".OXXX..........", ".....X.........", ".....X.........",
       "...............", "...............", "...............", "...............", "...............",
       ".........OXXX..", ".............X.", ".............X."});
  Searcher s;
  ASSERT_NE(s.SolveVcf(b.data(), 1, 100000), NO_CELL);
  Limits lim;
  lim.maxDepth = 1;
  Result r = s.Think(b.data(), 2, lim);
  EXPECT_LT(r.score, -WIN_BOUND) << referee::Name(r.move) << " " << r.reason;
}

// The score of a search is the evaluation at the end of its principal
// variation: every node on it was searched with the whole window, so its
// score is exact and comes from one child, down to a leaf. A node that
// takes a move's score from a null-window search (a bound, not a value)
// without searching it again in full breaks the chain. Quiet middle games
// at fixed depths, with no forced win for either side to end the line
// early.
TEST(EngineSearch, ScoreIsTheEvaluationAtTheEndOfThePrincipalVariation) {
  const std::vector<std::vector<std::string>> boards = {
      {"...............", "...............", "...............", "...............", "........XO.....",
       ".......O..X....", ".......X.......", ".......XO......", "......O........", "......XOX......",
       ".........O....."},
      {"...............", "...............", "...............", "........OX.....", "...............",
       "....O...XO.....", ".....X.OX.X....", ".....O.X..O....", "....X...OX.....", ".....O.........",
       "........XO....."},
      {"...............", "...............", "...............", "...............", "..........O....",
       "..........X....", "......O........", ".......XO......", "....X.XO.......", "....OO..X......",
       ".....X........."},
      {"...............", "...............", "...............", "...............", "........XO.....",
       "......XO..X....", "........O......", ".......X.XO....", ".....X..O..X...", "....O.O.X..O...",
       ".........OX...."},
  };
  int checked = 0;
  Searcher s(size_t(4) << 20);
  for (size_t i = 0; i < boards.size(); ++i)
    for (int depth = 3; depth <= 5; ++depth) {
      referee::Board b = referee::Parse(boards[i]);
      Limits lim;
      lim.maxDepth = depth;
      Result r = s.Think(b.data(), 1, lim);
      SCOPED_TRACE("board " + std::to_string(i) + " depth " + std::to_string(depth));
      ASSERT_STREQ(r.reason, "search");
      if (std::abs(r.score) > WIN_BOUND) continue;
      ASSERT_GE(r.pvLength, depth);
      ASSERT_EQ(r.pv[0], r.move);
      int side = 1;
      std::string line;
      for (int k = 0; k < r.pvLength; ++k) {
        ASSERT_EQ(b[r.pv[k]], 0) << line;
        b[r.pv[k]] = static_cast<uint8_t>(side);
        side = 3 - side;
        line += referee::Name(r.pv[k]) + " ";
      }
      int leaf = s.Evaluation(b.data(), side);
      EXPECT_EQ(r.score, side == 1 ? leaf : -leaf) << line;
      ++checked;
    }
  EXPECT_GE(checked, 9);
}

// Level 2 of the game draws its tie-break order from the clock's second.
// Asked once on the board and once on the board turned half round (which
// turns the order round too), between two draws that agree, it answers for
// the ascending order every time: a level 2 with no luck in it.
int SteadyLevelTwo(const referee::Board &b, int side) {
  BYTE board[BOARD_CELLS];
  auto ask = [&](bool turned) {
    for (int c = 0; c < 225; ++c) board[c] = b[turned ? 224 - c : c];
    Point p = ChooseComputerMove(board, side, 2);
    int cell = p.y * 15 + p.x;
    return turned ? 224 - cell : cell;
  };
  // Two equal points, h8's neighbours in row 8: which is taken tells the order.
  referee::Board probe(225, 0);
  probe[Cell("h8")] = 1;
  probe[Cell("a1")] = 2;
  auto order = [&] {
    for (int c = 0; c < 225; ++c) board[c] = probe[c];
    Point p = ChooseComputerMove(board, 2, 2);
    return p.y * 15 + p.x;
  };
  for (;;) {
    int before = order();
    int straight = ask(false), turned = ask(true);
    if (order() != before) continue;
    // Ascending (from a1) finds the first of the equal points first.
    bool ascending = before < Cell("h8");
    return ascending ? straight : turned;
  }
}

// A short match against level 2 at a small node budget, colours swapped:
// the master wins nearly every game (a sound engine loses one in fifty at
// longer budgets). An engine that misjudges its positions (a flipped sign,
// a broken table, a search that misses moves) loses several.
TEST(EngineMatch, BeatsLevelTwoAtAFixedNodeBudget) {
  const int openings[][3] = {{112, 113, 97}, {112, 128, 96}, {112, 113, 126}, {112, 128, 114}};
  Searcher master(size_t(4) << 20);
  int won = 0, games = 0;
  std::string record;
  for (const auto &opening : openings)
    for (int masterSide = 1; masterSide <= 2; ++masterSide) {
      referee::Board b(225, 0);
      for (int i = 0; i < 3; ++i) b[opening[i]] = static_cast<uint8_t>(1 + i % 2);
      int side = 2, winner = 0;
      for (int moves = 3; moves < 225 && !winner; ++moves, side = 3 - side) {
        int m;
        if (side == masterSide) {
          Limits lim;
          lim.nodes = 10000;
          m = master.Think(b.data(), side, lim).move;
        } else {
          m = SteadyLevelTwo(b, side);
        }
        ASSERT_EQ(b[m], 0);
        if (referee::MakesFive(b, m, side)) winner = side;
        b[m] = static_cast<uint8_t>(side);
      }
      ++games;
      won += winner == masterSide;
      record += std::string(winner == masterSide ? "W" : winner ? "L" : "D");
    }
  EXPECT_GE(won, games - 1) << record;
}

}  // namespace
