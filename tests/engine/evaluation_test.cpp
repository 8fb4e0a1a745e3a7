// The master engine's evaluation against its features: the score the
// search uses must be the weights times the counts the tuner fits them to,
// from either side's view, and the threat combinations must be read from
// the right side.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/engine/features.h"
#include "core/engine/position.h"
#include "core/engine/search.h"
#include "tests/engine/referee.h"

using namespace engine;

namespace {

int Dot(const int *w, const int *f) {
  int sum = 0;
  for (int i = 0; i < FEATURES; ++i) sum += w[i] * f[i];
  return sum;
}

// Positions along random games near the centre, stopped before a five.
std::vector<referee::Board> RandomPositions() {
  std::mt19937 gen(11);
  std::vector<referee::Board> out;
  for (int game = 0; game < 12; ++game) {
    referee::Board b(CELLS, 0);
    for (int move = 0; move < 40; ++move) {
      int c;
      do c = static_cast<int>((3 + gen() % 9) * SIZE + 3 + gen() % 9);
      while (b[c] != 0);
      int side = 1 + move % 2;
      if (referee::MakesFive(b, c, side)) break;
      b[c] = static_cast<uint8_t>(side);
      out.push_back(b);
    }
  }
  return out;
}

TEST(EngineEvaluation, IsTheWeightsTimesTheFeaturesTheTunerFits) {
  int w[FEATURES];
  CurrentWeights(w);
  Searcher s(size_t(1) << 20);
  Position p;
  int checked = 0;
  for (const referee::Board &b : RandomPositions()) {
    p.SetUp(b.data());
    for (Colour side : {FIRST, SECOND}) {
      int f[FEATURES];
      Extract(p, side, f);
      ASSERT_EQ(s.Evaluation(b.data(), side), Dot(w, f)) << "position " << checked << " side " << side;
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

// Swapping the colours of every stone and the side to move is the same
// position to the evaluation; and the two sides' views of one position
// differ only by what depends on who is to move.
TEST(EngineEvaluation, SameForEitherColourAndOppositeForTheOtherSide) {
  Searcher s(size_t(1) << 20);
  Position p;
  int w[FEATURES];
  CurrentWeights(w);
  for (const referee::Board &b : RandomPositions()) {
    referee::Board swapped = b;
    for (uint8_t &c : swapped)
      if (c) c = static_cast<uint8_t>(3 - c);
    for (Colour side : {FIRST, SECOND})
      ASSERT_EQ(s.Evaluation(b.data(), side), s.Evaluation(swapped.data(), Opponent(side)));
    p.SetUp(b.data());
    int first[FEATURES], second[FEATURES];
    Extract(p, FIRST, first);
    Extract(p, SECOND, second);
    for (int i = 0; i < F_TEMPO; ++i) ASSERT_EQ(first[i], -second[i]) << "feature " << i;
    int moverParts = w[F_TEMPO] * 2;
    for (int i = F_COMBINATION; i < FEATURES; ++i) moverParts += w[i] * (first[i] + second[i]);
    ASSERT_EQ(s.Evaluation(b.data(), FIRST) + s.Evaluation(b.data(), SECOND), moverParts);
  }
}

// Each combination from the view of X to move (player 1), on boards made
// for it; every other combination is checked too, so a flag read from the
// wrong side shows.
TEST(EngineEvaluation, ThreatCombinationsFromTheSideToMove) {
  struct Case {
    const char *name;
    std::vector<std::string> rows;
    unsigned bits;
  } cases[] = {
      {"X can make a four (closed three)", {".......", "OXXX...", "......."}, 1u << C_OWN_FOUR},
      {"X can make an open three", {".......", ".......", "...XX..", "......."}, 1u << C_OWN_THREE},
      {"X can make two open threes",
       {".......", "..X....", "..X....", "...XX..", "......."},
       1u << C_OWN_THREE | 1u << C_OWN_DOUBLE_THREE},
      {"X's double three is met by O's four",
       {".......", "..X....", "..X....", "...XX..", ".......", ".......", "....XOOO..."},
       1u << C_OTHER_FOUR},
      {"O has an open three",
       {".......", "..OOO..", "......."},
       1u << C_OTHER_OPEN_THREE | 1u << C_OTHER_FOUR},
      {"O can make a four and an open three",
       {"........", "........", "XOOO....", "........", "....O...", "....O...", "........"},
       1u << C_OTHER_FOUR | 1u << C_OTHER_FOUR_THREE},
      {"O can make two open threes",
       {".......", "..O....", "..O....", "...OO..", "......."},
       1u << C_OTHER_DOUBLE_THREE},
  };
  for (const Case &c : cases) {
    std::vector<std::string> rows;
    for (const std::string &r : c.rows) rows.push_back("..." + r);  // away from the left edge
    referee::Board b = referee::Parse(rows);
    Position p;
    p.SetUp(b.data());
    EXPECT_EQ(CombinationBits(p, FIRST), c.bits) << c.name;
  }
}

// The mover's attack points are its own: X's open two gives X, to move,
// points that make a three, and O, to move, none of its own.
TEST(EngineEvaluation, InitiativeCountsOnlyTheMoversPoints) {
  referee::Board b = referee::Parse({"..........", "..........", "....XX....", "..........", "....O....."});
  Position p;
  p.SetUp(b.data());
  int x[FEATURES], o[FEATURES];
  Extract(p, FIRST, x);
  Extract(p, SECOND, o);
  int three = 0;
  while (INITIATIVE_KINDS[three] != PT_THREE) ++three;
  EXPECT_EQ(x[F_INITIATIVE + three], p.Count(FIRST, PT_THREE));
  EXPECT_GT(x[F_INITIATIVE + three], 0);
  EXPECT_EQ(o[F_INITIATIVE + three], 0);
}

}  // namespace
