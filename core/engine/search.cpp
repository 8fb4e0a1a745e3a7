#include "core/engine/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/engine/moves.h"
#include "core/engine/params.h"

namespace engine {

Searcher::Searcher(size_t tableBytes) : table_(tableBytes) {
  threats_ = static_cast<ThreatEntry *>(std::calloc(THREAT_ENTRIES, sizeof(ThreatEntry)));
  if (!threats_) std::abort();
}

Searcher::~Searcher() { std::free(threats_); }

void Searcher::SetTableBytes(size_t bytes) { table_.Resize(bytes); }

// Late quiet moves are searched shallower, the more so the deeper the node
// and the later the move; in a principal-variation node one ply less.
int Searcher::Reduction(int depth, int moveNumber, bool pvNode) {
  if (moveNumber < 2) return 0;
  int r = static_cast<int>(0.5 + std::log(depth) * std::log(moveNumber) / LMR_DIVISOR);
  if (pvNode) --r;
  return std::max(0, std::min(r, depth - 2));
}

// Quiet moves looked at, at most, at a shallow node.
int Searcher::LateMoves(int depth) { return 3 + depth * depth / 2; }

void Searcher::KeepLine(int ply, int move) {
  pv_[ply][0] = move;
  int n = ply + 1 < MAX_PLY ? pvLength_[ply + 1] : 0;
  for (int i = 0; i < n && i + 1 < MAX_PLY; ++i) pv_[ply][i + 1] = pv_[ply + 1][i];
  pvLength_[ply] = std::min(n + 1, MAX_PLY);
}

int Searcher::Search(int depth, int alpha, int beta, int ply, Colour s) {
  if (Aborted()) return 0;
  ++nodes_;
  pvLength_[ply] = 0;
  Colour o = Opponent(s);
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
  uint64_t key = TableKey(pos_, s);
  Entry &e = table_.Slot(key);
  int ttMove = e.key == key ? e.move : NO_CELL, ttScore;
  if (!pvNode && Table::Cuts(e, key, depth, alpha, beta, ply, &ttScore)) return ttScore;

  // A win by continuous fours ends the node, at any depth: the leaves are
  // never misjudged for a four in hand.
  if (forced == NO_CELL && pos_.FourPoints(s) > 0) {
    int saved = lastThreatMove_;
    int r = ThreatWin(s, false, depth > 0 ? INNER_VCF_NODES : LEAF_VCF_NODES, 0, nullptr);
    lastThreatMove_ = saved;
    if (r) return WIN_SCORE - (ply + r);
  }
  // Past the nominal depth only the block of a four goes on, one move a
  // ply, and not past twice the depth of the iteration.
  if (depth <= 0 && (forced == NO_CELL || ply >= extensionLimit_)) return Evaluate(s);

  bool threatened = forced != NO_CELL || pos_.Count(o, PT_WINNING_FOUR) > 0;
  int eval = Evaluate(s);
  int early;
  if (!pvNode && !threatened && HoldsWithoutMoves(depth, beta, ply, s, eval, &early)) return early;
  // The opponent's continuous fours, were it to move, leave only the moves
  // that touch their line (or are fours of our own) worth a look.
  bool line[CELLS];
  bool defending =
      forced == NO_CELL && !threatened && pos_.FourPoints(o) > 0 && VcfLine(o, INNER_VCF_NODES, line);
  threatened = threatened || defending;

  MovePicker picker;
  int n = Pick(s, forced, ttMove, ply, true, defending ? line : nullptr, &picker);
  if (n == 0) return 0;  // a full board is a draw
  // The block of a four is the only move: it costs no depth.
  int next = forced != NO_CELL ? std::max(depth, 0) : depth - 1;

  int best = -WIN_SCORE, bestMove = NO_CELL, origAlpha = alpha, searched = 0;
  for (int i = 0; i < n; ++i) {
    int m = picker.Next();
    if (i == 0) bestMove = m;
    bool quiet = !threatened && pos_.Threat(s, m) < PT_THREE && pos_.Threat(o, m) < PT_THREE;
    if (quiet && !pvNode && searched > 0 && best > -WIN_BOUND) {
      if (depth <= LMP_DEPTH && i >= LateMoves(depth)) break;
      if (depth <= FUTILITY_DEPTH && eval + FUTILITY_MARGIN * depth <= alpha) continue;
    }
    pos_.Play(m, s);
    int score;
    if (searched == 0) {
      score = -Search(next, -beta, -alpha, ply + 1, o);
    } else {
      int r = quiet && depth >= 3 ? Reduction(depth, i, pvNode) : 0;
      score = -Search(next - r, -alpha - 1, -alpha, ply + 1, o);
      if (score > alpha && r) score = -Search(next, -alpha - 1, -alpha, ply + 1, o);
      if (score > alpha && score < beta && pvNode) score = -Search(next, -beta, -alpha, ply + 1, o);
    }
    pos_.Undo(m);
    if (aborted_) return 0;
    ++searched;
    if (score > best) {
      best = score;
      bestMove = m;
      if (score > alpha) {
        alpha = score;
        if (pvNode && score < beta) KeepLine(ply, m);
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
  table_.Store(e, key, depth, best, ply, bestMove, BoundOf(best, origAlpha, beta));
  return best;
}

// The moves that need no search: none on a full board, the centre on an
// empty one, a five, the block of a four, an open four. False when the
// position needs thinking.
bool Searcher::Immediate(const uint8_t *cells, Colour s, Result *res) {
  Colour o = Opponent(s);
  int stones = 0, anyEmpty = NO_CELL;
  for (int c = 0; c < CELLS; ++c) {
    if (cells[c] == 1 || cells[c] == 2) ++stones;
    if (cells[c] == 0 && anyEmpty == NO_CELL) anyEmpty = c;
  }
  auto answer = [&](int move, int score, const char *reason) {
    res->move = move;
    res->score = score;
    res->reason = reason;
    return true;
  };
  if (anyEmpty == NO_CELL) return answer(NO_CELL, 0, "board full");
  if (stones == 0) {
    int centre = 7 * SIZE + 7;
    return answer(pos_.Empty(centre) ? centre : anyEmpty, 0, "opening");
  }
  if (pos_.Count(s, PT_MAKES_FIVE)) return answer(pos_.FivePoint(s), WIN_SCORE - 1, "five");
  if (pos_.Count(o, PT_MAKES_FIVE)) {
    int score = pos_.Count(o, PT_MAKES_FIVE) > 1 ? -(WIN_SCORE - 2) : 0;
    return answer(pos_.FivePoint(o), score, "block four");
  }
  if (pos_.Count(s, PT_WINNING_FOUR)) {
    for (int c = 0; c < CELLS; ++c)
      if (pos_.Empty(c) && pos_.Threat(s, c) == PT_WINNING_FOUR) return answer(c, WIN_SCORE - 3, "open four");
  }
  res->move = anyEmpty;  // the answer when the budget runs out at once
  return false;
}

// A share of the budget for one threat search. Without any budget (a
// search to a set depth) the threat searches still get a bound of their
// own, so they cannot run on for ever; a timed share has no node cap.
void Searcher::Share(double part, long long *nodes, double *millis) const {
  *nodes = shareNodes_    ? static_cast<long long>(shareNodes_ * part) + 1
           : shareMillis_ ? 0
                          : static_cast<long long>(2000000 * part);
  *millis = shareMillis_ ? shareMillis_ * part : 0;
}

// When the opponent, given the move, would win by continuous fours (or,
// with vct, threats), keeps only the root moves that stop it, the
// likeliest first: the opponent's winning first move, then the order's.
// Returns the number kept, or 0 when it found no threat or nothing sure
// to stop it (the search then finds the best defence).
int Searcher::KeepStoppers(Colour s, bool vct, double part, int *moves, int n) {
  Colour o = Opponent(s);
  int threat;
  long long capN, before = nodes_;
  double capMs;
  Share(part, &capN, &capMs);
  // Finding the opponent's continuous threats takes far more than finding
  // its fours, and a threat not found is a game lost to any player who
  // merely answers threes with threes: it gets a whole share, and the
  // stoppers another. (A cap of 0 nodes means none.)
  long long findN = capN ? (vct ? capN : capN / 3) + 1 : 0;
  double findMs = vct ? capMs : capMs / 3;
  if (!ThreatWin(o, vct, findN, findMs, &threat)) return 0;
  // A move stops continuous fours only when a search with room to find
  // them again (a few times what finding them took) finds nothing; a
  // search cut short proves nothing. Proving that no continuous threats
  // are left costs far more than any budget here, so there a move is
  // dropped only when the threats are found again after it, and the
  // share is split evenly among the moves tried.
  long long each = 4 * (nodes_ - before) + 500;
  double end = capMs ? Elapsed() + capMs : 0;
  long long last = capN ? nodes_ + capN : 0;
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
  if (kept == 0) return 0;
  // Moves the time did not reach stay, unjudged.
  if (i < tried)
    for (int j = i; j < n; ++j) moves[kept++] = moves[j];
  return kept;
}

Result Searcher::Think(const uint8_t *cells, int side, const Limits &limits,
                       const std::atomic<bool> *cancel) {
  Begin(limits, cancel);
  pos_.SetUp(cells);
  Result res;
  Colour s = side == SECOND ? SECOND : FIRST;
  auto finish = [&](int move, int score, const char *reason) {
    res.move = move;
    res.score = score;
    res.reason = reason;
    res.nodes = nodes_;
    res.millis = Elapsed();
    return res;
  };
  if (Immediate(cells, s, &res)) return finish(res.move, res.score, res.reason);
  int anyEmpty = res.move;
  shareNodes_ = limits.nodes > 0 ? limits.nodes : 0;
  shareMillis_ = limits.millis > 0 ? limits.millis * 0.85 : 0;

  int move;
  long long capN;
  double capMs;
  Share(0.05, &capN, &capMs);
  if (int r = ThreatWin(s, false, capN, capMs, &move)) return finish(move, WIN_SCORE - r, "VCF");
  if (Aborted()) return finish(anyEmpty, 0, "out of budget");

  int moves[CELLS];
  int n = Generate(s, NO_CELL, NO_CELL, 0, moves, false);
  if (n == 0) moves[n++] = anyEmpty;
  int fallback = moves[0];
  const char *filtered = nullptr;
  if (int kept = KeepStoppers(s, false, 0.08, moves, n)) {
    n = kept;
    filtered = "stops VCF";
  }
  if (Aborted()) return finish(moves[0], 0, "out of budget");
  if (n == 1) return finish(moves[0], 0, filtered ? filtered : "only move");

  Share(0.10, &capN, &capMs);
  if (int r = ThreatWin(s, true, capN, capMs, &move)) return finish(move, WIN_SCORE - r, "VCT");
  if (Aborted()) return finish(fallback, 0, "out of budget");
  // A move that stops the opponent's fours may still leave it threes to win
  // with: the stoppers of its fours face the same test for its threats.
  // Its share is small: most moves meet no such threats, and the time
  // spent looking is the tree's (matches scored best at 0.12 of 0.06-0.30).
  if (int kept = KeepStoppers(s, true, 0.12, moves, n)) {
    n = kept;
    filtered = "stops VCT";
  }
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

  int depthDone = 0, bestScore = 0;
  int bestMove = Deepen(s, moves, n, limits.maxDepth, &bestScore, &depthDone);
  res.depth = depthDone;
  if (rootPvLength_ > 0 && rootPv_[0] == bestMove) {
    std::copy(rootPv_, rootPv_ + rootPvLength_, res.pv);
    res.pvLength = rootPvLength_;
  }
  return finish(bestMove, bestScore, "search");
}

// Whether a node with nothing to meet holds above beta without trying its
// moves: far above it by the evaluation, or above it even after passing
// (a move can only do better) while the opponent has no four to start from.
// The score to return goes to *score.
bool Searcher::HoldsWithoutMoves(int depth, int beta, int ply, Colour s, int eval, int *score) {
  *score = eval;
  if (depth <= FUTILITY_DEPTH && eval - FUTILITY_MARGIN * depth >= beta) return true;
  Colour o = Opponent(s);
  if (depth < 3 || eval < beta || pos_.FourPoints(o) > 0 || pos_.Count(o, PT_THREE_THREE) > 0) return false;
  int r = 2 + depth / 4;
  int passed = -Search(depth - 1 - r, -beta, -beta + 1, ply + 1, o);
  if (aborted_) {
    *score = 0;
    return true;
  }
  *score = passed > WIN_BOUND ? beta : passed;
  return passed >= beta;
}

// One iteration over the root moves in a window; the moves come back best
// first. The best move goes to *best; a result at or past a bound of the
// window is only a bound.
int Searcher::RootSearch(Colour s, int depth, int alpha, int beta, int *moves, int n, int *best) {
  Colour o = Opponent(s);
  int bestScore = -WIN_SCORE, scores[CELLS];
  *best = NO_CELL;
  for (int i = 0; i < n; ++i) {
    bool quiet = pos_.Threat(s, moves[i]) < PT_THREE && pos_.Threat(o, moves[i]) < PT_THREE;
    pos_.Play(moves[i], s);
    int score;
    if (i == 0) {
      score = -Search(depth - 1, -beta, -alpha, 1, o);
    } else {
      // Late quiet moves at the root are reduced too, one ply less than
      // inside the tree, and searched again in full when they look better.
      int r = quiet && depth >= 3 ? Reduction(depth, i, true) : 0;
      score = -Search(depth - 1 - r, -alpha - 1, -alpha, 1, o);
      if (score > alpha && r && !aborted_) score = -Search(depth - 1, -alpha - 1, -alpha, 1, o);
      if (score > alpha && score < beta && !aborted_) score = -Search(depth - 1, -beta, -alpha, 1, o);
    }
    pos_.Undo(moves[i]);
    if (aborted_) break;
    scores[i] = score;
    if (score > alpha && score < beta) {
      KeepLine(0, moves[i]);
      rootPvLength_ = std::min(pvLength_[0], PV_MOVES);
      std::copy(pv_[0], pv_[0] + rootPvLength_, rootPv_);
    }
    if (score > bestScore) {
      bestScore = score;
      *best = moves[i];
      // The new best goes first; the rest keep their order.
      std::rotate(moves, moves + i, moves + i + 1);
      std::rotate(scores, scores + i, scores + i + 1);
    }
    if (score > alpha) alpha = score;
    if (score >= beta) break;
  }
  return bestScore;
}

// Iterative deepening with aspiration windows around the last score. It
// stops at maxDepth, at a proven result, or when the budget runs out.
int Searcher::Deepen(Colour s, int *moves, int n, int maxDepth, int *score, int *depthDone) {
  int bestMove = moves[0];
  for (int depth = 1; depth <= maxDepth && depth < MAX_PLY; ++depth) {
    extensionLimit_ = 2 * depth;
    int delta = ASPIRATION, alpha = -WIN_SCORE, beta = WIN_SCORE;
    if (depth >= 4 && std::abs(*score) < WIN_BOUND) {
      alpha = *score - delta;
      beta = *score + delta;
    }
    int iterBest, iterScore;
    for (;;) {
      iterScore = RootSearch(s, depth, alpha, beta, moves, n, &iterBest);
      if (aborted_) break;
      if (iterScore <= alpha) {
        alpha = std::max(-WIN_SCORE, alpha - delta);
      } else if (iterScore >= beta) {
        beta = std::min(WIN_SCORE, beta + delta);
      } else {
        break;
      }
      delta *= 2;
    }
    if (aborted_) {
      // A part-finished iteration counts when it found a move better than
      // the last best (searched first, so its score is known).
      if (iterBest != NO_CELL && iterBest != bestMove && iterScore > *score) {
        bestMove = iterBest;
        *score = iterScore;
      }
      break;
    }
    bestMove = iterBest;
    *score = iterScore;
    *depthDone = depth;
    if (std::abs(iterScore) > WIN_BOUND || n == 1) break;
  }
  return bestMove;
}

}  // namespace engine
