// Figures of the master engine, printed, never judged: nodes per second and
// time to each depth on fixed positions, the depth reached in 200 ms and in
// 1 s, and how long the threat searches take on the tactical suite.
//   bench_engine [--quick]   (--quick: short budgets, for a smoke run)
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/engine/search.h"
#include "tests/engine/referee.h"
#include "tests/engine/tactics_suite.h"

using namespace engine;

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Fixed positions: games of the engine against itself from fixed openings
// at a small node budget, taken at the first quiet position (no forced win
// found) from 6, 12 and 18 moves on, with X or O to move as it falls.
struct BenchPosition {
  referee::Board board;
  int side;
};

std::vector<BenchPosition> BenchPositions() {
  std::vector<BenchPosition> out;
  Searcher s(size_t(8) << 20);
  const int openings[][3] = {{112, 113, 97}, {112, 128, 98}};
  for (const auto &opening : openings) {
    referee::Board b(225, 0);
    for (int i = 0; i < 3; ++i) b[opening[i]] = static_cast<uint8_t>(1 + i % 2);
    int side = 2, next = 6;
    for (int moves = 3; moves < 60 && next <= 18; ++moves) {
      Limits lim;
      lim.nodes = 3000;
      lim.seed = static_cast<uint32_t>(moves);
      Result r = s.Think(b.data(), side, lim);
      if (moves >= next && std::strcmp(r.reason, "search") == 0 && r.score < WIN_BOUND &&
          r.score > -WIN_BOUND) {
        out.push_back(BenchPosition{b, side});
        next += 6;
      }
      b[r.move] = static_cast<uint8_t>(side);
      side = 3 - side;
    }
  }
  return out;
}

double CpuMillis() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char **argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  Searcher searcher(size_t(64) << 20);
  std::vector<BenchPosition> positions = BenchPositions();

  std::printf("Time to depth (ms, nodes), no budget but the depth:\n");
  int maxDepth = quick ? 4 : 12;
  for (size_t i = 0; i < positions.size(); ++i) {
    int stones = 0;
    for (uint8_t c : positions[i].board) stones += c != 0;
    std::printf("  position %zu (%d stones, %c to move):", i, stones, positions[i].side == 1 ? 'X' : 'O');
    for (int depth = 1; depth <= maxDepth; ++depth) {
      Limits lim;
      lim.maxDepth = depth;
      lim.millis = quick ? 500 : 20000;
      // A fresh table each time: the time to a depth includes the
      // shallower iterations, not what an earlier run left behind.
      Searcher fresh(size_t(16) << 20);
      double t0 = Now();
      Result r = fresh.Think(positions[i].board.data(), positions[i].side, lim);
      double ms = Now() - t0;
      if (r.depth < depth) {
        std::printf("  [%s]", r.reason);
        break;
      }
      std::printf("  d%d %.0fms/%lldn", depth, ms, r.nodes);
      if (ms > 5000) break;  // the next depth would take a minute or more
    }
    std::printf("\n");
  }

  for (int budget : {200, 1000}) {
    if (quick && budget > 200) break;
    std::printf("Budget %d ms:\n", budget);
    long long nodes = 0;
    double millis = 0, cpu = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
      Limits lim;
      lim.millis = quick ? 20 : budget;
      double c0 = CpuMillis();
      Result r = searcher.Think(positions[i].board.data(), positions[i].side, lim);
      cpu += CpuMillis() - c0;
      nodes += r.nodes;
      millis += r.millis;
      std::printf("  position %zu: %s depth %d, score %d, %lld nodes in %.1f ms (%s)\n", i,
                  referee::Name(r.move).c_str(), r.depth, r.score, r.nodes, r.millis, r.reason);
    }
    // On a shared machine the wall clock counts other programs' time too;
    // the processor time is this search's own.
    std::printf("  nodes per second: %.0f by the wall clock, %.0f by processor time (%.0f%% of a core)\n",
                millis > 0 ? nodes / millis * 1000 : 0.0, cpu > 0 ? nodes / cpu * 1000 : 0.0,
                millis > 0 ? 100 * cpu / millis : 0.0);
  }

  std::printf("Tactical suite (threat searches alone, then the full engine at 100 ms):\n");
  double worstVcf = 0;
  for (const Tactic &t : TacticalSuite()) {
    referee::Board b = referee::Parse(t.rows);
    double ms = 0;
    std::string solved = "-";
    long long nodes = 0;
    if (t.kind == TACTIC_VCF || t.kind == TACTIC_VCT) {
      double t0 = Now();
      int m = t.kind == TACTIC_VCF ? searcher.SolveVcf(b.data(), t.side, 10000000)
                                   : searcher.SolveVct(b.data(), t.side, 10000000);
      ms = Now() - t0;
      nodes = searcher.Nodes();
      solved = m == NO_CELL ? "none" : referee::Name(m);
      if (t.kind == TACTIC_VCF && t.fours <= 7 && ms > worstVcf) worstVcf = ms;
    }
    Limits lim;
    lim.millis = 100;
    Result r = searcher.Think(b.data(), t.side, lim);
    std::printf("  %-34s solver %-5s %8lld nodes %7.2f ms | engine %-4s %-10s %6.1f ms\n", t.name,
                solved.c_str(), nodes, ms, referee::Name(r.move).c_str(), r.reason, r.millis);
  }
  std::printf("Slowest VCF of up to 7 fours: %.2f ms\n", worstVcf);
  return 0;
}
