#include "core/engine/search.h"

#include "core/engine/params.h"

namespace engine {

int Searcher::Evaluate(Colour side) const {
  // Every empty point's worth to each side, the same from either side: a
  // score and its negation are the two sides' views, so what the table
  // learnt holds whoever searched. The side to move gets a tempo.
  int own = pos_.TotalWorth(side), other = pos_.TotalWorth(Opponent(side));
  int score = own - other + TEMPO;
  // A double three to play, against an opponent without a four to reply
  // with, wins nearly always; the search did not get to prove it.
  if (pos_.Count(side, PT_THREE_THREE) && pos_.FourPoints(Opponent(side)) == 0) score += DOUBLE_THREE;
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
