// net/socket.h on POSIX sockets. Errors are turned into Windows Sockets'
// numbers, kept per thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>

#include "net/socket_system.h"

namespace {

// Carries out the socket interface on the system's own calls. Handles become descriptors through
// Fd, addresses pass through ToSystem and FromSystem, and new descriptors enter through Own. A
// failing errno goes through FailErrno into lastError, where SocketLastError finds it. Success
// does not clear that number, so it has meaning only right after a failed call on the same thread.
// Waits and transfers cut short by a signal are repeated, and SocketConnect finishes an
// interrupted connect with SocketPoll and SocketConnectResult.
thread_local int lastError = 0;

struct Translation {
  int error, code;
};
// Searched from the top, and the first match wins. EAGAIN and EWOULDBLOCK may be the same number,
// which a table allows and case labels would not. EINPROGRESS counts as would-block, so a
// non-blocking connect that has only begun reports what Windows reports.
const Translation TRANSLATIONS[] = {
    {EINTR, SOCKERR_INTERRUPTED},
    {EBADF, SOCKERR_NOT_SOCKET},
    {ENOTSOCK, SOCKERR_NOT_SOCKET},
    {EACCES, SOCKERR_ACCESS},
    {EPERM, SOCKERR_ACCESS},
    {EFAULT, SOCKERR_FAULT},
    {EINVAL, SOCKERR_INVALID},
    {EMFILE, SOCKERR_NO_DESCRIPTORS},
    {ENFILE, SOCKERR_NO_DESCRIPTORS},
    {EAGAIN, SOCKERR_WOULD_BLOCK},
    {EWOULDBLOCK, SOCKERR_WOULD_BLOCK},
    {EINPROGRESS, SOCKERR_WOULD_BLOCK},
    {EMSGSIZE, SOCKERR_MESSAGE_SIZE},
    {EADDRINUSE, SOCKERR_ADDRESS_IN_USE},
    {ECONNRESET, SOCKERR_CONNECTION_RESET},
    {EPIPE, SOCKERR_CONNECTION_RESET},
    {ENOBUFS, SOCKERR_NO_BUFFERS},
    {ENOMEM, SOCKERR_NO_BUFFERS},
    {ECONNREFUSED, SOCKERR_REFUSED},
    {EALREADY, 10037},
    {EAFNOSUPPORT, 10047},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ETIMEDOUT, 10060},
    {EHOSTUNREACH, 10065},
    {EHOSTDOWN, 10065},
    {EOPNOTSUPP, 10045},
    {ENOPROTOOPT, 10042},
};

// Always false, so that a failure can be returned as it is recorded.
bool Fail(int code) {
  lastError = code;
  return false;
}

// errno's reason, by Windows Sockets' number. One without a counterpart is
// a peer's trouble, never a sign that the socket itself is no good
// (accepting, for one, passes a connection's own errors on).
bool FailErrno() {
  // errno must still be the failed call's, so nothing that can change it may run between that call
  // and this loop.
  for (const Translation &t : TRANSLATIONS)
    if (t.error == errno) return Fail(t.code);
  return Fail(10053);  // WSAECONNABORTED
}

// A handle too large for a descriptor becomes -1, on which calls such as send fail with EBADF,
// instead of being cut down to the number of some other open descriptor.
int Fd(Socket s) { return s > static_cast<Socket>(INT_MAX) ? -1 : static_cast<int>(s); }

// Moves a descriptor off 0, which stands for no connection.
Socket Own(int fd) {
  if (fd == 0) {
    // Takes the lowest free descriptor from 1 up and keeps it closed on exec. If there is none,
    // moved is -1 and the failure branch below reports it.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    // close may change errno, and FailErrno below needs fcntl's reason.
    int saved = errno;
    close(fd);
    errno = saved;
    fd = moved;
  }
  if (fd < 0) {
    FailErrno();
    return NO_SOCKET;
  }
  return static_cast<Socket>(fd);
}

int Transferred(ssize_t n) {
  // Zero is passed on as a result, not a failure: for a stream read it means that the peer has
  // finished sending. The cast loses nothing, since the lengths asked for were ints.
  if (n < 0) FailErrno();
  return n < 0 ? -1 : static_cast<int>(n);
}

// Gives setsockopt's raw result and records nothing: SocketBind ignores a failure, while SocketSet
// turns it into an error number.
int SetInt(Socket s, int level, int name, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(Fd(s), level, name, &value, sizeof value);
}

}  // namespace

int SocketsStart() { return 0; }
void SocketsStop() {}
int SocketLastError() { return lastError; }

Socket SocketOpen(SocketKind kind) {
  int family = kind == SOCKET_TCP6 ? AF_INET6 : AF_INET;
  // Setting close-on-exec in the same call leaves no moment in which a program started by another
  // thread could inherit the socket.
  int type = kind == SOCKET_UDP4 ? SOCK_DGRAM : SOCK_STREAM;
  return Own(socket(family, type | SOCK_CLOEXEC, 0));
}

void SocketClose(Socket s) { close(Fd(s)); }

