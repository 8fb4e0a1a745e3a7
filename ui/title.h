// What names the game to the user: the title of its windows and message
// boxes, and the numbers of its icon and cursor in res/gomoku.rc (the
// resource tests look them up by these numbers).
#pragma once

inline constexpr char GAME_TITLE[] = "澄川五子棋";
constexpr int ICON_ID = 107;
constexpr int CURSOR_ID = 129;
