// POSIX sockets for the Winsock layer (see sock_posix.h for why this is a
// file of its own).
#include "sock_posix.h"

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
#include <cstring>

namespace posixsock {

namespace {

// Stores port and address exactly as given, with no htons or htonl, so callers must pass network
// byte order. Port 80 has to arrive as the bytes 00 50.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = port;
  sa.sin_addr.s_addr = address;
  return sa;
}

// The system's form of an endpoint; returns its length.
socklen_t ToSystem(const Endpoint &e, sockaddr_storage *out) {
  std::memset(out, 0, sizeof *out);
  // Any family other than 6 is written as IPv4, from the first four address bytes.
  if (e.family == 6) {
    auto *sa = reinterpret_cast<sockaddr_in6 *>(out);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = e.port;
    sa->sin6_flowinfo = e.flowInfo;
    std::memcpy(&sa->sin6_addr, e.address, 16);
    sa->sin6_scope_id = e.scope;
    // The length is that of the structure filled in, not of sockaddr_storage, because bind and
    // connect are given it as the size of the address.
    return sizeof *sa;
  }
  auto *sa = reinterpret_cast<sockaddr_in *>(out);
  sa->sin_family = AF_INET;
  sa->sin_port = e.port;
  std::memcpy(&sa->sin_addr, e.address, 4);
  return sizeof *sa;
}

// The reverse of ToSystem. The Endpoint is reset first, so after a false return (neither IPv4 nor
// IPv6) it holds the defaults and nothing from an earlier use.
bool FromSystem(const sockaddr *sa, Endpoint *e) {
  *e = Endpoint();
  if (sa->sa_family == AF_INET6) {
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
    e->family = 6;
    e->port = in6->sin6_port;
    e->flowInfo = in6->sin6_flowinfo;
    std::memcpy(e->address, &in6->sin6_addr, 16);
    e->scope = in6->sin6_scope_id;
    return true;
  }
  if (sa->sa_family == AF_INET) {
    const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
    // The family is not set here: the reset above already left it at 4.
    e->port = in->sin_port;
    std::memcpy(e->address, &in->sin_addr, 4);
    return true;
  }
  return false;
}

// Moves a descriptor off 0 so that 0 never names a socket.
int AwayFromZero(int fd) {
  // socket() hands out the lowest free descriptor, so it can return 0 once standard input is
  // closed. The copy takes the lowest free number from 1 up, and F_DUPFD_CLOEXEC keeps
  // close-on-exec, which a plain F_DUPFD would drop.
  if (fd != 0) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  // The original is closed whether or not the copy succeeded. If it failed, close() could
  // overwrite the errno that the caller needs along with the -1.
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

}  // namespace

int OpenStream(bool v6) {
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  return AwayFromZero(fd);
}

int OpenDatagram() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  return AwayFromZero(fd);
}

int Bind(int fd, const Endpoint &at) {
  // Winsock lets a port be bound again while connections that used it wait
  // out TIME_WAIT, so a host can start a new game at once after leaving; on
  // Linux that takes SO_REUSEADDR, which still refuses a port that another
  // socket is listening on. For UDP it would let two sockets share a port,
  // which Winsock refuses, so datagram sockets go without.
  int type = 0;
  socklen_t typeLength = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_storage sa;
  socklen_t length = ToSystem(at, &sa);
  return bind(fd, reinterpret_cast<sockaddr *>(&sa), length);
}

int Listen(int fd, int backlog) { return listen(fd, backlog); }

