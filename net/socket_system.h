// What the two socket implementations share: NetAddress to and from the
// system's socket addresses, which POSIX and Windows Sockets lay out alike,
// and resolving a name through getaddrinfo, which both have.
// Included only by socket_posix.cpp and socket_winsock.cpp, after their
// system's socket headers.
#pragma once

#include <cstdio>
#include <cstring>

#include "net/socket.h"

namespace {

// The system's form (IPv4's for an IPv4 address); returns its length.
socklen_t ToSystem(const NetAddress &a, sockaddr_storage *out) {
  std::memset(out, 0, sizeof *out);
  if (IsIPv4(a)) {
    auto *in = reinterpret_cast<sockaddr_in *>(out);
    in->sin_family = AF_INET;
    in->sin_port = htons(a.port);
    in->sin_addr.s_addr = htonl(IPv4Of(a));
    return sizeof *in;
  }
  auto *in6 = reinterpret_cast<sockaddr_in6 *>(out);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(a.port);
  std::memcpy(&in6->sin6_addr, a.ip, 16);
  in6->sin6_scope_id = a.scope;
  return sizeof *in6;
}

// False for a family that is neither.
bool FromSystem(const sockaddr *sa, NetAddress *a) {
  std::memset(a, 0, sizeof *a);
  if (sa->sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, sa, sizeof in);
    *a = IPv4Address(ntohl(in.sin_addr.s_addr), ntohs(in.sin_port));
    return true;
  }
  if (sa->sa_family != AF_INET6) return false;
  sockaddr_in6 in6;
  std::memcpy(&in6, sa, sizeof in6);
  std::memcpy(a->ip, &in6.sin6_addr, 16);
  a->port = ntohs(in6.sin6_port);
  a->scope = in6.sin6_scope_id;
  return true;
}

// getaddrinfo's addresses for name and port, at most max of them. *error is
// getaddrinfo's own code (0 when it succeeded), which each system maps to
// its socket errors.
int ResolveAll(const char *name, int port, bool ipv4Only, int flags, NetAddress *out, int max, int *error) {
  char service[8];
  std::snprintf(service, sizeof service, "%d", port);
  addrinfo hints{};
  hints.ai_family = ipv4Only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo *list = nullptr;
  *error = getaddrinfo(name, service, &hints, &list);
  if (*error != 0) return 0;
  int count = 0;
  for (addrinfo *entry = list; entry && count < max; entry = entry->ai_next)
    if (entry->ai_addr && FromSystem(entry->ai_addr, &out[count])) count++;
  freeaddrinfo(list);
  return count;
}

}  // namespace
