// Every figure the master engine's search and evaluation are tuned by, in
// one place, so that a tuning run changes this file alone.
#pragma once

#include <cstdint>

#include "core/engine/features.h"
#include "core/engine/position.h"

namespace engine {

// Evaluation: what one line shape is worth at an empty point (by
// LineShape), the extra for the combinations that decide games (by
// PointThreat), the side to move's tempo, what each threat combination of
// both sides adds (by Combination, features.h), and what each point where
// the side to move can start an attack adds for it (by INITIATIVE_KINDS).
// Fitted by gomoku-tune (its defaults), starting from and held near the
// weights of aa3ce30 (the initiative's at 0), to 589 games, 16,442 quiet
// positions (every 5th game, 3,952 positions, held out): the held-out loss
// fell from 0.6584 to 0.6559, the fitted 0.5925 to 0.5808, at the K the
// tool fits to the old weights (the same fit without the initiative: held
// out 0.6579). A run from these weights refits K to them and reads a few
// other positions as quiet (the four-probe orders its moves by worth):
// held out 0.6582 there, so the gain is in play more than in the loss.
//   gomoku-tune SELF tools/tune/games/master-vs-sparring-100ms.txt
// The 173 games of the second file are the master (the brain of aa3ce30)
// against the sparring engine at 100 ms a move, --stones 4 openings 0-86
// (gomoku-match --ms 100 --slack 1200 --match 1000000 --stones 4 --moves 1
// A --level 3 -- pbrain-aiwine): kept, as timed games do not come back.
// SELF, 416 games of the master against itself, comes back move for move
// from the brain of 133d870 (built by tools/match/build-baseline.sh): the
// first 416 of gomoku-match --games 1064 --ms 2000 --stones 4 --moves 1
// B --level 3 --nodes 3000 -- B --level 3 --nodes 5000 (the weights of
// aa3ce30 were fitted to all 1,064).
constexpr int SHAPE_WORTH[LINE_SHAPES] = {0, 9, 9, 13, 28, 63, 123, 123, 400};
constexpr int PT_BONUS[PT_KINDS] = {0, 17, 6, 0, 26, 14, 25, 13, 184, 241, 1000};
constexpr int TEMPO = 19;
constexpr int COMBINATION_WORTH[COMBINATIONS] = {93, 109, 3000, 0, 0, -195, -192};
constexpr int INITIATIVE_WORTH[INITIATIVES] = {6, 3, 12, 0};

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

// Time of a timed search: at HARD_SHARE of the budget it stops, and until
// then every iteration starts. A part-finished one still looks at the best
// move first and may find a better one, and what it leaves in the table
// starts the next move's search deeper; stopping when the next iteration
// was foretold not to fit left a third of the turn unused.
constexpr double HARD_SHARE = 0.95;

}  // namespace engine
