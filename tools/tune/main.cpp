// gomoku-tune: fits the master engine's evaluation weights to game
// outcomes (Texel's method). It reads the games gomoku-match printed with
// --moves 1, replays them, and keeps the quiet positions: those where the
// evaluation is what the search would use (no five to make or to block, no
// open four to make, and no win by continuous fours for the side to move,
// which the search finds at its leaves before it evaluates). Each is
// labelled with the game's result for its side to move, and its features
// are the counts the evaluation sums (features.h). The weights then
// minimise the logistic loss of sigmoid(K * eval) against the results: K
// first, with today's weights, then the weights with K fixed, which keeps
// the scale of the scores the search's margins are set in.
//
//   gomoku-tune [--write PARAMS_H] [--holdout N] MATCH_OUTPUT...
//
// Every Nth game (default 5) is held out of the fit and only scored, so
// the loss on it shows whether the fit learnt the games or the game. The
// result is the same for the same input: the fit has no randomness.
// --write rewrites the evaluation's lines of params.h in place.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/features.h"
#include "core/engine/params.h"
#include "core/engine/position.h"
#include "core/engine/search.h"

using namespace engine;

namespace {

struct Game {
  std::vector<int> moves;
  int winner;  // 0 draw, 1 first, 2 second
};

// "game   1 opening  0 A black: A wins by five after 27 moves" and then
// "  moves: 7,7 8,8 ...". Games that ended by a fault (no reply, a late
// reply) have no moves and are left out, as are unreadable lines.
bool ReadGames(const char *path, std::vector<Game> *games) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int winner = -1;
  while (std::getline(in, line)) {
    if (line.rfind("game ", 0) == 0) {
      bool aBlack = line.find(" A black:") != std::string::npos;
      bool aWhite = line.find(" A white:") != std::string::npos;
      winner = -1;
      if (!aBlack && !aWhite) continue;
      if (line.find(": draw by") != std::string::npos)
        winner = 0;
      else if (line.find(": A wins by five") != std::string::npos)
        winner = aBlack ? 1 : 2;
      else if (line.find(": B wins by five") != std::string::npos)
        winner = aBlack ? 2 : 1;
    } else if (line.rfind("  moves:", 0) == 0 && winner >= 0) {
      Game g;
      g.winner = winner;
      std::istringstream words(line.substr(8));
      std::string w;
      bool ok = true;
      while (ok && words >> w) {
        int x, y;
        char tail;
        if (std::sscanf(w.c_str(), "%d,%d%c", &x, &y, &tail) != 2 || x < 0 || x >= SIZE || y < 0 || y >= SIZE)
          ok = false;
        else
          g.moves.push_back(y * SIZE + x);
      }
      if (ok && !g.moves.empty()) games->push_back(g);
      winner = -1;
    }
  }
  return true;
}

struct Sample {
  int f[FEATURES];
  double result;  // for the side to move: 1 won, 0.5 drawn, 0 lost
  bool held;      // scored, not fitted
};

