// One game of five in a row: the board, the moves in order, whose turn it
// is, how it ended, and how it is played (the mode and the computer's
// strength). Its operations change only the game and say what changed; the
// window, the sound and the network learn of a change from whoever called.
#pragma once

#include "core/computer.h"
#include "core/rules.h"
#include "platform.h"

enum GameMode { MODE_COMPUTER = 0, MODE_TWO_PLAYERS = 1, MODE_NETWORK = 2 };

// How a game has ended.
enum Result { RESULT_NONE = 0, RESULT_WIN = 1, RESULT_DRAW = 2 };

constexpr Point NO_POINT = {-1, -1};

class Game {
 public:
  BYTE board[BOARD_CELLS] = {};
  BYTE history[HISTORY_CAPACITY][2] = {};  // (column, row) in playing order
  int historyLen = 0;
  int currentPlayer = 1;  // whose stone is placed next
  int lastMoveX = -1;     // the most recent stone; -1 none
  int lastMoveY = -1;
  BYTE gameOver = 0;
  int result = RESULT_NONE;
  int winner = 0;  // 1 or 2 after a win
  int gameMode = MODE_COMPUTER;
  Difficulty difficulty = 0;
  // Against the computer: the computer's player, 1 when it moves first.
  // Start sets it from computerMovesFirst, which waits for the next game.
  int computerPlayer = 2;
  bool computerMovesFirst = false;

  // An empty board with player 1 to move. The mode and strength stay; the
  // computer takes the side that computerMovesFirst says.
  void Start();
  // True when a stone may go on (x, y): on the board and empty.
  bool Playable(int x, int y) const;
  // Puts the stone of currentPlayer on (x, y) and passes the turn; false,
  // changing nothing, when the point is not playable. Neither the end nor
  // gameOver is looked at: the callers do that, Judge tests for the end.
  bool Place(int x, int y);
  // Takes the last move back and passes the turn back: the point emptied,
  // or NO_POINT when no move is recorded. A game that had ended goes on as
  // if it never had.
  Point TakeBack();
  // Tests the board for the end after a stone: a five wins for the player
  // who placed it (tested first, so the stone that fills the board and
  // makes five wins), a full board is a draw. An end sets gameOver, result
  // and winner; the result is returned, RESULT_NONE while the game goes on.
  Result Judge();
  // The computer's answer for the player to move, at the game's strength
  // (the master is asked separately, on a thread of its own); on an empty
  // board, the centre.
  Point ComputerMove() const;
  // How many moves one take-back asked for by a person removes in the
  // game's mode, never more than are recorded; masterThinking: the master
  // is working on its reply. 0 in network mode, where the relay decides.
  // After the end the same moves come off as during the game. The
  // computer's opening stone never comes off: it would only be played again.
  int MovesToTakeBack(bool masterThinking) const;
  // Against the computer, the game goes on and the computer is to move.
  bool ComputerToMove() const;
};

int OtherPlayer(int player);
