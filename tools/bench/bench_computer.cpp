// Speed of the threat classifier and the computer player, and a signature of
// the computer's choices: the moves it picks for a fixed set of positions at
// each strength, with the visit order fixed. A change of behaviour shows as a
// changed signature; a change of speed only as changed times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/classify.h"
#include "core/computer.h"
#include "core/random.h"
#include "signature.h"

namespace {

long long FixedClock() { return 1700000000; }

void BM_ClassifyPoint(benchmark::State &state) {
  MakePosition(static_cast<int>(state.range(0)), 7);
  int calls = 0;
  for (auto _ : state) {
    for (int i = 0; i < BOARD_CELLS; ++i)
      if (positionBoard[i] == 0) {
        benchmark::DoNotOptimize(ClassifyPoint(positionBoard, i % BOARD_SIZE, i / BOARD_SIZE, 1 + (i & 1)));
        ++calls;
      }
  }
  state.SetItemsProcessed(calls);
}
BENCHMARK(BM_ClassifyPoint)->Arg(40)->Arg(120);

void BM_ChooseComputerMove(benchmark::State &state) {
  MakePosition(static_cast<int>(state.range(0)), 11);
  clockSeconds = FixedClock;
  for (auto _ : state) benchmark::DoNotOptimize(ChooseComputerMove(positionBoard, 1, 2));
  state.SetLabel(std::to_string(state.range(0)) + " stones");
}
BENCHMARK(BM_ChooseComputerMove)->Arg(0)->Arg(40)->Arg(120)->Unit(benchmark::kMicrosecond);

void PrintSignature() {
  std::string first;
  uint64_t hash = MoveSignature(&first);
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
