// A relay that serves many games by room name, and the limits that keep any
// relay serving its games whatever connects to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loopback.h"
#include "net/address.h"
#include "net/client.h"
#include "net/relay.h"
#include "net/relay_probe.h"

namespace {

TEST(GameAddress, SplitsHostPortAndRoom) {
  struct Case {
    const char *typed;
    bool ok;
    const char *host;
    int port;
    const char *room;
  } cases[] = {
      {"192.168.0.1", true, "192.168.0.1", 8899, ""},
      {"  relay.example.org:9000/friday ", true, "relay.example.org", 9000, "friday"},
      {"relay.example.org/friday", true, "relay.example.org", 8899, "friday"},
      {"host/", true, "host", 8899, ""},
      {"host:1", true, "host", 1, ""},
      {"host:65535/房间", true, "host", 65535, "房间"},
      {"[::1]:8900/room", true, "::1", 8900, "room"},
      {"[2001:db8::7]", true, "2001:db8::7", 8899, ""},
      {"[::1]/friday", true, "::1", 8899, "friday"},
      {"fe80::1", true, "fe80::1", 8899, ""},  // no brackets: every colon is the address's
      {"[::1", false, "", 0, ""},
      {"[]:8899", false, "", 0, ""},
      {"[::1]8899", false, "", 0, ""},
      {"[::1]:", false, "", 0, ""},
      {"[::1]:70000", false, "", 0, ""},
      {"", false, "", 0, ""},
      {"   ", false, "", 0, ""},
      {":9000", false, "", 0, ""},
      {"host:", false, "", 0, ""},
      {"host:0", false, "", 0, ""},
      {"host:65536", false, "", 0, ""},
      {"host:99999999999999999999", false, "", 0, ""},
      {"host:12a", false, "", 0, ""},
      {"host/a b", false, "", 0, ""},
      {"host/a/b", false, "", 0, ""},
      {"host/0123456789012345678901234567890123456789012345678901234567890123", true, "host", 8899,
       "0123456789012345678901234567890123456789012345678901234567890123"},
      {"host/01234567890123456789012345678901234567890123456789012345678901234", false, "", 0, ""},
      {"my host", false, "", 0, ""},
  };
  for (const Case &c : cases) {
    GameAddress address;
    std::strcpy(address.host, "unchanged");
    ASSERT_EQ(c.ok, ParseGameAddress(c.typed, GAME_PORT, &address)) << c.typed;
    if (!c.ok) {
      EXPECT_STREQ("unchanged", address.host) << c.typed;
      continue;
    }
    EXPECT_STREQ(c.host, address.host) << c.typed;
    EXPECT_EQ(c.port, address.port) << c.typed;
    EXPECT_STREQ(c.room, address.room) << c.typed;
  }
}

class RoomsTest : public ::testing::Test {
 protected:
  void Start(RelayLimits limits) {
    relay.SetLimits(limits);
    ASSERT_TRUE(relay.Listen(0));
    port = relay.ListeningPort();
  }
  static RelayLimits ManyGames() {
    RelayLimits limits = GameRelayLimits();
    limits.rooms = true;
    limits.maxGames = 10;
    limits.maxConnections = 100;
    return limits;
  }
  // Connects, names the room (none for ""), says hello and reads what the
  // hello brings back; false if the relay let the connection go instead.
  bool Enter(RawPeer &peer, const char *room, int helloType, const char *text) {
    if (!peer.Connect(port)) return false;
    if (*room && !peer.Send(PKT_JOIN_ROOM, room)) return false;
    if (!peer.Send(helloType, text)) return false;
    NetPacket packet;
    if (helloType != PKT_HOST_HELLO && (!peer.Receive(&packet) || packet.type != PKT_HISTORY)) return false;
    return peer.ReceiveType(PKT_TEXT, &packet) && std::strcmp(packet.data, text) == 0;
  }
  // The refusal text the relay sends before it lets the connection go.
  static std::string Refusal(RawPeer &peer) {
    NetPacket packet;
    std::string text;
    if (peer.Receive(&packet) && packet.type == PKT_TEXT) text = packet.data;
    if (!peer.WaitClosed()) return "(still open) " + text;
    return text;
  }

