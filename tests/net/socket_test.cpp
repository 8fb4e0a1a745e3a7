// The network's own sockets (net/socket.h), the same on both systems:
// outcomes of reads, writes and connects as the relay and the client rely
// on them, datagrams' bounds and senders, name lookup and addresses.
#include "net/socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/socket_util.h"
#include "loopback.h"

namespace {

constexpr uint32_t LOOPBACK = 0x7f000001;

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, SocketsStart()); }
  void TearDown() override {
    for (Socket s : open)
      if (s != NO_SOCKET) SocketClose(s);
    SocketsStop();
  }
  Socket Keep(Socket s) {
    open.push_back(s);
    return s;
  }
  // A connected pair through a listener on a free loopback port.
  void Pair(Socket *client, Socket *server) {
    int port = 0;
    Socket listener = Keep(RawPeer::Listen(&port, 4));
    ASSERT_NE(NO_SOCKET, listener);
    *client = Keep(SocketOpen(SOCKET_TCP4));
    ASSERT_TRUE(SocketConnect(*client, IPv4Address(LOOPBACK, port)));
    NetAddress peer, ours;
    *server = Keep(SocketAccept(listener, &peer));
    ASSERT_NE(NO_SOCKET, *server);
    ASSERT_TRUE(SocketLocalAddress(*client, &ours));
    EXPECT_TRUE(SameEndpoint(peer, ours));
  }
  // A loopback port where nothing listens.
  int DeadPort() {
    Socket bound = Keep(SocketOpen(SOCKET_TCP4));
    NetAddress at{};
    EXPECT_TRUE(SocketBind(bound, IPv4Address(LOOPBACK, 0)));
    EXPECT_TRUE(SocketLocalAddress(bound, &at));
    return at.port;
  }
  std::vector<Socket> open;
};

// A non-blocking read with nothing there would block; after the peer's
// orderly close it reads 0; a send to a peer that has gone fails without
// ending the process.
TEST_F(SocketTest, ReadsAndWritesSayWouldBlockClosedAndFailed) {
  Socket client = NO_SOCKET, server = NO_SOCKET;
  ASSERT_NO_FATAL_FAILURE(Pair(&client, &server));
  ASSERT_TRUE(SocketSet(server, SOCKOPT_NON_BLOCKING, true));
  ASSERT_TRUE(SocketSet(server, SOCKOPT_NO_DELAY, true));
  char buffer[16];
  EXPECT_EQ(-1, SocketReceive(server, buffer, sizeof buffer));
  EXPECT_EQ(SOCKERR_WOULD_BLOCK, SocketLastError());

  ASSERT_EQ(3, SocketSend(client, "abc", 3));
  EXPECT_TRUE(RawPeer::Readable(server, WAIT_MS));
  EXPECT_EQ(3, SocketReceive(server, buffer, sizeof buffer));
  SocketShutdown(client, false);
  EXPECT_TRUE(RawPeer::Readable(server, WAIT_MS));
  EXPECT_EQ(0, SocketReceive(server, buffer, sizeof buffer));

  SocketSet(client, SOCKOPT_RESET_ON_CLOSE, true);
  SocketClose(client);
  for (Socket &s : open)
    if (s == client) s = NO_SOCKET;
  int result = 0;
  char packet[512] = {};
  for (int i = 0; i < 100 && result >= 0; i++) result = SocketSend(server, packet, sizeof packet);
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(SocketLastError() == SOCKERR_CONNECTION_RESET || SocketLastError() == 10053)
      << SocketLastError();
}

// A connect that goes on in the background is waited for as writable, and
// its result then tells a link from a refusal (Windows shows a refusal
// apart from writability).
TEST_F(SocketTest, ConnectsWithoutWaitingEndInALinkOrARefusal) {
  int port = 0;
  Socket listener = Keep(RawPeer::Listen(&port));
  ASSERT_NE(NO_SOCKET, listener);
  int dead = DeadPort();
  for (int target : {port, dead}) {
    Socket s = Keep(SocketOpen(SOCKET_TCP4));
    ASSERT_TRUE(SocketSet(s, SOCKOPT_NON_BLOCKING, true));
    int result = SocketConnect(s, IPv4Address(LOOPBACK, target)) ? 0 : SocketLastError();
    if (result == SOCKERR_WOULD_BLOCK) {
      SocketWait wait{s, false, true, false};
      ASSERT_EQ(1, SocketPoll(&wait, 1, WAIT_MS));
      EXPECT_TRUE(wait.ready);
      result = SocketConnectResult(s);
    }
    EXPECT_EQ(target == port ? 0 : static_cast<int>(SOCKERR_REFUSED), result) << target;
  }
  Socket blocking = Keep(SocketOpen(SOCKET_TCP4));
  EXPECT_FALSE(SocketConnect(blocking, IPv4Address(LOOPBACK, dead)));
  EXPECT_EQ(SOCKERR_REFUSED, SocketLastError());
  // Nothing ready: the wait ends at its limit.
  SocketWait idle{listener, true, false, false};
  Socket accepted = Keep(SocketAccept(listener, nullptr));
  ASSERT_NE(NO_SOCKET, accepted);
  EXPECT_EQ(0, SocketPoll(&idle, 1, 10));
  EXPECT_FALSE(idle.ready);
}

