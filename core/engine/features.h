// The evaluation as the counts it sums, for the tuner and the tests: the
// score of a position is the dot product of these counts with the weights
// in params.h. The search never builds them (it reads the sums the board
// keeps move by move); the tuner fits the weights to them, and a test holds
// the two to the same score.
#pragma once

#include "core/engine/position.h"

namespace engine {

// Threat combinations, from the side to move's view, that the line shapes
// alone misjudge: who is to move decides whether a threat is a win or only
// a thing to answer.
enum Combination : int {
  C_OWN_FOUR,            // the mover can make a four
  C_OWN_THREE,           // the mover can make an open three, the other no four to answer it
  C_OWN_DOUBLE_THREE,    // the mover can make two open threes, the other no four
  C_OTHER_OPEN_THREE,    // the other already threatens an open four: the mover must answer
  C_OTHER_FOUR,          // the other can make a four
  C_OTHER_FOUR_THREE,    // the other can make a four and an open three at once
  C_OTHER_DOUBLE_THREE,  // the other can make two open threes, the mover no four
  COMBINATIONS
};

// Bit k set when Combination k holds for side to move.
inline unsigned CombinationBits(const Position &p, Colour side) {
  Colour other = Opponent(side);
  bool ownFour = p.FourPoints(side) > 0, otherFour = p.FourPoints(other) > 0;
  unsigned bits = 0;
  if (ownFour) bits |= 1u << C_OWN_FOUR;
  if (!otherFour && p.Count(side, PT_THREE)) bits |= 1u << C_OWN_THREE;
  if (!otherFour && p.Count(side, PT_THREE_THREE)) bits |= 1u << C_OWN_DOUBLE_THREE;
  if (p.Count(other, PT_WINNING_FOUR)) bits |= 1u << C_OTHER_OPEN_THREE;
  if (otherFour) bits |= 1u << C_OTHER_FOUR;
  if (p.Count(other, PT_FOUR_THREE)) bits |= 1u << C_OTHER_FOUR_THREE;
  if (!ownFour && p.Count(other, PT_THREE_THREE)) bits |= 1u << C_OTHER_DOUBLE_THREE;
  return bits;
}

// The threats whose points count once more for the side to move: a point
// where the mover can make a two, crossing twos or a three is an attack it
// can start now, while the other's must wait a move and may be spoilt. The
// symmetric bonus (PT_BONUS) weighs both sides' points alike; these weigh
// the mover's alone on top of it.
constexpr PointThreat INITIATIVE_KINDS[] = {PT_TWO, PT_TWO_TWO, PT_THREE, PT_FOUR_ONLY};
constexpr int INITIATIVES = sizeof INITIATIVE_KINDS / sizeof INITIATIVE_KINDS[0];

// The weights in one row: SHAPE_WORTH, PT_BONUS, TEMPO, COMBINATION_WORTH,
// INITIATIVE_WORTH.
constexpr int F_SHAPE = 0;
constexpr int F_THREAT = F_SHAPE + LINE_SHAPES;
constexpr int F_TEMPO = F_THREAT + PT_KINDS;
constexpr int F_COMBINATION = F_TEMPO + 1;
constexpr int F_INITIATIVE = F_COMBINATION + COMBINATIONS;
constexpr int FEATURES = F_INITIATIVE + INITIATIVES;

// What each weight is multiplied by for side to move: the mover's count of
// (empty point, line) pairs of each shape and of empty points of each
// threat, less the other's; 1 for the tempo; 1 for each combination that
// holds; the mover's own count of points of each INITIATIVE_KINDS threat.
void Extract(const Position &p, Colour side, int *features);
// The weights params.h holds, in the same order.
void CurrentWeights(int *weights);

}  // namespace engine
