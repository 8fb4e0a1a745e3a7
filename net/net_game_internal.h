// The network game's LAN search and LAN answer, named here only so that
// tests can look at them; the game reaches them through net_game.h alone.
#pragma once

#include "net/discovery.h"

// While this machine hosts, it answers LAN queries on the game's port.
extern DiscoveryResponder lanAnswer;
// The search of a guest or watcher for hosting games.
extern HostSearch hostSearch;
