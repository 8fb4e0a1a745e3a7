// The check both position tests make after their plays: everything the
// position keeps up move by move must equal what a fresh set-up of the
// same stones computes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/engine/position.h"

inline void ExpectSameAsFresh(const engine::Position &p, const uint8_t *cells, const std::string &where) {
  using namespace engine;
  Position fresh;
  fresh.SetUp(cells);
  ASSERT_EQ(p.Key(), fresh.Key()) << where;
  for (int colour = 1; colour <= 2; ++colour) {
    ASSERT_EQ(p.TotalWorth(colour), fresh.TotalWorth(colour)) << where;
    for (int t = 0; t < PT_KINDS; ++t)
      ASSERT_EQ(p.Count(colour, PointThreat(t)), fresh.Count(colour, PointThreat(t))) << where;
    for (int c = 0; c < CELLS; ++c) {
      ASSERT_EQ(p.Near(c), fresh.Near(c)) << where << " cell " << c;
      if (!p.Empty(c)) continue;
      ASSERT_EQ(p.Threat(colour, c), fresh.Threat(colour, c)) << where << " cell " << c;
      ASSERT_EQ(p.Worth(colour, c), fresh.Worth(colour, c)) << where << " cell " << c;
      for (int d = 0; d < 4; ++d) ASSERT_EQ(p.Shape(colour, c, d), fresh.Shape(colour, c, d)) << where;
    }
  }
}
