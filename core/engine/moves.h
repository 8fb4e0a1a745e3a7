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

// Scored moves handed out best first, in the order SortByScore gives, but
// found one at a time: most nodes are cut off after a move or two, and
// sorting every candidate there cost more than the rest of the node.
class MovePicker {
 public:
  void Add(int cell, int score) { packed_[n_++] = (static_cast<int64_t>(score) << 16) | (0xFFFF - cell); }
  int Size() const { return n_; }
  // The best move not yet handed out; only while some are left.
  int Next() {
    int best = next_;
    for (int i = next_ + 1; i < n_; ++i)
      if (packed_[i] > packed_[best]) best = i;
    int64_t chosen = packed_[best];
    packed_[best] = packed_[next_];
    packed_[next_++] = chosen;
    return 0xFFFF - static_cast<int>(chosen & 0xFFFF);
  }

 private:
  int64_t packed_[256];
  int n_ = 0, next_ = 0;
};

}  // namespace engine
