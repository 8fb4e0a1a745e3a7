// The address a player types to reach a game: a host name or dotted
// address, then optionally ":port" and "/room", as in
// "relay.example.org:8899/friday". An IPv6 address takes brackets before a
// port ("[2001:db8::1]:8899/friday"); without them it has none. Only a relay that serves many games
// (gomoku-relay) has rooms.
#pragma once

#include "net/packet.h"

constexpr int ADDRESS_HOST_SIZE = 200;

struct GameAddress {
  char host[ADDRESS_HOST_SIZE];
  int port;                      // defaultPort when none is typed
  char room[ROOM_NAME_MAX + 1];  // empty: no room asked for
};

// Splits what was typed; blanks around it are ignored. False (and out
// unchanged) for an empty host, a port that is not 1..65535 or a bad room
// name.
bool ParseGameAddress(const char *text, int defaultPort, GameAddress *out);