int Accept(int fd, Endpoint *peer) {
  sockaddr_storage sa;
  // Goes in as the room available and comes back as the size of the peer's address.
  socklen_t length = sizeof sa;
  int s;
  do {
    // The accepted socket does not inherit close-on-exec from the listening one, so it is asked
    // for again here, in the same step that creates the descriptor.
    s = accept4(fd, reinterpret_cast<sockaddr *>(&sa), &length, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return -1;
  // A peer of an unknown family does not fail the call: the connection is kept and the peer reads
  // as a default Endpoint.
  if (!FromSystem(reinterpret_cast<sockaddr *>(&sa), peer)) *peer = Endpoint();
  return AwayFromZero(s);
}

int Connect(int fd, const Endpoint &to) {
  sockaddr_storage sa;
  socklen_t saLength = ToSystem(to, &sa);
  int rc = connect(fd, reinterpret_cast<sockaddr *>(&sa), saLength);
  // Other errors go straight back with errno untouched, among them EINPROGRESS from a non-blocking
  // socket, whose caller waits for the outcome itself.
  if (rc == 0 || errno != EINTR) return rc;
  // An interrupted connect goes on in the background; wait for its outcome
  // as a blocking Winsock connect would.
  pollfd item{fd, POLLOUT, 0};
  // A timeout of -1 waits without limit. Calling connect again instead would report EALREADY or
  // EISCONN rather than the outcome.
  while ((rc = poll(&item, 1, -1)) < 0 && errno == EINTR) {
  }
  if (rc < 0) return -1;
  // The socket turns writable on failure as well as on success, so only SO_ERROR tells them apart.
  // Its value is copied to errno, and the caller sees an ordinary connect failure.
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return -1;
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int LocalName(int fd, Endpoint *at) {
  sockaddr_storage sa;
  socklen_t length = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length) < 0) return -1;
  if (!FromSystem(reinterpret_cast<sockaddr *>(&sa), at)) {
    // getsockname succeeded and left no useful errno, so one is set to keep the rule that -1 comes
    // with a reason.
    errno = EAFNOSUPPORT;
    return -1;
  }
  return 0;
}

// Must be called before Bind: Linux refuses to change this option on a socket that already has a
// port.
int SetV6Only(int fd, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof value);
}

int SetNonBlocking(int fd, bool on) {
  // F_SETFL replaces all the status flags, so the current ones are read first and only O_NONBLOCK
  // changes.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags);
}

