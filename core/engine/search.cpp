#include "core/engine/search.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

constexpr uint8_t BOUND_EXACT = 1, BOUND_LOWER = 2, BOUND_UPPER = 3;
constexpr uint64_t VCF_SALT = 0x5BD1E9955BD1E995ull;
constexpr uint64_t VCT_SALT = 0xC2B2AE3D27D4EB4Full;
// Fours in a row the VCF follows; no real line is near as long.
constexpr int VCF_DEPTH = 40;
// Threats (threes and fours) in a row the VCT follows, at most.
constexpr int VCT_DEPTH = 12;
// Moves tried at an inner node without threats: the rest are kept from the
// search by the order, which knows every shape within four points.
constexpr int WIDTH = 14;
// Nodes that one continuous-fours probe at a leaf may spend. The probes
// take most of the nodes, and a line of fours too long for a small probe
// is still found by the larger searches at the root; matches played
// better with 150 than with 400 or 80.
constexpr long long LEAF_VCF_NODES = 150;
// Nodes that each continuous-fours probe inside the tree may spend.
constexpr long long INNER_VCF_NODES = 150;
// Defence extensions past the nominal depth.
constexpr int EXTENSION_PLIES = 8;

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

uint32_t Jitter(uint32_t seed, int cell) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(cell) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Best first; equal scores in board order, so the result never depends on
// the sort's own whims.
void SortByScore(int *moves, const int *scores, int n) {
  int64_t packed[CELLS];
  for (int i = 0; i < n; ++i) packed[i] = (static_cast<int64_t>(scores[i]) << 16) | (0xFFFF - moves[i]);
  std::sort(packed, packed + n, [](int64_t a, int64_t b) { return a > b; });
  for (int i = 0; i < n; ++i) moves[i] = 0xFFFF - static_cast<int>(packed[i] & 0xFFFF);
}

}  // namespace

Searcher::Searcher(size_t tableBytes) {
  threats_ = static_cast<ThreatEntry *>(std::calloc(THREAT_ENTRIES, sizeof(ThreatEntry)));
  if (!threats_) std::abort();
  SetTableBytes(tableBytes);
}

Searcher::~Searcher() {
  std::free(table_);
  std::free(threats_);
}

void Searcher::SetTableBytes(size_t bytes) {
  size_t entries = 4096;
  while (entries * 2 * sizeof(Entry) <= bytes) entries *= 2;
  if (entries == tableSize_) return;
  std::free(table_);
  // Short of memory, a smaller table still plays.
  for (;;) {
    table_ = static_cast<Entry *>(std::calloc(entries, sizeof(Entry)));
    if (table_) break;
    if (entries <= 4096) std::abort();
    entries /= 2;
  }
  tableSize_ = entries;
}

double Searcher::Elapsed() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void Searcher::Begin(const Limits &limits, const std::atomic<bool> *cancel) {
  start_ = std::chrono::steady_clock::now();
  nodes_ = 0;
  nodeLimit_ = limits.nodes > 0 ? limits.nodes : LLONG_MAX;
  // The answer must leave before the budget ends: the search itself stops
  // short of it, leaving the rest for the way back and the reply.
  hardMillis_ = limits.millis > 0 ? limits.millis * 0.85 : 1e18;
  aborted_ = false;
  cancel_ = cancel;
  Uncap();
  // A search to a node budget must play the same move whatever ran before
  // it, so it starts from empty tables; a timed search keeps what earlier
  // moves learnt.
  if (limits.nodes > 0 || limits.millis == 0) {
    std::memset(static_cast<void *>(table_), 0, tableSize_ * sizeof(Entry));
    std::memset(static_cast<void *>(threats_), 0, THREAT_ENTRIES * sizeof(ThreatEntry));
  }
  ++age_;
  std::memset(killers_, -1, sizeof killers_);
  std::memset(history_, 0, sizeof history_);
}

bool Searcher::Aborted() {
  if (aborted_) return true;
  if (nodes_ >= nodeLimit_) return aborted_ = true;
  if ((nodes_ & 255) == 0) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return aborted_ = true;
    if (hardMillis_ < 1e17 && Elapsed() >= hardMillis_) return aborted_ = true;
  }
  return false;
}