// Datagrams keep their bounds and their sender; one longer than the buffer
// fills it and fails, and the next one is whole. A UDP port is one
// socket's alone.
TEST_F(SocketTest, DatagramsCarryTheirSenderAndTheirBounds) {
  Socket a = Keep(SocketOpen(SOCKET_UDP4)), b = Keep(SocketOpen(SOCKET_UDP4));
  ASSERT_TRUE(SocketBind(a, IPv4Address(LOOPBACK, 0)));
  ASSERT_TRUE(SocketBind(b, IPv4Address(LOOPBACK, 0)));
  NetAddress aAt, bAt;
  ASSERT_TRUE(SocketLocalAddress(a, &aAt));
  ASSERT_TRUE(SocketLocalAddress(b, &bAt));
  Socket again = Keep(SocketOpen(SOCKET_UDP4));
  EXPECT_FALSE(SocketBind(again, aAt));
  EXPECT_EQ(SOCKERR_ADDRESS_IN_USE, SocketLastError());

  ASSERT_EQ(10, SocketSendTo(b, "0123456789", 10, aAt));
  ASSERT_EQ(3, SocketSendTo(b, "abc", 3, aAt));
  char buffer[8] = {};
  ASSERT_TRUE(RawPeer::Readable(a, WAIT_MS));
  EXPECT_EQ(-1, SocketReceiveFrom(a, buffer, 4, nullptr));
  EXPECT_EQ(SOCKERR_MESSAGE_SIZE, SocketLastError());
  EXPECT_EQ(0, std::memcmp(buffer, "0123", 4));
  NetAddress from{};
  ASSERT_TRUE(RawPeer::Readable(a, WAIT_MS));
  ASSERT_EQ(3, SocketReceiveFrom(a, buffer, sizeof buffer, &from));
  EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));
  EXPECT_TRUE(SameEndpoint(from, bAt));
  EXPECT_EQ(LOOPBACK, IPv4Of(from));

  ASSERT_TRUE(SocketSet(a, SOCKOPT_NON_BLOCKING, true));
  EXPECT_EQ(-1, SocketReceiveFrom(a, buffer, sizeof buffer, nullptr));
  EXPECT_EQ(SOCKERR_WOULD_BLOCK, SocketLastError());
  EXPECT_TRUE(SocketSet(b, SOCKOPT_BROADCAST, true));
}

TEST_F(SocketTest, NamesResolveToAddressesOfEitherFamily) {
  NetAddress found[4];
  ASSERT_EQ(1, SocketResolve("127.0.0.1", 8899, true, found, 4));
  EXPECT_TRUE(IsIPv4(found[0]));
  EXPECT_EQ(LOOPBACK, IPv4Of(found[0]));
  EXPECT_EQ(8899, found[0].port);
  if (RawPeer::HasIPv6Loopback()) {
    ASSERT_EQ(1, SocketResolve("::1", 80, false, found, 4));
    EXPECT_FALSE(IsIPv4(found[0]));
    EXPECT_EQ(1, found[0].ip[15]);
  }
  EXPECT_EQ(0, SocketResolve("::1", 80, true, found, 4)) << "IPv4 alone was asked for";
  // A label longer than 63 bytes is refused without asking any server.
  EXPECT_EQ(0, SocketResolve(std::string(70, 'q').c_str(), 80, false, found, 4));
  EXPECT_GE(SocketLastError(), SOCKERR_HOST_NOT_FOUND);
  EXPECT_LE(SocketLastError(), SOCKERR_HOST_NOT_FOUND + 3);

  char name[256];
  EXPECT_TRUE(SocketHostName(name, sizeof name));
  EXPECT_GT(std::strlen(name), 0u);
}

TEST(NetAddressText, IsWhatAPlayerWouldType) {
  struct Case {
    const char *want;
    uint8_t ip[16];
    int port;
  } cases[] = {
      {"10.0.0.7:8899", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 7}, 8899},
      {"[::1]:80", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 80},
      {"[2001:db8::1:0:0:1]:1", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 1},
      {"[fe80::]:65535", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 65535},
  };
  for (const Case &c : cases) {
    NetAddress a = IPv6Any(c.port);
    std::memcpy(a.ip, c.ip, 16);
    char text[64];
    FormatAddress(text, sizeof text, a);
    EXPECT_STREQ(c.want, text);
  }
  EXPECT_TRUE(SameEndpoint(IPv4Address(0x0a000007, 8899), IPv4Address(0x0a000007, 8899)));
  EXPECT_FALSE(SameEndpoint(IPv4Address(0x0a000007, 8899), IPv4Address(0x0a000007, 8898)));
}

}  // namespace
