#include "core/engine/search.h"

#include <algorithm>
#include <cstring>

#include "core/engine/moves.h"
#include "core/engine/params.h"

namespace engine {
namespace {

constexpr uint64_t VCF_SALT = 0x5BD1E9955BD1E995ull;
constexpr uint64_t VCT_SALT = 0xC2B2AE3D27D4EB4Full;

// Continuous fours read nothing of the defender but its fives: while they
// are searched the board keeps up the attacker alone (see Position::Focus).
class FocusOn {
 public:
  FocusOn(Position &pos, Colour attacker) : pos_(pos), was_(pos.Focus(attacker)) {}
  ~FocusOn() { pos_.Focus(was_); }
  FocusOn(const FocusOn &) = delete;
  FocusOn &operator=(const FocusOn &) = delete;

 private:
  Position &pos_;
  int was_;
};

}  // namespace

// What both threat searches do first, for attacker a to move: 1 or 3 when
// a five or an open four (or two fours) ends it at once, its point in
// lastThreatMove_; -1 when a four of the defender's ends it, there being
// two to block or the block being weaker than least; otherwise 0, with the
// block the attacker must play (or NO_CELL) in *forced.
int Searcher::ThreatStart(Colour a, PointThreat least, int *forced) {
  Colour d = Opponent(a);
  *forced = NO_CELL;
  if (pos_.Count(a, PT_MAKES_FIVE)) {
    lastThreatMove_ = pos_.FivePoint(a);
    return 1;
  }
  if (int n = pos_.Count(d, PT_MAKES_FIVE)) {
    if (n > 1) return -1;
    *forced = pos_.FivePoint(d);
    return pos_.Threat(a, *forced) < least ? -1 : 0;
  }
  if (pos_.Count(a, PT_WINNING_FOUR)) {
    for (int c = pos_.NextThreat(a, 0, PT_WINNING_FOUR); c < CELLS;
         c = pos_.NextThreat(a, c + 1, PT_WINNING_FOUR))
      if (pos_.Threat(a, c) == PT_WINNING_FOUR) {
        lastThreatMove_ = c;
        break;
      }
    return 3;
  }
  return 0;
}

// A threat-table entry for the position: the plies of a win it holds (the
// move in lastThreatMove_), -1 when it already showed no win within depth,
// 0 when it says nothing.
int Searcher::ThreatKnown(const ThreatEntry &e, uint64_t key, int depth) {
  if (e.key != key) return 0;
  if (e.plies > 0) {
    lastThreatMove_ = e.move;
    return e.plies;
  }
  return e.depth >= depth ? -1 : 0;
}

// A search cut short by its budget learnt nothing that holds.
void Searcher::ThreatStore(ThreatEntry *e, uint64_t key, int depth, int plies, int move) {
  if (plies) {
    lastThreatMove_ = move;
    *e =
        ThreatEntry{key, static_cast<int16_t>(plies), static_cast<int16_t>(move), static_cast<int8_t>(depth)};
  } else if (!Out()) {
    *e = ThreatEntry{key, 0, NO_CELL, static_cast<int8_t>(depth)};
  }
}

// The attacker's moves at least as strong as least, strongest first, its
// own gain before the defender's loss (counted when both is set); only the
// block when there is one to make.
int Searcher::ThreatMoves(Colour a, PointThreat least, bool both, int forced, int *moves) {
  if (forced != NO_CELL) {
    moves[0] = forced;
    return 1;
  }
  // The counts say how many points there are to find: the scan stops at
  // the last (fours are few, and most scans look for nothing else).
  int total = 0;
  for (int t = least; t < PT_KINDS; ++t) total += pos_.Count(a, PointThreat(t));
  if (total == 0) return 0;
  int scores[CELLS], n = 0;
  for (int c = pos_.NextThreat(a, 0, least); c < CELLS; c = pos_.NextThreat(a, c + 1, least)) {
    scores[n] = pos_.Threat(a, c) * 4096 + pos_.Worth(a, c) + (both ? pos_.Worth(Opponent(a), c) / 2 : 0);
    moves[n] = c;
    if (++n == total) break;
  }
  if (n > 1) SortByScore(moves, scores, n);
  return n;
}

// Continuous fours: attacker moves, only fours (or the block of the
// defender's four, when that block is itself a four); the defender's answer
// is forced. Returns the plies to the five, 0 for none within depth.
int Searcher::Vcf(Colour a, int depth) {
  if (Out()) return 0;
  ++nodes_;
  FocusOn focus(pos_, a);
  Colour d = Opponent(a);
  int forced;
  if (int end = ThreatStart(a, PT_FOUR_ONLY, &forced)) return std::max(end, 0);
  if (depth <= 0 || pos_.FourPoints(a) == 0) return 0;

  uint64_t key = pos_.Key() ^ SideKey(a) ^ VCF_SALT;
  ThreatEntry *e = ThreatSlot(key);
  if (int known = ThreatKnown(*e, key, depth)) return std::max(known, 0);

  int moves[CELLS];
  int n = ThreatMoves(a, PT_FOUR_ONLY, false, forced, moves);

  int result = 0, winMove = NO_CELL;
  for (int i = 0; i < n && !result; ++i) {
    int m = moves[i];
    pos_.Play(m, a);
    if (pos_.Count(a, PT_MAKES_FIVE) >= 2) {
      result = 3;
    } else {
      int block = pos_.FivePointNear(a, m);
      if (block != NO_CELL) {
        pos_.Play(block, d);
        int r = Vcf(a, depth - 1);
        pos_.Undo(block);
        if (r) result = r + 2;
      }
    }
    pos_.Undo(m);
    if (result) winMove = m;
    if (Out()) break;
  }
  ThreatStore(e, key, depth, result, winMove);
  return result;
}

// Continuous threats: attacker moves fours and open threes (or blocks the
// defender's four); the defender answers a four at its point and an open
// three at any point that could matter: the attacker's four points and its
// own fours. A defender who has continuous fours of its own refutes.
int Searcher::Vct(Colour a, int depth) {
  if (Out()) return 0;
  ++nodes_;
  int forced;
  if (int end = ThreatStart(a, PT_THREE, &forced)) return std::max(end, 0);
  if (depth <= 0) return 0;

  uint64_t key = pos_.Key() ^ SideKey(a) ^ VCT_SALT;
  ThreatEntry *e = ThreatSlot(key);
  if (int known = ThreatKnown(*e, key, depth)) return std::max(known, 0);

  int moves[CELLS];
  int n = ThreatMoves(a, PT_THREE, true, forced, moves);

  int result = 0, winMove = NO_CELL;
  for (int i = 0; i < n && !result; ++i) {
    int m = moves[i];
    pos_.Play(m, a);
    int r = VctDefend(a, depth - 1);
    pos_.Undo(m);
    if (r) {
      result = r + 1;
      winMove = m;
    }
    if (Out()) break;
  }
  ThreatStore(e, key, depth, result, winMove);
  return result;
}

// The defender to move after the attacker's threat: plies to the attacker's
// five against the best defence, 0 when some defence holds.
int Searcher::VctDefend(Colour a, int depth) {
  if (Out()) return 0;
  ++nodes_;
  Colour d = Opponent(a);
  if (pos_.Count(d, PT_MAKES_FIVE)) return 0;
  int fives = pos_.Count(a, PT_MAKES_FIVE);
  if (fives >= 2) return 2;
  if (fives == 1) {
    int block = pos_.FivePoint(a);
    pos_.Play(block, d);
    int r = Vct(a, depth);
    pos_.Undo(block);
    return r ? r + 1 : 0;
  }
  if (pos_.Count(a, PT_WINNING_FOUR) == 0) return 0;  // no threat was made
  int saved = lastThreatMove_;
  int counter = Vcf(d, VCF_DEPTH);
  lastThreatMove_ = saved;
  if (counter || Out()) return 0;

  int moves[CELLS], n = 0;
  for (int c = 0; c < CELLS; ++c)
    if (pos_.Empty(c) && (pos_.Threat(a, c) >= PT_FOUR_ONLY || pos_.Threat(d, c) >= PT_FOUR_ONLY))
      moves[n++] = c;
  // Strongest defences first: they refute soonest.
  std::sort(moves, moves + n, [&](int x, int y) {
    int sx = pos_.Threat(a, x) * 64 + pos_.Threat(d, x), sy = pos_.Threat(a, y) * 64 + pos_.Threat(d, y);
    return sx != sy ? sx > sy : x < y;
  });
  int longest = 0;
  for (int i = 0; i < n; ++i) {
    pos_.Play(moves[i], d);
    int r = Vct(a, depth);
    pos_.Undo(moves[i]);
    if (!r || Out()) return 0;
    longest = std::max(longest, r + 1);
  }
  return longest;
}

int Searcher::ThreatWin(Colour attacker, bool vct, long long nodes, double millis, int *move) {
  Cap(nodes, millis);
  int r = 0;
  lastThreatMove_ = NO_CELL;
  if (!vct) {
    r = Vcf(attacker, VCF_DEPTH);
  } else {
    for (int depth = 2; depth <= VCT_DEPTH && !r && !Out(); depth += 2) r = Vct(attacker, depth);
  }
  Uncap();
  if (move) *move = r ? lastThreatMove_ : NO_CELL;
  return r;
}

bool Searcher::VcfLine(Colour a, long long nodes, bool *line) {
  int saved = lastThreatMove_;
  int move;
  bool found = ThreatWin(a, false, nodes, 0, &move) > 0;
  if (found) {
    // Play the win out from the threat table, marking every point on the
    // way: the attacker's fours, the forced blocks and, where it ends in an
    // open four, every point that makes a four of it.
    std::memset(line, 0, CELLS * sizeof(bool));
    Colour d = Opponent(a);
    int played[2 * VCF_DEPTH + 2], np = 0;
    Cap(nodes, 0);
    while (move != NO_CELL && np < 2 * VCF_DEPTH) {
      line[move] = true;
      if (pos_.Threat(a, move) == PT_MAKES_FIVE) break;
      pos_.Play(move, a);
      played[np++] = move;
      int block = pos_.Count(a, PT_MAKES_FIVE) == 1 ? pos_.FivePoint(a) : NO_CELL;
      if (block == NO_CELL) {
        for (int c = 0; c < CELLS; ++c)
          if (pos_.Empty(c) && pos_.Threat(a, c) >= PT_FOUR_ONLY) line[c] = true;
        break;
      }
      line[block] = true;
      pos_.Play(block, d);
      played[np++] = block;
      lastThreatMove_ = NO_CELL;
      move = Vcf(a, VCF_DEPTH) ? lastThreatMove_ : NO_CELL;
    }
    Uncap();
    while (np > 0) pos_.Undo(played[--np]);
  }
  lastThreatMove_ = saved;
  return found;
}

int Searcher::SolveVcf(const uint8_t *cells, int attacker, long long nodes) {
  Begin(Limits{}, nullptr);
  pos_.SetUp(cells);
  int move;
  return ThreatWin(attacker == SECOND ? SECOND : FIRST, false, nodes, 0, &move) ? move : NO_CELL;
}

int Searcher::SolveVct(const uint8_t *cells, int attacker, long long nodes) {
  Begin(Limits{}, nullptr);
  pos_.SetUp(cells);
  int move;
  return ThreatWin(attacker == SECOND ? SECOND : FIRST, true, nodes, 0, &move) ? move : NO_CELL;
}

}  // namespace engine
