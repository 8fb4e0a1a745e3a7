// Move picking for the master engine's search: the order of candidate
// moves, and ties broken the same way every time.
#pragma once

#include <cstdint>

namespace engine {

// Best first; equal scores in board order, so the result never depends on
// the sort's own whims.
void SortByScore(int *moves, const int *scores, int n);
// A hash of the seed and the point, to order moves of equal standing.
uint32_t Jitter(uint32_t seed, int cell);

}  // namespace engine
