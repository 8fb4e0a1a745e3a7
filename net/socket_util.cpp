// Socket helpers shared by the relay and the client.
#include "net/socket_util.h"

#include <cstdio>
#include <cstring>

namespace {

sockaddr_in LoopbackAddress(u_short portNetOrder) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = portNetOrder;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

void CloseWakePair(WakePair *pair) {
  if (pair->readEnd != INVALID_SOCKET) closesocket(pair->readEnd);
  if (pair->writeEnd != INVALID_SOCKET) closesocket(pair->writeEnd);
  pair->readEnd = pair->writeEnd = INVALID_SOCKET;
}

bool MakeWakePair(WakePair *pair) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address = LoopbackAddress(0);
  int length = sizeof address;
  bool ok = bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
  if (ok) {
    pair->writeEnd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok = pair->writeEnd != INVALID_SOCKET &&
         connect(pair->writeEnd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  sockaddr_in ours;
  int oursLength = sizeof ours;
  if (ok) ok = getsockname(pair->writeEnd, reinterpret_cast<sockaddr *>(&ours), &oursLength) == 0;
  // Anyone on this machine could connect to the listener first; take only
  // our own connection.
  for (int tries = 0; ok && tries < 8 && pair->readEnd == INVALID_SOCKET; tries++) {
    sockaddr_in peer;
    int peerLength = sizeof peer;
    SOCKET accepted = accept(listener, reinterpret_cast<sockaddr *>(&peer), &peerLength);
    if (accepted == INVALID_SOCKET) {
      ok = false;
    } else if (peer.sin_port == ours.sin_port && peer.sin_addr.s_addr == ours.sin_addr.s_addr) {
      pair->readEnd = accepted;
    } else {
      closesocket(accepted);
    }
  }
  closesocket(listener);
  if (!ok || pair->readEnd == INVALID_SOCKET) {
    CloseWakePair(pair);
    return false;
  }
  return true;
}

void Wake(const WakePair *pair) {
  if (pair->writeEnd != INVALID_SOCKET) send(pair->writeEnd, "w", 1, 0);
}

int WaitReadable(SOCKET s, const WakePair *wake, bool *socketReady, long limitMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  if (wake->readEnd != INVALID_SOCKET) FD_SET(wake->readEnd, &readable);
  timeval limit{limitMs / 1000, (limitMs % 1000) * 1000};
  int rc = select(0, &readable, nullptr, nullptr, limitMs < 0 ? nullptr : &limit);
  *socketReady = rc > 0 && FD_ISSET(s, &readable);
  return rc;
}

void NoDelay(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

bool SendAll(SOCKET s, const char *bytes, int length) {
  while (length > 0) {
    int sent = send(s, bytes, length, 0);
    if (sent == SOCKET_ERROR || sent == 0) return false;
    bytes += sent;
    length -= sent;
  }
  return true;
}

void FormatAddress(char *out, size_t size, const sockaddr_storage &address) {
  if (size == 0) return;
  out[0] = '\0';
  if (address.ss_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, &address, sizeof in);
    const auto *bytes = reinterpret_cast<const BYTE *>(&in.sin_addr.s_addr);
    std::snprintf(out, size, "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3],
                  static_cast<unsigned>(ntohs(in.sin_port)));
    return;
  }
  if (address.ss_family != AF_INET6) {
    std::snprintf(out, size, "?");
    return;
  }
  sockaddr_in6 in6;
  std::memcpy(&in6, &address, sizeof in6);
  const BYTE *b = in6.sin6_addr.s6_addr;
  unsigned port = ntohs(in6.sin6_port);
  static const BYTE MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b, MAPPED, sizeof MAPPED) == 0) {
    std::snprintf(out, size, "%u.%u.%u.%u:%u", b[12], b[13], b[14], b[15], port);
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
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  char text[48];
  size_t used = 0;
  for (int i = 0; i < 8; i++) {
    if (i == bestStart) {
      used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, "::"));
      i += bestLength - 1;
      continue;
    }
    bool afterGap = bestStart >= 0 && i == bestStart + bestLength;
    used += static_cast<size_t>(
        std::snprintf(text + used, sizeof text - used, "%s%x", i == 0 || afterGap ? "" : ":", groups[i]));
  }
  std::snprintf(out, size, "[%s]:%u", text, port);
}

namespace {

// The IPv6 form of either family, IPv4 as ::ffff:a.b.c.d.
bool CanonicalEndpoint(const sockaddr_storage &address, BYTE (&bytes)[16], int *port) {
  std::memset(bytes, 0, sizeof bytes);
  if (address.ss_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, &address, sizeof in);
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes + 12, &in.sin_addr.s_addr, 4);
    *port = ntohs(in.sin_port);
    return true;
  }
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, &address, sizeof in6);
    std::memcpy(bytes, in6.sin6_addr.s6_addr, 16);
    *port = ntohs(in6.sin6_port);
    return true;
  }
  return false;
}

}  // namespace

void AddressBytes(const sockaddr_storage &address, BYTE (&bytes)[16]) {
  int port = 0;
  if (!CanonicalEndpoint(address, bytes, &port)) std::memset(bytes, 0, sizeof bytes);
}

bool SameEndpoint(const sockaddr_storage &a, const sockaddr_storage &b) {
  BYTE first[16], second[16];
  int firstPort = 0, secondPort = 0;
  return CanonicalEndpoint(a, first, &firstPort) && CanonicalEndpoint(b, second, &secondPort) &&
         firstPort == secondPort && std::memcmp(first, second, sizeof first) == 0;
}

int AddressPort(const sockaddr_storage &address) {
  if (address.ss_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, &address, sizeof in);
    return ntohs(in.sin_port);
  }
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, &address, sizeof in6);
    return ntohs(in6.sin6_port);
  }
  return 0;
}
