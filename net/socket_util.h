// Small socket helpers shared by the endpoint's relay and client halves.
#pragma once

#include <cstddef>

#include "platform.h"

// shutdown's directions; Winsock 1.1 has no names for them.
constexpr int SHUTDOWN_SEND = 1;
constexpr int SHUTDOWN_BOTH = 2;

// A pair of connected loopback sockets. A byte written to one end, and
// never read, keeps the other end readable for good: every reader that
// also waits on it wakes and stays awake, however many there are.
struct WakePair {
  SOCKET readEnd = INVALID_SOCKET;
  SOCKET writeEnd = INVALID_SOCKET;
};

bool MakeWakePair(WakePair *pair);
void CloseWakePair(WakePair *pair);
void Wake(const WakePair *pair);
// Waits until the socket (or the wake end) can be read, or the limit in
// milliseconds passes (negative: no limit). Returns select's result.
int WaitReadable(SOCKET s, const WakePair *wake, bool *socketReady, long limitMs = -1);
// Every packet is sent whole and at once; holding small ones back to join
// them (Nagle's rule) would only delay moves behind the peer's late
// acknowledgement.
void NoDelay(SOCKET s);
// Sends every byte or fails; for blocking sockets.
bool SendAll(SOCKET s, const char *bytes, int length);
// "a.b.c.d:port", or "[v6 address]:port" in its short form; an IPv4 peer
// seen by an IPv6 listener (::ffff:a.b.c.d) is shown as IPv4.
void FormatAddress(char *out, size_t size, const sockaddr_storage &address);
// Whether two addresses name the same address and port, an IPv4 one and
// its IPv6 form (::ffff:a.b.c.d) alike; false for any other family.
bool SameEndpoint(const sockaddr_storage &a, const sockaddr_storage &b);
// The address (not the port) in its IPv6 form, IPv4 as ::ffff:a.b.c.d;
// all zero for any other family.
void AddressBytes(const sockaddr_storage &address, BYTE (&bytes)[16]);
// The port of an address of either family, 0 for any other.
int AddressPort(const sockaddr_storage &address);
