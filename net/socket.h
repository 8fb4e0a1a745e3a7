// The network code's own small interface to the system's sockets: TCP
// streams over IPv4 and IPv6, IPv4 datagrams for the LAN search, name
// lookup and waiting on a few sockets at once. socket_posix.cpp and
// socket_winsock.cpp carry it out (CMake picks one), so nothing above this
// header needs the system's socket headers.
//
// Calls that fail return false, NO_SOCKET or -1 and leave the reason in
// SocketLastError(), per thread.
#pragma once

#include <cstddef>
#include <cstdint>

// A descriptor on POSIX, a SOCKET handle on Windows. Never 0, so that 0 can
// stand for "no connection".
typedef uintptr_t Socket;
constexpr Socket NO_SOCKET = ~static_cast<Socket>(0);

// Errors carry Windows Sockets' numbers on every system, so that a status
// text reads the same everywhere. Those the network code acts on:
enum SocketError {
  SOCKERR_INTERRUPTED = 10004,
  SOCKERR_ACCESS = 10013,
  SOCKERR_FAULT = 10014,
  SOCKERR_INVALID = 10022,
  SOCKERR_NO_DESCRIPTORS = 10024,
  SOCKERR_WOULD_BLOCK = 10035,  // also: a connect is under way
  SOCKERR_NOT_SOCKET = 10038,
  SOCKERR_MESSAGE_SIZE = 10040,  // a datagram longer than the buffer: its rest is lost
  SOCKERR_ADDRESS_IN_USE = 10048,
  SOCKERR_CONNECTION_RESET = 10054,
  SOCKERR_NO_BUFFERS = 10055,
  SOCKERR_REFUSED = 10061,
  SOCKERR_HOST_NOT_FOUND = 11001,  // lookups: up to 11004
};

// An address and port. The address is kept in its IPv6 form, an IPv4 one
// as ::ffff:a.b.c.d, so that one comparison serves both families, and an
// IPv4 peer of an IPv6 listener looks like any other IPv4 peer.
struct NetAddress {
  uint8_t ip[16];
  uint16_t port;
  uint32_t scope;  // the interface of an IPv6 link-local address
};
// ip in host byte order, e.g. 0x7f000001 for 127.0.0.1.
NetAddress IPv4Address(uint32_t ip, int port);
bool IsIPv4(const NetAddress &address);
// Host byte order; 0 for an IPv6 address.
uint32_t IPv4Of(const NetAddress &address);
// IPv6's any-address (::) at the port.
NetAddress IPv6Any(int port);

// Counted: every start is matched by a stop. Start returns 0 or an error.
int SocketsStart();
void SocketsStop();
int SocketLastError();

enum SocketKind { SOCKET_TCP4, SOCKET_TCP6, SOCKET_UDP4 };
Socket SocketOpen(SocketKind kind);
void SocketClose(Socket s);
// A TCP port may be bound again while old connections on it wait out
// TIME_WAIT, never while another socket listens on it; a UDP port is one
// socket's alone.
bool SocketBind(Socket s, const NetAddress &at);
bool SocketListen(Socket s, int backlog);
// peer may be null.
Socket SocketAccept(Socket listener, NetAddress *peer);
// On a non-blocking socket false with SOCKERR_WOULD_BLOCK while it goes on;
// once the socket waits as writable, SocketConnectResult says how it ended.
bool SocketConnect(Socket s, const NetAddress &to);
int SocketConnectResult(Socket s);  // 0 or the error
bool SocketLocalAddress(Socket s, NetAddress *at);
// Sending side only, or both.
void SocketShutdown(Socket s, bool both);

enum SocketOption {
  SOCKOPT_NON_BLOCKING,
  SOCKOPT_NO_DELAY,        // TCP: every send goes at once
  SOCKOPT_BROADCAST,       // UDP: may send to a broadcast address
  SOCKOPT_V6_ONLY,         // off: an IPv6 listener takes IPv4 peers too
  SOCKOPT_RESET_ON_CLOSE,  // closing resets the link (linger on, no time)
};
bool SocketSet(Socket s, SocketOption option, bool on);

// Bytes moved, or -1. A receive of 0 is the peer's orderly close. A send to
// a peer that has gone fails; it never raises a signal.
int SocketSend(Socket s, const void *bytes, int length);
int SocketReceive(Socket s, void *bytes, int length);
int SocketSendTo(Socket s, const void *bytes, int length, const NetAddress &to);
// One datagram; from may be null.
int SocketReceiveFrom(Socket s, void *bytes, int length, NetAddress *from);

// Waits until a socket asked for reading can be read (or its peer has
// gone, or it failed: the next read says which) or one asked for writing
// can be written (or its connect failed), or limitMs passes (negative: no
// limit). Returns how many are ready, 0 when the time ran out, -1 on
// failure. For a few sockets (the relay's many wait in poller.h).
constexpr int SOCKET_POLL_MAX = 8;
struct SocketWait {
  Socket s;
  bool read;
  bool write;
  bool ready;  // set by SocketPoll
};
int SocketPoll(SocketWait *items, int count, long limitMs);

// The stream addresses of a host name or a numeric address (either
// family, or IPv4 alone), in the resolver's order, at most max. 0 when
// there are none; SocketLastError then holds the lookup's error.
int SocketResolve(const char *name, int port, bool ipv4Only, NetAddress *out, int max);
// This machine's IPv4 addresses on its network interfaces, host byte
// order, as Windows lists them for the machine's own name (which, on a
// machine with no network, may be a loopback address).
int SocketOwnAddresses(uint32_t *out, int max);
// This machine's name; false (and "") when it has none to give.
bool SocketHostName(char *out, size_t size);
