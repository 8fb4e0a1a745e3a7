// The game that ended last: its position with the winning line, kept so
// that the end stays visible, and its record in Piskvork's .psq format.
//
// Nothing here changes how a game is played: the board, the history and
// the turn are only read.
#pragma once

#include <ctime>
#include <string>

#include "ui/game_state.h"

constexpr int LONGEST_LINE = BOARD_SIZE;  // a line of one colour across the board

struct FinishedGame {
  bool kept = false;     // the end is still to be shown
  bool network = false;  // ended in network mode, where the next game starts at once
  BYTE board[BOARD_CELLS] = {};
  int winner = 0;      // 1 or 2; 0 for a full board
  int lineLength = 0;  // the stones of the winning line, in order along it
  BYTE line[LONGEST_LINE][2] = {};
};

extern FinishedGame finishedGame;

// Where finished games are saved; empty (the start) keeps no records. The
// shell sets it at start-up, so that tests and tools write nothing.
extern std::string recordsFolder;

// Called once for every game that ends, with the board as it ended: keeps
// the position and, for a game played here, saves its record. winner 0 is a
// draw. A history received whole can hold many finished games that nobody
// played here (playedHere false); recording each would let a peer fill the
// disk. A record that cannot be written is said once in the panel and kept,
// to be written with the next record that can.
void OnGameFinished(int winner, bool playedHere);

// Records that could not be written yet, oldest first.
int UnsavedRecordCount();
void ForgetUnsavedRecords();  // tests

// After anything that may have placed or taken back a stone: the ended
// position stops being shown once the board holds anything else, except
// the empty board of a network game that has started again by itself.
void RefreshFinishedGame();
void ForgetFinishedGame();
// The board shows the ended game rather than the (empty) board of the next.
bool ShowingFinishedPosition();

// The line of five or more of the stone at (x, y) on b, in order along the
// line; 0 when that stone makes no such line.
int FindLineThrough(const BYTE *b, int x, int y, BYTE (*out)[2]);

// The moves as a .psq record: a header "Piskvorky 15x15, 11:11, 0", then
// one line "x,y,0" per move with columns and rows counted from 1.
std::string FormatPsqRecord(const BYTE (*moves)[2], int count);
// The lines after the moves that say what the game was: its result (winner
// 1 or 2, 0 a draw), when it ended, and the mode with the strength or the
// network role. Readers of .psq stop at the first line that is no move.
std::string FormatRecordInfo(int winner, std::time_t ended);
// Writes a record's text into the folder (made if missing) under a name
// made from the local time `ended`, with a counter when the name is taken.
// On failure, false and the reason in GBK for the player.
bool SaveRecordText(const std::string &folder, std::time_t ended, const std::string &text,
                    std::string *reason);