// The quiet positions of every game, the position before each move past
// the opening's four stones.
std::vector<Sample> Samples(const std::vector<Game> &games, int holdout) {
  std::vector<Sample> out;
  Searcher solver(size_t(1) << 20);
  Position p;
  for (size_t gi = 0; gi < games.size(); ++gi) {
    const Game &g = games[gi];
    uint8_t cells[CELLS] = {};
    p.SetUp(cells);
    for (size_t i = 0; i < g.moves.size(); ++i) {
      int c = g.moves[i];
      if (cells[c]) break;  // a broken record: keep what came before
      Colour side = i % 2 == 0 ? FIRST : SECOND, other = Opponent(side);
      bool quiet =
          !p.Count(side, PT_MAKES_FIVE) && !p.Count(other, PT_MAKES_FIVE) && !p.Count(side, PT_WINNING_FOUR);
      if (i >= 4 && quiet &&
          !(p.FourPoints(side) && solver.SolveVcf(cells, side, LEAF_VCF_NODES) != NO_CELL)) {
        Sample s;
        Extract(p, side, s.f);
        s.result = g.winner == 0 ? 0.5 : g.winner == side ? 1.0 : 0.0;
        s.held = holdout > 0 && gi % static_cast<size_t>(holdout) == static_cast<size_t>(holdout) - 1;
        out.push_back(s);
      }
      cells[c] = static_cast<uint8_t>(side);
      p.Play(c, side);
    }
  }
  return out;
}

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// A game's result labels every position of it, so the fit has about as
// many independent facts as games, not positions: the weights are held
// near today's by a ridge term, ridge * sum(((w - w0) / scale)^2), with
// each weight's scale its own size (at least 16, 256 for the
// combinations, which count once a position where shapes count dozens,
// and 64 for the mover's threat points, which count a few).
double ridge = 0.0005;
double start[FEATURES];
double Scale(int i) {
  double least = i >= F_INITIATIVE ? 64.0 : i >= F_COMBINATION ? 256.0 : 16.0;
  return std::max(least, std::fabs(start[i]));
}
double Penalty(const double *w) {
  double p = 0;
  for (int i = 0; i < FEATURES; ++i) p += (w[i] - start[i]) * (w[i] - start[i]) / (Scale(i) * Scale(i));
  return ridge * p;
}

// Mean logistic loss (cross-entropy) of the samples in one part (held or
// fitted) at scale k.
double Loss(const std::vector<Sample> &samples, const double *w, double k, bool held) {
  double sum = 0;
  long n = 0;
  for (const Sample &s : samples) {
    if (s.held != held) continue;
    double e = 0;
    for (int i = 0; i < FEATURES; ++i) e += w[i] * s.f[i];
    double q = std::min(1 - 1e-12, std::max(1e-12, Sigmoid(k * e)));
    sum -= s.result * std::log(q) + (1 - s.result) * std::log(1 - q);
    ++n;
  }
  return n ? sum / n : 0;
}

// Which weights the fit moves. The five and making five never occur in a
// quiet position's counts (the side to move would win, or must block), and
// a point that makes nothing is the baseline the others are measured from.
bool Free(int i) {
  if (i == F_SHAPE + LINE_NONE || i == F_SHAPE + LINE_FIVE) return false;
  if (i == F_THREAT + PT_NOTHING || i == F_THREAT + PT_MAKES_FIVE) return false;
  return true;
}

// The order the weights must keep: a stronger shape of the same kind is
// worth at least as much (a four more than a three, an open shape more
// than a closed one), threat bonuses are never negative, and the
// combinations of the side to move help it while the other's hurt it.
const int ORDER[][2] = {
    {F_SHAPE + LINE_ONE, F_SHAPE + LINE_TWO},
    {F_SHAPE + LINE_TWO, F_SHAPE + LINE_OPEN_TWO},
    {F_SHAPE + LINE_TWO, F_SHAPE + LINE_THREE},
    {F_SHAPE + LINE_THREE, F_SHAPE + LINE_OPEN_THREE},
    {F_SHAPE + LINE_OPEN_TWO, F_SHAPE + LINE_OPEN_THREE},
    {F_SHAPE + LINE_THREE, F_SHAPE + LINE_FOUR},
    {F_SHAPE + LINE_OPEN_THREE, F_SHAPE + LINE_OPEN_FOUR},
    {F_SHAPE + LINE_FOUR, F_SHAPE + LINE_OPEN_FOUR},
    {F_THREAT + PT_FOUR_ONLY, F_THREAT + PT_FOUR_THREE},
    {F_THREAT + PT_THREE, F_THREAT + PT_THREE_THREE},
};

double Lowest(int i) {
  if (i >= F_INITIATIVE) return -500;
  if (i >= F_COMBINATION) {
    int k = i - F_COMBINATION;
    return k <= C_OWN_DOUBLE_THREE ? 0 : -3000;
  }
  return i == F_TEMPO ? -500 : 0;
}
double Highest(int i) {
  if (i >= F_INITIATIVE) return 500;
  if (i >= F_COMBINATION) {
    int k = i - F_COMBINATION;
    return k <= C_OWN_DOUBLE_THREE ? 3000 : 0;
  }
  // A point's worth is four shapes and a bonus in 16 bits.
  return i == F_TEMPO ? 500 : 1500;
}

