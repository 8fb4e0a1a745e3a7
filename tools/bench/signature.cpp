/*
 * Scatters stones over one shared board from a seeded generator and hashes the computer's answers
 * to the resulting positions. The board is refilled before each choice. The global clock is
 * replaced by a constant one meanwhile and put back at the end.
 */
#include "signature.h"

#include <cstring>
#include <random>

#include "core/computer.h"
#include "core/random.h"

BYTE positionBoard[BOARD_CELLS];

void MakePosition(int stones, unsigned seed) {
  std::mt19937 gen(seed);
  for (;;) {
    BYTE *board = positionBoard;
    std::memset(board, 0, BOARD_CELLS);
    std::normal_distribution<double> around(7.0, 3.5);
    int placed = 0;
    while (placed < stones) {
      int x = static_cast<int>(around(gen) + 0.5), y = static_cast<int>(around(gen) + 0.5);
      if (!OnBoard(x, y) || board[CellIndex(x, y)] != 0) continue;
      board[CellIndex(x, y)] = static_cast<BYTE>(1 + placed % 2);
      ++placed;
    }
    // A board with a five is thrown away. The generator is not reseeded, so the next attempt draws
    // different points instead of repeating the same board forever.
    if (!FindFive(board)) return;
  }
}

namespace {
long long FixedClock() { return 1700000000; }
}  // namespace

uint64_t MoveSignature(std::string *firstMoves) {
  long long (*savedClock)() = clockSeconds;
  clockSeconds = FixedClock;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (int level = 0; level < 3; ++level) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      MakePosition(static_cast<int>(seed * 4), seed);
      Point p = ChooseComputerMove(positionBoard, 1 + seed % 2, level);
      for (int v : {p.x, p.y}) {
        hash ^= static_cast<uint64_t>(v);
        hash *= 1099511628211ull;
      }
      if (firstMoves != nullptr && seed <= 3)
        *firstMoves += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
  }
  clockSeconds = savedClock;
  return hash;
}
