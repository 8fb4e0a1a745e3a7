// A Gomocup ("piskvork") brain around the game's own computer player, so it
// can be played and measured by any Gomocup manager. It works on the game's
// shared board: its own stones are player 1, the opponent's player 2.
#pragma once

#include <string>
#include <vector>

class Brain {
 public:
  explicit Brain(int level);
  // Handles one line from the manager and returns the lines to answer.
  std::vector<std::string> Command(const std::string &line);
  // True once END has been received.
  bool Ended() const { return ended_; }

 private:
  std::vector<std::string> Move();
  std::vector<std::string> FinishBoard();

  int level_;
  bool started_ = false;
  bool ended_ = false;
  bool readingBoard_ = false;
  std::vector<std::string> boardErrors_;
  std::vector<unsigned char> pendingBoard_;
};
