#include "ui/replay.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/master.h"
#include "ui/finished_game.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/play.h"

namespace {

// The move counter sits in the free space of the right column, under the
// seal and above the buttons, as wide as they are.
constexpr RECT COUNTER_PLACE = {497, 136, 603, 156};

struct SavedGame {
  int count = 0;
  BYTE moves[HISTORY_CAPACITY][2] = {};
  BYTE gameOver = 0;
  BYTE myTurn = 0;
  FinishedGame finished;
};

bool active = false;
PsqRecord record;
int shown = 0;
SavedGame saved;
std::string startRecord;
// The panel keeps a pointer to nothing: its text is copied when shown.
std::string failure;

// Reads an unsigned number at line[*at]; a long one saturates, far beyond
// any board, rather than overflow.
bool ReadNumber(const std::string &line, size_t *at, int *out) {
  size_t start = *at;
  int v = 0;
  while (*at < line.size() && line[*at] >= '0' && line[*at] <= '9') {
    v = v < 100000 ? v * 10 + (line[*at] - '0') : 1000000;
    ++*at;
  }
  if (*at == start) return false;
  *out = v;
  return true;
}

// "x,y,time" and nothing else; the time is read and not used.
bool ParseMoveLine(const std::string &line, int *x, int *y) {
  size_t at = 0;
  int time = 0;
  if (!ReadNumber(line, &at, x) || at >= line.size() || line[at++] != ',') return false;
  if (!ReadNumber(line, &at, y) || at >= line.size() || line[at++] != ',') return false;
  if (at < line.size() && line[at] == '-') ++at;  // some tools write -1 for no time
  return ReadNumber(line, &at, &time) && at == line.size();
}

// A line that begins like a move (a number, then a comma somewhere) but
// does not read as one: the record is damaged there, not merely at its
// notes, which begin otherwise.
bool LooksLikeMove(const std::string &line) {
  return !line.empty() && line[0] >= '0' && line[0] <= '9' && line.find(',') != std::string::npos;
}

void ShowCounter() {
  char text[64];
  std::snprintf(text, sizeof text, "回放 第 %d/%d 手", shown, record.count);
  ShowLabel(LABEL_REPLAY_COUNTER, COUNTER_PLACE, text);
}

// Only the game's own operations change the board, so that the board, the
// history and the turn stay in step.
void ClearBoard() {
  while (historyLen > 0) TakeBackMove();
}

// At the record's end a five is marked as at the end of a game.
void MarkFiveAtEnd() {
  if (shown != record.count || shown == 0) return;
  FinishedGame &f = finishedGame;
  int x = record.moves[shown - 1][0], y = record.moves[shown - 1][1];
  int length = FindLineThrough(board, x, y, f.line);
  if (length == 0) return;
  f.kept = true;
  f.network = false;
  std::memcpy(f.board, board, sizeof f.board);
  f.winner = board[y * BOARD_SIZE + x];
  f.lineLength = length;
  InvalidateRect(mainWindow, nullptr, FALSE);
}

void StepTo(int target) {
  if (target < 0) target = 0;
  if (target > record.count) target = record.count;
  while (shown > target) {
    TakeBackMove();
    --shown;
  }
  while (shown < target) {
    PlaceStone(record.moves[shown][0], record.moves[shown][1]);
    ++shown;
  }
  ShowCounter();
  MarkFiveAtEnd();
}

void Fail(const std::string &path, const std::string &reason) {
  // The file's name as far as it is printable: it came from outside.
  std::string name = std::filesystem::path(path).filename().string();
  std::string shownName;
  for (unsigned char c : name.substr(0, 80))
    shownName += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  failure = "无法打开棋谱 " + shownName + ": " + reason;
  ShowPanel(failure.c_str());
}

}  // namespace

bool ParsePsqText(const std::string &text, PsqRecord *out, std::string *reason) {
  PsqRecord r;
  size_t start = 0;
  int lineNumber = 0;
  bool header = true;
  BYTE taken[BOARD_CELLS] = {};
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      int width = 0, height = 0;
      char comma = 0;
      if (line.compare(0, 10, "Piskvorky ") != 0 ||
          std::sscanf(line.c_str() + 10, "%3dx%3d%c", &width, &height, &comma) != 3 || comma != ',') {
        *reason = "不是棋谱文件 (.psq)";
        return false;
      }
      if (width != BOARD_SIZE || height != BOARD_SIZE) {
        *reason = "不是 15×15 棋盘的棋谱";
        return false;
      }
      header = false;
      continue;
    }
    int x = 0, y = 0;
    if (!ParseMoveLine(line, &x, &y)) {
      if (LooksLikeMove(line)) {
        *reason = "第 " + std::to_string(lineNumber) + " 行的落子不完整";
        return false;
      }
      break;  // the notes after the moves
    }
    if (x < 1 || x > BOARD_SIZE || y < 1 || y > BOARD_SIZE) {
      *reason = "第 " + std::to_string(lineNumber) + " 行的落子不在棋盘上";
      return false;
    }
    int cell = (y - 1) * BOARD_SIZE + (x - 1);
    if (taken[cell]) {
      *reason = "第 " + std::to_string(lineNumber) + " 行的落子重复";
      return false;
    }
    // Every move takes a free point, so the board's size bounds the count.
    taken[cell] = 1;
    r.moves[r.count][0] = static_cast<BYTE>(x - 1);
    r.moves[r.count][1] = static_cast<BYTE>(y - 1);
    ++r.count;
  }
  if (header) {
    *reason = "不是棋谱文件 (.psq)";
    return false;
  }
  *out = r;
  return true;
}

