// The socket layer's Winsock meanings on POSIX: counted fd_sets that hold
// any socket value, error codes, no signal on a dead peer, datagrams,
// name lookup.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <thread>
#include <vector>

#include "loopback.h"
#include "platform.h"

namespace {

// Drives Winsock-style calls over real loopback sockets and checks both what they return and the
// code WSAGetLastError gives afterwards. The fixture brackets each test with WSAStartup and
// WSACleanup, and Pair supplies a connected TCP client and server where a test needs them. Ports
// come from the system, so the tests depend on no fixed number. An error code is read straight
// after the call that failed, before another socket call can replace it. Tests close their own
// sockets, since TearDown does not.
class SockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
    EXPECT_EQ(MAKEWORD(1, 1), data.wVersion);
  }
  void TearDown() override { WSACleanup(); }

  // A listener on a free loopback port, and a connected pair through it.
  void Pair(SOCKET *client, SOCKET *server) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, listener);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, 4));
    int length = sizeof address;
    // Binding to port 0 let the system choose; this writes the chosen port back into address,
    // which connect then uses.
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length));
    *client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // One thread is enough: the listener's backlog completes the connection before accept is
    // called.
    ASSERT_EQ(0, connect(*client, reinterpret_cast<sockaddr *>(&address), sizeof address));
    *server = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, *server);
    closesocket(listener);
  }
};

TEST_F(SockTest, FdSetIsACountedListOfHandles) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(5000, &set);
  FD_SET(7, &set);
  FD_SET(5000, &set);  // no duplicates
  EXPECT_EQ(2u, set.fd_count);
  EXPECT_TRUE(FD_ISSET(5000, &set));
  EXPECT_FALSE(FD_ISSET(8, &set));
  FD_CLR(5000, &set);
  EXPECT_EQ(1u, set.fd_count);
  // Removing 5000 from the front closes the gap, so 7 moves down to slot 0.
  EXPECT_EQ(7u, set.fd_array[0]);
  // With 7 already held, this offers 101 handles in all. Were FD_SETSIZE 64, 7 and 100 to 162
  // would fill the set and 163 onwards would be ignored.
  for (SOCKET s = 100; s < 200; s++) FD_SET(s, &set);
  EXPECT_EQ(static_cast<u_int>(FD_SETSIZE), set.fd_count);  // full sets ignore further sockets
}

// Socket numbers past any bitmap's end still work in select.
TEST_F(SockTest, SelectServesSocketsWithLargeNumbers) {
  // Descriptors past 1100 need a limit above the usual 1024.
  rlimit files;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &files));
  // A process may raise its soft limit as far as the hard one without privileges. 1200 leaves room
  // above 1100 for the pair and its listener.
  if (files.rlim_cur < 1200 && files.rlim_max >= 1200) {
    files.rlim_cur = 1200;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < 1200) GTEST_SKIP() << "this machine allows only " << files.rlim_cur << " descriptors";
  std::vector<SOCKET> filler;
  SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
  // POSIX hands out the lowest free descriptor, so keeping every filler open drives the numbers
  // up. Once one exceeds 1100, no lower number is free and Pair's sockets must land above it.
  while (true) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, s);
    filler.push_back(s);
    if (s > 1100) break;
  }
  Pair(&client, &server);
  ASSERT_GT(server, 1100u);

  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(server, &readable);
  // A zero timeout makes select poll and return at once. The first argument stays 0 although the
  // descriptors exceed 1100, as Winsock ignores it.
  timeval none{0, 0};
  EXPECT_EQ(0, select(0, &readable, nullptr, nullptr, &none));
  EXPECT_EQ(0u, readable.fd_count);

  ASSERT_EQ(3, send(client, "abc", 3, 0));
  // select left only the ready sockets in the set, here none, so it has to be filled again before
  // the next call.
  FD_ZERO(&readable);
  FD_SET(client, &readable);  // connected, nothing to read
  FD_SET(server, &readable);
  timeval wait{10, 0};
  EXPECT_EQ(1, select(0, &readable, nullptr, nullptr, &wait));
  EXPECT_TRUE(FD_ISSET(server, &readable));
  EXPECT_FALSE(FD_ISSET(client, &readable));
  char buffer[8];
  EXPECT_EQ(3, recv(server, buffer, sizeof buffer, 0));

  for (SOCKET s : filler) closesocket(s);
  closesocket(client);
  closesocket(server);
}

