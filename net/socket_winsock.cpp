// net/socket.h on Windows Sockets 2, whose errors are already the numbers
// the interface speaks.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

#include "net/socket_system.h"

namespace {

// Always false, so that a failure can be returned as it is recorded.
bool Fail(int code) {
  // Uses the thread's own Winsock error, the one failing system calls set too, so SocketLastError
  // needs no second place to look.
  WSASetLastError(code);
  return false;
}

SOCKET Handle(Socket s) { return static_cast<SOCKET>(s); }

bool SetBool(Socket s, int level, int name, bool on) {
  BOOL value = on ? TRUE : FALSE;
  return setsockopt(Handle(s), level, name, reinterpret_cast<const char *>(&value), sizeof value) == 0;
}

}  // namespace

int SocketsStart() {
  WSADATA data;
  // WSAStartup returns its error directly, 0 for success; WSAGetLastError cannot be relied on
  // before it has succeeded.
  return WSAStartup(MAKEWORD(2, 2), &data);
}

void SocketsStop() { WSACleanup(); }
int SocketLastError() { return WSAGetLastError(); }

Socket SocketOpen(SocketKind kind) {
  SOCKET s = kind == SOCKET_UDP4 ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
                                 : socket(kind == SOCKET_TCP6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Callers test for NO_SOCKET alone, so Winsock's own invalid value must not get out.
  return s == INVALID_SOCKET ? NO_SOCKET : static_cast<Socket>(s);
}

void SocketClose(Socket s) { closesocket(Handle(s)); }

bool SocketBind(Socket s, const NetAddress &at) {
  sockaddr_storage sa;
  int length = ToSystem(at, &sa);
  // SO_REUSEADDR is left off here: on Windows it would let another socket bind a port that is in
  // use.
  return bind(Handle(s), reinterpret_cast<sockaddr *>(&sa), length) == 0;
}

bool SocketListen(Socket s, int backlog) { return listen(Handle(s), backlog) == 0; }

Socket SocketAccept(Socket listener, NetAddress *peer) {
  sockaddr_storage sa;
  int length = sizeof sa;
  SOCKET s = accept(Handle(listener), reinterpret_cast<sockaddr *>(&sa), &length);
  if (s == INVALID_SOCKET) return NO_SOCKET;
  // Only an address of neither IP family gets here; peer is then emptied and the connection kept.
  if (peer && !FromSystem(reinterpret_cast<sockaddr *>(&sa), peer)) *peer = NetAddress{};
  return static_cast<Socket>(s);
}

bool SocketConnect(Socket s, const NetAddress &to) {
  sockaddr_storage sa;
  int length = ToSystem(to, &sa);
  // A non-blocking connect that has only begun also gives false, with WSAEWOULDBLOCK as the error;
  // SocketPoll and SocketConnectResult then tell how it ends.
  return connect(Handle(s), reinterpret_cast<sockaddr *>(&sa), length) == 0;
}

int SocketConnectResult(Socket s) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(Handle(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0)
    error = WSAGetLastError();
  // Recorded as well as returned, since a pending error read through SO_ERROR arrives as data and
  // not as the thread's last error.
  if (error != 0) Fail(error);
  return error;
}

bool SocketLocalAddress(Socket s, NetAddress *at) {
  sockaddr_storage sa;
  int length = sizeof sa;
  if (getsockname(Handle(s), reinterpret_cast<sockaddr *>(&sa), &length) != 0) return false;
  // getsockname sets its own error when it fails, but a foreign address family does not, so that
  // case records one here.
  return FromSystem(reinterpret_cast<sockaddr *>(&sa), at) || Fail(WSAEINVAL);
}

void SocketShutdown(Socket s, bool both) { shutdown(Handle(s), both ? SD_BOTH : SD_SEND); }

bool SocketSet(Socket s, SocketOption option, bool on) {
  switch (option) {
    case SOCKOPT_NON_BLOCKING: {
      u_long value = on ? 1 : 0;
      return ioctlsocket(Handle(s), FIONBIO, &value) == 0;
    }
    case SOCKOPT_NO_DELAY: return SetBool(s, IPPROTO_TCP, TCP_NODELAY, on);
    case SOCKOPT_BROADCAST: return SetBool(s, SOL_SOCKET, SO_BROADCAST, on);
    case SOCKOPT_V6_ONLY: {
      // This option is documented as a DWORD, so it does not go through SetBool.
      DWORD value = on ? 1 : 0;
      return setsockopt(Handle(s), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&value),
                        sizeof value) == 0;
    }
    case SOCKOPT_RESET_ON_CLOSE: {
      // Winsock's linger has u_short fields, and braces refuse to narrow an int, hence the cast.
      // On with zero seconds, closing drops unsent data and resets the connection.
      linger value{static_cast<u_short>(on ? 1 : 0), 0};
      return setsockopt(Handle(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&value),
                        sizeof value) == 0;
    }
  }
  // Reached only by a value that matches none of the cases, as each of them returns.
  return Fail(WSAEINVAL);
}

