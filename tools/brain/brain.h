// A Gomocup ("piskvork") brain around the game's own computer player, so it
// can be played and measured by any Gomocup manager. It works on a board of
// its own: its own stones are player 1, the opponent's player 2.
// Levels 0 to 2 are the game's one-move judgements; level 3 is the master
// engine, which spends the time the manager's INFO settings allow.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Searcher;
}

// The longest line the brain takes from its manager; a Gomocup manager's
// lines are far shorter. Longer ones are refused whole.
constexpr size_t kMaxLineLength = 4096;

// Reads the next line into `line` without its end, keeping at most
// kMaxLineLength bytes; the rest of a longer line is skipped and tooLong
// set. False at the end of the input.
bool ReadLine(std::istream &in, std::string &line, bool &tooLong);

// A short, printable quotation of bytes that came from the manager: other
// bytes as \xNN, and at most 40 of them.
std::string Quote(const std::string &text);

// The largest figures the INFO settings take: times in milliseconds (about
// eleven days) and memory in bytes (4 GiB, which a 32-bit build can still
// halve into a table size). Larger ones are read as these.
constexpr long long kMostMillis = 1000000000;
constexpr long long kMostMemory = (1LL << 32) - 1;
// The longest the master thinks over one move, whatever the turn limit: a
// deeper search gains little past it, and a manager that sends an absurd
// limit still gets its answer.
constexpr long long kMostThinkMillis = 60000;

class Brain {
 public:
  explicit Brain(int level);
  ~Brain();
  // Handles one line from the manager and returns the lines to answer.
  std::vector<std::string> Command(const std::string &line);
  // Answers a line that ReadLine found too long.
  std::vector<std::string> LineTooLong();
  // True once END has been received.
  bool Ended() const { return ended_; }
  // The master's thinking time for the next move, in milliseconds, from the
  // INFO settings received so far.
  int TurnBudget() const;
  // A fixed number of nodes per move for the master instead of the time
  // (0, the default: time). Moves are then the same on any machine, which
  // is what measuring changes to the engine needs.
  void SetNodeBudget(long long nodes) { nodeBudget_ = nodes; }

 private:
  std::vector<std::string> Move();
  std::vector<std::string> FinishBoard();
  std::vector<std::string> Info(const std::string &args);
  void MasterMove(int *x, int *y);
  void BoardError(const std::string &why);
  void MakeSearcher();

  int level_;
  bool started_ = false;
  bool ended_ = false;
  bool readingBoard_ = false;
  // What was wrong with the first bad line of a BOARD block, and how many
  // more there were: a flood of bad lines costs no memory.
  std::string boardError_;
  long moreBoardErrors_ = 0;
  std::vector<unsigned char> pendingBoard_;
  // INFO settings, Gomocup's meanings: milliseconds, 0 for no limit (a
  // turn limit of 0 means play fast); time_left < 0 until the manager sends it.
  long long timeoutTurn_ = 5000;
  long long timeoutMatch_ = 0;
  long long timeLeft_ = -1;
  long long maxMemory_ = 0;
  long long nodeBudget_ = 0;
  std::unique_ptr<engine::Searcher> searcher_;
};
