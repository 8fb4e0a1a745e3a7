// Figures of the master engine, printed, never judged: nodes per second and
// time to each depth on fixed positions, the depth reached in 200 ms and in
// 1 s, and how long the threat searches take on the tactical suite.
//   bench_engine [--quick | --budgets | --nodes N]
// --quick: short budgets, for a smoke run; --budgets: only the depth
// reached at the fixed budgets (200 ms, 1 s and 200,000 nodes); --nodes:
// only the depth reached at N nodes.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/engine/search.h"
#include "tests/engine/referee.h"
#include "tests/engine/tactics_suite.h"

using namespace engine;

namespace {

// Milliseconds on the steady clock, which is never set back. Its starting point is arbitrary, so
// only the difference between two calls means anything.
double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Fixed positions, stored so that figures compare across changes of the
// engine: quiet middle games (no forced win for either side) of 6 to 18
// moves after four three-stone openings, from games of an earlier engine
// against itself.
struct BenchPosition {
  // 1 for X to move, 2 for O. It must agree with the stones in rows: the first position has three
  // of each and X to move, the third has ten X and nine O, so its side is 2.
  int side;
  // Fifteen strings of fifteen characters, with '.' for an empty point. referee::Parse turns them
  // into the cells the engine takes.
  std::vector<std::string> rows;
};

// Twelve positions in four groups of three. Within a group each position holds all the stones of
// the one before it, so it shows one game at three stages. Output refers to positions by index
// from 0, so inserting or reordering entries breaks comparison with earlier figures.
const BenchPosition kPositions[] = {
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "........XO.....",
         ".......O.......",
         ".......X.......",
         ".......XO......",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "........XO.....",
         ".......O..X....",
         ".......X.......",
         ".......XO......",
         "......O........",
         "......XOX......",
         ".........O.....",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {2,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "........XO.....",
         ".......O..X....",
         ".......X.......",
         ".......XOX.....",
         "....XOOXOO.....",
         "......XOX......",
         "........XO.....",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         ".........O.....",
         ".......OX.X....",
         ".......X.......",
         "........O......",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "........OX.....",
         "...............",
         "........XO.....",
         ".......OX.X....",
         ".....O.X..O....",
         "........OX.....",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "........OX.....",
         "...............",
         "....O...XO.....",
         ".....X.OX.X....",
         ".....O.X..O....",
         "....X...OX.....",
         ".....O.........",
         "........XO.....",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "......O........",
         ".......XO......",
         "......X........",
         ".....O.........",
         ".....X.........",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "..........O....",
         "..........X....",
         "......O........",
         ".......XO......",
         "....X.XO.......",
         "....OO..X......",
         ".....X.........",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         ".......O.......",
         "........X.O....",
         "..........X....",
         "......OX.......",
         ".......XO......",
         "....X.XO.......",
         "...XOO..X......",
         "..O..X..O......",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
         "........O......",
         ".......X.XO....",
         "........O......",
         "........X......",
         "...............",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "........XO.....",
         ".......O..X....",
         "........O......",
         ".......X.XO....",
         "........O..X...",
         "........X......",
         ".........O.....",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
    {1,
     {
         "...............",
         "...............",
         "...............",
         "...............",
         "........XO.....",
         "......XO..X....",
         "........O......",
         ".......X.XO....",
         ".....X..O..X...",
         "....O.O.X..O...",
         ".........OX....",
         "...............",
         "...............",
         "...............",
         "...............",
     }},
};

// Processor time used by the whole process, in milliseconds, again useful only as a difference.
// Multiplying by 1000.0 first keeps the division in floating point.
double CpuMillis() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

}  // namespace

// Runs up to three parts in order: time to depth, fixed budgets, tactical suite. Only argv[1]
// selects a mode, so the modes do not combine, and an unknown argument gives the full run.
int main(int argc, char **argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  bool budgetsOnly = argc > 1 && std::strcmp(argv[1], "--budgets") == 0;
  // One list holds both kinds of budget, told apart by sign: 200 and 1000 are milliseconds,
  // -200000 is 200,000 nodes.
  std::vector<int> budgets = {200, 1000, -200000};
  // The count check keeps argv[2] from being read when the number is left out; the full run
  // follows then. "--nodes 50000" stores -50000, which is negated again when the limit is set.
  if (argc > 2 && std::strcmp(argv[1], "--nodes") == 0) {
    budgetsOnly = true;
    budgets = {-std::atoi(argv[2])};
  }
  // A 64 MiB table shared by the budget runs and the tactical suite. Searches there follow one
  // another on the same object, so their order is part of what is measured. The size_t cast makes
  // the shift happen in that type rather than in int.
  Searcher searcher(size_t(64) << 20);
  std::vector<BenchPosition> positions(std::begin(kPositions), std::end(kPositions));

  std::printf("Time to depth (ms, nodes), no budget but the depth:\n");
  int maxDepth = quick ? 4 : 16;
  for (size_t i = 0; i < positions.size() && !budgetsOnly; ++i) {
    int stones = 0;
    // Each comparison adds 1 for an occupied cell of either colour and 0 for an empty one.
    for (uint8_t c : referee::Parse(positions[i].rows)) stones += c != 0;
    std::printf("  position %zu (%d stones, %c to move):", i, stones, positions[i].side == 1 ? 'X' : 'O');
    for (int depth = 1; depth <= maxDepth; ++depth) {
      Limits lim;
      lim.maxDepth = depth;
      // A ceiling on each single search, so that one slow depth cannot hold up the run.
      lim.millis = quick ? 500 : 20000;
      // A fresh table each time: the time to a depth includes the
      // shallower iterations, not what an earlier run left behind.
      Searcher fresh(size_t(16) << 20);
      // The clock starts after the searcher is built, so setting up its table is not counted.
      double t0 = Now();
      Result r = fresh.Think(referee::Parse(positions[i].rows).data(), positions[i].side, lim);
      double ms = Now() - t0;
      // A result shallower than asked for means the search ended early, and its time would not be
      // a time to this depth. The engine's reason is printed in its place and deeper tries are
      // dropped.
      if (r.depth < depth) {
        std::printf("  [%s]", r.reason);
        break;
      }
      // The last n is a printed letter for nodes, not part of the format: depth 5 in 12 ms with
      // 34567 nodes reads "d5 12ms/34567n".
      std::printf("  d%d %.0fms/%lldn", depth, ms, r.nodes);
      if (ms > 5000) break;  // the next depth would take a minute or more
    }
    std::printf("\n");
  }

  // Milliseconds, then a node budget (negative), which any machine repeats.
  for (int budget : budgets) {
    // A quick run does the first entry only, with 20 ms for each search, and leaves the loop at
    // 1000.
    if (quick && budget != 200) break;
    if (budget > 0)
      std::printf("Budget %d ms:\n", budget);
    else
      std::printf("Budget %d nodes:\n", -budget);
    // The totals start afresh for each budget, so rates and depths of different budgets never mix.
    long long nodes = 0;
    double millis = 0, cpu = 0, longest = 0;
    std::vector<int> depths;
    for (size_t i = 0; i < positions.size(); ++i) {
      Limits lim;
      if (budget > 0)
        lim.millis = quick ? 20 : budget;
      else
        lim.nodes = -budget;
      // Parsing the board falls inside this processor time but not inside r.millis, which the
      // engine reports for itself.
      double c0 = CpuMillis();
      Result r = searcher.Think(referee::Parse(positions[i].rows).data(), positions[i].side, lim);
      cpu += CpuMillis() - c0;
      nodes += r.nodes;
      millis += r.millis;
      longest = std::max(longest, r.millis);
      depths.push_back(r.depth);
      std::printf("  position %zu: %s depth %d, score %d, %lld nodes in %.1f ms (%s)\n", i,
                  referee::Name(r.move).c_str(), r.depth, r.score, r.nodes, r.millis, r.reason);
    }
    // The median, least and most below are read by index and need sorted order. With twelve
    // positions the median is element 6, the upper of the two middle values.
    std::sort(depths.begin(), depths.end());
    std::printf("  depth: median %d, least %d, most %d; longest search %.1f ms\n", depths[depths.size() / 2],
                depths.front(), depths.back(), longest);
    if (budget > 0) {
      // For example, twelve searches adding up to 2280 ms have a mean of 190 ms, which is 95% of a
      // 200 ms budget. Node budgets have no time to compare with.
      double mean = millis / static_cast<double>(positions.size());
      std::printf("  mean search %.1f ms, %.0f%% of the budget\n", mean, 100 * mean / (quick ? 20 : budget));
    }
    // On a shared machine the wall clock counts other programs' time too;
    // the processor time is this search's own.
    std::printf("  nodes per second: %.0f by the wall clock, %.0f by processor time (%.0f%% of a core)\n",
                millis > 0 ? nodes / millis * 1000 : 0.0, cpu > 0 ? nodes / cpu * 1000 : 0.0,
                millis > 0 ? 100 * cpu / millis : 0.0);
  }
  // Both --budgets and --nodes end here; --quick goes on to the suite.
  if (budgetsOnly) return 0;

  std::printf("Tactical suite (threat searches alone, then the full engine at 100 ms):\n");
  double worstVcf = 0;
  for (const Tactic &t : TacticalSuite()) {
    referee::Board b = referee::Parse(t.rows);
    double ms = 0;
    // "-" stays for entries of a kind that neither threat solver is run on, while "none" below
    // means a solver ran and returned no move.
    std::string solved = "-";
    long long nodes = 0;
    if (t.kind == TACTIC_VCF || t.kind == TACTIC_VCT) {
      double t0 = Now();
      int m = t.kind == TACTIC_VCF ? searcher.SolveVcf(b.data(), t.side, 10000000)
                                   : searcher.SolveVct(b.data(), t.side, 10000000);
      ms = Now() - t0;
      // Read before Think uses the same searcher, so the count belongs to the solver's column.
      nodes = searcher.Nodes();
      solved = m == NO_CELL ? "none" : referee::Name(m);
      // Longer VCF entries and all VCT entries are printed but do not count towards the slowest
      // time. A VCF of 8 fours, say, leaves worstVcf as it was.
      if (t.kind == TACTIC_VCF && t.fours <= 7 && ms > worstVcf) worstVcf = ms;
    }
    Limits lim;
    lim.millis = 100;
    // Runs for every entry, whatever its kind, and after any solver call on the same position. The
    // solver's time is in ms and the engine's in r.millis, so the two columns stay separate.
    Result r = searcher.Think(b.data(), t.side, lim);
    std::printf("  %-34s solver %-5s %8lld nodes %7.2f ms | engine %-4s %-10s %6.1f ms\n", t.name,
                solved.c_str(), nodes, ms, referee::Name(r.move).c_str(), r.reason, r.millis);
  }
  std::printf("Slowest VCF of up to 7 fours: %.2f ms\n", worstVcf);
  return 0;
}
