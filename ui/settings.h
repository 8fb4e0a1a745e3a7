// Remembered settings: the mode, the computer's strength and who moves
// first against it, the network role, both players' stone pictures and the addresses are kept between
// runs in a small text file in the user's configuration folder, and
// finished games are recorded in a folder beside it. A missing file
// leaves the start-up values; a damaged one keeps every setting that reads
// well and says why the others were reset. Nothing here can stop the game
// from starting.
#pragma once

#include <string>

#include "ui/game_state.h"

struct Settings {
  int mode = MODE_COMPUTER;
  int difficulty = 0;
  int role = ROLE_HOST;
  bool computerFirst = false;  // against the computer, who moves first
  int piece1 = 15;
  int piece2 = 16;
  std::string hostAddress = "192.168.0.1";
  // The host's address box: where its game is held; empty hosts here.
  std::string relayAddress;
};

// The file's text for the given settings, and back. Parsing is true for a
// whole, valid file. For anything else it is false, out holds the settings
// that read well (the start-up values for the rest, or all of them when
// the text is not a settings file) and problem, when given, says why in
// GBK for the player.
std::string FormatSettings(const Settings &s);
bool ParseSettings(const std::string &text, Settings *out, std::string *problem = nullptr);

// The game's folder in the user's configuration folder, made if missing;
// empty when there is none.
std::string GameFolder();

// Reads the settings file into the game state and says where finished
// games are recorded. Called once at start-up. A damaged file is written
// again with what was kept; the text for the panel that says so is
// returned, empty when there was nothing to say.
std::string LoadSettings();
// Writes the game state's settings to the file; false when it could not.
bool SaveSettings();
