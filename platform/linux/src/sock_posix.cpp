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

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = port;
  sa.sin_addr.s_addr = address;
  return sa;
}

// Moves a descriptor off 0 so that 0 never names a socket.
int AwayFromZero(int fd) {
  if (fd != 0) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

}  // namespace

int OpenStream() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  return AwayFromZero(fd);
}

int OpenDatagram() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  return AwayFromZero(fd);
}

int Bind(int fd, uint32_t address, uint16_t port) {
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
  sockaddr_in sa = MakeAddress(address, port);
  return bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
}

int Listen(int fd, int backlog) { return listen(fd, backlog); }

int Accept(int fd, uint32_t *address, uint16_t *port) {
  sockaddr_in sa;
  socklen_t length = sizeof sa;
  int s;
  do {
    s = accept4(fd, reinterpret_cast<sockaddr *>(&sa), &length, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return -1;
  if (address) *address = sa.sin_addr.s_addr;
  if (port) *port = sa.sin_port;
  return AwayFromZero(s);
}

int Connect(int fd, uint32_t address, uint16_t port) {
  sockaddr_in sa = MakeAddress(address, port);
  int rc = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  if (rc == 0 || errno != EINTR) return rc;
  // An interrupted connect goes on in the background; wait for its outcome
  // as a blocking Winsock connect would.
  pollfd item{fd, POLLOUT, 0};
  while ((rc = poll(&item, 1, -1)) < 0 && errno == EINTR) {
  }
  if (rc < 0) return -1;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return -1;
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int LocalName(int fd, uint32_t *address, uint16_t *port) {
  sockaddr_in sa;
  socklen_t length = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length) < 0) return -1;
  if (sa.sin_family != AF_INET) {
    errno = EAFNOSUPPORT;
    return -1;
  }
  *address = sa.sin_addr.s_addr;
  *port = sa.sin_port;
  return 0;
}

int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags);
}

int SetNoDelay(int fd, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

long Send(int fd, const void *buffer, size_t length) {
  ssize_t n;
  do {
    n = send(fd, buffer, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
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
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  iovec part{buffer, length};
  msghdr message;
  std::memset(&message, 0, sizeof message);
  message.msg_name = &sa;
  message.msg_namelen = sizeof sa;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t n;
  do {
    n = recvmsg(fd, &message, peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return n;
  *address = sa.sin_family == AF_INET ? sa.sin_addr.s_addr : 0;
  *port = sa.sin_family == AF_INET ? sa.sin_port : 0;
  *truncated = (message.msg_flags & MSG_TRUNC) != 0;
  return n;
}

long Receive(int fd, void *buffer, size_t length, bool peek) {
  ssize_t n;
  do {
    n = recv(fd, buffer, length, peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

int Shutdown(int fd, int how) {
  int mode = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return shutdown(fd, mode);
}

int Close(int fd) { return close(fd); }

int Resolve(const char *name, uint32_t *addresses, int max, char *canonical, size_t canonicalSize) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *list = nullptr;
  int rc = getaddrinfo(name, nullptr, &hints, &list);
  if (rc != 0) {
    switch (rc) {
      case EAI_NONAME:
        return -1;
      case EAI_AGAIN:
        return -2;
#ifdef EAI_NODATA
      case EAI_NODATA:
        return -4;
#endif
      case EAI_ADDRFAMILY:
        return -4;
      default:
        return -3;
    }
  }
  int count = 0;
  if (canonicalSize > 0) {
    const char *source = list && list->ai_canonname ? list->ai_canonname : name;
    std::strncpy(canonical, source, canonicalSize - 1);
    canonical[canonicalSize - 1] = '\0';
  }
  for (addrinfo *entry = list; entry && count < max; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    uint32_t address = reinterpret_cast<sockaddr_in *>(entry->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (int i = 0; i < count; i++) seen = seen || addresses[i] == address;
    if (!seen) addresses[count++] = address;
  }
  freeaddrinfo(list);
  return count > 0 ? count : -4;
}

int InterfaceAddresses(uint32_t *addresses, int max) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) < 0) return -1;
  int count = 0;
  for (ifaddrs *entry = list; entry && count < max; entry = entry->ifa_next) {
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