bool Searcher::Out() {
  if (Aborted()) return true;
  if (nodes_ >= capNodes_ || ((nodes_ & 255) == 0 && capMillis_ < 1e17 && Elapsed() >= capMillis_)) {
    capHit_ = true;
    return true;
  }
  return false;
}

void Searcher::Cap(long long nodes, double millis) {
  capNodes_ = nodes > 0 ? nodes_ + nodes : LLONG_MAX;
  capMillis_ = millis > 0 ? Elapsed() + millis : 1e18;
}

void Searcher::Uncap() {
  capNodes_ = LLONG_MAX;
  capMillis_ = 1e18;
}

int Searcher::Evaluate(int side) const {
  // Every empty point's worth to each side; the side to move gets a tempo.
  // The searching side's opponent's points weigh two and a half times the
  // searcher's own, whoever is to move at the leaf: a side that lets the
  // other's shapes grow loses to a threat sequence beyond its horizon far
  // more often than one that meets them early misses a win (matches scored
  // better at 2.5 than at 2 or 1.5). Weighing the side to move's opponent
  // instead made the view hopeful at odd depths and fearful at even ones:
  // a 200 ms search at depth 5 rated as good for white openings that depth
  // 7 saw lost, and matches as white suffered.
  int own = pos_.TotalWorth(side), other = pos_.TotalWorth(3 - side);
  int score = (side == searcher_ ? 2 * own - 5 * other : 5 * own - 2 * other) / 2 + 12;
  // A double three to play, against an opponent without a four to reply
  // with, wins nearly always; the search did not get to prove it.
  if (pos_.Count(side, PT_THREE_THREE) && pos_.FourPoints(3 - side) == 0) score += 1500;
  return score;
}

int Searcher::OrderScore(int side, int cell) const {
  int own = pos_.Worth(side, cell), other = pos_.Worth(3 - side, cell);
  return own * 5 / 4 + other + history_[side - 1][cell] / 8;
}

