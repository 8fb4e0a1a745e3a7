// The POSIX half of the Winsock layer. The system's socket headers define
// the same structure names as Winsock, so the two halves live in separate
// sources and meet here with plain integers only: addresses and ports in
// network byte order, results as in POSIX (-1 with errno set on failure).
#pragma once

#include <cstddef>
#include <cstdint>

namespace posixsock {

// An address of either family: family 4 uses the first four bytes.
struct Endpoint {
  int family = 4;  // 4 or 6
  uint8_t address[16] = {};
  uint16_t port = 0;  // network byte order
  uint32_t flowInfo = 0;
  uint32_t scope = 0;
};

// A TCP stream socket over IPv4 (or IPv6), close-on-exec, never descriptor
// 0 (which a Winsock SOCKET never is, so 0 can mean "no socket").
int OpenStream(bool v6 = false);
// A UDP socket over IPv4, with the same care.
int OpenDatagram();
int Bind(int fd, const Endpoint &at);
int Listen(int fd, int backlog);
int Accept(int fd, Endpoint *peer);
int Connect(int fd, const Endpoint &to);
int LocalName(int fd, Endpoint *at);
int SetV6Only(int fd, bool on);
int SetNonBlocking(int fd, bool on);
int SetNoDelay(int fd, bool on);
int SetBroadcast(int fd, bool on);
int SetLinger(int fd, bool on, int seconds);
// Never raises SIGPIPE.
long Send(int fd, const void *buffer, size_t length);
long Receive(int fd, void *buffer, size_t length, bool peek);
long SendTo(int fd, const void *buffer, size_t length, uint32_t address, uint16_t port);
// One datagram; *truncated says whether it was longer than the buffer.
long ReceiveFrom(int fd, void *buffer, size_t length, bool peek, uint32_t *address, uint16_t *port,
                 bool *truncated);
// how: 0 receive, 1 send, 2 both.
int Shutdown(int fd, int how);
int Close(int fd);

// Resolves a host name or dotted address to at most max IPv4 addresses.
// Returns the count, or a negative value: -1 no such host, -2 try again,
// -3 unrecoverable, -4 no address for the name.
int Resolve(const char *name, uint32_t *addresses, int max, char *canonical, size_t canonicalSize);

// getaddrinfo for streams: family 0 (either), 4 or 6; a numeric service
// or none. Returns the count of addresses stored (at most max), or a
// negative value as Resolve's, -5 for a bad family or service.
int ResolveStream(const char *node, const char *service, int family, bool passive, bool numericHost,
                  Endpoint *out, int max);

// The IPv4 addresses of this machine's network interfaces that are up,
// loopback left out: at most max, and their count (0 when there are none,
// -1 when they cannot be listed).
int InterfaceAddresses(uint32_t *addresses, int max);

}  // namespace posixsock
