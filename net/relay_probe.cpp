/*
 * Copies counts and game state out under the relay's lock, so its thread cannot change them
 * halfway.
 */
#include "net/relay_probe.h"

#include <cstring>

#include "net/relay_loop.h"

int RelayProbe::PeerCount() {
  Relay::Loop *loop = relay.loop;
  if (!loop) return 0;
  EnterCriticalSection(&loop->lock);
  int n = static_cast<int>(loop->connections.size());
  LeaveCriticalSection(&loop->lock);
  return n;
}

int RelayProbe::GameCount() {
  Relay::Loop *loop = relay.loop;
  if (!loop) return 0;
  EnterCriticalSection(&loop->lock);
  int n = loop->GameCount();
  LeaveCriticalSection(&loop->lock);
  return n;
}

bool RelayProbe::CopyRoomState(const char *name, RelayState *out) {
  Relay::Loop *loop = relay.loop;
  if (!loop) {
    // Only a closed relay resets out; when no room is found below, out stays untouched.
    ResetRelay(out);
    return false;
  }
  EnterCriticalSection(&loop->lock);
  RelayRoom *room = loop->FindRoom(name ? name : "");
  // The default room counts even without members, a named one only with some.
  bool found = room && (room == &loop->defaultRoom || !room->members.empty());
  if (found) *out = room->rules;
  LeaveCriticalSection(&loop->lock);
  return found;
}
