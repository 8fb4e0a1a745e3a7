// The board focused on one colour (as the search of that colour's fours
// runs it) against a fresh set-up of the same stones: what the focus
// promises must hold after every play, and everything once the focused
// plays are undone. The scan for threat points against a plain one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/engine/position.h"
#include "tests/engine/position_check.h"

using namespace engine;

namespace {

// All of the focus colour, and where the other colour makes five.
void ExpectFocusKept(const Position &p, const uint8_t *cells, int focus, const std::string &where) {
  Position fresh;
  fresh.SetUp(cells);
  int other = Opponent(Colour(focus));
  ASSERT_EQ(p.Key(), fresh.Key()) << where;
  for (int t = 0; t < PT_KINDS; ++t)
    ASSERT_EQ(p.Count(focus, PointThreat(t)), fresh.Count(focus, PointThreat(t))) << where << " threat " << t;
  ASSERT_EQ(p.Count(other, PT_MAKES_FIVE), fresh.Count(other, PT_MAKES_FIVE)) << where;
  ASSERT_EQ(p.FivePoint(other), fresh.FivePoint(other)) << where;
  for (int c = 0; c < CELLS; ++c) {
    if (!p.Empty(c)) continue;
    ASSERT_EQ(p.Threat(focus, c), fresh.Threat(focus, c)) << where << " cell " << c;
    ASSERT_EQ(p.Worth(focus, c), fresh.Worth(focus, c)) << where << " cell " << c;
    for (int d = 0; d < 4; ++d)
      ASSERT_EQ(p.Shape(focus, c, d), fresh.Shape(focus, c, d)) << where << " cell " << c;
    ASSERT_EQ(p.Threat(other, c) == PT_MAKES_FIVE, fresh.Threat(other, c) == PT_MAKES_FIVE)
        << where << " cell " << c;
  }
}

// A free point near the middle, so that lines fill and fours and fives come.
int FreePoint(std::mt19937 &gen, const uint8_t *cells) {
  std::normal_distribution<double> around(7.0, 2.2);
  for (;;) {
    int x = static_cast<int>(around(gen) + 0.5), y = static_cast<int>(around(gen) + 0.5);
    if (x >= 0 && x < SIZE && y >= 0 && y < SIZE && cells[y * SIZE + x] == 0) return y * SIZE + x;
  }
}

TEST(EnginePositionFocus, KeepsWhatTheFourSearchReadsAndComesBackWhole) {
  std::mt19937 gen(17);
  int otherFives = 0;
  for (int game = 0; game < 40; ++game) {
    Position p;
    uint8_t cells[CELLS] = {};
    std::vector<int> played;
    // Unfocused plays, some of them walls, then a focused walk of plays and
    // undos in order (both colours, as fours and blocks come), undone whole.
    for (int round = 0; round < 6; ++round) {
      for (int i = 0; i < 4; ++i) {
        int c = FreePoint(gen, cells);
        int colour = gen() % 13 == 0 ? WALL : 1 + static_cast<int>(played.size() % 2);
        p.Play(c, colour);
        cells[c] = static_cast<uint8_t>(colour);
        played.push_back(c);
      }
      int focus = 1 + static_cast<int>(gen() % 2);
      ASSERT_EQ(p.Focus(focus), 0);
      std::vector<int> walk;
      for (int step = 0; step < 24; ++step) {
        std::string where = "game " + std::to_string(game) + " round " + std::to_string(round) + " step " +
                            std::to_string(step);
        if (!walk.empty() && gen() % 3 == 0) {
          p.Undo(walk.back());
          cells[walk.back()] = 0;
          walk.pop_back();
        } else {
          int c = FreePoint(gen, cells);
          int colour = 1 + static_cast<int>(gen() % 2);
          p.Play(c, colour);
          cells[c] = static_cast<uint8_t>(colour);
          walk.push_back(c);
        }
        ExpectFocusKept(p, cells, focus, where);
        otherFives += p.Count(Opponent(Colour(focus)), PT_MAKES_FIVE) > 0;
      }
      for (; !walk.empty(); walk.pop_back()) {
        p.Undo(walk.back());
        cells[walk.back()] = 0;
      }
      ASSERT_EQ(p.Focus(0), focus);
      ExpectSameAsFresh(p, cells, "game " + std::to_string(game) + " after round " + std::to_string(round));
    }
  }
  // The other colour's fives came often enough to be tried.
  EXPECT_GT(otherFives, 100);
}

// The scan for threats, eight points at a time, finds what a point by
// point scan finds, from every start (across its blocks of eight and the
// board's last point) and for every threshold.
TEST(EnginePositionScan, NextThreatIsThePointByPointScan) {
  std::mt19937 gen(23);
  for (int game = 0; game < 30; ++game) {
    Position p;
    uint8_t cells[CELLS] = {};
    for (int i = 0; i < 10 + game * 2; ++i) {
      int c = FreePoint(gen, cells);
      // Now and then a corner stone, so that the last points take part.
      if (i % 9 == 8) c = cells[CELLS - 2] ? FreePoint(gen, cells) : CELLS - 2;
      cells[c] = static_cast<uint8_t>(1 + i % 2);
      p.Play(c, cells[c]);
    }
    for (int colour = 1; colour <= 2; ++colour)
      for (int least = PT_SOME_ONE; least < PT_KINDS; ++least)
        for (int from = 0; from <= CELLS; ++from) {
          int expected = from;
          while (expected < CELLS && (!p.Empty(expected) || p.Threat(colour, expected) < least)) ++expected;
          ASSERT_EQ(p.NextThreat(colour, from, PointThreat(least)), expected)
              << "game " << game << " colour " << colour << " least " << least << " from " << from;
        }
  }
}

}  // namespace
