// The process-wide state that every part of the window shares, and the
// identifiers they agree on: screens, modes, timers, private messages, menu
// commands, the click sound and the one random generator. The network
// game's own state (role, connection, endpoints, addresses) is net/'s, and
// comes with this header because the window shows it.
//
// The state has no lock. It belongs to the UI thread; the network readers
// reach it only through messages sent to the main window.
#pragma once

#include "core/game.h"
#include "core/random.h"
#include "net/net_game.h"
#include "platform.h"

enum Screen { SCREEN_BOARD = 0, SCREEN_OPTIONS = 1, SCREEN_HELP = 2 };

constexpr int PIECE_PICTURES = 16;

// Timers of the main window and their periods in milliseconds. The network
// game sets its own (net/net_game.h) on the same window.
enum {
  TIMER_HOVER = 1,
  TIMER_PANEL = 2,
  TIMER_BLINK = 3,
  TIMER_TICKER = 4,
  TIMER_SCROLL = 5,
};
static_assert(static_cast<int>(TIMER_SCROLL) < TIMER_HOST_SEARCH &&
                  static_cast<int>(TIMER_SCROLL) < TIMER_UNDO_ANSWER,
              "the window's timers and the network game's share one window");
constexpr UINT HOVER_PERIOD = 100;
constexpr UINT PANEL_PERIOD = 10000;
constexpr UINT PANEL_CHAT_PERIOD = 60000;
constexpr UINT BLINK_PERIOD = 500;
constexpr UINT SCROLL_PERIOD = 50;

// Private messages to the main window. Both are sent; WM_PANEL_SHOW is also
// posted, with a text that outlives it, to show once the current message is
// done.
constexpr UINT WM_PANEL_SHOW = 0x0400 + 100;  // wParam: GBK text or 0
constexpr UINT WM_PANEL_HIDE = 0x0400 + 101;
// (WM_NET_PACKET, 0x0400 + 102, is the network game's.)

// The main menu's commands (WM_COMMAND wParam).
enum { CMD_START = 1, CMD_OPTIONS = 2, CMD_HELP = 3, CMD_EXIT = 4 };

// Colour names of the stone pictures: picture n has colour (n - 1) mod 8.
extern const char *const pieceColourNames[8];
inline const char *PieceColourName(int picture) { return pieceColourNames[(picture - 1) % 8]; }
// The panel's words for the end of a game that has ended: the winner named
// by the colour of its stone picture, or a draw.
void GameEndText(const Game &ended, char *text, size_t size);

// The game the window shows and plays.
extern Game game;
// Its parts by their own names, for the painting and the settings.
extern int &gameMode;  // GameMode
extern Difficulty &difficulty;
extern int &currentPlayer;
extern BYTE (&board)[BOARD_CELLS];
extern BYTE (&history)[HISTORY_CAPACITY][2];
extern int &historyLen;
extern int &lastMoveX;
extern int &lastMoveY;
extern BYTE &gameOver;

extern HWND mainWindow;
extern HINSTANCE appInstance;
extern int screen;  // Screen
extern int piece1;  // stone picture of player 1, 1..16
extern int piece2;  // stone picture of player 2, 1..16
extern BYTE lastStoneShown;
extern HWND addressBox;
extern HWND panelWindow;
extern HWND panelDisplay;
extern HWND panelInput;
extern BYTE panelShown;
extern WNDPROC inputBoxOldProc;
extern HBRUSH panelBrush;
extern int helpScroll;
extern BYTE hoverDirty;

// The ticker's period for a fresh random number r.
inline UINT TickerPeriod(int r) { return 60000u + static_cast<UINT>(r % 300000); }

// Plays the click sound without waiting for it.
void PlayClick();
