// gomoku-match: a small Gomocup manager. It plays two brains against each
// other over a fixed set of balanced openings, each opening twice with the
// colours swapped, checks every reply for legality and time, and prints the
// result with an Elo estimate.
//
//   gomoku-match [--games N] [--ms M] [--slack S] [--first K] [--moves 1]
//                [--stones 3|4] [--sprt ELO0,ELO1] [--match T] A -- B
//
// A and B are command lines (program and arguments). M is the turn limit
// sent as INFO timeout_turn; a reply later than M + S milliseconds loses
// the game. K is the first opening (to share a run out); --moves 1 prints
// every game's moves. Games are freestyle on 15x15: five or more wins.
// --stones 4 adds a white stone near the centre to each three-stone
// opening, for a thousand openings: brains held to a node budget play the
// same game from the same opening, and a long match needs more of them.
// --sprt plays pairs of games (one opening, colours swapped) until the
// sequential probability ratio test accepts "A is ELO1 better than B"
// (H1) or "A is only ELO0 better" (H0), at 5% error either way, or N games
// have been played. --match T gives each brain a clock of T milliseconds
// for the game (INFO timeout_match T, and INFO time_left before every
// turn): brains that time themselves from the match clock need it, and
// running out of it loses. Without it the match clock is 0 (none).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The engine tests' referee, which shares no code with any brain, judges
// the fives here too.
#include "tests/engine/referee.h"

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class BrainPipe {
 public:
  explicit BrainPipe(const std::vector<std::string> &argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char *> args;
      for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~BrainPipe() {
    Send("END");
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      // A brain that does not leave by itself within a second is stopped.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(10000);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (from_ >= 0) close(from_);
  }
  bool Send(const std::string &line) {
    if (to_ < 0) return false;
    std::string s = line + "\n";
    return write(to_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }
  // The next line that is not a MESSAGE/DEBUG/ERROR remark, or "" after
  // waitMs without one.
  std::string Read(double waitMs) {
    double end = Now() + waitMs;
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("MESSAGE", 0) == 0 || line.rfind("DEBUG", 0) == 0 || line.rfind("UNKNOWN", 0) == 0)
          continue;
        return line;
      }
      double left = end - Now();
      if (left <= 0 || from_ < 0) return "";
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
      char chunk[512];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

struct Opening {
  std::vector<int> cells;  // alternately black and white, black first
};

// Three stones at the centre: black at h8, white next to it (straight or
// diagonal), black's second anywhere in the 5x5 square around h8. Each is
// played once with each brain as black, so whatever edge a shape gives is
// shared out evenly.
std::vector<Opening> Openings(int stones) {
  std::vector<Opening> out;
  const int centre = 7 * 15 + 7;
  for (int white : {7 * 15 + 8, 8 * 15 + 8})
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int third = (7 + dy) * 15 + 7 + dx;
        if (third == centre || third == white) continue;
        out.push_back(Opening{{centre, white, third}});
      }
  // Interleave the two families so that a short run still sees both.
  std::vector<Opening> mixed;
  size_t half = out.size() / 2;
  for (size_t i = 0; i < half; ++i) {
    mixed.push_back(out[i]);
    mixed.push_back(out[half + i]);
  }
  if (stones < 4) return mixed;
  // Every white fourth stone in the 5x5 square, the openings in a fixed
  // shuffled order so that any stretch of them mixes shapes.
  std::vector<Opening> four;
  for (const Opening &o : mixed)
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int c = (7 + dy) * 15 + 7 + dx;
        if (std::find(o.cells.begin(), o.cells.end(), c) != o.cells.end()) continue;
        Opening more = o;
        more.cells.push_back(c);
        four.push_back(more);
      }
  uint32_t state = 12345;
  for (size_t i = four.size() - 1; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    std::swap(four[i], four[(state >> 8) % (i + 1)]);
  }
  return four;
}

