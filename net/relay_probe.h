// A look inside a running relay, for tests and benches only (the programs
// that ship do not link it).
#pragma once

#include "net/relay.h"

class RelayProbe {
 public:
  explicit RelayProbe(Relay &relay) : relay(relay) {}
  // Connections held.
  int PeerCount();
  // Games with at least one connection.
  int GameCount();
  // The state of the game in the room (the default room: ""); false if the
  // room has no game or the relay does not run.
  bool CopyRoomState(const char *room, RelayState *out);

 private:
  Relay &relay;
};
