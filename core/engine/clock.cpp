#include "core/engine/search.h"

#include <climits>
#include <cstring>

#include "core/engine/params.h"

namespace engine {

double Searcher::Elapsed() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void Searcher::Begin(const Limits &limits, const std::atomic<bool> *cancel) {
  start_ = std::chrono::steady_clock::now();
  nodes_ = 0;
  nodeLimit_ = limits.nodes > 0 ? limits.nodes : LLONG_MAX;
  // The answer must leave before the budget ends: the search itself stops
  // short of it, leaving the rest for the way back and the reply.
  hardMillis_ = limits.millis > 0 ? limits.millis * HARD_SHARE : 1e18;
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
