#include "brain.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <sstream>

#include "core/computer.h"
#include "core/engine/search.h"
#include "core/rules.h"

namespace {

// The brain's board: its own stones are player 1, the opponent's player 2.
BYTE board[BOARD_CELLS];

constexpr BYTE OWN = 1;
constexpr BYTE OPPONENT = 2;
// Points of an earlier winning line in a continuous game: taken, but nobody's.
constexpr BYTE BLOCKED = 3;

std::string Upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Parses "a,b" or "a,b,c" of small non-negative integers, nothing else.
bool ParseNumbers(const std::string &text, int count, int *out) {
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != ',') return false;
      ++pos;
    }
    size_t start = pos;
    long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - start < 6)
      value = value * 10 + (text[pos++] - '0');
    if (pos == start || (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))))
      return false;
    out[i] = static_cast<int>(value);
  }
  return pos == text.size();
}

// Five of player 1 or 2 on the board; the continuous game's old lines
// (BLOCKED) are nobody's and do not count.
bool HoldsFive() {
  BYTE saved[BOARD_CELLS];
  std::memcpy(saved, board, sizeof saved);
  for (BYTE &c : board)
    if (c == BLOCKED) c = 0;
  bool five = FindFive(board);
  std::memcpy(board, saved, sizeof saved);
  return five;
}

}  // namespace