bool Keeps(const double *w) {
  for (int i = 0; i < FEATURES; ++i)
    if (w[i] < Lowest(i) || w[i] > Highest(i)) return false;
  for (const auto &o : ORDER)
    if (w[o[0]] > w[o[1]]) return false;
  return true;
}

// Pulls the weights back inside the bounds and the order (the order by
// raising the stronger shape, which the gradient steps then correct).
void Keep(double *w) {
  for (int i = 0; i < FEATURES; ++i) w[i] = std::min(Highest(i), std::max(Lowest(i), w[i]));
  for (int pass = 0; pass < 3; ++pass)
    for (const auto &o : ORDER) w[o[1]] = std::max(w[o[1]], w[o[0]]);
}

// K that best fits today's weights: a golden-section search on log K.
double FitScale(const std::vector<Sample> &samples, const double *w) {
  double lo = std::log(1e-5), hi = std::log(1.0);
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int it = 0; it < 60; ++it) {
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (Loss(samples, w, std::exp(a), false) < Loss(samples, w, std::exp(b), false))
      hi = b;
    else
      lo = a;
  }
  return std::exp((lo + hi) / 2);
}

// Gradient descent (Adam, full batch) on the free weights, kept inside
// the order after each step.
void Descend(const std::vector<Sample> &samples, double *w, double k, int steps) {
  double m[FEATURES] = {}, v[FEATURES] = {};
  const double rate = 2.0, b1 = 0.9, b2 = 0.999;
  for (int t = 1; t <= steps; ++t) {
    double grad[FEATURES] = {};
    long n = 0;
    for (const Sample &s : samples) {
      if (s.held) continue;
      double e = 0;
      for (int i = 0; i < FEATURES; ++i) e += w[i] * s.f[i];
      double d = (Sigmoid(k * e) - s.result) * k;
      for (int i = 0; i < FEATURES; ++i) grad[i] += d * s.f[i];
      ++n;
    }
    for (int i = 0; i < FEATURES; ++i) {
      if (!Free(i)) continue;
      double gi = grad[i] / n + 2 * ridge * (w[i] - start[i]) / (Scale(i) * Scale(i));
      m[i] = b1 * m[i] + (1 - b1) * gi;
      v[i] = b2 * v[i] + (1 - b2) * gi * gi;
      double mh = m[i] / (1 - std::pow(b1, t)), vh = v[i] / (1 - std::pow(b2, t));
      w[i] -= rate * mh / (std::sqrt(vh) + 1e-12);
    }
    Keep(w);
  }
}

// Integer weights: rounded, then each moved by shrinking steps while that
// lowers the loss and keeps the order (Texel's local search).
void Polish(const std::vector<Sample> &samples, double *w, double k) {
  for (int i = 0; i < FEATURES; ++i) w[i] = std::round(w[i]);
  Keep(w);
  double best = Loss(samples, w, k, false) + Penalty(w);
  for (int step : {16, 8, 4, 2, 1}) {
    bool better = true;
    for (int round = 0; better && round < 50; ++round) {
      better = false;
      for (int i = 0; i < FEATURES; ++i) {
        if (!Free(i)) continue;
        for (int dir : {1, -1}) {
          double old = w[i];
          w[i] = old + dir * step;
          double l = Keeps(w) ? Loss(samples, w, k, false) + Penalty(w) : 1e300;
          if (l < best - 1e-12) {
            best = l;
            better = true;
            break;
          }
          w[i] = old;
        }
      }
    }
  }
}

std::string Row(const double *w, int from, int n) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(static_cast<int>(w[from + i]));
  return s + "}";
}

// params.h's lines for the weights, as the file writes them.
std::vector<std::string> ParamLines(const double *w) {
  return {"constexpr int SHAPE_WORTH[LINE_SHAPES] = " + Row(w, F_SHAPE, LINE_SHAPES) + ";",
          "constexpr int PT_BONUS[PT_KINDS] = " + Row(w, F_THREAT, PT_KINDS) + ";",
          "constexpr int TEMPO = " + std::to_string(static_cast<int>(w[F_TEMPO])) + ";",
          "constexpr int COMBINATION_WORTH[COMBINATIONS] = " + Row(w, F_COMBINATION, COMBINATIONS) + ";",
          "constexpr int INITIATIVE_WORTH[INITIATIVES] = " + Row(w, F_INITIATIVE, INITIATIVES) + ";"};
}

