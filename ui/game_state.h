// The process-wide state that every part of the game shares, and the
// identifiers they agree on: screens, modes, roles, timers, private
// messages, menu commands, the click sound and the one random generator.
//
// The state has no lock. It belongs to the UI thread; the network readers
// reach it only through messages sent to the main window.
#pragma once

#include "core/game.h"
#include "core/random.h"
#include "platform.h"

class Client;
class Relay;

enum Screen { SCREEN_BOARD = 0, SCREEN_OPTIONS = 1, SCREEN_HELP = 2 };
enum NetRole { ROLE_HOST = 0, ROLE_GUEST = 1, ROLE_WATCHER = 2 };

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
  TIMER_UNDO_ANSWER = 7,  // the opponent's take-back request waits for Y or N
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
extern int screen;   // Screen
extern int netRole;  // NetRole
extern int piece1;   // stone picture of player 1, 1..16
extern int piece2;   // stone picture of player 2, 1..16
extern BYTE netConnected;
extern BYTE myTurn;
extern BYTE lastStoneShown;
extern Relay *relay;
extern Client *client;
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

// The ticker's period for a fresh random number r.
inline UINT TickerPeriod(int r) { return 60000u + static_cast<UINT>(r % 300000); }

// Plays the click sound without waiting for it.
void PlayClick();
