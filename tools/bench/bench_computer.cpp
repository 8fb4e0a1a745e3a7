// Speed of the threat classifier and the computer player, and a signature of
// the computer's choices: the moves it picks for a fixed set of positions at
// each strength, with the visit order fixed. A change of behaviour shows as a
// changed signature; a change of speed only as changed times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/classify.h"
#include "core/computer.h"
#include "ui/game_state.h"

namespace {

// A position of n stones, alternately player 1 and 2, scattered around the
// centre by a fixed generator, with no five on the board.
void MakePosition(int stones, unsigned seed) {
  std::mt19937 gen(seed);
  for (;;) {
    std::memset(board, 0, sizeof board);
    std::normal_distribution<double> around(7.0, 3.5);
    int placed = 0;
    while (placed < stones) {
      int x = static_cast<int>(around(gen) + 0.5), y = static_cast<int>(around(gen) + 0.5);
      if (!OnBoard(x, y) || board[CellIndex(x, y)] != 0) continue;
      board[CellIndex(x, y)] = static_cast<BYTE>(1 + placed % 2);
      ++placed;
    }
    if (!FindFive()) return;
  }
}

long long FixedClock() { return 1700000000; }

void BM_ClassifyPoint(benchmark::State &state) {
  MakePosition(static_cast<int>(state.range(0)), 7);
  int calls = 0;
  for (auto _ : state) {
    for (int i = 0; i < BOARD_CELLS; ++i)
      if (board[i] == 0) {
        benchmark::DoNotOptimize(ClassifyPoint(i % 15, i / 15, 1 + (i & 1)));
        ++calls;
      }
  }
  state.SetItemsProcessed(calls);
}
BENCHMARK(BM_ClassifyPoint)->Arg(40)->Arg(120);

void BM_ChooseComputerMove(benchmark::State &state) {
  MakePosition(static_cast<int>(state.range(0)), 11);
  clockSeconds = FixedClock;
  difficulty = 2;
  for (auto _ : state) benchmark::DoNotOptimize(ChooseComputerMove(1));
  state.SetLabel(std::to_string(state.range(0)) + " stones");
}
BENCHMARK(BM_ChooseComputerMove)->Arg(0)->Arg(40)->Arg(120)->Unit(benchmark::kMicrosecond);

void PrintSignature() {
  clockSeconds = FixedClock;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  std::string first;
  for (int level = 0; level < 3; ++level) {
    difficulty = level;
    for (unsigned seed = 1; seed <= 30; ++seed) {
      MakePosition(static_cast<int>(seed * 4), seed);
      Point p = ChooseComputerMove(1 + seed % 2);
      for (int v : {p.x, p.y}) {
        hash ^= static_cast<uint64_t>(v);
        hash *= 1099511628211ull;
      }
      if (seed <= 3) first += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
  }
  std::printf("signature %016llx (first moves:%s)\n", static_cast<unsigned long long>(hash), first.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  PrintSignature();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