TEST_F(SockTest, ErrorsAreWinsockCodes) {
  fd_set empty;
  FD_ZERO(&empty);
  // Winsock refuses a select with no sockets at all; a plain POSIX select with no timeout would
  // wait here forever.
  EXPECT_EQ(SOCKET_ERROR, select(0, &empty, nullptr, nullptr, nullptr));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());

  EXPECT_EQ(SOCKET_ERROR, send(INVALID_SOCKET, "x", 1, 0));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());

  int freePort;
  {
    // The inner block ends the probe's life before the connect below, which counts on nothing
    // listening on that port any more.
    Relay probe;
    ASSERT_TRUE(probe.Listen(0));
    freePort = probe.ListeningPort();
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(freePort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address));
  EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());

  BOOL on = TRUE;
  EXPECT_EQ(0, setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on));
  // Same socket and same value as the accepted TCP_NODELAY call, so the refusal can only come from
  // the option asked for.
  EXPECT_EQ(SOCKET_ERROR, setsockopt(s, SOL_SOCKET, 0x0004, reinterpret_cast<const char *>(&on), sizeof on));
  EXPECT_EQ(WSAENOPROTOOPT, WSAGetLastError());
  closesocket(s);
}

// A send to a peer that has gone fails; it does not end the process.
TEST_F(SockTest, SendingToAClosedPeerFailsQuietly) {
  SOCKET client, server;
  Pair(&client, &server);
  closesocket(server);
  int result = 0;
  char packet[NET_PACKET_SIZE] = {};
  // The first send may succeed, because it only queues bytes locally; the peer's reset comes back
  // later and makes a following send fail. Hence the repeats, with 100 as the bound.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; i++) result = send(client, packet, sizeof packet, 0);
  EXPECT_EQ(SOCKET_ERROR, result);
  EXPECT_EQ(WSAECONNRESET, WSAGetLastError());
  closesocket(client);
}

