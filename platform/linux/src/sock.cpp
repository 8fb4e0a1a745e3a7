// Windows Sockets over POSIX sockets. A SOCKET is the descriptor
// itself; errors are kept per thread as Winsock codes; select waits with
// poll, so a set may hold any descriptor however large.
#include "platform.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "sock_posix.h"

namespace {

// Count of WSAStartup calls not yet matched by WSACleanup, shared by the whole process, while the
// last error below belongs to one thread. Socket calls go through Started, which refuses them
// while the count is zero, so two users in one process can each start and clean up without cutting
// the other off.
std::atomic<int> startups{0};
thread_local int lastSocketError = 0;

// Records the code in both places a caller may look. WSAGetLastError reads only lastSocketError,
// so a later SetLastError from a file or resource call does not disturb the socket error.
void Fail(int code) {
  lastSocketError = code;
  SetLastError(static_cast<DWORD>(code));
}

// Maps errno to the Winsock code. Several errno values share one code where Winsock makes no
// distinction: EPIPE, from sending on a connection the peer has closed, becomes WSAECONNRESET.
// EBADF becomes WSAENOTSOCK because a SOCKET is the descriptor itself. Values not listed come out
// as WSAEINVAL.
int CodeFor(int error) {
  switch (error) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two constants differ; with equal values this would be a duplicate
    // case label and would not build.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // what Winsock reports for a pending connect
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTUNREACH:
    case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

// Call this directly after the failing POSIX call, since any library call in between may change
// errno.
void FailErrno() { Fail(CodeFor(errno)); }

bool Started() {
  if (startups.load() > 0) return true;
  Fail(WSANOTINITIALISED);
  return false;
}

// A SOCKET names a descriptor; anything that cannot be one is not a socket.
bool ToFd(SOCKET s, int *fd) {
  // The range is tested before the cast: 0x80000000 is above INT_MAX and would become a negative
  // descriptor. This checks only the number; a descriptor that is closed or is no socket shows up
  // as EBADF or ENOTSOCK in the call that uses it.
  if (s == 0 || s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
    Fail(WSAENOTSOCK);
    return false;
  }
  *fd = static_cast<int>(s);
  return true;
}

// Winsock's address of either family, checked against the length given.
bool ReadAddress(const sockaddr *name, int length, posixsock::Endpoint *e) {
  // The IPv4 size is the least that any accepted family needs, so sa_family can be read before the
  // longer IPv6 length is checked.
  if (!name || length < static_cast<int>(sizeof(sockaddr_in))) {
    Fail(WSAEFAULT);
    return false;
  }
  *e = posixsock::Endpoint();
  if (name->sa_family == AF_INET6) {
    if (length < static_cast<int>(sizeof(sockaddr_in6))) {
      Fail(WSAEFAULT);
      return false;
    }
    // Copied into a local because the caller's pointer need not be aligned for the larger struct.
    // Port and address stay in network byte order here and in WriteAddress, so neither side swaps
    // them.
    sockaddr_in6 in6;
    std::memcpy(&in6, name, sizeof in6);
    e->family = 6;
    e->port = in6.sin6_port;
    e->flowInfo = in6.sin6_flowinfo;
    std::memcpy(e->address, in6.sin6_addr.s6_addr, 16);
    e->scope = in6.sin6_scope_id;
    return true;
  }
  if (name->sa_family != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return false;
  }
  sockaddr_in in;
  std::memcpy(&in, name, sizeof in);
  e->port = in.sin_port;
  std::memcpy(e->address, &in.sin_addr.s_addr, 4);
  return true;
}

int AddressLength(const posixsock::Endpoint &e) {
  return e.family == 6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
}

// Fails, as Winsock does, when the caller's buffer is too short for the
// address's family.
bool WriteAddress(sockaddr *name, int *length, const posixsock::Endpoint &e) {
  // No name means the caller does not want the address, which accept and recvfrom allow. Callers
  // that require one, such as getsockname, must reject null before they get here.
  if (!name) return true;
  if (!length || *length < AddressLength(e)) {
    Fail(WSAEFAULT);
    return false;
  }
  if (e.family == 6) {
    // Built zeroed in a local and then copied, so padding and unused fields reach the caller as
    // zeros and the target needs no alignment.
    sockaddr_in6 in6;
    std::memset(&in6, 0, sizeof in6);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = e.port;
    in6.sin6_flowinfo = e.flowInfo;
    std::memcpy(in6.sin6_addr.s6_addr, e.address, 16);
    in6.sin6_scope_id = e.scope;
    std::memcpy(name, &in6, sizeof in6);
  } else {
    sockaddr_in in;
    std::memset(&in, 0, sizeof in);
    in.sin_family = AF_INET;
    in.sin_port = e.port;
    std::memcpy(&in.sin_addr.s_addr, e.address, 4);
    std::memcpy(name, &in, sizeof in);
  }
  *length = AddressLength(e);
  return true;
}

// Wraps the plain IPv4 pair that recvfrom gets so WriteAddress can handle it. Both values must
// already be in network byte order, and family stays at the default of Endpoint.
posixsock::Endpoint V4(uint32_t address, uint16_t port) {
  posixsock::Endpoint e;
  std::memcpy(e.address, &address, 4);
  e.port = port;
  return e;
}

// gethostbyname's result, one per thread as Winsock keeps it.
constexpr int MAX_ADDRESSES = 16;
// The pointers in entry, aliases and addressList lead back into this same struct, so it must not
// be copied or moved once filled. addressList has one slot more than addresses for the closing
// null; aliases holds nothing but its own.
struct HostStorage {
  hostent entry;
  char name[256];
  char *aliases[1];
  uint32_t addresses[MAX_ADDRESSES];
  char *addressList[MAX_ADDRESSES + 1];
};
// The next gethostbyname on the same thread overwrites the result, and it vanishes when the thread
// ends, so callers must copy what they want to keep.
thread_local HostStorage hostStorage;

// What every send and receive checks first: a socket of ours, a buffer that
// covers length, and no flag but the allowed ones.
bool TransferArgumentsOk(SOCKET s, int *fd, const void *buffer, int length, int flags, int allowedFlags) {
  // Each check records its own error, so the caller just returns SOCKET_ERROR. A null buffer
  // passes when length is 0. The senders allow no flags at all, recv allows MSG_PEEK.
  if (!Started() || !ToFd(s, fd)) return false;
  if (length < 0 || (!buffer && length > 0)) {
    Fail(WSAEFAULT);
    return false;
  }
  if (flags & ~allowedFlags) {
    Fail(WSAEOPNOTSUPP);
    return false;
  }
  return true;
}

// A POSIX count as Winsock returns it.
int Transferred(long n) {
  if (n < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

}  // namespace

int WSAAPI WSAStartup(WORD versionRequested, LPWSADATA data) {
  // Errors of this function are returned directly and not recorded through Fail, because Winsock
  // callers cannot ask WSAGetLastError before startup has succeeded.
  if (!data) return WSAEFAULT;
  // Version 1.1 is the least this layer speaks and the most it offers.
  BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
  std::memset(data, 0, sizeof *data);
  data->wVersion = MAKEWORD(1, 1);
  data->wHighVersion = MAKEWORD(1, 1);
  std::snprintf(data->szDescription, sizeof data->szDescription, "Windows Sockets 1.1 on POSIX sockets");
  std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  data->iMaxSockets = 32767;
  data->iMaxUdpDg = 0;
  // The data is filled in even on refusal, so the caller can see which version is offered. A
  // request for 2.2 succeeds and is answered with 1.1; a request for 1.0 fails and is not counted,
  // so it needs no WSACleanup.
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  startups.fetch_add(1);
  return 0;
}

int WSAAPI WSACleanup(void) {
  int current = startups.load();
  // A failed exchange reloads current, so the loop retries with the fresh count and never takes it
  // below zero. If two threads race at a count of 1, one brings it to 0 and the other then sees 0
  // and fails. After a success, current still holds the count from before the decrement, which is
  // why the test below can tell the cases apart.
  while (current > 0 && !startups.compare_exchange_weak(current, current - 1)) {
  }
  if (current <= 0) {
    Fail(WSANOTINITIALISED);
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI WSAGetLastError(void) { return lastSocketError; }
void WSAAPI WSASetLastError(int error) { Fail(error); }

SOCKET WSAAPI socket(int af, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  // Protocol 0 picks the usual one for the type. A mismatch such as SOCK_STREAM with IPPROTO_UDP
  // leaves both flags false and ends in WSAESOCKTNOSUPPORT for IPv4, but in WSAEAFNOSUPPORT for
  // IPv6, as the family is tested first.
  bool stream = type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP);
  bool datagram = type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP);
  // Datagrams are IPv4 only: nothing here sends them over IPv6.
  if (af != AF_INET && !(af == AF_INET6 && stream)) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (!stream && !datagram) {
    Fail(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = stream ? posixsock::OpenStream(af == AF_INET6) : posixsock::OpenDatagram();
  if (fd < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

int WSAAPI closesocket(SOCKET s) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  // Linux has released the descriptor even when close is interrupted, so EINTR counts as success.
  // Trying again could close a descriptor that another thread has just been given.
  if (posixsock::Close(fd) < 0 && errno != EINTR) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI shutdown(SOCKET s, int how) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  // Winsock's SD_RECEIVE, SD_SEND and SD_BOTH have the same values 0, 1 and 2 as the POSIX
  // constants, so how needs no translation.
  if (how < 0 || how > 2) {
    Fail(WSAEINVAL);
    return SOCKET_ERROR;
  }
  if (posixsock::Shutdown(fd, how) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI bind(SOCKET s, const sockaddr *name, int nameLength) {
  int fd;
  posixsock::Endpoint at;
  if (!Started() || !ToFd(s, &fd) || !ReadAddress(name, nameLength, &at)) return SOCKET_ERROR;
  if (posixsock::Bind(fd, at) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI listen(SOCKET s, int backlog) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  if (posixsock::Listen(fd, backlog) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

SOCKET WSAAPI accept(SOCKET s, sockaddr *address, int *addressLength) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return INVALID_SOCKET;
  // Checked before a connection is taken, so a buffer too small for any address does not cost the
  // caller a pending peer. The exact size can only be checked afterwards, when the peer's family
  // is known.
  if (address && (!addressLength || *addressLength < static_cast<int>(sizeof(sockaddr_in)))) {
    Fail(WSAEFAULT);
    return INVALID_SOCKET;
  }
  posixsock::Endpoint peer;
  int accepted = posixsock::Accept(fd, &peer);
  if (accepted < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  // An IPv6 peer does not fit a buffer sized for IPv4: the connection is
  // dropped and the call fails, as Winsock's does.
  if (!WriteAddress(address, addressLength, peer)) {
    // WriteAddress has already recorded the error. Without this close the descriptor would leak,
    // since the caller gets no handle to it.
    posixsock::Close(accepted);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(accepted);
}

int WSAAPI connect(SOCKET s, const sockaddr *name, int nameLength) {
  int fd;
  posixsock::Endpoint to;
  if (!Started() || !ToFd(s, &fd) || !ReadAddress(name, nameLength, &to)) return SOCKET_ERROR;
  // A connect still under way on a non-blocking socket also lands here: EINPROGRESS turns into
  // WSAEWOULDBLOCK, and the caller then waits with select on the write and exception sets.
  if (posixsock::Connect(fd, to) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI getsockname(SOCKET s, sockaddr *name, int *nameLength) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  // WriteAddress would take a null name as success, so it has to be refused here.
  if (!name || !nameLength) {
    Fail(WSAEFAULT);
    return SOCKET_ERROR;
  }
  posixsock::Endpoint at;
  if (posixsock::LocalName(fd, &at) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return WriteAddress(name, nameLength, at) ? 0 : SOCKET_ERROR;
}

int WSAAPI ioctlsocket(SOCKET s, long command, u_long *argument) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  if (!argument) {
    Fail(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (command != FIONBIO) {
    std::fprintf(stderr, "ioctlsocket: command %#lx is not supported\n", static_cast<unsigned long>(command));
    Fail(WSAEINVAL);
    return SOCKET_ERROR;
  }
  if (posixsock::SetNonBlocking(fd, *argument != 0) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI setsockopt(SOCKET s, int level, int name, const char *value, int length) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  bool noDelay = level == IPPROTO_TCP && name == TCP_NODELAY;
  bool broadcast = level == SOL_SOCKET && name == SO_BROADCAST;
  bool v6Only = level == IPPROTO_IPV6 && name == IPV6_V6ONLY;
  // Handled apart from the others because its value is a struct, not an on/off flag.
  if (level == SOL_SOCKET && name == SO_LINGER) {
    if (!value || length < static_cast<int>(sizeof(linger))) {
      Fail(WSAEFAULT);
      return SOCKET_ERROR;
    }
    linger l;
    std::memcpy(&l, value, sizeof l);
    if (posixsock::SetLinger(fd, l.l_onoff != 0, l.l_linger) < 0) {
      FailErrno();
      return SOCKET_ERROR;
    }
    return 0;
  }
  if (!noDelay && !broadcast && !v6Only) {
    std::fprintf(stderr, "setsockopt: level %#x option %#x is not supported\n", static_cast<unsigned>(level),
                 static_cast<unsigned>(name));
    Fail(WSAENOPROTOOPT);
    return SOCKET_ERROR;
  }
  if (!value || length < 1) {
    Fail(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // Windows takes any nonzero first byte (or BOOL) as "on".
  bool on = false;
  // Looks at no more than the four bytes of a BOOL, and accepts a single byte too. The value 256,
  // stored as 00 01 00 00, therefore still means on.
  for (int i = 0; i < length && i < static_cast<int>(sizeof(int)); i++) on = on || value[i] != 0;
  int rc = noDelay     ? posixsock::SetNoDelay(fd, on)
           : broadcast ? posixsock::SetBroadcast(fd, on)
                       : posixsock::SetV6Only(fd, on);
  if (rc < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAAPI send(SOCKET s, const char *buffer, int length, int flags) {
  int fd;
  if (!TransferArgumentsOk(s, &fd, buffer, length, flags, 0)) return SOCKET_ERROR;
  return Transferred(posixsock::Send(fd, buffer, static_cast<size_t>(length)));
}

int WSAAPI recv(SOCKET s, char *buffer, int length, int flags) {
  int fd;
  if (!TransferArgumentsOk(s, &fd, buffer, length, flags, MSG_PEEK)) return SOCKET_ERROR;
  return Transferred(posixsock::Receive(fd, buffer, static_cast<size_t>(length), (flags & MSG_PEEK) != 0));
}

int WSAAPI sendto(SOCKET s, const char *buffer, int length, int flags, const sockaddr *to, int toLength) {
  int fd;
  posixsock::Endpoint target;
  if (!TransferArgumentsOk(s, &fd, buffer, length, flags, 0)) return SOCKET_ERROR;
  if (!to) {
    Fail(WSAEDESTADDRREQ);
    return SOCKET_ERROR;
  }
  if (!ReadAddress(to, toLength, &target)) return SOCKET_ERROR;
  // ReadAddress also accepts IPv6, but SendTo takes a four-byte address, so other families must
  // stop here.
  if (target.family != 4) {
    Fail(WSAEAFNOSUPPORT);
    return SOCKET_ERROR;
  }
  uint32_t address;
  std::memcpy(&address, target.address, 4);
  return Transferred(posixsock::SendTo(fd, buffer, static_cast<size_t>(length), address, target.port));
}

int WSAAPI recvfrom(SOCKET s, char *buffer, int length, int flags, sockaddr *from, int *fromLength) {
  int fd;
  if (!Started() || !ToFd(s, &fd)) return SOCKET_ERROR;
  // Repeats the checks of TransferArgumentsOk together with those for the address buffer, so all
  // of them are done before a datagram is taken off the queue.
  if (length < 0 || (!buffer && length > 0) ||
      (from && (!fromLength || *fromLength < static_cast<int>(sizeof(sockaddr_in))))) {
    Fail(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (flags & ~MSG_PEEK) {
    Fail(WSAEOPNOTSUPP);
    return SOCKET_ERROR;
  }
  uint32_t address = 0;
  uint16_t port = 0;
  bool truncated = false;
  long n = posixsock::ReceiveFrom(fd, buffer, static_cast<size_t>(length), (flags & MSG_PEEK) != 0, &address,
                                  &port, &truncated);
  if (n < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  // The result can be ignored: from is either null or was found large enough for IPv4 above. The
  // sender is filled in before the truncation test, so the caller learns it even when the call
  // reports WSAEMSGSIZE.
  WriteAddress(from, fromLength, V4(address, port));
  if (truncated) {
    Fail(WSAEMSGSIZE);
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

int WSAAPI WSAFDIsSet(SOCKET s, fd_set *set) {
  if (!set) return 0;
  // The second bound keeps the scan inside the array if fd_count is larger than FD_SETSIZE.
  for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; i++)
    if (set->fd_array[i] == s) return 1;
  return 0;
}

// Flattens the three sets into one poll array, with kinds remembering the set each entry came
// from; a socket in two sets gets two entries. After the wait each set is rewritten in place to
// hold just its ready sockets. The first argument is ignored, as in Winsock. On any error the sets
// are left as they were.
int WSAAPI select(int, fd_set *readSet, fd_set *writeSet, fd_set *exceptSet, const timeval *timeout) {
  if (!Started()) return SOCKET_ERROR;
  fd_set *sets[3] = {readSet, writeSet, exceptSet};
  const short wanted[3] = {POLLIN, POLLOUT, POLLPRI};
  pollfd items[3 * FD_SETSIZE];
  int kinds[3 * FD_SETSIZE];
  int count = 0;
  for (int k = 0; k < 3; k++) {
    if (!sets[k]) continue;
    // Keeps the fixed arrays from overflowing: three sets of at most FD_SETSIZE entries fill them
    // exactly.
    if (sets[k]->fd_count > FD_SETSIZE) {
      Fail(WSAEINVAL);
      return SOCKET_ERROR;
    }
    for (u_int i = 0; i < sets[k]->fd_count; i++) {
      int fd;
      if (!ToFd(sets[k]->fd_array[i], &fd)) return SOCKET_ERROR;
      items[count] = pollfd{fd, wanted[k], 0};
      kinds[count++] = k;
    }
  }
  // Winsock refuses a select with nothing to watch, so it cannot serve as a plain sleep.
  if (count == 0) {
    Fail(WSAEINVAL);
    return SOCKET_ERROR;
  }
  long long waitMs = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
      Fail(WSAEINVAL);
      return SOCKET_ERROR;
    }
    // Microseconds round up, so a short wait does not become a busy loop: 2 s and 1500 µs give
    // 2000 + 2 = 2002 ms, and 1 µs gives 1 ms. Zero stays zero and only polls. The cap is there
    // because poll takes an int. No timeout keeps -1, which waits forever.
    waitMs = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    if (waitMs > INT_MAX) waitMs = INT_MAX;
  }
  DWORD start = GetTickCount();
  int rc;
  for (;;) {
    int slice = -1;
    if (waitMs >= 0) {
      // Worked out anew after each interruption, so signals do not lengthen the total wait. The
      // unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
      // ms. With no time left, poll runs once more without waiting.
      long long left = waitMs - static_cast<long long>(GetTickCount() - start);
      slice = left > 0 ? static_cast<int>(left) : 0;
    }
    rc = poll(items, static_cast<nfds_t>(count), slice);
    if (rc >= 0 || errno != EINTR) break;
  }
  if (rc < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  // All entries are checked before any set is touched, because one bad descriptor fails the whole
  // call.
  for (int i = 0; i < count; i++) {
    if (items[i].revents & POLLNVAL) {
      Fail(WSAENOTSOCK);
      return SOCKET_ERROR;
    }
  }
  // Readable also means closed, reset or failed: the next recv says which.
  // A failed connect shows in the exception set, as on Windows.
  const short ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLHUP, POLLPRI | POLLERR};
  int total = 0;
  for (int k = 0; k < 3; k++) {
    if (!sets[k]) continue;
    // Overwriting the array while filtering is fine: the descriptors were copied to items, and
    // kept never passes the number of entries the set came with.
    u_int kept = 0;
    for (int i = 0; i < count; i++) {
      // poll reports POLLHUP and POLLERR without being asked, so the bits are masked per set:
      // POLLERR alone marks a socket in the read and exception sets but not in the write set.
      if (kinds[i] != k || !(items[i].revents & ready[k])) continue;
      SOCKET s = static_cast<SOCKET>(items[i].fd);
      // A socket listed twice in one set is kept and counted once: {5, 5} becomes {5}.
      bool duplicate = false;
      for (u_int j = 0; j < kept; j++) duplicate = duplicate || sets[k]->fd_array[j] == s;
      if (duplicate) continue;
      sets[k]->fd_array[kept++] = s;
    }
    sets[k]->fd_count = kept;
    // A socket counts once for each set it is ready in, so one that is both readable and writable
    // adds 2.
    total += static_cast<int>(kept);
  }
  return total;
}

int WSAAPI gethostname(char *name, int nameLength) {
  if (!Started()) return SOCKET_ERROR;
  if (!name || nameLength <= 0) {
    Fail(WSAEFAULT);
    return SOCKET_ERROR;
  }
  char buffer[256];
  // The size_t length selects the POSIX function; the one defined here takes an int and would call
  // itself.
  if (::gethostname(buffer, sizeof buffer) < 0) {
    FailErrno();
    return SOCKET_ERROR;
  }
  // POSIX does not promise a terminator when the name is cut off.
  buffer[sizeof buffer - 1] = '\0';
  size_t length = std::strlen(buffer);
  if (length + 1 > static_cast<size_t>(nameLength)) {
    Fail(WSAEFAULT);
    return SOCKET_ERROR;
  }
  std::memcpy(name, buffer, length + 1);
  return 0;
}

hostent *WSAAPI gethostbyname(const char *name) {
  if (!Started()) return nullptr;
  char local[256];
  // Failure is not fatal: local stays empty, the own-name shortcut is skipped and other names
  // still go to the resolver.
  if (::gethostname(local, sizeof local) < 0) local[0] = '\0';
  local[sizeof local - 1] = '\0';
  // As on Windows, no name means this machine.
  if (!name || !*name) {
    if (!local[0]) {
      Fail(WSAHOST_NOT_FOUND);
      return nullptr;
    }
    name = local;
  }
  HostStorage &h = hostStorage;
  int count = -1;
  // This machine's own name stands for the addresses of its adapters, as
  // on Windows, whatever the resolver would say (often a loopback address
  // from the hosts file).
  if (local[0] && strcasecmp(name, local) == 0) {
    count = posixsock::InterfaceAddresses(h.addresses, MAX_ADDRESSES);
    if (count > 0) std::snprintf(h.name, sizeof h.name, "%s", local);
  }
  // Reached for any other name, and also when the adapters yield no address, so the machine's own
  // name falls back to the resolver.
  if (count <= 0) {
    count = posixsock::Resolve(name, h.addresses, MAX_ADDRESSES, h.name, sizeof h.name);
    if (count < 0) {
      Fail(count == -1   ? WSAHOST_NOT_FOUND
           : count == -2 ? WSATRY_AGAIN
           : count == -4 ? WSANO_DATA
                         : WSANO_RECOVERY);
      return nullptr;
    }
  }
  // Each list entry points at four raw bytes in network order, as hostent requires. A full result
  // of 16 puts the closing null at index 16, the last slot.
  for (int i = 0; i < count; i++) h.addressList[i] = reinterpret_cast<char *>(&h.addresses[i]);
  h.addressList[count] = nullptr;
  h.aliases[0] = nullptr;
  h.entry.h_name = h.name;
  h.entry.h_aliases = h.aliases;
  h.entry.h_addrtype = AF_INET;
  h.entry.h_length = 4;
  h.entry.h_addr_list = h.addressList;
  return &h.entry;
}

namespace {

// One result: the entry and the address it points at, freed together.
struct AddressEntry {
  // Must stay the first member: freeaddrinfo is handed only this addrinfo and casts it back to the
  // whole AddressEntry.
  addrinfo entry;
  sockaddr_in6 address;  // large enough for either family
};

}  // namespace

// Returns the error code itself and also records it, so callers may check either. Once the
// arguments pass the first test, *result is null on every failure and there is nothing to free.
int WSAAPI getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result) {
  if (!Started()) return WSANOTINITIALISED;
  if (!result || (!node && !service)) {
    Fail(WSAHOST_NOT_FOUND);
    return WSAHOST_NOT_FOUND;
  }
  *result = nullptr;
  // Without hints both families are looked up. The type may be left at 0, but the results are
  // always TCP stream entries.
  int family = hints ? hints->ai_family : AF_UNSPEC;
  int type = hints ? hints->ai_socktype : 0;
  int flags = hints ? hints->ai_flags : 0;
  if ((family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
    Fail(WSAEAFNOSUPPORT);
    return WSAEAFNOSUPPORT;
  }
  if ((type != 0 && type != SOCK_STREAM) || (flags & ~(AI_PASSIVE | AI_NUMERICHOST))) {
    Fail(WSAESOCKTNOSUPPORT);
    return WSAESOCKTNOSUPPORT;
  }
  constexpr int MAX_RESULTS = 16;
  posixsock::Endpoint found[MAX_RESULTS];
  int count =
      posixsock::ResolveStream(node, service,
                               family == AF_INET    ? 4
                               : family == AF_INET6 ? 6
                                                    : 0,
                               (flags & AI_PASSIVE) != 0, (flags & AI_NUMERICHOST) != 0, found, MAX_RESULTS);
  if (count < 0) {
    int code = count == -1   ? WSAHOST_NOT_FOUND
               : count == -2 ? WSATRY_AGAIN
               : count == -4 ? WSANO_DATA
               : count == -5 ? WSATYPE_NOT_FOUND
                             : WSANO_RECOVERY;
    Fail(code);
    return code;
  }
  // tail points at the link to fill next, first *result and then the ai_next of the newest entry,
  // which keeps the resolver's order without a special case for the first.
  addrinfo **tail = result;
  for (int i = 0; i < count; i++) {
    // The parentheses zero the entry, so ai_next of the last one is already the null that ends the
    // list, and the fields not set below are null or 0.
    auto *item = new AddressEntry();
    // Starts as the IPv6 size, so WriteAddress cannot fail here, and comes back as the true length
    // for the family.
    int length = static_cast<int>(sizeof item->address);
    WriteAddress(reinterpret_cast<sockaddr *>(&item->address), &length, found[i]);
    item->entry.ai_family = found[i].family == 6 ? AF_INET6 : AF_INET;
    item->entry.ai_socktype = SOCK_STREAM;
    item->entry.ai_protocol = IPPROTO_TCP;
    item->entry.ai_addrlen = static_cast<size_t>(length);
    item->entry.ai_addr = reinterpret_cast<sockaddr *>(&item->address);
    *tail = &item->entry;
    tail = &item->entry.ai_next;
  }
  return 0;
}

void WSAAPI freeaddrinfo(addrinfo *list) {
  while (list) {
    // Read before the delete, which frees the link along with the entry. A null list is accepted
    // and does nothing.
    addrinfo *next = list->ai_next;
    // The entry is the first member of its AddressEntry.
    delete reinterpret_cast<AddressEntry *>(list);
    list = next;
  }
}

// Lays the bytes out high first, whatever the host's own order. Port 8080 is 0x1F90, stored as 1F
// 90; a little-endian machine reads that back as 0x901F.
u_short WSAAPI htons(u_short value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  u_short result;
  std::memcpy(&result, bytes, 2);
  return result;
}
// The same for four bytes: 0x7F000001 is stored as 7F 00 00 01. It relies on ULONG being four
// bytes wide.
ULONG WSAAPI htonl(ULONG value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  ULONG result;
  std::memcpy(&result, bytes, 4);
  return result;
}
// Reversing the bytes twice restores them, and on a big-endian host neither direction changes
// anything, so one function serves both ways.
u_short WSAAPI ntohs(u_short value) { return htons(value); }
ULONG WSAAPI ntohl(ULONG value) { return htonl(value); }
