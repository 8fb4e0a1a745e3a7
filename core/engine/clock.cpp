#include "core/engine/search.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/engine/params.h"

namespace engine {

double Searcher::Elapsed() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

// An iteration costs a few times the one two before it (one more ply of
// the same side's moves), while the one just before it can be far cheaper
// or far dearer: the nodes of the next are foretold from the last of the
// same parity and that one's growth over the one two before it.
bool IterationFits(const long long *spent, int depth, double elapsed, double perNode, double hard) {
  if (elapsed >= hard) return false;
  long long last = depth >= 2 ? spent[depth - 1] : spent[depth];
  double growth = 4;
  if (depth >= 4 && spent[depth - 3] > 0)
    growth = std::max(1.0, static_cast<double>(spent[depth - 1]) / static_cast<double>(spent[depth - 3]));
  return elapsed + ITERATION_REACH * static_cast<double>(last) * growth * perNode < hard;
}

void Searcher::Begin(const Limits &limits, const std::atomic<bool> *cancel) {
  start_ = std::chrono::steady_clock::now();
  nodes_ = 0;
  nodeLimit_ = limits.nodes > 0 ? limits.nodes : LLONG_MAX;
  // The answer must leave before the budget ends: the search itself stops
  // short of it, leaving the rest for the way back and the reply.
  hardMillis_ = limits.millis > 0 ? limits.millis * HARD_SHARE : 1e18;
  softMillis_ = limits.millis > 0 ? limits.millis * SOFT_SHARE : 1e18;
  aborted_ = false;
  cancel_ = cancel;
  Uncap();
  // A search to a node budget must play the same move whatever ran before
  // it, so it starts from empty tables; a timed search keeps what earlier
  // moves learnt.
  if (limits.nodes > 0 || limits.millis == 0) {
    table_.Clear();
    std::memset(static_cast<void *>(threats_), 0, THREAT_ENTRIES * sizeof(ThreatEntry));
  }
  table_.NewSearch();
  std::memset(killers_, -1, sizeof killers_);
  std::memset(pvLength_, 0, sizeof pvLength_);
  rootPvLength_ = 0;
  std::memset(history_, 0, sizeof history_);
}

// Every node is counted after this check, so a node budget is never
// overrun; the clock is read every 64 nodes, a few microseconds apart.
bool Searcher::Aborted() {
  if (aborted_) return true;
  if (nodes_ >= nodeLimit_) return aborted_ = true;
  if ((nodes_ & 63) == 0) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return aborted_ = true;
    if (hardMillis_ < 1e17 && Elapsed() >= hardMillis_) return aborted_ = true;
  }
  return false;
}

bool Searcher::Out() {
  if (Aborted()) return true;
  if (nodes_ >= capNodes_ || ((nodes_ & 63) == 0 && capMillis_ < 1e17 && Elapsed() >= capMillis_)) {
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

}  // namespace engine