// The sequential test on pairs of games (pentanomial: a pair scores 0,
// 1/4, ... 1 for A), in the normal approximation engine testers use: the
// log-likelihood ratio of "A's expected score is that of ELO1" against
// "that of ELO0", given the pairs' mean and variance.
double PairLlr(const std::vector<double> &pairs, double elo0, double elo1) {
  size_t n = pairs.size();
  if (n < 2) return 0;
  double mean = 0, square = 0;
  for (double p : pairs) {
    mean += p;
    square += p * p;
  }
  mean /= n;
  double variance = square / n - mean * mean;
  if (variance <= 1e-9) variance = 1e-9;
  auto expected = [](double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); };
  double s0 = expected(elo0), s1 = expected(elo1);
  return (s1 - s0) * (2 * mean - s0 - s1) * n / (2 * variance);
}

bool ParseMove(const std::string &s, int *cell) {
  int x, y;
  char tail;
  if (std::sscanf(s.c_str(), "%d,%d%c", &x, &y, &tail) != 2 || x < 0 || x >= 15 || y < 0 || y >= 15)
    return false;
  *cell = y * 15 + x;
  return true;
}

struct Outcome {
  int winner;  // 0 draw, 1 black, 2 white
  std::string why;
  int moves;
  std::string record;  // every move, "x,y" by x,y, the opening's first
};

struct Timing {
  double longest = 0;
  int longestGame = 0, longestMove = 0;  // where the longest reply was
  int late = 0;
  int replies = 0;
  double total = 0;  // of every reply's time, for the mean share of the turn used
};

Outcome PlayGame(const std::vector<std::string> &black, const std::vector<std::string> &white,
                 const Opening &opening, int ms, int slack, long long matchMs, int game, Timing *blackTiming,
                 Timing *whiteTiming) {
  BrainPipe brains[2] = {BrainPipe(black), BrainPipe(white)};
  for (BrainPipe &p : brains) {
    p.Send("START 15");
    if (p.Read(10000) != "OK") return Outcome{&p == &brains[0] ? 2 : 1, "START refused", 0, ""};
    p.Send("INFO timeout_turn " + std::to_string(ms));
    p.Send("INFO timeout_match " + std::to_string(matchMs));
    p.Send("INFO max_memory 83886080");
    p.Send("INFO game_type 0");
    p.Send("INFO rule 0");
  }
  referee::Board b(225, 0);
  for (size_t i = 0; i < opening.cells.size(); ++i) b[opening.cells[i]] = static_cast<uint8_t>(1 + i % 2);
  int toMove = 1 + static_cast<int>(opening.cells.size() % 2);
  bool seen[2] = {false, false};
  int last = opening.cells.back(), moves = static_cast<int>(opening.cells.size());
  double used[2] = {0, 0};  // of each brain's match clock
  std::vector<int> played = opening.cells;
  std::string record;
  for (int c : opening.cells) record += " " + std::to_string(c % 15) + "," + std::to_string(c / 15);
  for (;;) {
    BrainPipe &p = brains[toMove - 1];
    if (matchMs > 0) {
      long long left = matchMs - static_cast<long long>(used[toMove - 1]);
      if (left <= 0) return Outcome{3 - toMove, "out of match time", moves, ""};
      p.Send("INFO time_left " + std::to_string(left));
    }
    if (!seen[toMove - 1]) {
      // The first question shows the whole board, the mover's stones as 1,
      // in the order they were played: some brains take the order for the
      // game's history and cannot answer a board in any other.
      p.Send("BOARD");
      for (int c : played)
        p.Send(std::to_string(c % 15) + "," + std::to_string(c / 15) + "," + (b[c] == toMove ? "1" : "2"));
      seen[toMove - 1] = true;
      p.Send("DONE");
    } else {
      p.Send("TURN " + std::to_string(last % 15) + "," + std::to_string(last / 15));
    }
    double t0 = Now();
    std::string reply = p.Read(ms + slack + 5000.0);
    double took = Now() - t0;
    used[toMove - 1] += took;
    Timing *timing = toMove == 1 ? blackTiming : whiteTiming;
    ++timing->replies;
    timing->total += took;
    if (took > timing->longest) {
      timing->longest = took;
      timing->longestGame = game;
      timing->longestMove = moves + 1;
    }
    int other = 3 - toMove;
    if (reply.empty()) return Outcome{other, "no reply", moves, ""};
    if (took > ms + slack) {
      ++timing->late;
      return Outcome{other, "late reply (" + std::to_string(static_cast<int>(took)) + " ms)", moves, ""};
    }
    int cell;
    if (!ParseMove(reply, &cell)) return Outcome{other, "bad reply '" + reply + "'", moves, ""};
    if (b[cell]) return Outcome{other, "occupied point " + reply, moves, ""};
    b[cell] = static_cast<uint8_t>(toMove);
    ++moves;
    last = cell;
    played.push_back(cell);
    record += " " + reply;
    if (referee::MakesFive(b, cell, toMove)) return Outcome{toMove, "five", moves, record};
    if (moves == 225) return Outcome{0, "full board", moves, record};
    toMove = other;
  }
}

