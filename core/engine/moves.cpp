/*
 * Collects and orders the moves a search node tries. Pick filters and scores points into a
 * MovePicker, which finds the best one at a time; Generate drains it into an array, and Candidates
 * does so for a bare board.
 */
#include "core/engine/moves.h"

#include <algorithm>

#include "core/engine/params.h"
#include "core/engine/search.h"

namespace engine {

uint32_t Jitter(uint32_t seed, int cell) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(cell) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

void SortByScore(int *moves, const int *scores, int n) {
  int64_t packed[CELLS];
  // The complement puts lower cells first on equal scores: cell 3 packs as 65532, cell 7 as 65528.
  for (int i = 0; i < n; ++i) packed[i] = (static_cast<int64_t>(scores[i]) << 16) | (0xFFFF - moves[i]);
  std::sort(packed, packed + n, [](int64_t a, int64_t b) { return a > b; });
  for (int i = 0; i < n; ++i) moves[i] = 0xFFFF - static_cast<int>(packed[i] & 0xFFFF);
}

int Searcher::Generate(Colour side, int forced, int ttMove, int ply, int *moves, bool prune,
                       const bool *only) {
  MovePicker picker;
  int n = Pick(side, forced, ttMove, ply, prune, only, &picker);
  for (int i = 0; i < n; ++i) moves[i] = picker.Next();
  return n;
}

int Searcher::Pick(Colour side, int forced, int ttMove, int ply, bool prune, const bool *only,
                   MovePicker *picker) {
  Colour other = Opponent(side);
  if (forced != NO_CELL) {
    picker->Add(forced, 0);
    return 1;
  }
  bool defend = pos_.Count(other, PT_WINNING_FOUR) > 0 || only;
  for (int c = 0; c < CELLS; ++c) {
    if (!pos_.Empty(c)) continue;
    if (only) {
      if (!only[c] && pos_.Threat(side, c) < PT_FOUR_ONLY) continue;
    } else if (defend) {
      if (pos_.Threat(other, c) < PT_FOUR_ONLY && pos_.Threat(side, c) < PT_FOUR_ONLY) continue;
    } else if (pos_.Near(c) == 0) {
      continue;
    }
    int s = OrderScore(side, c);
    // Bonuses reach only points that passed the filters above, so a ttMove or killer that failed
    // them is never added.
    if (c == ttMove)
      s += 1 << 24;
    else if (c == killers_[ply][0])
      s += 1 << 20;
    else if (c == killers_[ply][1])
      s += 1 << 19;
    picker->Add(c, s);
  }
  int n = picker->Size();
  // Defending moves are not cut. The picker still holds all it was given, so the caller must stop
  // after n calls of Next.
  if (prune && !defend && n > WIDTH) n = WIDTH;
  return n;
}

int Searcher::Candidates(const uint8_t *cells, int side, int *moves) {
  // Begin clears killers and history, so the order rests on point worth alone.
  Begin(Limits{}, nullptr);
  pos_.SetUp(cells);
  return Generate(side == SECOND ? SECOND : FIRST, NO_CELL, NO_CELL, 0, moves, false);
}

}  // namespace engine
