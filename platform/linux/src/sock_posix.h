// The POSIX half of the Winsock layer. The system's socket headers define
// the same structure names as Winsock, so the two halves live in separate
// sources and meet here with plain integers only: addresses and ports in
// network byte order, results as in POSIX (-1 with errno set on failure).
#pragma once

#include <cstddef>
#include <cstdint>

namespace posixsock {

// A TCP stream socket over IPv4, close-on-exec, never descriptor 0 (which a
// Winsock SOCKET never is, so 0 can mean "no socket").
int OpenStream();
// A UDP socket over IPv4, with the same care.
int OpenDatagram();
int Bind(int fd, uint32_t address, uint16_t port);
int Listen(int fd, int backlog);
int Accept(int fd, uint32_t *address, uint16_t *port);
int Connect(int fd, uint32_t address, uint16_t port);
int LocalName(int fd, uint32_t *address, uint16_t *port);
int SetNonBlocking(int fd, bool on);
int SetNoDelay(int fd, bool on);
int SetBroadcast(int fd, bool on);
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

// The IPv4 addresses of this machine's network interfaces that are up,
// loopback left out: at most max, and their count (0 when there are none,
// -1 when they cannot be listed).
int InterfaceAddresses(uint32_t *addresses, int max);

}  // namespace posixsock
