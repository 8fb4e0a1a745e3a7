// Figures of the master engine, printed, never judged: nodes per second and
// time to each depth on fixed positions, the depth reached in 200 ms and in
// 1 s, and how long the threat searches take on the tactical suite.
//   bench_engine [--quick]   (--quick: short budgets, for a smoke run)
#include <chrono>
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
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fixed middle games: stones around the centre from a fixed generator, no
// five and no four on the board, the side to move has as many stones as
// the other (X) or one fewer (O).
std::vector<referee::Board> BenchPositions() {
  std::vector<referee::Board> out;
  std::mt19937 gen(2024);
  const int sizes[] = {6, 12, 18, 24, 30, 36};
  for (int stones : sizes) {
    for (;;) {
      referee::Board b(225, 0);
      std::normal_distribution<double> around(7.0, 2.4);
      for (int placed = 0; placed < stones;) {
        int x = static_cast<int>(around(gen) + 0.5), y = static_cast<int>(around(gen) + 0.5);
        if (x < 0 || x >= 15 || y < 0 || y >= 15 || b[y * 15 + x]) continue;
        b[y * 15 + x] = static_cast<uint8_t>(1 + placed % 2);
        ++placed;
      }
      if (!referee::HasFive(b) && referee::FivePoints(b, 1).empty() && referee::FivePoints(b, 2).empty()) {
        out.push_back(b);
        break;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  Searcher searcher(size_t(64) << 20);
  std::vector<referee::Board> positions = BenchPositions();

  std::printf("Time to depth (ms, nodes), no budget but the depth:\n");
  int maxDepth = quick ? 4 : 10;
  for (size_t i = 0; i < positions.size(); ++i) {
    std::printf("  position %zu (%zu stones):", i, 6 * (i + 1));
    for (int depth = 1; depth <= maxDepth; ++depth) {
      Limits lim;
      lim.maxDepth = depth;
      lim.millis = quick ? 500 : 20000;
      double t0 = Now();
      Result r = searcher.Think(positions[i].data(), 1, lim);
      double ms = Now() - t0;
      if (r.depth < depth) {
        std::printf("  [%s]", r.reason);
        break;
      }
      std::printf("  d%d %.0fms/%lldn", depth, ms, r.nodes);
    }
    std::printf("\n");
  }

  for (int budget : {200, 1000}) {
    if (quick && budget > 200) break;
    std::printf("Budget %d ms:\n", budget);
    long long nodes = 0;
    double millis = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
      Limits lim;
      lim.millis = quick ? 20 : budget;
      Result r = searcher.Think(positions[i].data(), 1, lim);
      nodes += r.nodes;
      millis += r.millis;
      std::printf("  position %zu: %s depth %d, score %d, %lld nodes in %.1f ms (%s)\n", i,
                  referee::Name(r.move).c_str(), r.depth, r.score, r.nodes, r.millis, r.reason);
    }
    std::printf("  nodes per second: %.0f\n", millis > 0 ? nodes / millis * 1000 : 0.0);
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
    std::printf("  %-34s solver %-5s %8lld nodes %7.2f ms | engine %-4s %-10s %6.1f ms\n", t.name, solved.c_str(), nodes,
                ms, referee::Name(r.move).c_str(), r.reason, r.millis);
  }
  std::printf("Slowest VCF of up to 7 fours: %.2f ms\n", worstVcf);
  return 0;
}
