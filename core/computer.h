// The computer player: a one-move judgement with no look-ahead. Every empty
// point is rated for both colours; the difficulty's tables turn the two
// ratings into priorities, and the point with the most urgent pair wins.
#pragma once

#include "core/rules.h"

// Chooses the stone of player side (1 or 2). Needs at least one empty point;
// the point returned is always empty. Seeds and draws from the process-wide
// generator to order the visit, so ties go the same way within one second.
Point ChooseComputerMove(int side);

// The difficulty's priority (0..41, lower more urgent) of a threat class
// found for the computer's own colour, and for the opponent's. level 0..2.
int OwnPriority(int level, int threat);
int OpponentPriority(int level, int threat);
