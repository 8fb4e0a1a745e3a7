#include "core/engine/features.h"
#include "core/engine/params.h"
#include "core/engine/search.h"

namespace engine {

int Searcher::Evaluate(Colour side) const {
  // Every empty point's worth to each side, the same from either side: a
  // score and its negation are the two sides' views, so what the table
  // learnt holds whoever searched. The side to move gets a tempo, and the
  // threat combinations, which mean one thing to the side that moves and
  // another to the side that must answer, are weighed from its view, as
  // are the attacks it can start at once.
  int score = pos_.TotalWorth(side) - pos_.TotalWorth(Opponent(side)) + TEMPO;
  unsigned bits = CombinationBits(pos_, side);
  for (int k = 0; bits; ++k, bits >>= 1)
    if (bits & 1) score += COMBINATION_WORTH[k];
  for (int k = 0; k < INITIATIVES; ++k) score += INITIATIVE_WORTH[k] * pos_.Count(side, INITIATIVE_KINDS[k]);
  return score;
}

int Searcher::Evaluation(const uint8_t *cells, int side) {
  pos_.SetUp(cells);
  return Evaluate(side == SECOND ? SECOND : FIRST);
}

int Searcher::OrderScore(Colour side, int cell) const {
  int own = pos_.Worth(side, cell), other = pos_.Worth(Opponent(side), cell);
  return own * 5 / 4 + other + history_[side - 1][cell] / 8;
}

}  // namespace engine
