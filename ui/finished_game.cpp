#include "ui/finished_game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>

FinishedGame finishedGame;
std::string recordsFolder;

namespace {

struct UnsavedRecord {
  std::time_t ended;
  std::string text;
};
// Far more games than anyone plays while a disk stays full; past it the
// oldest goes, so that memory stays bounded.
constexpr size_t UNSAVED_MAX = 1000;
std::deque<UnsavedRecord> unsaved;
// The failure has been said in the panel, and nothing has been saved since.
bool failureShown = false;

// Names for a file that another program (or another copy of the game)
// keeps taking: past these, the record waits for the next save.
constexpr int NAME_TRIES = 10000;

std::string FailureReason(const std::error_code &error) {
  if (error == std::errc::no_space_on_device) return "磁盘已满";
  if (error == std::errc::read_only_file_system) return "磁盘只读";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return "没有写入权限";
  if (error == std::errc::not_a_directory || error == std::errc::file_exists)
    return "棋谱文件夹的位置上有一个同名文件";
  return "写入失败 (" + error.message() + ")";
}

const char *const DIFFICULTY_NAMES[] = {"easy", "medium", "hard", "master"};
const char *const ROLE_NAMES[] = {"host", "guest", "watcher"};

// A text from outside (a typed address, a machine name) on one line of
// the record: nothing in it may start a line of its own.
std::string OneLine(const char *text) {
  std::string out;
  for (size_t i = 0; text[i] != '\0' && i < static_cast<size_t>(TEXT_SIZE); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  return out;
}

// Writes every record still waiting, oldest first, and stops at the first
// that fails, which keeps its place.
bool WriteUnsaved(std::string *reason) {
  while (!unsaved.empty()) {
    if (!SaveRecordText(recordsFolder, unsaved.front().ended, unsaved.front().text, reason)) return false;
    unsaved.pop_front();
  }
  return true;
}

void SayRecordNotSaved(const std::string &reason) {
  if (failureShown || mainWindow == nullptr || screen != SCREEN_BOARD) return;
  std::string text;
  // The end of the game was just said: the failure goes below it.
  if (panelShown && panelDisplay != nullptr) {
    char shown[512] = "";
    GetWindowTextA(panelDisplay, shown, static_cast<int>(sizeof shown));
    if (shown[0] != '\0') text = std::string(shown) + "\r\n";
  }
  text += "棋谱未能保存: " + reason;
  SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>(text.c_str()), 0);
  failureShown = true;
}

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

void OnGameFinished(int winner, bool playedHere) {
  FinishedGame &f = finishedGame;
  f.kept = true;
  f.network = gameMode == MODE_NETWORK;
  std::memcpy(f.board, board, sizeof f.board);
  f.winner = winner;
  f.lineLength = winner != 0 ? FindLineThrough(board, lastMoveX, lastMoveY, f.line) : 0;
  // The last stone made it; a history received whole may end elsewhere.
  if (winner != 0 && f.lineLength == 0) f.lineLength = FindAnyLine(board, f.line);
  if (!recordsFolder.empty() && playedHere) {
    std::time_t now = std::time(nullptr);
    if (unsaved.size() >= UNSAVED_MAX) unsaved.pop_front();
    unsaved.push_back({now, FormatPsqRecord(history, historyLen) + FormatRecordInfo(winner, now)});
    std::string reason;
    if (WriteUnsaved(&reason))
      failureShown = false;
    else
      SayRecordNotSaved(reason);
  }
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

std::string FormatRecordInfo(int winner, std::time_t ended) {
  std::string out = "Result: ";
  out += winner == 0 ? "draw" : winner == 1 ? "player 1 wins" : "player 2 wins";
  char stamp[32] = "";
  const std::tm *local = std::localtime(&ended);
  if (local == nullptr || std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local) == 0)
    std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(ended));
  out += "\r\nDate: ";
  out += stamp;
  out += "\r\nMode: ";
  switch (gameMode) {
    case MODE_COMPUTER:
      out += "against the computer, ";
      out += difficulty >= 0 && difficulty <= DIFFICULTY_MASTER ? DIFFICULTY_NAMES[difficulty] : "?";
      // Player 1 is whoever moved first: the result names players.
      if (game.computerPlayer == 1) out += ", the computer moved first";
      break;
    case MODE_TWO_PLAYERS: out += "two players at one machine"; break;
    default:
      out += "network, this machine the ";
      out += netRole >= ROLE_HOST && netRole <= ROLE_WATCHER ? ROLE_NAMES[netRole] : "?";
      if (netRole == ROLE_HOST) {
        out += "\r\nHost machine: " + OneLine(ownHostName);
      } else {
        out += "\r\nHost: " + OneLine(hostAddress);
      }
      break;
  }
  out += "\r\n";
  return out;
}

bool SaveRecordText(const std::string &folder, std::time_t ended, const std::string &text,
                    std::string *reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The folder may have gone since the start (or never been made); a file
  // where it should be is no folder.
  fs::create_directories(fs::path(folder), error);
  if (!fs::is_directory(fs::path(folder))) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    *reason = FailureReason(error);
    return false;
  }
  char stamp[32];
  const std::tm *local = std::localtime(&ended);
  if (local == nullptr || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local) == 0)
    std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(ended));
  // Games that end within the same second each keep their own file.
  for (int n = 1; n <= NAME_TRIES; ++n) {
    std::string path = folder + "/" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".psq";
    if (fs::exists(fs::path(path), error) || error) continue;
    errno = 0;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      *reason = FailureReason(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
      return false;
    }
    errno = 0;
    bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int writeError = errno;
    whole = std::fflush(f) == 0 && whole;
    if (!whole && writeError == 0) writeError = errno;
    whole = std::fclose(f) == 0 && whole;
    if (!whole && writeError == 0) writeError = errno;
    if (!whole) {
      std::remove(path.c_str());
      *reason = FailureReason(std::error_code(writeError != 0 ? writeError : EIO, std::generic_category()));
      return false;
    }
    return true;
  }
  *reason = "棋谱文件名已用完";
  return false;
}

int UnsavedRecordCount() { return static_cast<int>(unsaved.size()); }

void ForgetUnsavedRecords() {
  unsaved.clear();
  failureShown = false;
}
