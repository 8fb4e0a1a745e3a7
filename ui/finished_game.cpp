#include "ui/finished_game.h"

#include <cstdio>
#include <cstring>
#include <ctime>

FinishedGame finishedGame;
std::string recordsFolder;

namespace {

bool Inside(int x, int y) { return x >= 0 && x < BOARD_SIZE && y >= 0 && y < BOARD_SIZE; }

// Any stone of the board that stands in a line of five or more.
int FindAnyLine(const BYTE *b, BYTE (*out)[2]) {
  for (int y = 0; y < BOARD_SIZE; ++y)
    for (int x = 0; x < BOARD_SIZE; ++x)
      if (b[y * BOARD_SIZE + x] != 0) {
        int n = FindLineThrough(b, x, y, out);
        if (n > 0) return n;
      }
  return 0;
}

}  // namespace

int FindLineThrough(const BYTE *b, int x, int y, BYTE (*out)[2]) {
  if (!Inside(x, y)) return 0;
  BYTE colour = b[y * BOARD_SIZE + x];
  if (colour == 0) return 0;
  static const int directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (const auto &d : directions) {
    // Back to the line's first stone, then forward over all of it.
    int sx = x, sy = y;
    while (Inside(sx - d[0], sy - d[1]) && b[(sy - d[1]) * BOARD_SIZE + sx - d[0]] == colour)
      sx -= d[0], sy -= d[1];
    int n = 0;
    for (int cx = sx, cy = sy; Inside(cx, cy) && b[cy * BOARD_SIZE + cx] == colour; cx += d[0], cy += d[1]) {
      out[n][0] = static_cast<BYTE>(cx);
      out[n][1] = static_cast<BYTE>(cy);
      ++n;
    }
    if (n >= 5) return n;
  }
  return 0;
}

void OnGameFinished(int winner) {
  FinishedGame &f = finishedGame;
  f.kept = true;
  f.network = gameMode == MODE_NETWORK;
  std::memcpy(f.board, board, sizeof f.board);
  f.winner = winner;
  f.lineLength = winner != 0 ? FindLineThrough(board, lastMoveX, lastMoveY, f.line) : 0;
  // The last stone made it; a history received whole may end elsewhere.
  if (winner != 0 && f.lineLength == 0) f.lineLength = FindAnyLine(board, f.line);
  if (!recordsFolder.empty()) SaveGameRecord(recordsFolder, history, historyLen);
  InvalidateRect(mainWindow, nullptr, FALSE);  // the line's mark
}

void RefreshFinishedGame() {
  if (!finishedGame.kept) return;
  if (std::memcmp(board, finishedGame.board, sizeof board) == 0) return;
  if (historyLen == 0 && finishedGame.network) return;
  ForgetFinishedGame();
}

void ForgetFinishedGame() {
  if (!finishedGame.kept) return;
  finishedGame.kept = false;
  InvalidateRect(mainWindow, nullptr, FALSE);
}

bool ShowingFinishedPosition() { return finishedGame.kept && historyLen == 0; }

std::string FormatPsqRecord(const BYTE (*moves)[2], int count) {
  std::string out = "Piskvorky 15x15, 11:11, 0\r\n";
  for (int i = 0; i < count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%d,%d,0\r\n", moves[i][0] + 1, moves[i][1] + 1);
    out += line;
  }
  return out;
}

bool SaveGameRecord(const std::string &folder, const BYTE (*moves)[2], int count) {
  std::time_t now = std::time(nullptr);
  const std::tm *local = std::localtime(&now);
  char stamp[32];
  if (local == nullptr || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local) == 0)
    std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(now));
  // Games that end within the same second each keep their own file.
  for (int n = 1; n < 100; ++n) {
    std::string path = folder + "/" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".psq";
    if (FILE *existing = std::fopen(path.c_str(), "rb")) {
      std::fclose(existing);
      continue;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::string text = FormatPsqRecord(moves, count);
    bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    whole = std::fclose(f) == 0 && whole;
    if (!whole) std::remove(path.c_str());
    return whole;
  }
  return false;
}
