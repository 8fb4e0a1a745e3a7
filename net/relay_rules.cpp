// The relay's admission rules.
#include "net/relay_rules.h"

#include <cstring>
#include <initializer_list>

namespace {

// The host moves first in every game, so the host is to move whenever the
// history holds an even number of moves.
Socket PlayerToMove(const RelayState *state) {
  return state->moveCount % 2 == 0 ? state->hostSocket : state->guestSocket;
}

bool IsPlayerToMove(const RelayState *state, Socket connection) {
  return connection != NO_CONNECTION && connection == PlayerToMove(state);
}

// Free-style rules, as on every board: five or more in an unbroken line.
// Only the stone just placed can have made one.
bool MakesFive(const RelayState *state, int x, int y) {
  const BYTE stone = state->board[y * NET_BOARD_SIZE + x];
  const int directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (const auto &d : directions) {
    int run = 1;
    for (int sign : {1, -1}) {
      int cx = x + sign * d[0], cy = y + sign * d[1];
      while (cx >= 0 && cx < NET_BOARD_SIZE && cy >= 0 && cy < NET_BOARD_SIZE &&
             state->board[cy * NET_BOARD_SIZE + cx] == stone) {
        run++;
        cx += sign * d[0];
        cy += sign * d[1];
      }
    }
    if (run >= 5) return true;
  }
  return false;
}

AdmitDecision Decide(AdmitAction action, bool sendHistory = false, bool admitted = false) {
  return AdmitDecision{action, sendHistory, admitted, false};
}

// A guest or watcher let in: it is brought up to date, and told when it
// would otherwise wait without a word for a host to come.
AdmitDecision Joined(const RelayState *state) {
  AdmitDecision decision = Decide(ADMIT_FORWARD, true, true);
  decision.noHostYet = state->hostSocket == NO_CONNECTION;
  return decision;
}

}  // namespace

void ResetRelay(RelayState *state) {
  std::memset(state, 0, sizeof *state);
  state->hostSocket = NO_CONNECTION;
  state->guestSocket = NO_CONNECTION;
}

void ClearRelayMoves(RelayState *state) {
  state->moveCount = 0;
  state->ended = false;
  std::memset(state->moves, 0, sizeof state->moves);
  std::memset(state->board, 0, sizeof state->board);
}

void ReleaseRelaySlot(RelayState *state, Socket connection) {
  if (connection == NO_CONNECTION) return;
  if (state->guestSocket == connection) state->guestSocket = NO_CONNECTION;
  if (state->hostSocket == connection) state->hostSocket = NO_CONNECTION;
}

AdmitDecision AdmitPacket(RelayState *state, NetPacket *packet, Socket connection, bool wasAdmitted) {
  switch (packet->type) {
    case PKT_HOST_HELLO:
      if (wasAdmitted) return Decide(ADMIT_DROP);
      if (state->hostSocket != NO_CONNECTION) return Decide(ADMIT_REFUSE);
      state->hostSocket = connection;
      // A host that left after a five without saying the game was over
      // never will; its successor starts on an empty board, as the guest's
      // already is.
      if (state->ended) ClearRelayMoves(state);
      packet->type = PKT_TEXT;
      return Decide(ADMIT_FORWARD, false, true);

    case PKT_GUEST_HELLO:
      if (wasAdmitted) return Decide(ADMIT_DROP);
      if (state->guestSocket != NO_CONNECTION) return Decide(ADMIT_REFUSE);
      state->guestSocket = connection;
      packet->type = PKT_TEXT;
      return Joined(state);

    case PKT_WATCHER_HELLO:
      if (wasAdmitted) return Decide(ADMIT_DROP);
      packet->type = PKT_TEXT;
      return Joined(state);

    case PKT_MOVE: {
      if (state->ended || !IsPlayerToMove(state, connection)) return Decide(ADMIT_DROP);
      if (packet->x < 0 || packet->x >= NET_BOARD_SIZE || packet->y < 0 || packet->y >= NET_BOARD_SIZE)
        return Decide(ADMIT_DROP);
      BYTE &point = state->board[packet->y * NET_BOARD_SIZE + packet->x];
      // A full board has no empty point, so the history never outgrows it.
      if (point != 0 || state->moveCount >= RELAY_MOVE_CAPACITY) return Decide(ADMIT_DROP);
      point = connection == state->hostSocket ? 1 : 2;
      state->moves[state->moveCount][0] = static_cast<BYTE>(packet->x);
      state->moves[state->moveCount][1] = static_cast<BYTE>(packet->y);
      state->moveCount++;
      state->ended =
          MakesFive(state, packet->x, packet->y) || state->moveCount >= NET_BOARD_SIZE * NET_BOARD_SIZE;
      return Decide(ADMIT_FORWARD);
    }

    case PKT_UNDO: {
      // Only the player who did not make the last move may take it back,
      // and only from a game still being played. With nothing to take back
      // there is nothing to tell anyone (and an empty board always has the
      // host to move, so forwarding it would be a flood without a limit).
      if (state->ended || state->moveCount == 0 || !IsPlayerToMove(state, connection))
        return Decide(ADMIT_DROP);
      state->moveCount--;
      const BYTE *last = state->moves[state->moveCount];
      state->board[last[1] * NET_BOARD_SIZE + last[0]] = 0;
      return Decide(ADMIT_FORWARD);
    }

    case PKT_TEXT: return Decide(ADMIT_FORWARD);

    case PKT_UNDO_REQUEST:
      // Only the player who made the last move may ask to take it back, and
      // only while the take-back could still be made.
      if (state->ended || state->moveCount == 0 || IsPlayerToMove(state, connection))
        return Decide(ADMIT_DROP);
      if (connection == NO_CONNECTION ||
          (connection != state->hostSocket && connection != state->guestSocket))
        return Decide(ADMIT_DROP);
      return Decide(ADMIT_FORWARD);

    case PKT_GAME_OVER:
      // Only the host's client ends games, and only one that has ended: from
      // anyone else, or early, it would wipe the history that later joiners
      // are given and hand the turn back to the host in mid-game.
      if (state->ended && connection != NO_CONNECTION && connection == state->hostSocket)
        ClearRelayMoves(state);
      return Decide(ADMIT_DROP);

    default: return Decide(ADMIT_DROP);
  }
}

void MakeHistoryPacket(const RelayState *state, NetPacket *packet) {
  std::memset(packet, 0, sizeof *packet);
  int count = state->moveCount;
  if (count < 0) count = 0;
  if (count > HISTORY_PACKET_ENTRIES) count = HISTORY_PACKET_ENTRIES;
  packet->type = PKT_HISTORY;
  packet->x = count;
  packet->y = count;
  std::memcpy(packet->data, state->moves, static_cast<size_t>(count) * 2);
}
