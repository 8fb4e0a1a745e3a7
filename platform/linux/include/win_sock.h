// Windows Sockets subset: TCP streams over IPv4 and IPv6, UDP datagrams
// over IPv4 (sendto, recvfrom, broadcast), select, host names and name
// lookup (getaddrinfo for both families), with Winsock's meanings (SOCKET handles, a counted fd_set that
// holds any socket value, WSAGetLastError codes).
//
// glibc declares its own fd_set, FD_* macros and select() in
// <sys/select.h>, which nearly every C++ header pulls in. It is included
// here first so that its names are settled; Winsock's take their place
// below. The system's socket headers (<sys/socket.h>, <netinet/in.h>,
// <netdb.h>) define the same structures as Winsock and must never be
// included beside this header: the translation to POSIX lives in its own
// source file.
#pragma once

#include <sys/select.h>
#include <sys/types.h>

#include "win_types.h"

#define WSAAPI

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define AF_INET6 23
#define PF_INET6 AF_INET6
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_NONE 0xffffffff
#define INADDR_BROADCAST ((ULONG)0xffffffff)

#define MSG_PEEK 0x2

// setsockopt: only IPPROTO_TCP's TCP_NODELAY and SOL_SOCKET's SO_BROADCAST
// (each a BOOL-sized int) and SO_LINGER are served.
#define SOL_SOCKET 0xffff
#define SO_BROADCAST 0x0020
// SOL_SOCKET's SO_LINGER: on with no time makes closesocket reset the link.
#define SO_LINGER 0x0080
struct linger {
  u_short l_onoff;
  u_short l_linger;
};
#define TCP_NODELAY 0x0001
// IPPROTO_IPV6's IPV6_V6ONLY: off lets an IPv6 listener take IPv4 peers
// too, as IPv4-mapped addresses (::ffff:a.b.c.d).
#define IPPROTO_IPV6 41
#define IPV6_V6ONLY 27

// ioctlsocket command: u_long argument, nonzero for non-blocking.
#define FIONBIO ((long)0x8004667EL)

// Winsock's fd_set is a count and an array of handles, not a bitmap, so a
// set holds any socket value; FD_SETSIZE bounds the count, not the values.
#undef FD_SETSIZE
#define FD_SETSIZE 64
struct WinFdSet {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set WinFdSet

int WSAAPI WSAFDIsSet(SOCKET s, fd_set *set);

inline void WSAFDSet(SOCKET s, fd_set *set) {
  for (u_int i = 0; i < set->fd_count; i++)
    if (set->fd_array[i] == s) return;
  if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void WSAFDClr(SOCKET s, fd_set *set) {
  for (u_int i = 0; i < set->fd_count; i++) {
    if (set->fd_array[i] == s) {
      for (; i + 1 < set->fd_count; i++) set->fd_array[i] = set->fd_array[i + 1];
      set->fd_count--;
      return;
    }
  }
}

#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#define FD_ZERO(set) (((set)->fd_count) = 0)
#define FD_SET(s, set) WSAFDSet((SOCKET)(s), (set))
#define FD_CLR(s, set) WSAFDClr((SOCKET)(s), (set))
#define FD_ISSET(s, set) WSAFDIsSet((SOCKET)(s), (fd_set *)(set))

// struct timeval is the system's: the same two fields as Winsock's.

struct in_addr {
  ULONG s_addr;  // network byte order
};

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  u_short sin_port;  // network byte order
  struct in_addr sin_addr;
  char sin_zero[8];
};

struct in6_addr {
  union {
    u_char Byte[16];
    u_short Word[8];
  } u;
};
#define s6_addr u.Byte

struct sockaddr_in6 {
  short sin6_family;
  u_short sin6_port;  // network byte order
  ULONG sin6_flowinfo;
  struct in6_addr sin6_addr;
  ULONG sin6_scope_id;
};

// Room for an address of any family.
struct sockaddr_storage {
  short ss_family;
  char ss_pad1[6];
  long long ss_align;
  char ss_pad2[112];
};

// getaddrinfo's results, Winsock's field order. Only AI_PASSIVE and
// AI_NUMERICHOST are served among the flags; ai_canonname stays null.
struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char *ai_canonname;
  struct sockaddr *ai_addr;
  struct addrinfo *ai_next;
};
#define AI_PASSIVE 0x01
#define AI_NUMERICHOST 0x04

struct hostent {
  char *h_name;
  char **h_aliases;
  short h_addrtype;
  short h_length;
  char **h_addr_list;
};
#undef h_addr
#define h_addr h_addr_list[0]

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char *lpVendorInfo;
} WSADATA, *LPWSADATA;

// Error codes, as WSAGetLastError reports them.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAENAMETOOLONG 10063
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSATYPE_NOT_FOUND 10109

// Every call but WSAStartup fails with WSANOTINITIALISED until a startup
// that has not been matched by a cleanup.
int WSAAPI WSAStartup(WORD versionRequested, LPWSADATA data);
int WSAAPI WSACleanup(void);
int WSAAPI WSAGetLastError(void);
void WSAAPI WSASetLastError(int error);

SOCKET WSAAPI socket(int af, int type, int protocol);
int WSAAPI closesocket(SOCKET s);
int WSAAPI shutdown(SOCKET s, int how);
int WSAAPI bind(SOCKET s, const struct sockaddr *name, int nameLength);
int WSAAPI listen(SOCKET s, int backlog);
SOCKET WSAAPI accept(SOCKET s, struct sockaddr *address, int *addressLength);
int WSAAPI connect(SOCKET s, const struct sockaddr *name, int nameLength);
int WSAAPI getsockname(SOCKET s, struct sockaddr *name, int *nameLength);
int WSAAPI ioctlsocket(SOCKET s, long command, u_long *argument);
int WSAAPI setsockopt(SOCKET s, int level, int name, const char *value, int length);
// A send to a peer that has gone fails with an error; it never raises a
// signal.
int WSAAPI send(SOCKET s, const char *buffer, int length, int flags);
int WSAAPI recv(SOCKET s, char *buffer, int length, int flags);
int WSAAPI sendto(SOCKET s, const char *buffer, int length, int flags, const struct sockaddr *to,
                  int toLength);
// One datagram. One longer than the buffer fills it and fails with
// WSAEMSGSIZE; the rest is lost.
int WSAAPI recvfrom(SOCKET s, char *buffer, int length, int flags, struct sockaddr *from, int *fromLength);
// Ready sockets stay in the sets; the result counts them. A null timeout
// waits without limit. Sets with no socket at all are an error, as on
// Windows; nfds is ignored.
int WSAAPI select(int nfds, fd_set *readSet, fd_set *writeSet, fd_set *exceptSet,
                  const struct timeval *timeout);

int WSAAPI gethostname(char *name, int nameLength);
// Takes a host name or a dotted address. This machine's own name (or an
// empty one) lists the addresses of its network interfaces, loopback left
// out, as Windows does; only a machine without any falls back to the
// resolver. The result lives in storage of the calling thread until its
// next call.
struct hostent *WSAAPI gethostbyname(const char *name);

// Stream addresses of either family (AF_UNSPEC: both, as the resolver
// orders them), with the port given as a number. Returns 0 or a WSA error
// code; the list is freed with freeaddrinfo.
int WSAAPI getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                       struct addrinfo **result);
void WSAAPI freeaddrinfo(struct addrinfo *list);

u_short WSAAPI htons(u_short value);
ULONG WSAAPI htonl(ULONG value);
u_short WSAAPI ntohs(u_short value);
ULONG WSAAPI ntohl(ULONG value);
