// Network game control: starting, joining and leaving network games, and
// the network steps of the game's own operations. In network mode no peer
// changes its board by itself: a press or a take-back only sends a packet,
// and every peer, the sender included, applies the relay's copy when it
// comes back, so all boards agree.
#pragma once

struct NetPacket;

// How the window shows what a packet from the relay changed in the game
// (ui/game_state.h, game): a stone placed, a stone taken back, the end of
// a game (before the next one starts), the next game started. The shell
// fills these in at start-up; one left empty shows nothing.
struct NetGameView {
  void (*placed)(int x, int y) = nullptr;
  void (*takenBack)(int x, int y) = nullptr;
  void (*ended)() = nullptr;
  void (*started)() = nullptr;
};
extern NetGameView netGameView;

// The port the host listens on and the others connect to. Tests move it off
// the game's own port so that they can run beside a real game.
extern int netGamePort;
// Where a search for hosts sends its query, in network byte order: the
// broadcast address. Tests name a single machine instead.
extern unsigned long hostSearchTarget;

// The host's address box: empty (or this machine's own name) hosts on this
// machine; any other address names a gomoku-relay where the game is held,
// as "host[:port][/room]". Guests and watchers type the same address.
extern char relayAddress[200];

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
// The client endpoint's packet handler, called on the reader thread: hands
// the packet to the main window (WM_NET_PACKET) and waits until it is applied.
void OnNetPacket(NetPacket *packet, int length);
// Applies one packet from the relay; runs on the UI thread only. Anything
// that would not fit the board (a point off it or taken, a history too long,
// an undo with nothing to undo, a text without its end) is ignored.
void ApplyNetPacket(const NetPacket *packet, int length);
