// Small socket helpers shared by the relay, the client and the LAN search.
#pragma once

#include <cstddef>

#include "net/socket.h"

// A pair of connected loopback sockets. A byte written to one end, and
// never read, keeps the other end readable for good: every reader that
// also waits on it wakes and stays awake, however many there are.
struct WakePair {
  Socket readEnd = NO_SOCKET;
  Socket writeEnd = NO_SOCKET;
};

bool MakeWakePair(WakePair *pair);
void CloseWakePair(WakePair *pair);
void Wake(const WakePair *pair);
// Waits until the socket (or the wake end) can be read, or the limit in
// milliseconds passes (negative: no limit). Returns SocketPoll's result.
int WaitReadable(Socket s, const WakePair *wake, bool *socketReady, long limitMs = -1);
// Sends every byte or fails; for blocking sockets.
bool SendAll(Socket s, const char *bytes, int length);
// "a.b.c.d:port", or "[v6 address]:port" in its short form.
void FormatAddress(char *out, size_t size, const NetAddress &address);
// Whether two addresses name the same address and port.
bool SameEndpoint(const NetAddress &a, const NetAddress &b);
