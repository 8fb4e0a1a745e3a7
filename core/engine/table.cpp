#include "core/engine/table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

int ToTable(int score, int ply) {
  if (score > WIN_BOUND) return score + ply;
  if (score < -WIN_BOUND) return score - ply;
  return score;
}

int FromTable(int score, int ply) {
  if (score > WIN_BOUND) return score - ply;
  if (score < -WIN_BOUND) return score + ply;
  return score;
}

// The entries come zeroed from calloc: the system hands out zero pages as
// they are first touched, so a large table costs nothing until it is used
// and no move's clock pays for clearing it.
Table::Table(size_t bytes) { Resize(bytes); }

Table::~Table() { std::free(entries_); }

void Table::Resize(size_t bytes) {
  size_t n = 4096;
  while (n * 2 * sizeof(Entry) <= bytes) n *= 2;
  if (n == size_) return;
  std::free(entries_);
  for (;;) {
    entries_ = static_cast<Entry *>(std::calloc(n, sizeof(Entry)));
    if (entries_) break;
    if (n <= 4096) std::abort();
    n /= 2;
  }
  size_ = n;
}

void Table::Clear() { std::memset(static_cast<void *>(entries_), 0, size_ * sizeof(Entry)); }

bool Table::Cuts(const Entry &e, uint64_t key, int depth, int alpha, int beta, int ply, int *score) {
  if (e.key != key || e.depth < depth) return false;
  int s = FromTable(e.score, ply);
  *score = s;
  switch (e.bound) {
    case BOUND_EXACT: return true;
    case BOUND_LOWER: return s >= beta;
    case BOUND_UPPER: return s <= alpha;
    default: return false;
  }
}

void Table::Store(Entry &e, uint64_t key, int depth, int score, int ply, int move, Bound bound) {
  if (e.key == key && depth < e.depth && e.age == age_) return;
  e = Entry{key,
            static_cast<int16_t>(ToTable(score, ply)),
            static_cast<int16_t>(move),
            static_cast<int8_t>(std::max(-100, std::min(100, depth))),
            bound,
            age_};
}

}  // namespace engine