int SetNoDelay(int fd, bool on) {
  // 1 turns Nagle's algorithm off, so small writes go out without waiting for earlier ones to be
  // acknowledged.
  int value = on ? 1 : 0;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// May return less than length, in which case the caller has to send the rest. Repeating after
// EINTR duplicates nothing, since that error is reported only when no byte was taken.
long Send(int fd, const void *buffer, size_t length) {
  ssize_t n;
  do {
    // With MSG_NOSIGNAL a write to a closed connection fails with EPIPE instead of raising
    // SIGPIPE.
    n = send(fd, buffer, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

int SetLinger(int fd, bool on, int seconds) {
  ::linger value{on ? 1 : 0, seconds};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int SetBroadcast(int fd, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

long SendTo(int fd, const void *buffer, size_t length, uint32_t address, uint16_t port) {
  sockaddr_in sa = MakeAddress(address, port);
  ssize_t n;
  do {
    n = sendto(fd, buffer, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  } while (n < 0 && errno == EINTR);
  return n;
}

long ReceiveFrom(int fd, void *buffer, size_t length, bool peek, uint32_t *address, uint16_t *port,
                 bool *truncated) {
  // Zeroed so that the family reads 0, not AF_INET, if the system supplies no sender; address and
  // port are then reported as 0.
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  iovec part{buffer, length};
  msghdr message;
  // recvmsg is used because its msg_flags report a datagram cut to fit the buffer, which the byte
  // count alone cannot show.
  std::memset(&message, 0, sizeof message);
  message.msg_name = &sa;
  message.msg_namelen = sizeof sa;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t n;
  do {
    n = recvmsg(fd, &message, peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  // On failure the three outputs keep whatever the caller had in them.
  if (n < 0) return n;
  *address = sa.sin_family == AF_INET ? sa.sin_addr.s_addr : 0;
  *port = sa.sin_family == AF_INET ? sa.sin_port : 0;
  *truncated = (message.msg_flags & MSG_TRUNC) != 0;
  return n;
}

// For a stream, 0 means that the peer has finished sending (or that length was 0), not that
// nothing has arrived yet. With peek the bytes stay queued for the next call.
long Receive(int fd, void *buffer, size_t length, bool peek) {
  ssize_t n;
  do {
    n = recv(fd, buffer, length, peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

int Shutdown(int fd, int how) {
  // Any value other than 0 and 1 shuts down both directions.
  int mode = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return shutdown(fd, mode);
}

// Not repeated on EINTR, unlike the calls above: Linux has released the descriptor by then, and a
// second close could hit one that another thread has just opened.
int Close(int fd) { return close(fd); }

int Resolve(const char *name, uint32_t *addresses, int max, char *canonical, size_t canonicalSize) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *list = nullptr;
  int rc = getaddrinfo(name, nullptr, &hints, &list);
  if (rc != 0) {
    switch (rc) {
      case EAI_NONAME: return -1;
      case EAI_AGAIN: return -2;
#ifdef EAI_NODATA
      case EAI_NODATA: return -4;
#endif
      case EAI_ADDRFAMILY: return -4;
      default: return -3;
    }
  }
  int count = 0;
  // With a size of 0 the name is not written at all. strncpy adds no terminator when the source
  // fills the space, hence the explicit one: size 4 and "localhost" give "loc".
  if (canonicalSize > 0) {
    const char *source = list && list->ai_canonname ? list->ai_canonname : name;
    std::strncpy(canonical, source, canonicalSize - 1);
    canonical[canonicalSize - 1] = '\0';
  }
  for (addrinfo *entry = list; entry && count < max; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    uint32_t address = reinterpret_cast<sockaddr_in *>(entry->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    // Linear search through what is stored so far; a repeated address takes no slot and does not
    // count towards max.
    for (int i = 0; i < count; i++) seen = seen || addresses[i] == address;
    if (!seen) addresses[count++] = address;
  }
  freeaddrinfo(list);
  return count > 0 ? count : -4;
}

int ResolveStream(const char *node, const char *service, int family, bool passive, bool numericHost,
                  Endpoint *out, int max) {
  if (family != 0 && family != 4 && family != 6) return -5;
  if (service) {
    // Numbers only: a service name would be looked up in the system's own
    // tables, which Windows does not share.
    if (!*service) return -5;
    // "8080" passes, while "http" stops at its first letter and "80a" at its last.
    for (const char *c = service; *c; c++)
      if (*c < '0' || *c > '9') return -5;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = family == 4 ? AF_INET : family == 6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_PASSIVE matters only when node is null: it yields the wildcard address to listen on, where
  // otherwise the loopback address comes back.
  hints.ai_flags = (passive ? AI_PASSIVE : 0) | (numericHost ? AI_NUMERICHOST : 0) | AI_NUMERICSERV;
  addrinfo *list = nullptr;
  int rc = getaddrinfo(node, service, &hints, &list);
  if (rc != 0) {
    switch (rc) {
      case EAI_NONAME: return -1;
      case EAI_AGAIN: return -2;
#ifdef EAI_NODATA
      case EAI_NODATA: return -4;
#endif
      case EAI_ADDRFAMILY: return -4;
      case EAI_FAMILY:
      case EAI_SERVICE: return -5;
      default: return -3;
    }
  }
  int count = 0;
  for (addrinfo *entry = list; entry && count < max; entry = entry->ai_next) {
    if (!entry->ai_addr || (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)) continue;
    // The count moves on only after a successful conversion, so a refused entry's slot is used
    // again. The resolver's order is kept, and repeats are not removed as they are in Resolve.
    if (FromSystem(entry->ai_addr, &out[count])) count++;
  }
  freeaddrinfo(list);
  return count > 0 ? count : -4;
}

int InterfaceAddresses(uint32_t *addresses, int max) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) < 0) return -1;
  int count = 0;
  for (ifaddrs *entry = list; entry && count < max; entry = entry->ifa_next) {
    // The list has one entry per interface and address, and ifa_addr is null for an interface
    // without one, so that is tested before the family.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    uint32_t address = reinterpret_cast<sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr;
    bool seen = false;
    for (int i = 0; i < count; i++) seen = seen || addresses[i] == address;
    if (!seen) addresses[count++] = address;
  }
  freeifaddrs(list);
  return count;
}

}  // namespace posixsock
