// The process-wide state that every part of the game shares, and the
// identifiers they agree on: screens, modes, roles, timers, private
// messages, menu commands, the click sound and the one random generator.
//
// The state has no lock. It belongs to the UI thread; the network readers
// reach it only through messages sent to the main window.
#pragma once

#include "platform.h"

class NetComm;

enum Screen { SCREEN_BOARD = 0, SCREEN_OPTIONS = 1, SCREEN_HELP = 2 };
enum GameMode { MODE_COMPUTER = 0, MODE_TWO_PLAYERS = 1, MODE_NETWORK = 2 };
enum NetRole { ROLE_HOST = 0, ROLE_GUEST = 1, ROLE_WATCHER = 2 };
typedef int Difficulty;  // 0, 1 or 2: the strength of the computer player; 3 the master
constexpr Difficulty DIFFICULTY_MASTER = 3;

constexpr int BOARD_SIZE = 15;
constexpr int BOARD_CELLS = BOARD_SIZE * BOARD_SIZE;
// Every move fills an empty point and a full board ends the game.
constexpr int HISTORY_CAPACITY = BOARD_CELLS;
constexpr int PIECE_PICTURES = 16;
constexpr int TEXT_SIZE = 200;  // host names, addresses, status texts

// Timers of the main window and their periods in milliseconds.
enum {
  TIMER_HOVER = 1,
  TIMER_PANEL = 2,
  TIMER_BLINK = 3,
  TIMER_TICKER = 4,
  TIMER_SCROLL = 5,
  TIMER_HOST_SEARCH = 6,  // looking for games on the local network
};
constexpr UINT HOVER_PERIOD = 100;
constexpr UINT PANEL_PERIOD = 10000;
constexpr UINT PANEL_CHAT_PERIOD = 60000;
constexpr UINT BLINK_PERIOD = 500;
constexpr UINT SCROLL_PERIOD = 50;

// Private messages to the main window; both are sent, never posted.
constexpr UINT WM_PANEL_SHOW = 0x0400 + 100;  // wParam: GBK text or 0
constexpr UINT WM_PANEL_HIDE = 0x0400 + 101;
// A packet received by the client endpoint's reader, handed to the UI thread
// to be applied there. wParam: the NetPacket (valid during the call), lParam:
// its length. The reader sends it and waits; MainWndProc answers it with
// ApplyNetPacket (net/net_game.h) and 0.
constexpr UINT WM_NET_PACKET = 0x0400 + 102;

// The main menu's commands (WM_COMMAND wParam).
enum { CMD_START = 1, CMD_OPTIONS = 2, CMD_HELP = 3, CMD_EXIT = 4 };

// Colour names of the stone pictures: picture n has colour (n - 1) mod 8.
extern const char *const pieceColourNames[8];
inline const char *PieceColourName(int picture) { return pieceColourNames[(picture - 1) % 8]; }

extern HWND mainWindow;
extern HINSTANCE appInstance;
extern int screen;    // Screen
extern int gameMode;  // GameMode
extern Difficulty difficulty;
extern int netRole;  // NetRole
extern int piece1;   // stone picture of player 1, 1..16
extern int piece2;   // stone picture of player 2, 1..16
extern int currentPlayer;
extern BYTE board[BOARD_CELLS];            // cell y * 15 + x: 0 empty, else the player
extern BYTE history[HISTORY_CAPACITY][2];  // (column, row) in playing order
extern int historyLen;
extern BYTE netConnected;
extern BYTE myTurn;
extern int lastMoveX;
extern int lastMoveY;
extern BYTE lastStoneShown;
extern NetComm *relay;
extern NetComm *client;
extern BYTE gameOver;
extern HWND addressBox;
extern char hostAddress[TEXT_SIZE];
extern char ownHostName[TEXT_SIZE];
extern HWND panelWindow;
extern HWND panelDisplay;
extern HWND panelInput;
extern BYTE panelShown;
extern WNDPROC inputBoxOldProc;
extern HBRUSH panelBrush;
extern int helpScroll;
extern BYTE hoverDirty;

// The clock in whole seconds that seeds the generator. The product reads the
// real clock; tests put their own here to fix the computer's visit order.
extern long long (*clockSeconds)();

// The process-wide generator: a 32-bit linear congruential generator whose
// arithmetic is fixed, so that the same seed gives the same game on every
// build. It is seeded with 1 before anything else runs.
namespace lcg {
void srand(unsigned seed);  // sets the state and discards one draw
int rand();                 // 0..32767
}  // namespace lcg

// The ticker's period for a fresh random number r.
inline UINT TickerPeriod(int r) { return 60000u + static_cast<UINT>(r % 300000); }

// Plays the click sound without waiting for it.
void PlayClick();
