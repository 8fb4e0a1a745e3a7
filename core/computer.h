// The computer player: a one-move judgement with no look-ahead. Every empty
// point is rated for both colours; the difficulty's tables turn the two
// ratings into priorities, and the point with the most urgent pair wins.
#pragma once

#include "core/rules.h"

// The computer's strength: 0, 1 or 2 choose the tables below; the master
// (core/master.h) searches instead.
typedef int Difficulty;
constexpr Difficulty DIFFICULTY_MASTER = 3;

// Chooses the stone of player side (1 or 2) on the board at the strength
// given (0..2; any other plays as 0). Needs at least one empty point; the
// point returned is always empty. Seeds and draws from the process-wide
// generator to order the visit, so ties go the same way within one second.
Point ChooseComputerMove(const BYTE *board, int side, Difficulty strength);

// The difficulty's priority (0..41, lower more urgent) of a threat class
// found for the computer's own colour, and for the opponent's. level 0..2.
int OwnPriority(int level, int threat);
int OpponentPriority(int level, int threat);