int SocketSend(Socket s, const void *bytes, int length) {
  int n = send(Handle(s), static_cast<const char *>(bytes), length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int SocketReceive(Socket s, void *bytes, int length) {
  // Zero is not an error: on a stream it says that the peer has finished sending.
  int n = recv(Handle(s), static_cast<char *>(bytes), length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int SocketSendTo(Socket s, const void *bytes, int length, const NetAddress &to) {
  sockaddr_storage sa;
  int saLength = ToSystem(to, &sa);
  int n = sendto(Handle(s), static_cast<const char *>(bytes), length, 0, reinterpret_cast<sockaddr *>(&sa),
                 saLength);
  return n == SOCKET_ERROR ? -1 : n;
}

int SocketReceiveFrom(Socket s, void *bytes, int length, NetAddress *from) {
  sockaddr_storage sa{};
  int saLength = sizeof sa;
  int n = recvfrom(Handle(s), static_cast<char *>(bytes), length, 0, reinterpret_cast<sockaddr *>(&sa),
                   &saLength);
  // A datagram too large for the buffer ends here too: recvfrom fills what fits and fails with
  // WSAEMSGSIZE, so no check for truncation is needed. from is then left as it was.
  if (n == SOCKET_ERROR) return -1;
  if (from && !FromSystem(reinterpret_cast<sockaddr *>(&sa), from)) *from = NetAddress{};
  return n;
}

// select takes any socket, however many a process has; a connect that
// failed shows in the exception set only.
int SocketPoll(SocketWait *items, int count, long limitMs) {
  if (count < 1 || count > SOCKET_POLL_MAX) {
    Fail(WSAEINVAL);
    return -1;
  }
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  for (int i = 0; i < count; i++) {
    if (items[i].read) FD_SET(Handle(items[i].s), &readable);
    // An item waiting to write goes into two sets, so that a refused connect ends the wait instead
    // of lasting until the limit.
    if (items[i].write) {
      FD_SET(Handle(items[i].s), &writable);
      FD_SET(Handle(items[i].s), &failed);
    }
  }
  // 2500 ms become 2 seconds and 500000 microseconds. For a negative limit the value is unused,
  // and a null pointer makes select wait without end.
  timeval limit{static_cast<long>(limitMs / 1000), static_cast<long>(limitMs % 1000 * 1000)};
  // Windows ignores the first argument. On return the sets hold only the sockets that are ready,
  // and after a timeout none, so the loop below then clears every ready flag.
  if (select(0, &readable, &writable, &failed, limitMs < 0 ? nullptr : &limit) == SOCKET_ERROR) return -1;
  int ready = 0;
  for (int i = 0; i < count; i++) {
    SOCKET h = Handle(items[i].s);
    items[i].ready = (items[i].read && FD_ISSET(h, &readable)) ||
                     (items[i].write && (FD_ISSET(h, &writable) || FD_ISSET(h, &failed)));
    // select's own result is not used because it counts a socket once for each set it is in; this
    // counts each item once.
    ready += items[i].ready ? 1 : 0;
  }
  return ready;
}

int SocketResolve(const char *name, int port, bool ipv4Only, NetAddress *out, int max) {
  int error = 0;
  // On Windows getaddrinfo's codes are Winsock error numbers already, so they can be recorded
  // without translation.
  int count = ResolveAll(name, port, ipv4Only, 0, out, max, &error);
  if (error != 0)
    Fail(error);
  else if (count == 0)
    Fail(WSANO_DATA);
  return count;
}

// The machine's own name stands for the addresses of its adapters.
int SocketOwnAddresses(uint32_t *out, int max) {
  char name[256] = "";
  // One byte less than the zeroed buffer is offered, so the name is terminated even if it fills
  // the rest.
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return 0;
  // The result belongs to Winsock and is reused by later calls on this thread: it must not be
  // freed, and the addresses are copied out at once.
  hostent *host = gethostbyname(name);
  // The copy below takes four bytes from each entry, so other families and lengths are turned away
  // first.
  if (!host || host->h_addrtype != AF_INET || host->h_length != 4) return 0;
  int count = 0;
  for (int i = 0; host->h_addr_list[i] && count < max; i++) {
    u_long a;
    std::memcpy(&a, host->h_addr_list[i], 4);
    out[count++] = ntohl(a);
  }
  return count;
}

bool SocketHostName(char *out, size_t size) {
  // Must come first, since both the failure path and the terminator write into the buffer.
  if (size == 0) return false;
  if (gethostname(out, static_cast<int>(size)) != 0) {
    out[0] = '\0';
    return false;
  }
  out[size - 1] = '\0';
  // An empty name counts as a failure, though gethostname itself succeeded.
  return out[0] != '\0';
}
