/*
 * Lays out a position's score as a row of counts and a matching row of weights, both indexed by
 * the F_ offsets. Extract recounts the empty points itself, where Searcher::Evaluate reads running
 * totals.
 */
#include "core/engine/features.h"

#include "core/engine/params.h"

namespace engine {

void Extract(const Position &p, Colour side, int *f) {
  for (int i = 0; i < FEATURES; ++i) f[i] = 0;
  for (int c = 0; c < CELLS; ++c) {
    if (!p.Empty(c)) continue;
    for (int colour = 1; colour <= 2; ++colour) {
      int sign = colour == side ? 1 : -1;
      // Each empty point counts four shapes per colour, one a line; a shape both colours have
      // there cancels out.
      for (int d = 0; d < 4; ++d) f[F_SHAPE + p.Shape(colour, c, d)] += sign;
      f[F_THREAT + p.Threat(colour, c)] += sign;
    }
  }
  f[F_TEMPO] = 1;
  unsigned bits = CombinationBits(p, side);
  for (int k = 0; k < COMBINATIONS; ++k) f[F_COMBINATION + k] = (bits >> k) & 1;
  for (int k = 0; k < INITIATIVES; ++k) f[F_INITIATIVE + k] = p.Count(side, INITIATIVE_KINDS[k]);
}

void CurrentWeights(int *w) {
  for (int i = 0; i < LINE_SHAPES; ++i) w[F_SHAPE + i] = SHAPE_WORTH[i];
  for (int i = 0; i < PT_KINDS; ++i) w[F_THREAT + i] = PT_BONUS[i];
  w[F_TEMPO] = TEMPO;
  for (int i = 0; i < COMBINATIONS; ++i) w[F_COMBINATION + i] = COMBINATION_WORTH[i];
  for (int i = 0; i < INITIATIVES; ++i) w[F_INITIATIVE + i] = INITIATIVE_WORTH[i];
}

}  // namespace engine
