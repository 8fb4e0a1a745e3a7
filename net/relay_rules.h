// The relay's rules: what it records, answers, refuses and forwards for
// each packet a connection sends. Plain logic over the relay's state, with
// no sockets: the endpoint carries out the decision.
//
// The relay keeps the moves of the game in progress and its own board, so
// it can bring a joining guest or watcher up to date and check each move as
// a game server must: only the player whose turn it is may move or take
// back, and only onto an empty point of the board. It also judges the game
// itself, as every board does: a five (or more) or a full board ends it,
// and from then on nothing changes the board until the host's client says
// the game is over, which starts the next one. Were the relay to wait for
// the host's word alone, a move sent between the winning move and that
// word would be forwarded into a game that every board has already left.
#pragma once

#include "net/packet.h"
#include "net/socket.h"
#include "platform.h"

constexpr int RELAY_MOVE_CAPACITY = 300;
// A history packet's data holds 250 (column, row) pairs.
constexpr int HISTORY_PACKET_ENTRIES = PACKET_DATA_SIZE / 2;
constexpr Socket NO_CONNECTION = 0;

struct RelayState {
  BYTE moves[RELAY_MOVE_CAPACITY][2];  // (column, row) in playing order
  int moveCount;
  Socket hostSocket;   // the host's admitted connection, NO_CONNECTION for none
  Socket guestSocket;  // the guest's admitted connection, NO_CONNECTION for none
  // Point y * 15 + x: 0 empty, 1 the host's stone, 2 the guest's. Always
  // the replay of moves.
  BYTE board[NET_BOARD_SIZE * NET_BOARD_SIZE];
  // The last move made five or filled the board; the next game begins on
  // the host's PKT_GAME_OVER.
  bool ended;
};

enum AdmitAction {
  ADMIT_DROP = 0,     // nothing goes out; the connection stays
  ADMIT_FORWARD = 1,  // send the (possibly rewritten) packet to every admitted connection
  ADMIT_REFUSE = 2,   // take the connection out and close it
};

struct AdmitDecision {
  AdmitAction action;
  bool sendHistory;  // send the history packet to this connection first
  bool admitted;     // from now on this connection receives what is forwarded
  // Tell this connection, after its history, that the game has no host yet.
  bool noHostYet;
};

// No moves, both slots free.
void ResetRelay(RelayState *state);
// Empties the history and starts the next game; the slots stay.
void ClearRelayMoves(RelayState *state);
// Frees whatever slot the ended connection held.
void ReleaseRelaySlot(RelayState *state, Socket connection);

// Applies the rules to one packet from a connection. wasAdmitted says
// whether the connection has already said an admitted hello; a connection
// keeps the role of its first one. A hello that is admitted becomes
// PKT_TEXT in place.
AdmitDecision AdmitPacket(RelayState *state, NetPacket *packet, Socket connection, bool wasAdmitted);

// The packet that brings a joining peer up to date: x = y = the number of
// moves, data the moves in order, the rest zero.
void MakeHistoryPacket(const RelayState *state, NetPacket *packet);