// What both threat searches do first, for attacker a to move: 1 or 3 when
// a five or an open four (or two fours) ends it at once, its point in
// lastThreatMove_; -1 when a four of the defender's ends it, there being
// two to block or the block being weaker than least; otherwise 0, with the
// block the attacker must play (or NO_CELL) in *forced.
int Searcher::ThreatStart(int a, PointThreat least, int *forced) {
  int d = 3 - a;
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
    for (int c = 0; c < CELLS; ++c)
      if (pos_.Empty(c) && pos_.Threat(a, c) == PT_WINNING_FOUR) {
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
int Searcher::ThreatMoves(int a, PointThreat least, bool both, int forced, int *moves) {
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
  for (int c = 0; c < CELLS && n < total; ++c)
    if (pos_.Empty(c) && pos_.Threat(a, c) >= least) {
      scores[n] = pos_.Threat(a, c) * 4096 + pos_.Worth(a, c) + (both ? pos_.Worth(3 - a, c) / 2 : 0);
      moves[n++] = c;
    }
  if (n > 1) SortByScore(moves, scores, n);
  return n;
}

// Continuous fours: attacker moves, only fours (or the block of the
// defender's four, when that block is itself a four); the defender's answer
// is forced. Returns the plies to the five, 0 for none within depth.
int Searcher::Vcf(int a, int depth) {
  ++nodes_;
  if (Out()) return 0;
  int d = 3 - a, forced;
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
int Searcher::Vct(int a, int depth) {
  ++nodes_;
  if (Out()) return 0;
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
int Searcher::VctDefend(int a, int depth) {
  ++nodes_;
  if (Out()) return 0;
  int d = 3 - a;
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

int Searcher::ThreatWin(int attacker, bool vct, long long nodes, double millis, int *move) {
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

bool Searcher::VcfLine(int a, long long nodes, bool *line) {
  int saved = lastThreatMove_;
  int move;
  bool found = ThreatWin(a, false, nodes, 0, &move) > 0;
  if (found) {
    // Play the win out from the threat table, marking every point on the
    // way: the attacker's fours, the forced blocks and, where it ends in an
    // open four, every point that makes a four of it.
    std::memset(line, 0, CELLS * sizeof(bool));
    int d = 3 - a, played[2 * VCF_DEPTH + 2], np = 0;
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
  return ThreatWin(attacker, false, nodes, 0, &move) ? move : NO_CELL;
}

int Searcher::SolveVct(const uint8_t *cells, int attacker, long long nodes) {
  Begin(Limits{}, nullptr);
  pos_.SetUp(cells);
  int move;
  return ThreatWin(attacker, true, nodes, 0, &move) ? move : NO_CELL;
}

int Searcher::Generate(int side, int forced, int ttMove, int ply, int *moves, bool prune, const bool *only) {
  int other = 3 - side, n = 0;
  if (forced != NO_CELL) {
    moves[0] = forced;
    return 1;
  }
  int scores[CELLS];
  bool defend = pos_.Count(other, PT_WINNING_FOUR) > 0 || only;
  for (int c = 0; c < CELLS; ++c) {
    if (!pos_.Empty(c)) continue;
    if (only) {
      if (!only[c] && pos_.Threat(side, c) < PT_FOUR_ONLY) continue;
    } else if (defend) {
      if (pos_.Threat(other, c) < PT_FOUR_ONLY && pos_.Threat(side, c) < PT_FOUR_ONLY) continue;
    } else if (pos_.Near(c) == 0) {
      continue;
    }
    int s = OrderScore(side, c);
    if (c == ttMove)
      s += 1 << 24;
    else if (c == killers_[ply][0])
      s += 1 << 20;
    else if (c == killers_[ply][1])
      s += 1 << 19;
    scores[n] = s;
    moves[n++] = c;
  }
  SortByScore(moves, scores, n);
  if (prune && !defend && n > WIDTH) n = WIDTH;
  return n;
}

int Searcher::Search(int depth, int alpha, int beta, int ply, int s) {
  ++nodes_;
  if (Aborted()) return 0;
  int o = 3 - s;
  if (pos_.Count(s, PT_MAKES_FIVE)) return WIN_SCORE - (ply + 1);
  int forced = NO_CELL;
  if (int n = pos_.Count(o, PT_MAKES_FIVE)) {
    if (n >= 2) return -(WIN_SCORE - (ply + 2));
    forced = pos_.FivePoint(o);
  } else if (pos_.Count(s, PT_WINNING_FOUR)) {
    return WIN_SCORE - (ply + 3);
  }
  if (ply >= MAX_PLY - 2) return Evaluate(s);
  // A win is no faster than the next five: no need to look past one.
  alpha = std::max(alpha, -(WIN_SCORE - ply));
  beta = std::min(beta, WIN_SCORE - (ply + 1));
  if (alpha >= beta) return alpha;

  bool pvNode = beta - alpha > 1;
  uint64_t key = pos_.Key() ^ SideKey(s);
  Entry &e = table_[key & (tableSize_ - 1)];
  int ttMove = NO_CELL;
  if (e.key == key) {
    ttMove = e.move;
    int ts = FromTable(e.score, ply);
    if (!pvNode && e.depth >= depth) {
      if (e.bound == BOUND_EXACT) return ts;
      if (e.bound == BOUND_LOWER && ts >= beta) return ts;
      if (e.bound == BOUND_UPPER && ts <= alpha) return ts;
    }
  }

  // A win by continuous fours ends the node, at any depth.
  if (forced == NO_CELL && pos_.FourPoints(s) > 0) {
    int saved = lastThreatMove_;
    int r = ThreatWin(s, false, depth > 0 ? INNER_VCF_NODES : LEAF_VCF_NODES, 0, nullptr);
    lastThreatMove_ = saved;
    if (r) return WIN_SCORE - (ply + r);
  }
  // Past the nominal depth only forced answers go on: a four to stop, or
  // an open three (or worse) to meet while no four of our own is at hand.
  bool threatened = pos_.Count(o, PT_WINNING_FOUR) > 0;
  if (depth <= 0 && forced == NO_CELL && (!threatened || depth < -EXTENSION_PLIES || ply >= MAX_PLY - 4))
    return Evaluate(s);
  // Inside it, the opponent's continuous fours, were it to move, leave only
  // the moves that touch their line (or are fours of our own) worth a look.
  bool line[CELLS];
  bool defending = depth > 0 && forced == NO_CELL && !threatened && pos_.FourPoints(o) > 0 &&
                   VcfLine(o, INNER_VCF_NODES, line);

  int moves[CELLS];
  int n = Generate(s, forced, ttMove, ply, moves, ply > 0, defending ? line : nullptr);
  if (n == 0) return 0;  // a full board is a draw
  threatened = threatened || defending;
  // Answers to a four, an open three or a line of fours do not use up
  // depth, so the search sees the opponent's threats through to their
  // end; past the nominal depth every answer does, so the extensions end.
  int next = ((forced != NO_CELL || threatened) && depth > 0) ? depth : depth - 1;

  int best = -WIN_SCORE, bestMove = moves[0], origAlpha = alpha;
  for (int i = 0; i < n; ++i) {
    int m = moves[i];
    pos_.Play(m, s);
    int score;
    if (i == 0) {
      score = -Search(next, -beta, -alpha, ply + 1, o);
    } else {
      int r =
          (depth >= 3 && i >= 4 && forced == NO_CELL && !threatened && pos_.Count(s, PT_WINNING_FOUR) == 0)
              ? 1
              : 0;
      if (r && i >= 12) ++r;
      score = -Search(next - r, -alpha - 1, -alpha, ply + 1, o);
      if (score > alpha && (r || score < beta)) score = -Search(next, -beta, -alpha, ply + 1, o);
    }
    pos_.Undo(m);
    if (aborted_) return 0;
    if (score > best) {
      best = score;
      bestMove = m;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) {
          if (killers_[ply][0] != m) {
            killers_[ply][1] = killers_[ply][0];
            killers_[ply][0] = m;
          }
          history_[s - 1][m] += depth * depth + 1;
          break;
        }
      }
    }
  }
  uint8_t bound = best >= beta ? BOUND_LOWER : best > origAlpha ? BOUND_EXACT : BOUND_UPPER;
  if (e.key != key || depth >= e.depth || e.age != age_)
    e = Entry{key,
              static_cast<int16_t>(ToTable(best, ply)),
              static_cast<int16_t>(bestMove),
              static_cast<int8_t>(std::max(-100, std::min(100, depth))),
              bound,
              age_};
  return best;
}

Result Searcher::Think(const uint8_t *cells, int side, const Limits &limits,
                       const std::atomic<bool> *cancel) {
  Begin(limits, cancel);
  pos_.SetUp(cells);
  Result res;
  int s = side, o = 3 - side;
  // The evaluation leans to the side searching, so what the table learnt
  // searching for the other side does not hold.
  if (side != searcher_) {
    std::memset(static_cast<void *>(table_), 0, tableSize_ * sizeof(Entry));
    searcher_ = side;
  }
  auto finish = [&](int move, int score, const char *reason) {
    res.move = move;
    res.score = score;
    res.reason = reason;
    res.nodes = nodes_;
    res.millis = Elapsed();
    return res;
  };

  int stones = 0, anyEmpty = NO_CELL;
  for (int c = 0; c < CELLS; ++c) {
    if (cells[c] == 1 || cells[c] == 2) ++stones;
    if (cells[c] == 0 && anyEmpty == NO_CELL) anyEmpty = c;
  }
  if (anyEmpty == NO_CELL) return finish(NO_CELL, 0, "board full");
  if (stones == 0) {
    int centre = 7 * SIZE + 7;
    return finish(pos_.Empty(centre) ? centre : anyEmpty, 0, "opening");
  }
  if (pos_.Count(s, PT_MAKES_FIVE)) return finish(pos_.FivePoint(s), WIN_SCORE - 1, "five");
  if (pos_.Count(o, PT_MAKES_FIVE)) {
    int block = pos_.FivePoint(o);
    int score = pos_.Count(o, PT_MAKES_FIVE) > 1 ? -(WIN_SCORE - 2) : 0;
    return finish(block, score, "block four");
  }
  if (pos_.Count(s, PT_WINNING_FOUR)) {
    int best = NO_CELL;
    for (int c = 0; c < CELLS && best == NO_CELL; ++c)
      if (pos_.Empty(c) && pos_.Threat(s, c) == PT_WINNING_FOUR) best = c;
    return finish(best, WIN_SCORE - 3, "open four");
  }

  // Budgets of the threat searches, as shares of the whole.
  long long budget = limits.nodes > 0 ? limits.nodes : 0;
  double millis = limits.millis > 0 ? limits.millis * 0.85 : 0;
  // Without any budget (a search to a set depth) the threat searches still
  // get a bound of their own, so they cannot run on for ever.
  auto share = [&](double part, long long &n, double &ms) {
    n = budget   ? static_cast<long long>(budget * part) + 1
        : millis ? 0
                 : static_cast<long long>(2000000 * part);
    ms = millis ? millis * part : 0;
  };
  long long capN;
  double capMs;

  int move;
  share(0.05, capN, capMs);
  if (int r = ThreatWin(s, false, capN, capMs, &move)) return finish(move, WIN_SCORE - r, "VCF");
  if (Aborted()) return finish(anyEmpty, 0, "out of budget");

  // Root moves: all that matter by the order; when the opponent, given the
  // move, would win by continuous fours or threats, only those that stop it
  // (if any does). The likeliest stoppers are tried first: the opponent's
  // winning first move and the points that matter most to both sides.
  int moves[CELLS];
  int n = Generate(s, NO_CELL, NO_CELL, 0, moves, false);
  if (n == 0) moves[n++] = anyEmpty;
  int fallback = moves[0];
  const char *filtered = nullptr;
  auto keepStoppers = [&](bool vct, double part) {
    share(part, capN, capMs);
    int threat;
    long long before = nodes_;
    // Finding the opponent's continuous threats takes far more than finding
    // its fours, and a threat not found is a game lost to any player who
    // merely answers threes with threes: it gets a whole share, and the
    // stoppers another.
    // (A timed share has no node cap, and a cap of 0 nodes means none.)
    long long findN = capN ? (vct ? capN : capN / 3) + 1 : 0;
    double findMs = vct ? capMs : capMs / 3;
    if (!ThreatWin(o, vct, findN, findMs, &threat)) return false;
    // A move stops continuous fours only when a search with room to find
    // them again (a few times what finding them took) finds nothing; a
    // search cut short proves nothing. Proving that no continuous threats
    // are left costs far more than any budget here, so there a move is
    // dropped only when the threats are found again after it, and the
    // share is split evenly among the moves tried.
    long long each = 4 * (nodes_ - before) + 500;
    double end = capMs ? Elapsed() + capMs : 0;
    long long last = capN ? nodes_ + capN : 0;  // the share of a node budget
    for (int i = 0; i < n; ++i)
      if (moves[i] == threat) std::rotate(moves, moves + i, moves + i + 1);
    int tried = std::min(n, vct ? 16 : 40), kept = 0, i = 0;
    for (; i < tried && !Aborted(); ++i) {
      double left = end ? end - Elapsed() : 0;
      if ((end && left <= 0) || (last && nodes_ >= last)) break;
      pos_.Play(moves[i], s);
      capHit_ = false;
      long long room = last ? std::max<long long>(1, std::min(each, last - nodes_)) : each;
      if (vct) {
        room = last ? std::max<long long>(1, (last - nodes_) / (tried - i)) : 0;
        if (end) left /= tried - i;
      }
      int r = ThreatWin(o, false, room, left, nullptr);
      if (!r && vct) r = ThreatWin(o, true, room, left, nullptr);
      bool sure = vct || (!capHit_ && !aborted_);
      pos_.Undo(moves[i]);
      if (aborted_) break;
      if (!r && sure) moves[kept++] = moves[i];
    }
    if (kept == 0) return false;  // nothing sure to stop it: let the search find the best defence
    // Moves the time did not reach stay, unjudged.
    if (i < tried)
      for (int j = i; j < n; ++j) moves[kept++] = moves[j];
    n = kept;
    return true;
  };
  if (keepStoppers(false, 0.08)) filtered = "stops VCF";
  if (Aborted()) return finish(moves[0], 0, "out of budget");
  if (n == 1) return finish(moves[0], 0, filtered ? filtered : "only move");

  share(0.10, capN, capMs);
  if (int r = ThreatWin(s, true, capN, capMs, &move)) return finish(move, WIN_SCORE - r, "VCT");
  if (Aborted()) return finish(fallback, 0, "out of budget");
  // A move that stops the opponent's fours may still leave it threes to win
  // with: the stoppers of its fours face the same test for its threats.
  // Its share is small: most moves meet no such threats, and the time
  // spent looking is the tree's (matches scored best at 0.12 of 0.06-0.30).
  if (keepStoppers(true, 0.12)) filtered = "stops VCT";
  if (Aborted()) return finish(moves[0], 0, "out of budget");
  if (n == 1) return finish(moves[0], 0, filtered);

  // The seed orders moves of equal standing differently.
  if (limits.seed) {
    int scores[CELLS];
    for (int i = 0; i < n; ++i)
      scores[i] = OrderScore(s, moves[i]) * 16 + static_cast<int>(Jitter(limits.seed, moves[i]) & 15);
    for (int i = 1; i < n; ++i)
      for (int j = i; j > 0 && scores[j] > scores[j - 1]; --j) {
        std::swap(scores[j], scores[j - 1]);
        std::swap(moves[j], moves[j - 1]);
      }
  }

  int bestMove = moves[0], bestScore = 0, depthDone = 0;
  int rootScores[CELLS];
  for (int depth = 1; depth <= limits.maxDepth; ++depth) {
    int alpha = -WIN_SCORE, beta = WIN_SCORE;
    int iterBest = NO_CELL, iterScore = -WIN_SCORE;
    for (int i = 0; i < n; ++i) {
      pos_.Play(moves[i], s);
      int score;
      if (i == 0) {
        score = -Search(depth - 1, -beta, -alpha, 1, o);
      } else {
        score = -Search(depth - 1, -alpha - 1, -alpha, 1, o);
        if (score > alpha && !aborted_) score = -Search(depth - 1, -beta, -alpha, 1, o);
      }
      pos_.Undo(moves[i]);
      if (aborted_) break;
      rootScores[i] = score;
      if (score > iterScore) {
        iterScore = score;
        iterBest = moves[i];
      }
      if (score > alpha) alpha = score;
    }
    // A part-finished iteration still counts when its first (the previous
    // best) move was searched and something at least as good was found.
    if (aborted_) {
      if (iterBest != NO_CELL && iterScore >= bestScore) {
        bestMove = iterBest;
        bestScore = iterScore;
      }
      break;
    }
    bestMove = iterBest;
    bestScore = iterScore;
    depthDone = depth;
    // Best first for the next iteration; the rest keep their scores' order.
    int idx[CELLS];
    for (int i = 0; i < n; ++i) idx[i] = i;
    std::stable_sort(idx, idx + n, [&](int a, int b) { return rootScores[a] > rootScores[b]; });
    int sorted[CELLS];
    for (int i = 0; i < n; ++i) sorted[i] = moves[idx[i]];
    std::memcpy(moves, sorted, sizeof(int) * n);
    if (bestScore > WIN_BOUND || bestScore < -WIN_BOUND) break;
    if (n == 1) break;
    // With time left, deepen on: an iteration cut short still counts when
    // its first (the previous best) move was searched, so the time that
    // remains is never wasted.
  }
  res.depth = depthDone;
  return finish(bestMove, bestScore, "search");
}

}  // namespace engine
