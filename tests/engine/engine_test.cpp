// The master engine: its incremental board against a fresh one, its line
// shapes, the tactical suite at a fixed node budget (answers checked by the
// referee, not by the engine), and a signature of its moves.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <string>

#include "core/engine/position.h"
#include "core/engine/search.h"
#include "tests/engine/position_check.h"
#include "tests/engine/referee.h"
#include "tests/engine/tactics_suite.h"

using namespace engine;

namespace {

int Cell(const std::string &name) { return (std::stoi(name.substr(1)) - 1) * 15 + (name[0] - 'a'); }

bool Listed(const char *answers, int cell) {
  std::istringstream in(answers);
  std::string word;
  while (in >> word)
    if (Cell(word) == cell) return true;
  return false;
}

TEST(EnginePosition, PlayAndUndoKeepEverythingAsAFreshSetUp) {
  std::mt19937 gen(5);
  Position p;
  uint8_t cells[CELLS] = {};
  std::vector<int> played;
  for (int step = 0; step < 400; ++step) {
    bool undo = !played.empty() && (gen() % 3 == 0 || played.size() > 60);
    if (undo) {
      // Now and then a stone other than the last one goes.
      size_t at = gen() % 6 == 0 ? gen() % played.size() : played.size() - 1;
      int c = played[at];
      played.erase(played.begin() + static_cast<long>(at));
      p.Undo(c);
      cells[c] = 0;
    } else {
      int c;
      do c = static_cast<int>(gen() % CELLS);
      while (cells[c] != 0);
      int colour = gen() % 11 == 0 ? WALL : 1 + static_cast<int>(played.size() % 2);
      p.Play(c, colour);
      cells[c] = static_cast<uint8_t>(colour);
      played.push_back(c);
    }
    if (step % 7 == 0) ExpectSameAsFresh(p, cells, "step " + std::to_string(step));
  }
  while (!played.empty()) {
    p.Undo(played.back());
    cells[played.back()] = 0;
    played.pop_back();
  }
  ExpectSameAsFresh(p, cells, "emptied");
}

// One line, row 7: what a stone of X at h8 (x = 7) makes there.
TEST(EnginePosition, LineShapesOfOneRow) {
  struct Case {
    const char *row;
    LineShape shape;
  } cases[] = {
      {"...XXXX.XXXX...", LINE_FIVE},  // overline counts: free-style
      {"....XXX.X......", LINE_FIVE},      {".....XX........", LINE_OPEN_THREE},
      {"....OXX........", LINE_THREE},     {"....XX.........", LINE_OPEN_THREE},  // split: .XX.*.
      {"....OX..X......", LINE_THREE},  // split, blocked: OX.*X can only become a four
      {"......X........", LINE_OPEN_TWO},  {"....OXX...O....", LINE_THREE},
      {".....OX........", LINE_TWO},   // closed: can become a closed three at best
      {"....X.X.X......", LINE_FOUR},  // X.X*X: one point makes five
      {"....XXX........", LINE_OPEN_FOUR}, {"...OXXX........", LINE_FOUR},
      {"...X.XX.X......", LINE_OPEN_FOUR},  // X.X*.X: two points make five
      {"...OXXX..O.....", LINE_FOUR},       // OXXX*.O
      {"....OXX.O......", LINE_NONE},       // OXX*.O: no room for five
      {"...............", LINE_ONE},       {"......O..O.....", LINE_NONE},
  };
  for (const Case &c : cases) {
    uint8_t cells[CELLS] = {};
    for (int x = 0; x < 15; ++x) cells[7 * 15 + x] = c.row[x] == 'X' ? 1 : c.row[x] == 'O' ? 2 : 0;
    ASSERT_EQ(cells[7 * 15 + 7], 0) << c.row;
    Position p;
    p.SetUp(cells);
    EXPECT_EQ(p.Shape(1, 7 * 15 + 7, 0), c.shape) << c.row;
  }
}

TEST(EnginePosition, ShapesAtTheEdgeAndAlongDiagonals) {
  // Diagonal a1-e5 (down-right): X at b2, c3, d4; e5 empty. The edge closes
  // the line behind a1.
  referee::Board b =
      referee::Parse({"...............", ".X.............", "..X............", "...X..........."});
  Position p;
  p.SetUp(b.data());
  EXPECT_EQ(p.Shape(1, Cell("e5"), 2), LINE_OPEN_FOUR);  // fives at a1 and f6
  EXPECT_EQ(p.Threat(1, Cell("a1")), PT_FOUR_ONLY);      // against the edge: only e5 makes five
  EXPECT_EQ(p.FivePoint(1), NO_CELL);
  b[Cell("e5")] = 1;
  p.SetUp(b.data());
  EXPECT_EQ(p.Count(1, PT_MAKES_FIVE), 2);  // a1 and f6
  // Anti-diagonal through the bottom-left corner.
  referee::Board c(225, 0);
  for (const char *s : {"b14", "c13", "d12", "e11"}) c[Cell(s)] = 2;
  p.SetUp(c.data());
  EXPECT_EQ(p.Threat(2, Cell("a15")), PT_MAKES_FIVE);
  EXPECT_EQ(p.Threat(2, Cell("f10")), PT_MAKES_FIVE);
  EXPECT_EQ(p.Threat(1, Cell("f10")), PT_SOME_ONE);
}

// Plays out a claimed win: the attacker's engine moves, every one a four
// (for VCF), each answered at the only point that stops it, must end in a
// five. The referee judges every step.
void ExpectVcfPlayOut(const Tactic &t, referee::Board b, long long nodes) {
  Searcher s(size_t(4) << 20);
  int a = t.side, d = 3 - a;
  for (int step = 0; step < 25; ++step) {
    Limits lim;
    lim.nodes = nodes;
    Result r = s.Think(b.data(), a, lim);
    ASSERT_NE(r.move, NO_CELL) << t.name;
    ASSERT_EQ(b[r.move], 0) << t.name;
    if (referee::MakesFive(b, r.move, a)) return;
    b[r.move] = static_cast<uint8_t>(a);
    std::vector<int> fives = referee::FivePoints(b, a);
    ASSERT_FALSE(fives.empty()) << t.name << ": " << referee::Name(r.move) << " at step " << step
                                << " is no four";
    if (fives.size() >= 2) return;  // two fives to stop: won
    ASSERT_TRUE(referee::FivePoints(b, d).empty()) << t.name << ": the defender has a five";
    b[fives[0]] = static_cast<uint8_t>(d);
  }
  FAIL() << t.name << ": no five after 25 fours";
}

// A threat win played out against the engine's own best defence.
void ExpectVctPlayOut(const Tactic &t, referee::Board b, long long nodes) {
  Searcher s(size_t(4) << 20);
  int side = t.side;
  for (int step = 0; step < 40; ++step) {
    Limits lim;
    lim.nodes = nodes;
    Result r = s.Think(b.data(), side, lim);
    ASSERT_NE(r.move, NO_CELL) << t.name;
    ASSERT_EQ(b[r.move], 0) << t.name;
    if (referee::MakesFive(b, r.move, side)) {
      EXPECT_EQ(side, t.side) << t.name << ": the defender won";
      return;
    }
    b[r.move] = static_cast<uint8_t>(side);
    side = 3 - side;
  }
  FAIL() << t.name << ": no five after 40 moves";
}

// The budget is in nodes, so the answers do not depend on the machine.
constexpr long long TACTIC_NODES = 60000;

TEST(EngineTactics, SuiteAtAFixedNodeBudget) {
  for (const Tactic &t : TacticalSuite()) {
    SCOPED_TRACE(t.name);
    referee::Board b = referee::Parse(t.rows);
    switch (t.kind) {
      case TACTIC_MOVE:
      case TACTIC_DEFEND: {
        Searcher s(size_t(4) << 20);
        Limits lim;
        lim.nodes = TACTIC_NODES;
        Result r = s.Think(b.data(), t.side, lim);
        EXPECT_TRUE(Listed(t.answers, r.move))
            << t.name << " played " << referee::Name(r.move) << ", wanted " << t.answers;
        break;
      }
      case TACTIC_VCF: ExpectVcfPlayOut(t, b, TACTIC_NODES); break;
      case TACTIC_VCT: ExpectVctPlayOut(t, b, TACTIC_NODES); break;
    }
  }
}

// On the clock, too, the root keeps only the moves that stop the opponent's
// continuous fours: where a single one does, it is played at once, without
// waiting for the search to find it. The time is far more than the threat
// searches need, so only a root that skips them fails.
TEST(EngineTactics, TimedSearchPlaysTheOnlyStopperAtOnce) {
  Searcher s(size_t(4) << 20);
  int checked = 0;
  for (const Tactic &t : TacticalSuite()) {
    if (t.kind != TACTIC_DEFEND || std::string(t.answers).find(' ') != std::string::npos) continue;
    referee::Board b = referee::Parse(t.rows);
    Limits lim;
    lim.millis = 60000;  // returns as soon as the stoppers are known
    Result r = s.Think(b.data(), t.side, lim);
    EXPECT_EQ(referee::Name(r.move), t.answers) << t.name;
    EXPECT_EQ(std::string(r.reason).rfind("stops", 0), 0u) << t.name << " decided by " << r.reason;
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

TEST(EngineTactics, VcfSolverFindsEveryContinuousFourWin) {
  Searcher s(size_t(4) << 20);
  for (const Tactic &t : TacticalSuite()) {
    if (t.kind != TACTIC_VCF) continue;
    referee::Board b = referee::Parse(t.rows);
    int m = s.SolveVcf(b.data(), t.side, 100000);
    ASSERT_NE(m, NO_CELL) << t.name;
    // The first move must start a win of no more fours than the solver had
    // room for; the referee proves it with one four fewer after the block.
    b[m] = static_cast<uint8_t>(t.side);
    std::vector<int> fives = referee::FivePoints(b, t.side);
    ASSERT_FALSE(fives.empty()) << t.name << ": " << referee::Name(m) << " is no four";
    if (fives.size() == 1) {
      b[fives[0]] = static_cast<uint8_t>(3 - t.side);
      EXPECT_NE(s.SolveVcf(b.data(), t.side, 100000), NO_CELL) << t.name;
    }
  }
}

TEST(EngineTactics, NoWinIsClaimedWhereNoneExists) {
  // The defences' boards after a move that holds: the referee finds no
  // continuous-four win, so neither may the solver.
  Searcher s(size_t(4) << 20);
  for (const Tactic &t : TacticalSuite()) {
    if (t.kind != TACTIC_DEFEND) continue;
    referee::Board b = referee::Parse(t.rows);
    std::istringstream in(t.answers);
    std::string word;
    while (in >> word) {
      b[Cell(word)] = static_cast<uint8_t>(t.side);
      EXPECT_EQ(s.SolveVcf(b.data(), 3 - t.side, 100000), NO_CELL) << t.name << " after " << word;
      b[Cell(word)] = 0;
    }
  }
}

// Positions of the engine's signature: a spread of openings and middle
// games, from a fixed generator.
std::vector<referee::Board> SignaturePositions() {
  std::vector<referee::Board> out;
  std::mt19937 gen(11);
  while (out.size() < 8) {
    int stones = 4 + static_cast<int>(out.size()) * 4;
    referee::Board b(225, 0);
    std::normal_distribution<double> around(7.0, 2.5);
    for (int placed = 0; placed < stones;) {
      int x = static_cast<int>(around(gen) + 0.5), y = static_cast<int>(around(gen) + 0.5);
      if (x < 0 || x >= 15 || y < 0 || y >= 15 || b[y * 15 + x]) continue;
      b[y * 15 + x] = static_cast<uint8_t>(1 + placed % 2);
      ++placed;
    }
    if (!referee::HasFive(b) && referee::FivePoints(b, 1).empty() && referee::FivePoints(b, 2).empty())
      out.push_back(b);
  }
  return out;
}

// A change of the engine's play shows as a changed signature: if the change
// is meant, run the test, check the new moves make sense, and update it.
TEST(EngineSearch, SignatureAtAFixedNodeBudget) {
  std::string moves;
  long long nodes = 0;
  for (const referee::Board &b : SignaturePositions()) {
    Searcher s(size_t(4) << 20);
    Limits lim;
    lim.nodes = 20000;
    lim.seed = 1;
    Result r = s.Think(b.data(), 1, lim);
    // The move with its score and depth: a change anywhere in the search
    // or the evaluation shows, even where the move stays the same.
    moves += referee::Name(r.move) + ":" + std::to_string(r.score) + "/" + std::to_string(r.depth) + " ";
    nodes += r.nodes;
  }
  EXPECT_EQ(moves, "g12:185/7 g13:1454/7 e6:742/6 i6:713/7 j9:29997/0 g5:29997/0 f3:29997/0 d5:29997/0 ");
  EXPECT_EQ(nodes, 80000);
}

TEST(EngineSearch, SameBudgetSameSeedSameMove) {
  referee::Board b = SignaturePositions()[2];  // a quiet middle game
  Limits lim;
  lim.nodes = 15000;
  lim.seed = 3;
  Searcher one, two;
  Result a = one.Think(b.data(), 1, lim);
  Result again = one.Think(b.data(), 1, lim);  // a used table must not change it
  Result c = two.Think(b.data(), 1, lim);
  EXPECT_EQ(a.move, c.move);
  EXPECT_EQ(a.nodes, c.nodes);
  EXPECT_EQ(a.move, again.move);
}

// A node budget is a hard limit: not one node more, whichever search (the
// tree or a threat search) is running when it runs out.
TEST(EngineSearch, NodeBudgetIsNeverOverrun) {
  Searcher s(size_t(4) << 20);
  for (const referee::Board &b : SignaturePositions())
    for (long long budget : {257, 1000, 4099, 12001}) {
      Limits lim;
      lim.nodes = budget;
      Result r = s.Think(b.data(), 2, lim);
      EXPECT_LE(r.nodes, budget);
      EXPECT_EQ(b[r.move], 0);
    }
}

TEST(EngineSearch, StopsWhenCancelledAndAnswersWithALegalMove) {
  referee::Board b = SignaturePositions()[6];
  std::atomic<bool> cancel{true};
  Searcher s;
  Limits lim;  // no budget at all: only the cancel can stop it
  Result r = s.Think(b.data(), 1, lim, &cancel);
  ASSERT_NE(r.move, NO_CELL);
  EXPECT_EQ(b[r.move], 0);
  EXPECT_LT(r.nodes, 5000);
}

TEST(EngineSearch, TimeBudgetEndsTheSearch) {
  // Only that it ends and answers: how close to the budget is the bench's
  // business, not a test's.
  referee::Board b = SignaturePositions()[0];
  Searcher s;
  Limits lim;
  lim.millis = 50;
  Result r = s.Think(b.data(), 1, lim);
  ASSERT_NE(r.move, NO_CELL);
  EXPECT_EQ(b[r.move], 0);
  EXPECT_GE(r.depth, 1) << r.reason;
}

TEST(EngineSearch, WallsAreNobodysStones) {
  // X's four on row 8 runs into a wall (3): no five there; the only five is
  // at the open end.
  uint8_t cells[CELLS] = {};
  for (int x = 3; x <= 6; ++x) cells[7 * 15 + x] = 1;
  cells[7 * 15 + 2] = WALL;
  cells[0] = 2;
  Searcher s;
  Limits lim;
  lim.nodes = 1000;
  EXPECT_EQ(s.Think(cells, 1, lim).move, 7 * 15 + 7);
  EXPECT_EQ(s.Think(cells, 2, lim).move, 7 * 15 + 7);
}

}  // namespace