// Replaces each of params.h's weight lines (found by what precedes " = ")
// with the new one; false if one is missing.
bool WriteParams(const char *path, const std::vector<std::string> &lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<std::string> text;
  std::string line;
  while (std::getline(in, line)) text.push_back(line);
  in.close();
  for (const std::string &l : lines) {
    std::string head = l.substr(0, l.find(" = ") + 3);
    auto at =
        std::find_if(text.begin(), text.end(), [&](const std::string &t) { return t.rfind(head, 0) == 0; });
    if (at == text.end()) return false;
    *at = l;
  }
  std::ofstream out(path, std::ios::trunc);
  for (const std::string &t : text) out << t << "\n";
  return static_cast<bool>(out);
}

void Show(const char *what, const double *w) {
  std::printf("%s\n", what);
  for (const std::string &l : ParamLines(w)) std::printf("  %s\n", l.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  const char *writeTo = nullptr;
  int holdout = 5, steps = 1500;
  std::vector<const char *> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
      writeTo = argv[++i];
    else if (std::strcmp(argv[i], "--holdout") == 0 && i + 1 < argc)
      holdout = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--ridge") == 0 && i + 1 < argc)
      ridge = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc)
      steps = std::atoi(argv[++i]);
    else if (argv[i][0] == '-')
      inputs.clear(), i = argc;  // an unknown option: show the usage
    else
      inputs.push_back(argv[i]);
  }
  if (inputs.empty() || holdout < 0 || holdout == 1 || steps < 0 || ridge < 0) {
    std::fprintf(stderr,
                 "usage: gomoku-tune [--write PARAMS_H] [--holdout N] [--ridge R] [--steps S]\n"
                 "                   MATCH_OUTPUT...\n");
    return 2;
  }
  std::vector<Game> games;
  for (const char *path : inputs)
    if (!ReadGames(path, &games)) {
      std::fprintf(stderr, "gomoku-tune: cannot read %s\n", path);
      return 1;
    }
  std::vector<Sample> samples = Samples(games, holdout);
  long held = std::count_if(samples.begin(), samples.end(), [](const Sample &s) { return s.held; });
  int decided =
      static_cast<int>(std::count_if(games.begin(), games.end(), [](const Game &g) { return g.winner; }));
  std::printf("games %zu (%d decided), quiet positions %zu (%ld held out)\n", games.size(), decided,
              samples.size(), held);
  if (samples.size() - static_cast<size_t>(held) < 100) {
    std::fprintf(stderr, "gomoku-tune: too few positions to fit\n");
    return 1;
  }
  int current[FEATURES];
  CurrentWeights(current);
  double w[FEATURES];
  for (int i = 0; i < FEATURES; ++i) w[i] = start[i] = current[i];
  double k = FitScale(samples, w);
  std::printf("K %.6g (sigmoid(K * eval) fitted to today's weights), ridge %g\n", k, ridge);
  double before = Loss(samples, w, k, false), beforeHeld = Loss(samples, w, k, true);
  Show("weights before:", w);
  Descend(samples, w, k, steps);
  std::printf("loss after descent: fitted %.5f\n", Loss(samples, w, k, false));
  Polish(samples, w, k);
  Show("weights after:", w);
  std::printf("loss (cross-entropy) before %.5f after %.5f; held-out games before %.5f after %.5f\n", before,
              Loss(samples, w, k, false), beforeHeld, Loss(samples, w, k, true));
  if (writeTo) {
    if (!WriteParams(writeTo, ParamLines(w))) {
      std::fprintf(stderr, "gomoku-tune: cannot rewrite %s\n", writeTo);
      return 1;
    }
    std::printf("wrote %s\n", writeTo);
  }
  return 0;
}