bool ReadLine(std::istream &in, std::string &line, bool &tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf *buf = in.rdbuf();
  for (;;) {
    int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty() || tooLong;
    }
    if (c == '\n') return true;
    if (line.size() < kMaxLineLength) {
      line += static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
}

std::string Quote(const std::string &text) {
  constexpr size_t kShown = 40;
  std::string out;
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (text.size() > kShown) out += "...";
  return out;
}

Brain::Brain(int level) : level_(level) {}
Brain::~Brain() = default;

// Time for one move: the turn limit, less a share of what is left of the
// match when that is shorter, less a margin for starting and answering
// (a tenth, at least 20 ms; the engine itself stops at 95% of what it is
// given, so a move takes about 85% of the turn: at 200 ms the longest
// search of the bench's positions took 171 ms on a loaded machine).
// However long the manager allows, the master answers within
// kMostThinkMillis: it still reads END only between moves.
int Brain::TurnBudget() const {
  long long budget = timeoutTurn_ > 0 ? std::min(timeoutTurn_, kMostThinkMillis) : 100;
  if (timeoutMatch_ > 0 && timeLeft_ >= 0) budget = std::min(budget, timeLeft_ / 12);
  budget -= std::max<long long>(20, budget / 10);
  return static_cast<int>(std::max<long long>(budget, 5));
}

// The table takes at most half of the memory the manager allows; the rest
// is the program and its stacks. It is made when the game starts or the
// allowance changes, never on a move's clock.
// A short turn fills only a small table, and every page of a larger one
// costs a fault the first time the search touches it, on the move's clock.
void Brain::MakeSearcher() {
  size_t table = timeoutTurn_ > 0 && timeoutTurn_ <= 1000 ? size_t(8) << 20 : size_t(32) << 20;
  if (maxMemory_ > 0) table = std::min<size_t>(table, static_cast<size_t>(maxMemory_ / 2));
  searcher_.reset(new engine::Searcher(table));
}

void Brain::MasterMove(int *x, int *y) {
  auto start = std::chrono::steady_clock::now();
  if (!searcher_) MakeSearcher();
  uint8_t cells[engine::CELLS];
  for (int i = 0; i < engine::CELLS; ++i) cells[i] = board[i] == BLOCKED ? engine::WALL : board[i];
  engine::Limits limits;
  double used = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (nodeBudget_ > 0)
    limits.nodes = nodeBudget_;
  else
    limits.millis = std::max(1, TurnBudget() - static_cast<int>(used));
  limits.seed = 1;
  engine::Result r = searcher_->Think(cells, OWN, limits);
  *x = r.move % engine::SIZE;
  *y = r.move / engine::SIZE;
}

std::vector<std::string> Brain::Move() {
  if (HoldsFive()) return {"ERROR the position already holds five in a row"};
  if (IsBoardFull(board)) return {"ERROR the board is full"};
  Point p;
  if (level_ == 3) {
    MasterMove(&p.x, &p.y);
  } else if (std::all_of(board, board + BOARD_CELLS, [](BYTE c) { return c == 0; })) {
    // The game's computer never moves first, and its rating would send the
    // first stone to the edge; on an empty board the centre is the move.
    p = Point{7, 7};
  } else {
    p = ChooseComputerMove(board, OWN, level_);
  }
  board[CellIndex(p.x, p.y)] = OWN;
  return {std::to_string(p.x) + "," + std::to_string(p.y)};
}

std::vector<std::string> Brain::Info(const std::string &args) {
  size_t space = args.find_first_of(" \t");
  std::string key = Upper(args.substr(0, space));
  std::string text = space == std::string::npos ? "" : Trim(args.substr(space));
  // Values are non-negative decimal numbers; anything else leaves the
  // setting as it was (the protocol has no error answer to INFO). A figure
  // too large for its setting counts as the largest the setting takes.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  bool memory = key == "MAX_MEMORY";
  long long most = memory ? kMostMemory : kMostMillis, value = 0;
  for (char c : text) value = std::min(most, value * 10 + (c - '0'));
  if (key == "TIMEOUT_TURN") {
    timeoutTurn_ = value;
    if (level_ == 3) MakeSearcher();
  } else if (key == "TIMEOUT_MATCH")
    timeoutMatch_ = value;
  else if (key == "TIME_LEFT")
    timeLeft_ = value;
  else if (memory && value != maxMemory_) {
    maxMemory_ = value;
    if (level_ == 3) MakeSearcher();
  }
  return {};
}

void Brain::BoardError(const std::string &why) {
  if (boardError_.empty()) {
    boardError_ = why;
  } else {
    ++moreBoardErrors_;
  }
}

std::vector<std::string> Brain::LineTooLong() {
  std::string why = "a line longer than " + std::to_string(kMaxLineLength) + " bytes";
  if (readingBoard_) {
    BoardError(why);
    return {};
  }
  return {"ERROR " + why + " was ignored"};
}

std::vector<std::string> Brain::FinishBoard() {
  readingBoard_ = false;
  if (!boardError_.empty()) {
    std::string why = boardError_;
    if (moreBoardErrors_ > 0) why += " (and " + std::to_string(moreBoardErrors_) + " more bad lines)";
    boardError_.clear();
    moreBoardErrors_ = 0;
    return {"ERROR BOARD refused, the position is unchanged: " + why};
  }
  std::copy(pendingBoard_.begin(), pendingBoard_.end(), board);
  return Move();
}

std::vector<std::string> Brain::Command(const std::string &raw) {
  std::string line = Trim(raw);
  if (readingBoard_) {
    if (Upper(line) == "DONE") return FinishBoard();
    int v[3];
    if (!ParseNumbers(line, 3, v) || !OnBoard(v[0], v[1]) || v[2] < 1 || v[2] > 3) {
      BoardError("bad line '" + Quote(line) + "'");
    } else if (pendingBoard_[CellIndex(v[0], v[1])] != 0) {
      BoardError("point " + std::to_string(v[0]) + "," + std::to_string(v[1]) + " given twice");
    } else {
      pendingBoard_[CellIndex(v[0], v[1])] = static_cast<BYTE>(v[2]);
    }
    return {};
  }
  if (line.empty()) return {};

  size_t space = line.find_first_of(" \t");
  std::string word = Upper(line.substr(0, space));
  std::string args = space == std::string::npos ? "" : Trim(line.substr(space));

  if (word == "END") {
    ended_ = true;
    return {};
  }
  if (word == "ABOUT")
    return {"name=\"gomoku-brain\", version=\"" GOMOKU_VERSION "\", author=\"Gomoku team\", country=\"CN\""};
  if (word == "INFO") return Info(args);  // the game's own levels ignore the settings
  if (word == "START") {
    int size;
    if (!ParseNumbers(args, 1, &size)) return {"ERROR START needs a board size"};
    if (size != 15) return {"ERROR only 15x15 boards are supported"};
    std::memset(board, 0, sizeof board);
    started_ = true;
    if (level_ == 3 && !searcher_) MakeSearcher();
    return {"OK"};
  }
  if (word == "RECTSTART") return {"ERROR only 15x15 boards are supported"};
  if (!started_ &&
      (word == "RESTART" || word == "BEGIN" || word == "TURN" || word == "BOARD" || word == "TAKEBACK"))
    return {"ERROR no game: send START 15 first"};
  if (word == "RESTART") {
    std::memset(board, 0, sizeof board);
    return {"OK"};
  }
  if (word == "BEGIN") return Move();
  if (word == "TURN") {
    int v[2];
    if (!ParseNumbers(args, 2, v)) return {"ERROR TURN needs x,y"};
    if (!OnBoard(v[0], v[1])) return {"ERROR TURN " + args + " is off the board"};
    if (board[CellIndex(v[0], v[1])] != 0) return {"ERROR TURN " + args + " is not empty"};
    if (HoldsFive()) return {"ERROR the game is over: five in a row stands"};
    board[CellIndex(v[0], v[1])] = OPPONENT;
    return Move();
  }
  if (word == "BOARD") {
    readingBoard_ = true;
    boardError_.clear();
    moreBoardErrors_ = 0;
    pendingBoard_.assign(BOARD_CELLS, 0);
    return {};
  }
  if (word == "TAKEBACK") {
    int v[2];
    if (!ParseNumbers(args, 2, v) || !OnBoard(v[0], v[1])) return {"ERROR TAKEBACK needs x,y on the board"};
    if (board[CellIndex(v[0], v[1])] == 0) return {"ERROR TAKEBACK " + args + " is empty"};
    board[CellIndex(v[0], v[1])] = 0;
    return {"OK"};
  }
  return {"UNKNOWN command '" + Quote(word) + "'"};
}
