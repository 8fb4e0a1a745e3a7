// Socket helpers shared by the relay, the client and the LAN search.
#include "net/socket_util.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps every address in one 16-byte form, IPv4 as IPv4-mapped IPv6, so that comparing and copying
// need no separate cases. IPv4Address writes that form, IsIPv4 knows it by its prefix and IPv4Of
// reads it back. For ending waits, MakeWakePair connects two loopback sockets; WaitReadable
// watches the read end beside a socket, and Wake sends the byte that ends the wait.
const uint8_t IPV4_MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr uint32_t LOOPBACK = 0x7f000001;

}  // namespace

NetAddress IPv4Address(uint32_t ip, int port) {
  NetAddress a = IPv6Any(port);
  std::memcpy(a.ip, IPV4_MAPPED, sizeof IPV4_MAPPED);
  // Highest byte first, as in network order: 0x7f000001 gives 127, 0, 0, 1.
  for (int i = 0; i < 4; i++) a.ip[12 + i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
  return a;
}

NetAddress IPv6Any(int port) {
  NetAddress a;
  std::memset(&a, 0, sizeof a);
  a.port = static_cast<uint16_t>(port);
  return a;
}

bool IsIPv4(const NetAddress &a) { return std::memcmp(a.ip, IPV4_MAPPED, sizeof IPV4_MAPPED) == 0; }

uint32_t IPv4Of(const NetAddress &a) {
  if (!IsIPv4(a)) return 0;
  return static_cast<uint32_t>(a.ip[12]) << 24 | static_cast<uint32_t>(a.ip[13]) << 16 |
         static_cast<uint32_t>(a.ip[14]) << 8 | a.ip[15];
}

// Also fits a half-made pair, and a second call does nothing, because both ends are reset.
void CloseWakePair(WakePair *pair) {
  if (pair->readEnd != NO_SOCKET) SocketClose(pair->readEnd);
  if (pair->writeEnd != NO_SOCKET) SocketClose(pair->writeEnd);
  pair->readEnd = pair->writeEnd = NO_SOCKET;
}

// Both ends must be NO_SOCKET on entry: the accept loop runs only while readEnd is, and a failure
// closes whatever the ends hold.
bool MakeWakePair(WakePair *pair) {
  Socket listener = SocketOpen(SOCKET_TCP4);
  if (listener == NO_SOCKET) return false;
  // Port 0 lets the system choose a free port, which SocketLocalAddress then writes back into
  // address for the connect.
  NetAddress address = IPv4Address(LOOPBACK, 0), ours;
  bool ok =
      SocketBind(listener, address) && SocketListen(listener, 1) && SocketLocalAddress(listener, &address);
  if (ok) {
    pair->writeEnd = SocketOpen(SOCKET_TCP4);
    // The system completes the connection in the listener's queue before it is accepted, so one
    // thread can make both ends in turn.
    ok = pair->writeEnd != NO_SOCKET && SocketConnect(pair->writeEnd, address) &&
         SocketLocalAddress(pair->writeEnd, &ours);
  }
  // Anyone on this machine could connect to the listener first; take only
  // our own connection.
  for (int tries = 0; ok && tries < 8 && pair->readEnd == NO_SOCKET; tries++) {
    NetAddress peer;
    Socket accepted = SocketAccept(listener, &peer);
    if (accepted == NO_SOCKET)
      ok = false;
    else if (SameEndpoint(peer, ours))
      pair->readEnd = accepted;
    else
      SocketClose(accepted);
  }
  // The connected ends do not need the listener any more.
  SocketClose(listener);
  if (!ok || pair->readEnd == NO_SOCKET) {
    CloseWakePair(pair);
    return false;
  }
  return true;
}

void Wake(const WakePair *pair) {
  if (pair->writeEnd != NO_SOCKET) SocketSend(pair->writeEnd, "w", 1);
}

// When only the wake end is readable, the result is 1 while *socketReady is false; that is how a
// caller tells a wake from data. Without a read end, the socket alone is waited on.
int WaitReadable(Socket s, const WakePair *wake, bool *socketReady, long limitMs) {
  SocketWait items[2] = {{s, true, false, false}, {wake->readEnd, true, false, false}};
  int rc = SocketPoll(items, wake->readEnd != NO_SOCKET ? 2 : 1, limitMs);
  *socketReady = rc > 0 && items[0].ready;
  return rc;
}

bool SendAll(Socket s, const char *bytes, int length) {
  while (length > 0) {
    int sent = SocketSend(s, bytes, length);
    // Part of the bytes may already have gone out, so after a failure the stream cannot simply be
    // sent again.
    if (sent <= 0) return false;
    bytes += sent;
    length -= sent;
  }
  return true;
}

void FormatAddress(char *out, size_t size, const NetAddress &address) {
  if (size == 0) return;
  const uint8_t *b = address.ip;
  if (IsIPv4(address)) {
    std::snprintf(out, size, "%u.%u.%u.%u:%u", b[12], b[13], b[14], b[15], address.port);
    return;
  }
  unsigned groups[8];
  for (int i = 0; i < 8; i++) groups[i] = (static_cast<unsigned>(b[2 * i]) << 8) | b[2 * i + 1];
  // The longest run of two or more zero groups becomes "::" (the first
  // such run when two are as long).
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      i++;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) j++;
    // bestLength starts at 1, so a lone zero group never qualifies and is written as 0.
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  // Room enough for eight groups of four digits, seven colons and the terminator: 40.
  char text[48];
  size_t used = 0;
  for (int i = 0; i < 8; i++) {
    if (i == bestStart) {
      used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, "::"));
      // For 2001:db8:0:0:0:0:0:1 the run starts at 2 and is 5 long; i becomes 6, the loop steps to
      // 7, and that group follows the gap without a colon of its own: 2001:db8::1.
      i += bestLength - 1;
      continue;
    }
    bool afterGap = bestStart >= 0 && i == bestStart + bestLength;
    used += static_cast<size_t>(
        std::snprintf(text + used, sizeof text - used, "%s%x", i == 0 || afterGap ? "" : ":", groups[i]));
  }
  std::snprintf(out, size, "[%s]:%u", text, address.port);
}

bool SameEndpoint(const NetAddress &a, const NetAddress &b) {
  // The scope is not compared, so the same address and port on two interfaces count as equal.
  return a.port == b.port && std::memcmp(a.ip, b.ip, sizeof a.ip) == 0;
}