bool ReadPsqFile(const std::string &path, PsqRecord *out, std::string *reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status status = fs::status(fs::path(path), error);
  if (status.type() == fs::file_type::not_found) {
    *reason = "文件不存在";
    return false;
  }
  // A pipe or a device could block or never end.
  if (status.type() != fs::file_type::regular) {
    *reason = "不是普通文件";
    return false;
  }
  uintmax_t size = fs::file_size(fs::path(path), error);
  if (error || size > RECORD_FILE_MAX) {
    *reason = "文件过大";
    return false;
  }
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *reason = "无法读取";
    return false;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= RECORD_FILE_MAX)
    text.append(chunk, n);
  std::fclose(f);
  if (text.size() > RECORD_FILE_MAX) {
    *reason = "文件过大";
    return false;
  }
  return ParsePsqText(text, out, reason);
}

void SetStartRecord(const std::string &path) { startRecord = path; }

void OpenStartRecord() {
  if (startRecord.empty()) return;
  std::string path = startRecord;
  startRecord.clear();
  OpenReplay(path);
}

void OpenReplay(const std::string &path) {
  if (screen != SCREEN_BOARD) return;
  if (gameMode == MODE_NETWORK && netConnected) {
    ShowPanel("网络对战中不能回放棋谱，请先停止游戏。");
    return;
  }
  PsqRecord read;
  std::string reason;
  bool ok = ReadPsqFile(path, &read, &reason);
  if (active) LeaveReplay();
  // The master's unanswered move goes back with its search, as when the
  // options screen opens: the person's game comes back with the person to move.
  if (MasterThinking()) {
    CancelMasterMove();
    TakeBackMove();
  }
  saved.count = historyLen;
  std::memcpy(saved.moves, history, sizeof saved.moves);
  saved.gameOver = gameOver;
  saved.myTurn = myTurn;
  saved.finished = finishedGame;
  ForgetFinishedGame();
  ClearBoard();
  // No stone may be placed on a board that shows a record.
  gameOver = 1;
  active = true;
  record = ok ? read : PsqRecord();
  shown = 0;
  StepTo(record.count);
  InvalidateRect(mainWindow, nullptr, FALSE);
  if (!ok) Fail(path, reason);
}

void OpenLatestRecord() {
  namespace fs = std::filesystem;
  if (recordsFolder.empty()) return;
  std::error_code error;
  fs::path latest;
  fs::file_time_type latestTime{};
  for (fs::directory_iterator it(fs::path(recordsFolder), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code entryError;
    if (it->path().extension() != ".psq" || !it->is_regular_file(entryError)) continue;
    fs::file_time_type t = it->last_write_time(entryError);
    if (entryError) continue;
    if (latest.empty() || t > latestTime || (t == latestTime && it->path().filename() > latest.filename())) {
      latest = it->path();
      latestTime = t;
    }
  }
  if (latest.empty()) {
    ShowPanel("还没有保存的棋谱。");
    return;
  }
  OpenReplay(latest.string());
}

bool ReplayActive() { return active; }
int ReplayShown() { return shown; }
int ReplayLength() { return record.count; }

bool OnReplayKey(WPARAM key) {
  if (!active) return false;
  switch (key) {
    case VK_LEFT: StepTo(shown - 1); return true;
    case VK_RIGHT: StepTo(shown + 1); return true;
    case VK_HOME: StepTo(0); return true;
    case VK_END: StepTo(record.count); return true;
    // A modifier alone is half of a key still to come.
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU: return true;
  }
  LeaveReplay();
  return true;
}

void LeaveReplay() {
  if (!active) return;
  active = false;
  HideLabel(LABEL_REPLAY_COUNTER);
  ForgetFinishedGame();
  ClearBoard();
  for (int i = 0; i < saved.count; ++i) PlaceStone(saved.moves[i][0], saved.moves[i][1]);
  gameOver = saved.gameOver;
  myTurn = saved.myTurn;
  finishedGame = saved.finished;
  InvalidateRect(mainWindow, nullptr, FALSE);
}
