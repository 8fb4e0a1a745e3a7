// The master engine's search: forcing wins first (a five, a four to stop,
// an open four, then continuous fours and continuous threats for both
// sides), then iterative deepening principal-variation alpha-beta over
// threat-ordered moves with a transposition table. Inside the tree a side
// with continuous fours wins at once, a side facing the opponent's looks
// only at the moves on their line, and answers to threats cost no depth.
// Given the same position, node budget and seed it plays the same move;
// with a time budget it searches until nearly all of it is spent and
// answers with the best move of the deepest search (a part-finished
// iteration counts when it found a better move).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/engine/position.h"
#include "core/engine/table.h"

namespace engine {

class MovePicker;
constexpr int MAX_PLY = 128;
// Moves of the principal variation a result keeps, at most.
constexpr int PV_MOVES = 64;

struct Limits {
  long long nodes = 0;  // 0: no node budget
  int millis = 0;       // 0: no time budget
  uint32_t seed = 0;    // varies the order among equal root moves
  int maxDepth = 64;
};

struct Result {
  int move = NO_CELL;
  int score = 0;        // from the mover's side; beyond WIN_BOUND a forced win
  int depth = 0;        // of the deepest finished iteration; 0 when a threat search decided
  long long nodes = 0;  // every node visited, threat searches included
  double millis = 0;
  const char *reason = "";  // what decided the move
  // The line the search expects from the move on, when the tree decided
  // (reason "search"): the move first, then both sides' best replies.
  int pv[PV_MOVES] = {};
  int pvLength = 0;
};

class Searcher {
 public:
  explicit Searcher(size_t tableBytes = size_t(16) << 20);
  ~Searcher();
  Searcher(const Searcher &) = delete;
  Searcher &operator=(const Searcher &) = delete;
  // Resizes the transposition table (at least 64 KiB is kept).
  void SetTableBytes(size_t bytes);
  // The move for side (1 or 2) on cells (0 empty, 1 and 2 stones, WALL).
  // Needs an empty point and no five on the board. cancel, when set by
  // another thread, ends the search at once with the best move so far.
  Result Think(const uint8_t *cells, int side, const Limits &limits,
               const std::atomic<bool> *cancel = nullptr);

  // The threat searches alone, for tests and the bench: the first move of a
  // win by continuous fours (VCF) or continuous threats (VCT) for attacker,
  // to move, found within the node budget; NO_CELL if none was found.
  int SolveVcf(const uint8_t *cells, int attacker, long long nodes);
  int SolveVct(const uint8_t *cells, int attacker, long long nodes);
  long long Nodes() const { return nodes_; }
  // The moves the root considers for side on cells, best first by the
  // order: every empty point within two of a stone, or, against an open
  // three, the points that meet it and the side's own fours.
  int Candidates(const uint8_t *cells, int side, int *moves);
  // The static evaluation of cells for side to move, as the search's
  // leaves see it.
  int Evaluation(const uint8_t *cells, int side);

 private:
  struct ThreatEntry {
    uint64_t key;
    int16_t plies;  // 0: no win within depth
    int16_t move;
    int8_t depth;
  };

  void Begin(const Limits &limits, const std::atomic<bool> *cancel);
  bool Aborted();
  bool Out();
  void Cap(long long nodes, double millis);
  void Uncap();
  double Elapsed() const;

  int Evaluate(Colour side) const;
  int Search(int depth, int alpha, int beta, int ply, Colour side);
  bool HoldsWithoutMoves(int depth, int beta, int ply, Colour side, int eval, int *score);
  static int Reduction(int depth, int moveNumber, bool pvNode);
  static int LateMoves(int depth);
  bool Immediate(const uint8_t *cells, Colour side, Result *res);
  void Share(double part, long long *nodes, double *millis) const;
  int KeepStoppers(Colour side, bool vct, double part, int *moves, int n);
  int RootSearch(Colour side, int depth, int alpha, int beta, int *moves, int n, int *best);
  int Deepen(Colour side, int *moves, int n, int maxDepth, int *score, int *depthDone);
  // only, when given, keeps the moves it marks and the mover's fours.
  int Generate(Colour side, int forced, int ttMove, int ply, int *moves, bool prune,
               const bool *only = nullptr);
  // The same moves, handed out lazily by picker; returns how many to take.
  int Pick(Colour side, int forced, int ttMove, int ply, bool prune, const bool *only, MovePicker *picker);
  int OrderScore(Colour side, int cell) const;

  int ThreatStart(Colour attacker, PointThreat least, int *forced);
  int ThreatKnown(const ThreatEntry &e, uint64_t key, int depth);
  void ThreatStore(ThreatEntry *e, uint64_t key, int depth, int plies, int move);
  int ThreatMoves(Colour attacker, PointThreat least, bool both, int forced, int *moves);
  int Vcf(Colour attacker, int depth);
  int Vct(Colour attacker, int depth);
  int VctDefend(Colour attacker, int depth);
  ThreatEntry *ThreatSlot(uint64_t key) { return &threats_[key & (THREAT_ENTRIES - 1)]; }
  static constexpr size_t THREAT_ENTRIES = size_t(1) << 17;
  // Runs the VCF (or, with vct, the deepening VCT) for attacker within the
  // caps; plies to the five, 0 if none was found. The first move goes to *move.
  int ThreatWin(Colour attacker, bool vct, long long nodes, double millis, int *move);
  // Looks for attacker's continuous fours within nodes; when found, marks
  // in line the points its play touches and returns true.
  bool VcfLine(Colour attacker, long long nodes, bool *line);

  Position pos_;
  Table table_;
  // Zeroed by calloc, like the main table: untouched pages cost nothing.
  ThreatEntry *threats_ = nullptr;
  long long nodes_ = 0, nodeLimit_ = 0, capNodes_ = 0;
  double hardMillis_ = 0, capMillis_ = 0;
  int extensionLimit_ = 0;
  long long shareNodes_ = 0;  // what the threat searches' shares are of
  double shareMillis_ = 0;    // plies past which a four's block costs depth again
  bool aborted_ = false;
  bool capHit_ = false;  // a capped threat search stopped at its cap
  const std::atomic<bool> *cancel_ = nullptr;
  std::chrono::steady_clock::time_point start_;
  // Each ply's best line so far, from that ply on: a node copies its
  // child's line behind a move that raised alpha inside the window.
  void KeepLine(int ply, int move);
  int pv_[MAX_PLY][MAX_PLY];
  int pvLength_[MAX_PLY];
  int rootPv_[PV_MOVES];
  int rootPvLength_ = 0;
  int killers_[MAX_PLY][2];
  int history_[2][CELLS];
  int lastThreatMove_ = NO_CELL;
};

}  // namespace engine
