// The game's 64 pictures: the name of each one's PNG resource in
// res/gomoku.rc, and where the main window draws it (client coordinates) at
// the picture's own size. A sprite's index (ui/sprites.h) is its place here.
// The resource tests check the script's pictures against this table, and the
// picture bench loads them from it.
#pragma once

struct Picture {
  const char *name;
  int x;
  int y;
  int width;
  int height;
};

constexpr int PICTURE_COUNT = 64;

inline constexpr Picture PICTURES[PICTURE_COUNT] = {
    {"Main", 0, 0, 648, 515},                  // 0 background of every screen
    {"ButtonCloseRed", 621, 6, 21, 21},        // 1 close box
    {"ButtonCloseGreen", 621, 6, 21, 21},      // 2 close box under the cursor
    {"QiPan", 25, 55, 431, 433},               // 3 board
    {"ButtonStartDark", 490, 160, 120, 80},    // 4 Start
    {"ButtonOptionDark", 490, 240, 120, 80},   // 5 Options
    {"ButtonHelpDark", 490, 320, 120, 80},     // 6 Help
    {"ButtonCloseDark", 490, 400, 120, 80},    // 7 Exit
    {"ButtonStartLight", 490, 160, 120, 80},   // 8 Start under the cursor
    {"ButtonOptionLight", 490, 240, 120, 80},  // 9 Options under the cursor
    {"ButtonHelpLight", 490, 320, 120, 80},    // 10 Help under the cursor
    {"ButtonCloseLight", 490, 400, 120, 80},   // 11 Exit under the cursor
    {"OptionCaption", 215, 55, 175, 50},       // 12 options caption
    {"ReturnLight", 10, 425, 120, 75},         // 13 Return under the cursor
    {"ReturnDark", 10, 425, 120, 75},          // 14 Return
    {"Modal", 57, 150, 100, 27},               // 15 label: mode
    {"Hard", 57, 200, 100, 27},                // 16 label: strength
    {"Net", 57, 200, 100, 27},                 // 17 label: role
    {"QiZi", 57, 250, 100, 27},                // 18 label: stones
    {"Modal1", 194, 150, 100, 27},             // 19 computer mode
    {"Modal2", 304, 150, 100, 27},             // 20 two players
    {"Modal3", 414, 150, 100, 27},             // 21 network
    {"Modal11", 194, 150, 100, 27},            // 22 computer mode, chosen
    {"Modal22", 304, 150, 100, 27},            // 23 two players, chosen
    {"Modal33", 414, 150, 100, 27},            // 24 network, chosen
    {"Hard1", 194, 200, 100, 27},              // 25 strength 0
    {"Hard2", 304, 200, 100, 27},              // 26 strength 1
    {"Hard3", 414, 200, 100, 27},              // 27 strength 2
    {"Hard11", 194, 200, 100, 27},             // 28 strength 0, chosen
    {"Hard22", 304, 200, 100, 27},             // 29 strength 1, chosen
    {"Hard33", 414, 200, 100, 27},             // 30 strength 2, chosen
    {"Net1", 194, 200, 100, 27},               // 31 host
    {"Net2", 304, 200, 100, 27},               // 32 guest
    {"Net3", 414, 200, 100, 27},               // 33 watcher
    {"Net11", 194, 200, 100, 27},              // 34 host, chosen
    {"Net22", 304, 200, 100, 27},              // 35 guest, chosen
    {"Net33", 414, 200, 100, 27},              // 36 watcher, chosen
    {"OptionButton", 180, 240, 310, 90},       // 37 stone palette
    {"SelectGreen", 200, 250, 28, 32},         // 38 frame of player 2
    {"SelectGreenMask", 200, 250, 28, 32},     // 39 its mask
    {"SelectRed", 200, 280, 28, 32},           // 40 frame of player 1
    {"SelectRedMask", 200, 280, 28, 32},       // 41 its mask
    {"QiZiPlay", 0, 0, 400, 25},               // 42 stone strip
    {"QiZiPlayMask", 0, 0, 400, 25},           // 43 its mask
    {"Message", 0, 0, 432, 98},                // 44 message panel face
    {"ButtonStopDark", 490, 160, 120, 80},     // 45 Stop
    {"ButtonStopLight", 490, 160, 120, 80},    // 46 Stop under the cursor
    {"JieShao", 72, 100, 500, 2400},           // 47 help text
    {"Help", 220, 66, 168, 44},                // 48 help caption
    {"ExitMsg", 0, 0, 441, 179},               // 49..55 loaded, never drawn
    {"OkA", 170, 130, 120, 36},
    {"OKB", 170, 130, 120, 36},
    {"CancelA", 300, 130, 120, 36},
    {"CancelB", 300, 130, 120, 36},
    {"CloseA", 415, 6, 21, 21},
    {"CloseB", 415, 6, 21, 21},
    {"Hard4", 524, 200, 100, 27},       // 56 strength 3, the master
    {"Hard44", 524, 200, 100, 27},      // 57 strength 3, chosen
    {"ZhuangTai", 466, 38, 168, 94},    // 58 status plaque above the menu
    {"XianShou", 57, 370, 100, 27},     // 59 label: who moves first
    {"XianShou1", 194, 370, 100, 27},   // 60 the person first
    {"XianShou2", 304, 370, 100, 27},   // 61 the computer first
    {"XianShou11", 194, 370, 100, 27},  // 62 the person first, chosen
    {"XianShou22", 304, 370, 100, 27},  // 63 the computer first, chosen
};
