// The transposition table of the master engine's search: what a search of
// a position (stones and side to move) found, kept by its key, so that the
// same position reached by another order of moves, or at the next
// iteration, costs nothing or at least starts from its best move.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/engine/position.h"

namespace engine {

constexpr int WIN_SCORE = 30000;
// Scores beyond this are forced wins (or losses) found by the search.
constexpr int WIN_BOUND = WIN_SCORE - 1000;

enum Bound : uint8_t { BOUND_NONE, BOUND_EXACT, BOUND_LOWER, BOUND_UPPER };

// The key of a position with colour to move: the same stones with the
// other side to move are another position.
inline uint64_t TableKey(const Position &p, int colour) { return p.Key() ^ SideKey(colour); }

// A win found ply plies below the root is stored as its distance from the
// node that stored it, so that it reads right wherever the position is
// met again.
int ToTable(int score, int ply);
// What a search's best score in the window (alpha, beta) says of the
// position: at or past beta only that it is at least that (the rest was cut
// off), at or below alpha only that it is at most that, between them its
// value.
inline Bound BoundOf(int best, int alpha, int beta) {
  return best >= beta ? BOUND_LOWER : best > alpha ? BOUND_EXACT : BOUND_UPPER;
}
int FromTable(int score, int ply);

struct Entry {
  uint64_t key;
  int16_t score;
  int16_t move;
  int8_t depth;
  uint8_t bound;
  uint8_t age;
};

class Table {
 public:
  explicit Table(size_t bytes);
  ~Table();
  Table(const Table &) = delete;
  Table &operator=(const Table &) = delete;
  // At least 4096 entries are kept; short of memory, a smaller table.
  void Resize(size_t bytes);
  void Clear();
  // Each search ages the table: older entries give way first.
  void NewSearch() { ++age_; }
  Entry &Slot(uint64_t key) { return entries_[key & (size_ - 1)]; }
  // Does the entry, if it is the position's, settle a search of depth in
  // the window (alpha, beta)? Its score, seen from ply, goes to *score.
  static bool Cuts(const Entry &e, uint64_t key, int depth, int alpha, int beta, int ply, int *score);
  // Keeps the result unless the slot holds a deeper search of the same
  // position from this search.
  void Store(Entry &e, uint64_t key, int depth, int score, int ply, int move, Bound bound);

 private:
  Entry *entries_ = nullptr;
  size_t size_ = 0;
  uint8_t age_ = 0;
};

}  // namespace engine