std::vector<std::string> Split(const std::vector<std::string> &args, size_t from, size_t to) {
  return std::vector<std::string>(args.begin() + static_cast<long>(from),
                                  args.begin() + static_cast<long>(to));
}

double Elo(double score) { return -400.0 * std::log10(1.0 / score - 1.0); }

}  // namespace

int main(int argc, char **argv) {
  int games = 200, ms = 200, slack = 100, first = 0, showMoves = 0, stones = 3;
  long long matchMs = 0;
  double elo0 = 0, elo1 = 0;
  bool sprt = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0 && i + 1 < args.size(); i += 2) {
    int v = std::atoi(args[i + 1].c_str());
    if (args[i] == "--games")
      games = v;
    else if (args[i] == "--ms")
      ms = v;
    else if (args[i] == "--slack")
      slack = v;
    else if (args[i] == "--first")
      first = v;
    else if (args[i] == "--moves")
      showMoves = v;
    else if (args[i] == "--stones")
      stones = v;
    else if (args[i] == "--match")
      matchMs = std::atoll(args[i + 1].c_str());
    else if (args[i] == "--sprt")
      sprt = std::sscanf(args[i + 1].c_str(), "%lf,%lf", &elo0, &elo1) == 2 && elo1 > elo0;
    else
      break;
  }
  size_t sep = i;
  while (sep < args.size() && args[sep] != "--") ++sep;
  if (i >= sep || sep + 1 >= args.size() || games <= 0 || ms <= 0 || matchMs < 0 ||
      (stones != 3 && stones != 4)) {
    std::fprintf(stderr,
                 "usage: gomoku-match [--games N] [--ms M] [--slack S] [--first K] [--moves 1]\n"
                 "                    [--stones 3|4] [--sprt ELO0,ELO1] [--match T] A... -- B...\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> a = Split(args, i, sep), bcmd = Split(args, sep + 1, args.size());
  std::vector<Opening> openings = Openings(stones);
  std::vector<double> pairs;  // A's mean score of each finished pair
  double pairScore = 0, llr = 0;
  const double accept = std::log(0.95 / 0.05), reject = std::log(0.05 / 0.95);
  const char *verdict = nullptr;
  int wins = 0, losses = 0, draws = 0;
  Timing timing[2];  // A, B
  std::set<std::string> distinct;
  std::map<std::pair<int, bool>, double> dropped;  // A's points lost by (opening, A black)
  for (int g = 0; g < games; ++g) {
    const Opening &op = openings[static_cast<size_t>((first + g / 2)) % openings.size()];
    bool aBlack = g % 2 == 0;
    Outcome o = PlayGame(aBlack ? a : bcmd, aBlack ? bcmd : a, op, ms, slack, matchMs, g + 1,
                         &timing[aBlack ? 0 : 1], &timing[aBlack ? 1 : 0]);
    int aColour = aBlack ? 1 : 2;
    const char *result = o.winner == 0 ? "draw" : o.winner == aColour ? "A wins" : "B wins";
    int opening = (first + g / 2) % static_cast<int>(openings.size());
    if (o.winner == 0)
      ++draws;
    else if (o.winner == aColour)
      ++wins;
    else
      ++losses;
    distinct.insert(o.record);
    if (o.winner != aColour) dropped[{opening, aBlack}] += o.winner == 0 ? 0.5 : 1.0;
    std::printf("game %3d opening %2d A %s: %s by %s after %d moves\n", g + 1, opening,
                aBlack ? "black" : "white", result, o.why.c_str(), o.moves);
    if (showMoves) std::printf("  moves:%s\n", o.record.c_str());
    pairScore += o.winner == 0 ? 0.5 : o.winner == aColour ? 1.0 : 0.0;
    if (sprt && g % 2 == 1) {
      pairs.push_back(pairScore / 2);
      llr = PairLlr(pairs, elo0, elo1);
      std::printf("  SPRT [%g, %g] after %zu pairs: LLR %.2f (bounds %.2f, %.2f)\n", elo0, elo1, pairs.size(),
                  llr, reject, accept);
      // A handful of pairs can all score alike, and a variance of nearly
      // nothing makes any LLR look certain: no verdict before ten pairs.
      if (pairs.size() >= 10 && llr >= accept) verdict = "H1 accepted";
      if (pairs.size() >= 10 && llr <= reject) verdict = "H0 accepted";
    }
    if (g % 2 == 1) pairScore = 0;
    std::fflush(stdout);
    if (verdict) break;
  }
  int n = wins + losses + draws;
  double score = (wins + 0.5 * draws) / n;
  // Wilson interval of the score at 95%, then in Elo; it stays finite at
  // 0% and 100%.
  double z = 1.96, centre = (score + z * z / (2 * n)) / (1 + z * z / n);
  double half = z * std::sqrt(score * (1 - score) / n + z * z / (4.0 * n * n)) / (1 + z * z / n);
  double lo = std::max(1e-9, centre - half), hi = std::min(1 - 1e-9, centre + half);
  std::printf("\nA: %s\nB: %s\n", a[0].c_str(), bcmd[0].c_str());
  std::printf("games %d at %d ms a move: A won %d, lost %d, drew %d; A's score %.1f%%\n", n, ms, wins, losses,
              draws, 100 * score);
  if (score <= 0 || score >= 1)
    std::printf("Elo of A over B: %s, 95%% interval [%.0f, %s]\n", score >= 1 ? "+inf" : "-inf", Elo(lo),
                score >= 1 ? "+inf" : std::to_string(static_cast<int>(Elo(hi))).c_str());
  else
    std::printf("Elo of A over B: %.0f, 95%% interval [%.0f, %.0f]\n", Elo(score), Elo(lo), Elo(hi));
  // Brains that play the same position the same way replay the same game:
  // the interval above counts every game as a fresh one, which overstates
  // what the match shows when few games are distinct.
  std::printf("distinct games: %zu of %d\n", distinct.size(), n);
  if (sprt)
    std::printf("SPRT [%g, %g] Elo, alpha = beta = 0.05: %s, LLR %.2f after %zu pairs\n", elo0, elo1,
                verdict ? verdict : "no verdict yet", llr, pairs.size());
  if (!dropped.empty()) {
    std::printf("A's points lost by opening:");
    for (const auto &d : dropped)
      std::printf(" %d %s %g;", d.first.first, d.first.second ? "black" : "white", d.second);
    std::printf("\n");
  }
  for (int k = 0; k < 2; ++k)
    std::printf(
        "%s: %d replies, mean %.0f ms, longest %.0f ms (game %d, move %d), %d late (over %d ms, a loss)\n",
        k ? "B" : "A", timing[k].replies, timing[k].replies ? timing[k].total / timing[k].replies : 0.0,
        timing[k].longest, timing[k].longestGame, timing[k].longestMove, timing[k].late, ms + slack);
  return 0;
}
