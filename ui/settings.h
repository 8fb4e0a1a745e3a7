// Remembered settings: the mode, the computer's strength, both players'
// stone pictures and the addresses are kept between runs in a small
// text file in the user's configuration folder, and finished games are
// recorded in a folder beside it. A missing or damaged file leaves the
// start-up values; nothing here can stop the game from starting.
#pragma once

#include <string>

#include "ui/game_state.h"

struct Settings {
  int mode = MODE_COMPUTER;
  int difficulty = 0;
  int piece1 = 15;
  int piece2 = 16;
  std::string hostAddress = "192.168.0.1";
  // The host's address box: where its game is held; empty hosts here.
  std::string relayAddress;
};

// The file's text for the given settings, and back. Parsing fails (false,
// out untouched) for anything but a whole, valid file.
std::string FormatSettings(const Settings &s);
bool ParseSettings(const std::string &text, Settings *out);

// The game's folder in the user's configuration folder, made if missing;
// empty when there is none.
std::string GameFolder();

// Reads the settings file into the game state, when there is a valid one,
// and says where finished games are recorded. Called once at start-up.
void LoadSettings();
// Writes the game state's settings to the file; false when it could not.
bool SaveSettings();