bool SocketBind(Socket s, const NetAddress &at) {
  // As on Windows, a host can start a new game on its port at once after
  // leaving, while the old connections wait out TIME_WAIT; for UDP the
  // option would let two sockets share a port, which Windows refuses.
  int type = 0;
  socklen_t typeLength = sizeof type;
  // If the type cannot be read or the option cannot be set, binding goes on regardless; only
  // bind's own result is reported.
  if (getsockopt(Fd(s), SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM)
    SetInt(s, SOL_SOCKET, SO_REUSEADDR, true);
  sockaddr_storage sa;
  socklen_t length = ToSystem(at, &sa);
  return bind(Fd(s), reinterpret_cast<sockaddr *>(&sa), length) == 0 || FailErrno();
}

bool SocketListen(Socket s, int backlog) { return listen(Fd(s), backlog) == 0 || FailErrno(); }

Socket SocketAccept(Socket listener, NetAddress *peer) {
  sockaddr_storage sa;
  socklen_t length = sizeof sa;
  int fd;
  do {
    // On Linux the new socket does not take over O_NONBLOCK from the listener, so it starts out
    // blocking even when the listener is not.
    fd = accept4(Fd(listener), reinterpret_cast<sockaddr *>(&sa), &length, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // peer may be null. An address of neither IP family leaves it empty, but the connection is still
  // handed over.
  if (fd >= 0 && peer && !FromSystem(reinterpret_cast<sockaddr *>(&sa), peer)) *peer = NetAddress{};
  return Own(fd);
}

bool SocketConnect(Socket s, const NetAddress &to) {
  sockaddr_storage sa;
  socklen_t length = ToSystem(to, &sa);
  if (connect(Fd(s), reinterpret_cast<sockaddr *>(&sa), length) == 0) return true;
  // On a non-blocking socket this is the usual way out: false with SOCKERR_WOULD_BLOCK. The caller
  // then waits until the socket is writable and asks SocketConnectResult how it ended.
  if (errno != EINTR) return FailErrno();
  // An interrupted connect goes on by itself; wait for its end, as a
  // blocking connect would have.
  SocketWait wait{s, false, true, false};
  if (SocketPoll(&wait, 1, -1) < 0) return false;
  int error = SocketConnectResult(s);
  return error == 0 || Fail(error);
}

int SocketConnectResult(Socket s) {
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so a second call no longer sees the same failure. If the read
  // itself fails, its errno serves as the result.
  if (getsockopt(Fd(s), SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
  if (error == 0) return 0;
  // FailErrno translates whatever errno holds, so the pending error is put there first:
  // ECONNREFUSED comes back as SOCKERR_REFUSED.
  errno = error;
  FailErrno();
  return lastError;
}

bool SocketLocalAddress(Socket s, NetAddress *at) {
  sockaddr_storage sa;
  socklen_t length = sizeof sa;
  // After a bind to port 0 this yields the port that the system picked; MakeWakePair depends on
  // it.
  if (getsockname(Fd(s), reinterpret_cast<sockaddr *>(&sa), &length) < 0) return FailErrno();
  return FromSystem(reinterpret_cast<sockaddr *>(&sa), at) || Fail(SOCKERR_INVALID);
}

// Closing only the sending side lets the peer read to the end while this side can still receive.
// The descriptor stays open until SocketClose.
void SocketShutdown(Socket s, bool both) { shutdown(Fd(s), both ? SHUT_RDWR : SHUT_WR); }

bool SocketSet(Socket s, SocketOption option, bool on) {
  int rc = -1;
  switch (option) {
    case SOCKOPT_NON_BLOCKING: {
      // F_SETFL replaces all the status flags, so the current ones are read first and only
      // O_NONBLOCK is changed.
      int flags = fcntl(Fd(s), F_GETFL);
      rc = flags < 0 ? -1 : fcntl(Fd(s), F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
      break;
    }
    case SOCKOPT_NO_DELAY: rc = SetInt(s, IPPROTO_TCP, TCP_NODELAY, on); break;
    case SOCKOPT_BROADCAST: rc = SetInt(s, SOL_SOCKET, SO_BROADCAST, on); break;
    case SOCKOPT_V6_ONLY: rc = SetInt(s, IPPROTO_IPV6, IPV6_V6ONLY, on); break;
    case SOCKOPT_RESET_ON_CLOSE: {
      // Lingering for zero seconds makes close drop unsent data and reset the connection.
      linger value{on ? 1 : 0, 0};
      rc = setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &value, sizeof value);
      break;
    }
  }
  return rc == 0 || FailErrno();
}

int SocketSend(Socket s, const void *bytes, int length) {
  ssize_t n;
  do {
    // Without MSG_NOSIGNAL, sending to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process; now it fails with EPIPE. Fewer bytes than asked may be taken,
    // which SendAll makes up for.
    n = send(Fd(s), bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return Transferred(n);
}

int SocketReceive(Socket s, void *bytes, int length) {
  ssize_t n;
  do {
    n = recv(Fd(s), bytes, static_cast<size_t>(length), 0);
  } while (n < 0 && errno == EINTR);
  return Transferred(n);
}

int SocketSendTo(Socket s, const void *bytes, int length, const NetAddress &to) {
  sockaddr_storage sa;
  socklen_t saLength = ToSystem(to, &sa);
  ssize_t n;
  do {
    n = sendto(Fd(s), bytes, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sa),
               saLength);
  } while (n < 0 && errno == EINTR);
  return Transferred(n);
}

int SocketReceiveFrom(Socket s, void *bytes, int length, NetAddress *from) {
  // Zeroed so that the family reads as neither IPv4 nor IPv6 when the system supplies no sender;
  // from then ends up empty.
  sockaddr_storage sa{};
  iovec part{bytes, static_cast<size_t>(length)};
  // recvmsg is used because its msg_flags tell whether a datagram was cut short, which recvfrom's
  // plain result would not show.
  msghdr message{};
  message.msg_name = &sa;
  message.msg_namelen = sizeof sa;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t n;
  do {
    n = recvmsg(Fd(s), &message, 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 0 && from && !FromSystem(reinterpret_cast<sockaddr *>(&sa), from)) *from = NetAddress{};
  // As on Windows: the part that fitted is kept, and the read fails.
  if (n >= 0 && (message.msg_flags & MSG_TRUNC)) {
    // A 1500-byte datagram read into 512 bytes leaves its first 512 in the buffer, and the sender
    // in from, yet returns -1.
    Fail(SOCKERR_MESSAGE_SIZE);
    return -1;
  }
  return Transferred(n);
}

int SocketPoll(SocketWait *items, int count, long limitMs) {
  pollfd fds[SOCKET_POLL_MAX];
  // fds has a fixed size, so the count must be checked before the array is filled.
  if (count < 1 || count > SOCKET_POLL_MAX) {
    Fail(SOCKERR_INVALID);
    return -1;
  }
  for (int i = 0; i < count; i++) {
    fds[i] = pollfd{Fd(items[i].s),
                    static_cast<short>((items[i].read ? POLLIN : 0) | (items[i].write ? POLLOUT : 0)), 0};
  }
  // Fixed once, so that signals cannot stretch the wait: a limit of 1000 ms interrupted after 300
  // goes on for about 700. With a negative limit it is not used.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
  int rc;
  for (;;) {
    int slice = -1;
    if (limitMs >= 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      slice = left.count() <= 0 ? 0 : left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    }
    rc = poll(fds, static_cast<nfds_t>(count), slice);
    if (rc >= 0 || errno != EINTR) break;
  }
  if (rc < 0) {
    FailErrno();
    return -1;
  }
  int ready = 0;
  for (int i = 0; i < count; i++) {
    // One descriptor that is not open fails the whole call. Items after it keep their old ready
    // values, so ready may be read only when the result is not negative.
    if (fds[i].revents & POLLNVAL) {
      Fail(SOCKERR_NOT_SOCKET);
      return -1;
    }
    // Hang-ups and errors count as ready for either wish, so the caller's next call on the socket
    // meets the real outcome. A failed connect thus ends a wait for writing.
    short wanted = static_cast<short>((items[i].read ? POLLIN | POLLHUP | POLLERR : 0) |
                                      (items[i].write ? POLLOUT | POLLHUP | POLLERR : 0));
    items[i].ready = (fds[i].revents & wanted) != 0;
    // Counts items, not events: a socket both readable and writable adds one.
    ready += items[i].ready ? 1 : 0;
  }
  return ready;
}

int SocketResolve(const char *name, int port, bool ipv4Only, NetAddress *out, int max) {
  int error = 0;
  // The port is passed as digits, so AI_NUMERICSERV spares a lookup of service names.
  int count = ResolveAll(name, port, ipv4Only, AI_NUMERICSERV, out, max, &error);
  // By Windows Sockets' numbers: not found, try again, no recovery, no data.
  if (error != 0)
    Fail(error == EAI_NONAME ? 11001 : error == EAI_AGAIN ? 11002 : error == EAI_ADDRFAMILY ? 11004 : 11003);
  else if (count == 0)
    Fail(11004);
  return count;
}

int SocketOwnAddresses(uint32_t *out, int max) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) < 0) return 0;
  int count = 0;
  for (ifaddrs *entry = list; entry && count < max; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family's.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    NetAddress a;
    FromSystem(entry->ifa_addr, &a);
    uint32_t ip = IPv4Of(a);
    bool seen = false;
    // An address carried by two interfaces is listed once and uses up only one of the max places.
    for (int i = 0; i < count; i++) seen = seen || out[i] == ip;
    if (!seen) out[count++] = ip;
  }
  freeifaddrs(list);
  return count;
}

bool SocketHostName(char *out, size_t size) {
  if (size == 0) return false;
  if (gethostname(out, size) < 0) {
    out[0] = '\0';
    return false;
  }
  // A name that is cut to fit may come back without its terminator.
  out[size - 1] = '\0';
  return out[0] != '\0';
}
