// A saved record looked at again, move by move, on the board screen: the
// game's own records and other .psq files of a 15 x 15 board. The game on
// the board before is put aside and comes back when the replay ends.
//
// A record file is outside input like any other: it is read only from a
// regular file of bounded size, and every number in it is checked before a
// stone is placed.
#pragma once

#include <string>

#include "ui/game_state.h"

// Far more than a record of a full board with its times and notes.
constexpr size_t RECORD_FILE_MAX = 64 * 1024;

struct PsqRecord {
  int count = 0;
  BYTE moves[HISTORY_CAPACITY][2] = {};  // (column, row) from 0, in playing order
};

// The moves of a .psq text: the header "Piskvorky 15x15, ..." and then
// "x,y,time" lines counted from 1, up to the first line that is no move
// (the notes that follow). False, with the reason in GBK for the player,
// for anything this game cannot show: another format or board size, a move
// off the board or on a taken point, a move line cut short.
bool ParsePsqText(const std::string &text, PsqRecord *out, std::string *reason);
bool ReadPsqFile(const std::string &path, PsqRecord *out, std::string *reason);

// The record named on the command line, opened once the window is made.
void SetStartRecord(const std::string &path);
void OpenStartRecord();

// Opens a record at its last move. A record that cannot be shown leaves
// an empty board and says why in the panel. Not during a network game.
void OpenReplay(const std::string &path);
// The newest record in the records folder (F3).
void OpenLatestRecord();
bool ReplayActive();
// The move shown (0 for the empty board) and the record's length.
int ReplayShown();
int ReplayLength();
// A key while the replay shows: the arrows step, Home and End jump, any
// other key ends it. True when the key was used up.
bool OnReplayKey(WPARAM key);
// Ends the replay and puts the game that was on the board back.
void LeaveReplay();