// Datagrams keep their bounds and their sender; one longer than the buffer
// fails with WSAEMSGSIZE, as on Windows, and the next one is whole.
TEST_F(SockTest, DatagramsCarryTheirSenderAndTheirBounds) {
  SOCKET a = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), b = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(INVALID_SOCKET, a);
  ASSERT_NE(INVALID_SOCKET, b);
  sockaddr_in at;
  std::memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(a, reinterpret_cast<sockaddr *>(&at), sizeof at));
  // The port in at is still 0, so b gets a port of its own, different from a's.
  ASSERT_EQ(0, bind(b, reinterpret_cast<sockaddr *>(&at), sizeof at));
  sockaddr_in aAt = at, bAt = at;
  int length = sizeof aAt;
  ASSERT_EQ(0, getsockname(a, reinterpret_cast<sockaddr *>(&aAt), &length));
  ASSERT_EQ(0, getsockname(b, reinterpret_cast<sockaddr *>(&bAt), &length));
  // Winsock refuses a second socket on a bound UDP port.
  SOCKET again = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_EQ(SOCKET_ERROR, bind(again, reinterpret_cast<sockaddr *>(&aAt), sizeof aAt));
  EXPECT_EQ(WSAEADDRINUSE, WSAGetLastError());
  closesocket(again);

  ASSERT_EQ(10, sendto(b, "0123456789", 10, 0, reinterpret_cast<sockaddr *>(&aAt), sizeof aAt));
  ASSERT_EQ(3, sendto(b, "abc", 3, 0, reinterpret_cast<sockaddr *>(&aAt), sizeof aAt));
  char buffer[8] = {};
  sockaddr_in from;
  int fromLength = sizeof from;
  // Of the ten bytes four are stored and the other six discarded, so the next read yields "abc"
  // and not "4567".
  EXPECT_EQ(SOCKET_ERROR, recvfrom(a, buffer, 4, 0, reinterpret_cast<sockaddr *>(&from), &fromLength));
  EXPECT_EQ(WSAEMSGSIZE, WSAGetLastError());
  EXPECT_EQ(0, std::memcmp(buffer, "0123", 4));
  // The length is both input and output, so it is set back to the full size before each use.
  fromLength = sizeof from;
  ASSERT_EQ(3, recvfrom(a, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength));
  EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));
  EXPECT_EQ(bAt.sin_port, from.sin_port);
  EXPECT_EQ(bAt.sin_addr.s_addr, from.sin_addr.s_addr);

  // Nothing waiting on a non-blocking socket: WSAEWOULDBLOCK.
  u_long on = 1;
  // Both datagrams have been read, so a blocking read would wait here without end.
  ASSERT_EQ(0, ioctlsocket(a, FIONBIO, &on));
  EXPECT_EQ(SOCKET_ERROR, recvfrom(a, buffer, sizeof buffer, 0, nullptr, nullptr));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());

  // Broadcasts need SO_BROADCAST first (the loopback network's broadcast
  // address: a test's private namespace has no route for 255.255.255.255).
  sockaddr_in everyone = aAt;
  everyone.sin_addr.s_addr = htonl(0x7fffffff);
  EXPECT_EQ(SOCKET_ERROR, sendto(b, "x", 1, 0, reinterpret_cast<sockaddr *>(&everyone), sizeof everyone));
  EXPECT_EQ(WSAEACCES, WSAGetLastError());
  BOOL yes = TRUE;
  EXPECT_EQ(0, setsockopt(b, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&yes), sizeof yes));
  EXPECT_EQ(1, sendto(b, "x", 1, 0, reinterpret_cast<sockaddr *>(&everyone), sizeof everyone));
  // b was never connected, so a send without an address has no destination to fall back on.
  EXPECT_EQ(SOCKET_ERROR, sendto(b, "x", 1, 0, nullptr, 0));
  EXPECT_EQ(WSAEDESTADDRREQ, WSAGetLastError());
  // A datagram type with a stream protocol is refused when the socket is created.
  EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_DGRAM, IPPROTO_TCP));
  EXPECT_EQ(WSAESOCKTNOSUPPORT, WSAGetLastError());
  closesocket(a);
  closesocket(b);
}

TEST_F(SockTest, NamesResolveIntoStorageOfTheCallingThread) {
  hostent *mine = gethostbyname("127.0.0.1");
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(AF_INET, mine->h_addrtype);
  ASSERT_EQ(4, mine->h_length);
  const BYTE loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(loopback, mine->h_addr, 4));
  EXPECT_EQ(nullptr, mine->h_addr_list[1]);

  hostent *theirs = nullptr;
  std::thread other([&] {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    theirs = gethostbyname("10.1.2.3");
    WSACleanup();
  });
  other.join();
  ASSERT_NE(nullptr, theirs);
  // Only the pointers are compared. The other thread has ended, and its storage may have gone with
  // it, so theirs must not be dereferenced.
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(0, std::memcmp(loopback, mine->h_addr, 4));  // untouched by the other thread

  // A DNS label holds at most 63 bytes, so a 70-byte one cannot resolve.
  EXPECT_EQ(nullptr, gethostbyname(std::string(70, 'q').c_str()));
  EXPECT_GE(WSAGetLastError(), WSAHOST_NOT_FOUND);  // a lookup failure, whichever the resolver says
  EXPECT_LE(WSAGetLastError(), WSANO_DATA);

  char name[200];
  ASSERT_EQ(0, gethostname(name, sizeof name));
  EXPECT_GT(std::strlen(name), 0u);
  // One byte has room for the terminator alone, and the name was just shown not to be empty.
  EXPECT_EQ(SOCKET_ERROR, gethostname(name, 1));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
}

}  // namespace
