// A plain referee for the engine's tests: boards as text, fives and fours
// found by walking the lines, and a brute-force prover of continuous-four
// wins. It shares no code with the engine, so it can check the engine's
// claims rather than repeat them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace referee {

using Board = std::vector<uint8_t>;  // 225 cells: 0 empty, 1 and 2 stones

// Rows top to bottom, '.' empty, 'X' player 1, 'O' player 2; spaces ignored.
inline Board Parse(const std::vector<std::string> &rows) {
  Board b(225, 0);
  for (size_t y = 0; y < rows.size() && y < 15; ++y) {
    int x = 0;
    for (char ch : rows[y]) {
      if (ch == ' ') continue;
      if (x < 15) b[y * 15 + x] = ch == 'X' ? 1 : ch == 'O' ? 2 : 0;
      ++x;
    }
  }
  return b;
}

// Would a stone of colour on the empty point make five or more?
inline bool MakesFive(const Board &b, int cell, int colour) {
  static const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  int x = cell % 15, y = cell / 15;
  for (auto &d : dirs) {
    int n = 1;
    for (int s : {1, -1})
      for (int k = 1;; ++k) {
        int px = x + s * k * d[0], py = y + s * k * d[1];
        if (px < 0 || px >= 15 || py < 0 || py >= 15 || b[py * 15 + px] != colour) break;
        ++n;
      }
    if (n >= 5) return true;
  }
  return false;
}

inline std::vector<int> FivePoints(const Board &b, int colour) {
  std::vector<int> out;
  for (int c = 0; c < 225; ++c)
    if (b[c] == 0 && MakesFive(b, c, colour)) out.push_back(c);
  return out;
}

inline bool HasFive(const Board &b) {
  for (int c = 0; c < 225; ++c)
    if (b[c] != 0) {
      Board t = b;
      int colour = t[c];
      t[c] = 0;
      if (MakesFive(t, c, colour)) return true;
    }
  return false;
}

// Points where colour makes five on a line through cell, within four steps:
// after a stone at cell, the only places a new five point can be.
inline std::vector<int> FivePointsNear(const Board &b, int cell, int colour) {
  static const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  std::vector<int> out;
  for (auto &d : dirs)
    for (int k = -4; k <= 4; ++k) {
      int x = cell % 15 + k * d[0], y = cell / 15 + k * d[1];
      if (k == 0 || x < 0 || x >= 15 || y < 0 || y >= 15) continue;
      int q = y * 15 + x;
      bool seen = false;
      for (int o : out) seen = seen || o == q;
      if (b[q] == 0 && !seen && MakesFive(b, q, colour)) out.push_back(q);
    }
  return out;
}

// Can attacker, to move, win with at most `fours` fours before the five,
// every defence being forced?
inline bool ProveVcf(Board &b, int a, int fours) {
  int d = 3 - a;
  if (!FivePoints(b, a).empty()) return true;
  std::vector<int> theirs = FivePoints(b, d);
  if (theirs.size() >= 2 || fours == 0) return false;
  std::vector<int> tries;
  if (theirs.size() == 1) {
    tries = theirs;
  } else {
    for (int c = 0; c < 225; ++c)
      if (b[c] == 0) tries.push_back(c);
  }
  for (int m : tries) {
    b[m] = static_cast<uint8_t>(a);
    std::vector<int> mine = FivePointsNear(b, m, a);
    bool win = false;
    if (mine.size() >= 2) {
      win = true;
    } else if (mine.size() == 1) {
      b[mine[0]] = static_cast<uint8_t>(d);
      win = ProveVcf(b, a, fours - 1);
      b[mine[0]] = 0;
    }
    b[m] = 0;
    if (win) return true;
  }
  return false;
}

// The fewest fours of a continuous-four win, or 0 if none of up to `most`.
inline int ShortestVcf(Board b, int a, int most) {
  for (int k = 1; k <= most; ++k)
    if (ProveVcf(b, a, k)) return k;
  return 0;
}

inline std::string Name(int cell) {
  return std::string(1, static_cast<char>('a' + cell % 15)) + std::to_string(cell / 15 + 1);
}

}  // namespace referee