  Relay relay;
  int port = 0;
};

// One machine holds no more connections and games than its share; another
// machine (127.0.0.2 here) is served all the same, and a connection that
// goes makes room for the next.
TEST_F(RoomsTest, OneAddressCannotLockOthersOut) {
  RelayLimits limits = ManyGames();
  limits.maxAddressConnections = 4;
  limits.maxAddressGames = 2;
  Start(limits);
  RawPeer a, b, c, d, e, other;
  ASSERT_TRUE(Enter(a, "one", PKT_HOST_HELLO, "host one"));
  ASSERT_TRUE(Enter(b, "two", PKT_HOST_HELLO, "host two"));
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(c.Send(PKT_JOIN_ROOM, "three"));
  EXPECT_NE(std::string::npos, Refusal(c).find("来自同一地址的游戏已满")) << "a third game";
  ASSERT_TRUE(Enter(d, "one", PKT_WATCHER_HELLO, "watcher of one")) << "a game it is in already";
  RawPeer holder1, holder2;
  ASSERT_TRUE(holder1.Connect(port));
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 4; }));
  ASSERT_TRUE(e.Connect(port));
  EXPECT_NE(std::string::npos, Refusal(e).find("来自同一地址的连接已满")) << "a fifth connection";
  if (other.Connect(port, 0x7f000002)) {
    ASSERT_TRUE(other.Send(PKT_JOIN_ROOM, "three"));
    ASSERT_TRUE(other.Send(PKT_HOST_HELLO, "host three"));
    NetPacket packet;
    ASSERT_TRUE(other.ReceiveType(PKT_TEXT, &packet)) << "another machine is served";
    EXPECT_STREQ("host three", packet.data);
  }
  holder1.Close();
  ASSERT_TRUE(WaitUntil(
      [&] { return RelayProbe(relay).PeerCount() == (other.ended || other.s == NO_SOCKET ? 3 : 4); }));
  ASSERT_TRUE(holder2.Connect(port));
  ASSERT_TRUE(holder2.Send(PKT_JOIN_ROOM, "two"));
  ASSERT_TRUE(holder2.Send(PKT_WATCHER_HELLO, "watcher of two"));
  NetPacket packet;
  ASSERT_TRUE(holder2.ReceiveType(PKT_TEXT, &packet)) << "room again once one went";
}

// The room name is what keeps strangers out, so one nobody can guess (64
// bytes, a UUID and more) is as good a room as any; one byte more is not.
TEST_F(RoomsTest, ALongUnguessableRoomNameIsARoom) {
  Start(ManyGames());
  const char *room = "c9f2d7a4-5b1e-4f3a-9d8c-7e6b5a4c3d2e-Kq8Zx1Vw7Ls3Pn5Rt9Ym2Hb4Jd6";
  ASSERT_EQ(ROOM_NAME_MAX, static_cast<int>(std::strlen(room)));
  RawPeer host, guest, tooLong;
  ASSERT_TRUE(Enter(host, room, PKT_HOST_HELLO, "host"));
  ASSERT_TRUE(Enter(guest, room, PKT_GUEST_HELLO, "guest"));
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 3, 4));
  NetPacket packet;
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(4, packet.y);
  ASSERT_TRUE(tooLong.Connect(port));
  ASSERT_TRUE(tooLong.Send(PKT_JOIN_ROOM, (std::string(room) + "x").c_str()));
  EXPECT_NE(std::string::npos, Refusal(tooLong).find("64"));
}

TEST_F(RoomsTest, GamesInDifferentRoomsNeverMeet) {
  Start(ManyGames());
  RawPeer hostA, guestA, hostB, guestB, hostDefault;
  ASSERT_TRUE(Enter(hostA, "a", PKT_HOST_HELLO, "host a"));
  ASSERT_TRUE(Enter(hostB, "b", PKT_HOST_HELLO, "host b"));  // a second host, in its own room
  ASSERT_TRUE(Enter(hostDefault, "", PKT_HOST_HELLO, "host of the default room"));
  ASSERT_TRUE(Enter(guestA, "a", PKT_GUEST_HELLO, "guest a"));
  ASSERT_TRUE(Enter(guestB, "b", PKT_GUEST_HELLO, "guest b"));
  EXPECT_EQ(3, RelayProbe(relay).GameCount());

  ASSERT_TRUE(hostA.Send(PKT_MOVE, "", 1, 1));
  ASSERT_TRUE(hostB.Send(PKT_MOVE, "", 2, 2));
  NetPacket packet;
  ASSERT_TRUE(guestA.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(1, packet.x);
  ASSERT_TRUE(guestB.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(2, packet.x);
  ASSERT_TRUE(hostA.Send(PKT_TEXT, "only a"));
  ASSERT_TRUE(guestA.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("only a", packet.data);
  // Nothing of room a reached room b or the default room: the next thing
  // each hears is its own marker.
  for (RawPeer *peer : {&guestB, &hostDefault}) {
    ASSERT_TRUE(peer->Send(PKT_TEXT, "marker"));
    ASSERT_TRUE(peer->Receive(&packet));
    EXPECT_STREQ("marker", packet.data);
  }
  RelayState a, b;
  ASSERT_TRUE(RelayProbe(relay).CopyRoomState("a", &a));
  ASSERT_TRUE(RelayProbe(relay).CopyRoomState("b", &b));
  EXPECT_EQ(1, a.moveCount);
  EXPECT_EQ(1, a.moves[0][0]);
  EXPECT_EQ(2, b.moves[0][0]);

  // A room whose connections have all gone is forgotten.
  hostB.Close();
  guestB.Close();
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).GameCount() == 2; }));
  EXPECT_FALSE(RelayProbe(relay).CopyRoomState("b", &b));
}

