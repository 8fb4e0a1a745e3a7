// Fixed positions for measuring the computer player, and a signature of the
// moves it picks in them, so that any change of its behaviour shows.
#pragma once

#include <cstdint>
#include <string>

#include "core/rules.h"

// The board the positions are made on.
extern BYTE positionBoard[BOARD_CELLS];

// Fills positionBoard with `stones` stones, alternately player 1 and 2,
// scattered around the centre by a generator seeded with `seed`, with no
// five on the board. The same arguments give the same position (with
// libstdc++'s normal distribution, which the known signature depends on).
void MakePosition(int stones, unsigned seed);

// At each difficulty, the computer's move in 30 fixed positions with the
// visit order fixed, folded into an FNV-1a hash. firstMoves (when given)
// receives the first three moves of each difficulty as " x,y" pairs.
uint64_t MoveSignature(std::string *firstMoves = nullptr);
