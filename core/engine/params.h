// Every figure the master engine's search and evaluation are tuned by, in
// one place, so that a tuning run changes this file alone.
#pragma once

#include <cstdint>

#include "core/engine/features.h"
#include "core/engine/position.h"

namespace engine {

// Evaluation: what one line shape is worth at an empty point (by
// LineShape), the extra for the combinations that decide games (by
// PointThreat), the side to move's tempo, and what each threat combination
// of both sides adds (by Combination, features.h). Fitted by gomoku-tune
// (its defaults) to 1,064 games of the master against itself at 3,000 and
// 5,000 nodes a move over --stones 4 openings: 33,849 quiet positions, a
// held-out loss of 0.6557 with the hand-set weights and 0.6295 with these.
// The games come back move for move from the brain of 133d870 (built by
// tools/match/build-baseline.sh): gomoku-match --games 1064 --ms 2000
// --stones 4 --moves 1 B --level 3 --nodes 3000 -- B --level 3 --nodes 5000.
constexpr int SHAPE_WORTH[LINE_SHAPES] = {0, 9, 10, 13, 15, 64, 58, 124, 400};
constexpr int PT_BONUS[PT_KINDS] = {0, 13, 0, 0, 19, 9, 60, 8, 180, 278, 1000};
constexpr int TEMPO = 17;
constexpr int COMBINATION_WORTH[COMBINATIONS] = {299, 345, 2997, 0, 0, -125, -130};
constexpr int INITIATIVE_WORTH[INITIATIVES] = {0, 0, 0, 0};

// Threat searches: fours in a row the VCF follows (no real line is near as
// long) and threats in a row the VCT follows, at most.
constexpr int VCF_DEPTH = 40;
constexpr int VCT_DEPTH = 12;
// Nodes that one continuous-fours probe at a leaf, or inside the tree, may
// spend. The probes take most of the nodes, and a line of fours too long
// for a small probe is still found by the larger searches at the root.
constexpr long long LEAF_VCF_NODES = 150;
constexpr long long INNER_VCF_NODES = 150;

// Moves tried at an inner node without threats: the rest are kept from the
// search by the order, which knows every shape within four points.
constexpr int WIDTH = 14;
// Pruning: a node this far above beta (or a move this far below alpha)
// per ply of depth, up to FUTILITY_DEPTH, is not searched; quiet moves past
// 3 + depth^2 are not tried up to LMP_DEPTH; late quiet moves are reduced
// by log(depth) log(move number) / LMR_DIVISOR plies.
constexpr int FUTILITY_DEPTH = 3;
constexpr int FUTILITY_MARGIN = 120;
constexpr int LMP_DEPTH = 6;
constexpr double LMR_DIVISOR = 1.5;
// The first window around the last iteration's score.
constexpr int ASPIRATION = 60;

// Time of a timed search: at HARD_SHARE of the budget it stops. Before
// SOFT_SHARE any iteration starts (a part-finished one still looks at the
// best move first, and may find a better one); past it one starts only
// when at least ITERATION_REACH of it, as foretold from the iterations
// before, fits in before the stop.
constexpr double HARD_SHARE = 0.95;
constexpr double SOFT_SHARE = 0.45;
constexpr double ITERATION_REACH = 0.5;

}  // namespace engine
