// Network game control: starting, joining and leaving network games, and
// the network steps of the game's own operations. In network mode no peer
// changes its board by itself: a press or a take-back only sends a packet,
// and every peer, the sender included, applies the relay's copy when it
// comes back, so all boards agree.
#pragma once

#include <cstdint>

#include "core/game.h"
#include "platform.h"

struct NetPacket;
class Client;
class Relay;

enum NetRole { ROLE_HOST = 0, ROLE_GUEST = 1, ROLE_WATCHER = 2 };

// Host names and addresses as typed or shown, with their NUL.
constexpr int TEXT_SIZE = 200;

// The network game's timers, set on the window it is given. The window's
// own timers take smaller identifiers.
constexpr int TIMER_HOST_SEARCH = 6;  // looking for games on the local network
constexpr int TIMER_UNDO_ANSWER = 7;  // the opponent's take-back request waits for Y or N

// A packet received by the client endpoint's reader, handed to the UI thread
// to be applied there. wParam: the NetPacket (valid during the call), lParam:
// its length. The reader sends it and waits; the window answers it with
// ApplyNetPacket and 0.
constexpr UINT WM_NET_PACKET = 0x0400 + 102;

// What the network game needs from the window that shows it. The window
// fills these in and hands them over with AttachNetGame; a function left
// empty shows nothing.
struct NetGameView {
  // Receives WM_NET_PACKET from the client's reader, and the timers above.
  HWND window = nullptr;
  // What a packet from the relay changed in the game: a stone placed, a
  // stone taken back, the end of a game (before the next one starts), the
  // next game started. playedHere is false for a game that ended inside a
  // history received whole: nobody played it on this machine.
  void (*placed)(int x, int y) = nullptr;
  void (*takenBack)(int x, int y) = nullptr;
  void (*ended)(bool playedHere) = nullptr;
  void (*started)() = nullptr;
  // A text for the message panel, shown now.
  void (*say)(const char *text) = nullptr;
  // A text shown once the window has finished what it is doing (the Start
  // command hides the panel when it is done); it must outlive the call.
  void (*sayLater)(const char *text) = nullptr;
  // The connection's state changed: the window shows it anew.
  void (*repaint)() = nullptr;
  // The board screen shows, where the panel's texts can be seen.
  bool (*boardShown)() = nullptr;
  // The address box while it is open: its text into out (size bytes), or
  // false when no box is open.
  bool (*readAddressBox)(char *out, int size) = nullptr;
  // Puts a found address into the open box, if one is open.
  void (*fillAddressBox)(const char *address) = nullptr;
};

// Gives the network game the game it plays and the window that shows it,
// and makes its endpoints (relay, client). Called once the window exists,
// before anything else here.
void AttachNetGame(Game &game, const NetGameView &view);

// This machine's part in network mode (NetRole).
extern int netRole;
// A network game is running (or connecting) on this machine.
extern BYTE netConnected;
// This machine's player is to move in the running network game.
extern BYTE myTurn;
// The endpoints: the relay that a host runs here, and the client through
// which every role talks to a relay.
extern Relay *relay;
extern Client *client;
// The address a guest or watcher joins, as typed ("host[:port][/room]").
extern char hostAddress[TEXT_SIZE];
// The host's machine name as the others see it in its hello.
extern char ownHostName[TEXT_SIZE];

// The port the host listens on and the others connect to. Tests move it off
// the game's own port so that they can run beside a real game.
extern int netGamePort;
// Where a search for hosts sends its query, in host byte order: the
// broadcast address. Tests name a single machine instead.
extern uint32_t hostSearchTarget;

// The host's address box: empty (or this machine's own name) hosts on this
// machine; any other address names a gomoku-relay where the game is held,
// as "host[:port][/room]". Guests and watchers type the same address.
extern char relayAddress[TEXT_SIZE];

// Looks for games on the local network, for a guest or watcher whose
// address is untouched (the start-up one, empty, or one found before): a
// query goes out at once, and TIMER_HOST_SEARCH collects the answers for a
// moment. The first host found becomes the address; the panel names them
// all. A typed address is never replaced.
void SearchForHosts();
// TIMER_HOST_SEARCH: takes in answers, asks again, ends the search.
void OnHostSearchTimer();
// The panel shows texts only on the board screen: what a search found
// while the options screen showed is shown when the board comes back.
void ShowHostSearchResult();

// A new game's network step: in network mode, start or join a game when
// none is running, then give the turn to the host.
void NetworkStartGame();
// A press on the board: the player whose turn it is asks for (x, y).
void NetworkSendMove(int x, int y);
// A take-back: a player may take back only its own last move, while the
// opponent is to move, and only if the opponent agrees; this asks.
void NetworkSendUndo();
// The opponent's answer to a take-back request, Y or N on the board; false
// when no request waits for one. Yes sends the take-back, no tells everyone.
bool NetworkAnswerUndo(bool yes);
// TIMER_UNDO_ANSWER: an unanswered request counts as refused.
void OnUndoAnswerTimer();
// How long a take-back request waits for its answer. Tests shorten it.
extern unsigned undoAnswerMillis;

// While a connect is under way, the words that say so ("正在连接 … …");
// otherwise null.
const char *ConnectingText();

// Leaves the running network game: sends the leave notice and stops the
// endpoints. Only in network mode while connected.
void LeaveNetworkGame();
// Applies one packet from the relay; runs on the UI thread only. Anything
// that would not fit the board (a point off it or taken, a history too long,
// an undo with nothing to undo, a text without its end) is ignored.
void ApplyNetPacket(const NetPacket *packet, int length);