TEST_F(RoomsTest, EveryLimitIsAnsweredWithAReason) {
  RelayLimits limits = ManyGames();
  limits.maxGames = 2;
  limits.maxGameConnections = 3;
  limits.maxConnections = 6;
  Start(limits);
  RawPeer a1, a2, a3, b1;
  ASSERT_TRUE(Enter(a1, "a", PKT_HOST_HELLO, "a1"));
  ASSERT_TRUE(Enter(a2, "a", PKT_GUEST_HELLO, "a2"));
  ASSERT_TRUE(Enter(a3, "a", PKT_WATCHER_HELLO, "a3"));
  ASSERT_TRUE(Enter(b1, "b", PKT_HOST_HELLO, "b1"));

  RawPeer fourth, thirdGame, badRoom;
  ASSERT_TRUE(fourth.Connect(port));
  ASSERT_TRUE(fourth.Send(PKT_JOIN_ROOM, "a"));
  EXPECT_EQ("这局游戏的观战者已满，请稍后再试。", Refusal(fourth));
  ASSERT_TRUE(thirdGame.Connect(port));
  ASSERT_TRUE(thirdGame.Send(PKT_JOIN_ROOM, "c"));
  EXPECT_EQ("服务器上同时进行的游戏已满，请稍后再试。", Refusal(thirdGame));
  ASSERT_TRUE(badRoom.Connect(port));
  NetPacket packet;
  std::memset(&packet, 0, sizeof packet);
  packet.type = PKT_JOIN_ROOM;
  std::memset(packet.data, 'r', sizeof packet.data);  // too long, and unended
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&packet, wire);
  ASSERT_TRUE(badRoom.SendBytes(wire, NET_PACKET_SIZE));
  EXPECT_EQ(0u, Refusal(badRoom).rfind("房间名无效", 0));

  // Six connections in all: two more fit, the seventh is told at once.
  RawPeer b2, b3, over;
  ASSERT_TRUE(Enter(b2, "b", PKT_GUEST_HELLO, "b2"));
  ASSERT_TRUE(Enter(b3, "b", PKT_WATCHER_HELLO, "b3"));
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 6; }));
  ASSERT_TRUE(over.Connect(port));
  EXPECT_EQ("服务器的连接已满，请稍后再试。", Refusal(over));

  // The games went on.
  ASSERT_TRUE(a1.Send(PKT_MOVE, "", 7, 7));
  ASSERT_TRUE(a3.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(7, packet.x);
}

TEST_F(RoomsTest, TheGamesOwnRelayHasNoRooms) {
  Start(GameRelayLimits());
  RawPeer host, roomed;
  ASSERT_TRUE(Enter(host, "", PKT_HOST_HELLO, "host"));
  ASSERT_TRUE(roomed.Connect(port));
  ASSERT_TRUE(roomed.Send(PKT_JOIN_ROOM, "a"));
  EXPECT_EQ("这台主机只开一局游戏，地址中不能带房间名。", Refusal(roomed));
}

// Connections that say nothing, or only part of a packet, are let go after
// a few seconds (here shortened); so are connections nothing passes for
// the idle time. Texts count only from those who said hello, and a
// watcher's hello reaches the players and itself, not every watcher.
TEST_F(RoomsTest, SilentAndIdleConnectionsAreLetGoAndStrangersCannotTalk) {
  RelayLimits limits = ManyGames();
  limits.helloMs = 300;
  limits.idleMs = 1500;
  Start(limits);
  RawPeer host, watcher1, watcher2, silent, half;
  ASSERT_TRUE(Enter(host, "", PKT_HOST_HELLO, "host"));
  ASSERT_TRUE(silent.Connect(port));
  ASSERT_TRUE(half.Connect(port));
  BYTE some[100] = {};
  ASSERT_TRUE(half.SendBytes(some, sizeof some));
  ASSERT_TRUE(silent.Send(PKT_TEXT, "服务器离开，服务器名称是: fake"));
  ASSERT_TRUE(Enter(watcher1, "", PKT_WATCHER_HELLO, "watcher one"));
  ASSERT_TRUE(Enter(watcher2, "", PKT_WATCHER_HELLO, "watcher two"));
  EXPECT_EQ("连接后没有及时说明身份，连接已关闭。", Refusal(silent));
  EXPECT_EQ("连接后没有及时说明身份，连接已关闭。", Refusal(half));
  NetPacket packet;
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("watcher one", packet.data);
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("watcher two", packet.data);
  // watcher one heard neither the fake notice nor watcher two's hello.
  ASSERT_TRUE(host.Send(PKT_TEXT, "after"));
  ASSERT_TRUE(watcher1.Receive(&packet));
  EXPECT_STREQ("after", packet.data);

  // Then nothing passes: all of them are let go.
  for (RawPeer *peer : {&host, &watcher1, &watcher2}) {
    std::string text;
    while (peer->Receive(&packet, 10000)) text = packet.data;
    EXPECT_TRUE(peer->ended);
    EXPECT_EQ("长时间没有动静，连接已关闭。", text);
  }
}

}  // namespace
