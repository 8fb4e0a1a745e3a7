// The relay and the client over loopback: a real relay, raw peers and the
// game's clients.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <string>
#include <thread>

#include "loopback.h"
#include "net/client.h"
#include "net/relay.h"
#include "net/relay_probe.h"

Inbox inboxes[4];

namespace {

const char *const HOST_TEXT = "服务器创建成功, 服务器名称是:hostbox ";
const char *const GUEST_TEXT = "客户成功连接,客户机名称是:guestbox ";
const char *const WATCHER_TEXT = "观战者连接成功,观战者机器名称是 watchbox ";
const char *const LINK_LOST_TEXT = "网络连接错误，网络连接关闭!!!";

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Inbox &inbox : inboxes) inbox.Clear();
    ASSERT_TRUE(relay.Listen(0));
    port = relay.ListeningPort();
    ASSERT_NE(0, port);
  }

  // Connects and says hello; a guest or watcher is first given the
  // history, then everyone (itself included) its hello as text.
  void Join(RawPeer &peer, int helloType, const char *text, NetPacket *history = nullptr) {
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Send(helloType, text));
    NetPacket packet;
    if (helloType != PKT_HOST_HELLO) {
      ASSERT_TRUE(peer.Receive(&packet));
      ASSERT_EQ(PKT_HISTORY, packet.type);
      if (history) *history = packet;
      if (State().hostSocket == NO_CONNECTION) {  // it is told that it waits for one
        ASSERT_TRUE(peer.Receive(&packet));
        ASSERT_EQ(PKT_NO_HOST_YET, packet.type);
      }
    }
    ExpectText(peer, text);
  }

  static void ExpectText(RawPeer &peer, const char *text) {
    NetPacket packet;
    ASSERT_TRUE(peer.Receive(&packet)) << "waiting for " << text;
    EXPECT_EQ(PKT_TEXT, packet.type) << "waiting for " << text;
    EXPECT_STREQ(text, packet.data);
  }

  static void ExpectMove(RawPeer &peer, int type, int x, int y) {
    NetPacket packet;
    ASSERT_TRUE(peer.Receive(&packet));
    EXPECT_EQ(type, packet.type);
    if (type == PKT_MOVE) {
      EXPECT_EQ(x, packet.x);
      EXPECT_EQ(y, packet.y);
    }
  }

  RelayState State() {
    RelayState state;
    RelayProbe(relay).CopyRoomState("", &state);
    return state;
  }

  Relay relay;
  int port = 0;
};

TEST_F(RelayTest, PlayersAndWatchersPlayAndChatThroughTheRelay) {
  RawPeer host, guest, watcher;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  ExpectMove(host, PKT_MOVE, 7, 7);

  NetPacket history;
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT, &history);
  EXPECT_EQ(1, history.x);
  EXPECT_EQ(1, history.y);
  EXPECT_EQ(7, history.data[0]);
  EXPECT_EQ(7, history.data[1]);
  ExpectText(host, GUEST_TEXT);

  Join(watcher, PKT_WATCHER_HELLO, WATCHER_TEXT, &history);
  EXPECT_EQ(1, history.x);
  ExpectText(host, WATCHER_TEXT);
  ExpectText(guest, WATCHER_TEXT);

  // Dropped packets reach nobody: the marker behind them arrives first.
  ASSERT_TRUE(watcher.Send(PKT_MOVE, "", 3, 3));
  ASSERT_TRUE(host.Send(PKT_UNDO));            // only the player to move may take back
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 8, 8));  // not the host's turn
  ASSERT_TRUE(watcher.Send(PKT_TEXT, "marker one"));
  for (RawPeer *peer : {&host, &guest, &watcher}) ExpectText(*peer, "marker one");

  ASSERT_TRUE(guest.Send(PKT_MOVE, "", 8, 8));
  for (RawPeer *peer : {&host, &guest, &watcher}) ExpectMove(*peer, PKT_MOVE, 8, 8);
  ASSERT_TRUE(host.Send(PKT_UNDO));
  for (RawPeer *peer : {&host, &guest, &watcher}) ExpectMove(*peer, PKT_UNDO, 0, 0);
  EXPECT_EQ(1, State().moveCount);

  // The end of a game that has not ended changes nothing and reaches
  // nobody: the guest is still to move.
  ASSERT_TRUE(host.Send(PKT_GAME_OVER));
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 0, 0));
  ASSERT_TRUE(host.Send(PKT_TEXT, "marker two"));
  for (RawPeer *peer : {&host, &guest, &watcher}) ExpectText(*peer, "marker two");
  ASSERT_TRUE(guest.Send(PKT_MOVE, "", 0, 1));
  for (RawPeer *peer : {&host, &guest, &watcher}) ExpectMove(*peer, PKT_MOVE, 0, 1);
  RelayState state = State();
  EXPECT_EQ(2, state.moveCount);
  EXPECT_EQ(0, state.moves[1][0]);
  EXPECT_EQ(1, state.moves[1][1]);
}

// A hosting game's relay keeps the host seat for the game's own client: a
// stranger who says a host hello first (before the client has even
// connected), or afterwards over a second connection from the same
// machine, is refused, and the host's client gets the seat.
TEST(HostSeat, TheHostingGamesOwnClientGetsTheHostSeatAndNobodyElse) {
  for (Inbox &inbox : inboxes) inbox.Clear();
  Relay relay;
  Client client(ToInbox<0>);
  RelayLimits limits = GameRelayLimits();
  limits.hostSeatKept = true;
  relay.SetLimits(limits);
  ASSERT_TRUE(relay.Listen(0));
  int port = relay.ListeningPort();

  RawPeer early;
  ASSERT_TRUE(early.Connect(port));
  ASSERT_TRUE(early.Send(PKT_HOST_HELLO, "stranger first "));
  EXPECT_TRUE(early.WaitClosed());

  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  ASSERT_TRUE(relay.KeepHostSeatFor(client));
  RawPeer late;
  ASSERT_TRUE(late.Connect(port));
  ASSERT_TRUE(late.Send(PKT_HOST_HELLO, "stranger later "));
  EXPECT_TRUE(late.WaitClosed());

  NetPacket hello;
  MakeTextPacket(&hello, PKT_HOST_HELLO, HOST_TEXT);
  client.SendPacket(&hello);
  ASSERT_TRUE(inboxes[0].WaitCount(1));
  EXPECT_EQ(PKT_TEXT, inboxes[0].At(0).type);
  EXPECT_STREQ(HOST_TEXT, inboxes[0].At(0).data);
  RelayState state;
  RelayProbe(relay).CopyRoomState("", &state);
  EXPECT_NE(NO_CONNECTION, state.hostSocket);
  RawPeer guest;
  ASSERT_TRUE(guest.Connect(port));
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, GUEST_TEXT));
  NetPacket packet;
  ASSERT_TRUE(guest.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ(GUEST_TEXT, packet.data) << "the guest plays the game's own host";
  client.Close();
  relay.Close();
}

// Nothing is forwarded to a connection before its hello, so a joining peer
// learns of each move exactly once, from its history.
TEST_F(RelayTest, ANewConnectionHearsNothingBeforeItsHistory) {
  RawPeer host, late;
  ASSERT_TRUE(late.Connect(port));
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 4, 5));
  ExpectMove(host, PKT_MOVE, 4, 5);
  ASSERT_TRUE(host.Send(PKT_TEXT, "chat before the hello"));
  ExpectText(host, "chat before the hello");

  ASSERT_TRUE(late.Send(PKT_WATCHER_HELLO, WATCHER_TEXT));
  NetPacket packet;
  ASSERT_TRUE(late.Receive(&packet));
  ASSERT_EQ(PKT_HISTORY, packet.type);
  EXPECT_EQ(1, packet.x);
  EXPECT_EQ(4, packet.data[0]);
  EXPECT_EQ(5, packet.data[1]);
  ExpectText(late, WATCHER_TEXT);
}

TEST_F(RelayTest, ASecondHostOrGuestIsRefusedAndNothingElseChanges) {
  RawPeer host, guest;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  ExpectText(host, GUEST_TEXT);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 1, 1));
  for (RawPeer *peer : {&host, &guest}) ExpectMove(*peer, PKT_MOVE, 1, 1);
  RelayState before = State();

  for (int type : {PKT_HOST_HELLO, PKT_GUEST_HELLO}) {
    RawPeer intruder;
    ASSERT_TRUE(intruder.Connect(port));
    ASSERT_TRUE(intruder.Send(type, "me too"));
    ASSERT_TRUE(intruder.Send(PKT_TEXT, "sent after the refused hello"));
    EXPECT_TRUE(intruder.WaitClosed()) << "type " << type;
    NetPacket packet;
    EXPECT_FALSE(intruder.Next(&packet)) << "type " << type;
  }
  ASSERT_TRUE(host.Send(PKT_TEXT, "still here"));
  for (RawPeer *peer : {&host, &guest}) ExpectText(*peer, "still here");
  RelayState after = State();
  EXPECT_EQ(before.hostSocket, after.hostSocket);
  EXPECT_EQ(before.guestSocket, after.guestSocket);
  EXPECT_EQ(before.moveCount, after.moveCount);
  EXPECT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 2; }));
}

TEST_F(RelayTest, WholePacketsSurviveSplitAndJoinedReads) {
  RawPeer host, guest;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  ExpectText(host, GUEST_TEXT);

  BYTE wire[3][NET_PACKET_SIZE];
  const char *texts[3] = {"first", "second", "third"};
  for (int i = 0; i < 3; i++) {
    NetPacket packet;
    MakeTextPacket(&packet, PKT_TEXT, texts[i]);
    EncodePacket(&packet, wire[i]);
  }
  // One packet in three pieces; the pauses only make separate reads likely.
  ASSERT_TRUE(host.SendBytes(wire[0], 1));
  Sleep(20);
  ASSERT_TRUE(host.SendBytes(wire[0] + 1, 300));
  Sleep(20);
  ASSERT_TRUE(host.SendBytes(wire[0] + 301, NET_PACKET_SIZE - 301));
  // Two and a half packets in one send, then the rest.
  BYTE joined[2 * NET_PACKET_SIZE + 256];
  std::memcpy(joined, wire[1], NET_PACKET_SIZE);
  std::memcpy(joined + NET_PACKET_SIZE, wire[2], NET_PACKET_SIZE);
  NetPacket move;
  MakeTextPacket(&move, PKT_MOVE, "");
  move.x = 9;
  move.y = 10;
  BYTE moveWire[NET_PACKET_SIZE];
  EncodePacket(&move, moveWire);
  std::memcpy(joined + 2 * NET_PACKET_SIZE, moveWire, 256);
  ASSERT_TRUE(host.SendBytes(joined, sizeof joined));
  Sleep(20);
  ASSERT_TRUE(host.SendBytes(moveWire + 256, NET_PACKET_SIZE - 256));

  for (RawPeer *peer : {&host, &guest}) {
    for (const char *text : texts) ExpectText(*peer, text);
    ExpectMove(*peer, PKT_MOVE, 9, 10);
  }
}

TEST_F(RelayTest, AGuestLeavesAndANewGuestTakesOverTheGame) {
  RawPeer host;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  {
    RawPeer guest;
    Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
    ExpectText(host, GUEST_TEXT);
    const int moves[3][2] = {{7, 7}, {7, 8}, {8, 8}};
    for (int i = 0; i < 3; i++) {
      RawPeer &mover = i % 2 ? guest : host;
      ASSERT_TRUE(mover.Send(PKT_MOVE, "", moves[i][0], moves[i][1]));
      for (RawPeer *peer : {&host, &guest}) ExpectMove(*peer, PKT_MOVE, moves[i][0], moves[i][1]);
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return State().guestSocket == NO_CONNECTION; }));

  RawPeer next;
  NetPacket history;
  Join(next, PKT_GUEST_HELLO, "next guest", &history);
  ExpectText(host, "next guest");
  ASSERT_EQ(3, history.x);
  EXPECT_EQ(7, history.data[2]);
  EXPECT_EQ(8, history.data[3]);
  ASSERT_TRUE(next.Send(PKT_MOVE, "", 0, 14));
  for (RawPeer *peer : {&host, &next}) ExpectMove(*peer, PKT_MOVE, 0, 14);
}

// The game's client finds the relay by an IPv6 address as well, and plays
// with a guest that came over IPv4.
TEST_F(RelayTest, TheGamesClientReachesTheRelayOverIPv6) {
  if (!RawPeer::HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  Client hostClient(ToInbox<0>);
  ASSERT_TRUE(hostClient.Connect("::1", port)) << StatusOf(hostClient);
  NetPacket hello;
  MakeTextPacket(&hello, PKT_HOST_HELLO, HOST_TEXT);
  hostClient.SendPacket(&hello);
  ASSERT_TRUE(inboxes[0].WaitCount(1));
  RawPeer guest;
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  NetPacket move;
  MakeTextPacket(&move, PKT_MOVE, "");
  move.x = 5;
  move.y = 6;
  hostClient.SendPacket(&move);
  ExpectMove(guest, PKT_MOVE, 5, 6);
  hostClient.Stop();
}

// The host's own client sends its leave notice, stops, and the relay
// closes: the notice still reaches everyone, the host's client last of all,
// and then every link ends.
TEST_F(RelayTest, CloseRelaysWhatHadArrivedThenEndsEveryLink) {
  Client hostClient(ToInbox<0>);
  ASSERT_TRUE(hostClient.Connect("127.0.0.1", port));
  NetPacket hello;
  MakeTextPacket(&hello, PKT_HOST_HELLO, HOST_TEXT);
  hostClient.SendPacket(&hello);
  ASSERT_TRUE(inboxes[0].WaitCount(1));
  RawPeer guest, watcher;
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  Join(watcher, PKT_WATCHER_HELLO, WATCHER_TEXT);
  ExpectText(guest, WATCHER_TEXT);
  ASSERT_TRUE(inboxes[0].WaitCount(3));

  NetPacket notice;
  MakeTextPacket(&notice, PKT_TEXT, "服务器离开，服务器名称是: hostbox");
  hostClient.SendPacket(&notice);
  hostClient.Stop();
  relay.Close();

  for (RawPeer *peer : {&guest, &watcher}) {
    ExpectText(*peer, notice.data);
    EXPECT_TRUE(peer->WaitClosed());
  }
  ASSERT_TRUE(inboxes[0].WaitCount(4));
  EXPECT_EQ(PKT_TEXT, inboxes[0].At(3).type);
  EXPECT_STREQ(notice.data, inboxes[0].At(3).data);
  EXPECT_FALSE(relay.IsActive());
  EXPECT_EQ(0, RelayProbe(relay).PeerCount());
  EXPECT_EQ(0u, StatusOf(relay).rfind("accept(sock) failed", 0)) << StatusOf(relay);

  // The next game starts from nothing.
  ASSERT_TRUE(relay.Listen(0));
  port = relay.ListeningPort();
  RelayState state = State();
  EXPECT_EQ(0, state.moveCount);
  EXPECT_EQ(NO_CONNECTION, state.hostSocket);
  EXPECT_EQ(NO_CONNECTION, state.guestSocket);
  RawPeer newHost;
  Join(newHost, PKT_HOST_HELLO, HOST_TEXT);
}

TEST_F(RelayTest, AClientHearsOfItsLostLinkExactlyOnce) {
  Client client(ToInbox<1>);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  EXPECT_TRUE(client.IsActive());
  NetPacket hello;
  MakeTextPacket(&hello, PKT_WATCHER_HELLO, WATCHER_TEXT);
  client.SendPacket(&hello);
  // No host has come: the watcher is told so between its history and hello.
  ASSERT_TRUE(inboxes[1].WaitCount(3));
  EXPECT_EQ(PKT_HISTORY, inboxes[1].At(0).type);
  EXPECT_EQ(PKT_NO_HOST_YET, inboxes[1].At(1).type);
  EXPECT_EQ(PKT_TEXT, inboxes[1].At(2).type);

  relay.Close();
  ASSERT_TRUE(inboxes[1].WaitCount(4));
  NetPacket lost = inboxes[1].At(3);
  EXPECT_EQ(PKT_LINK_LOST, lost.type);
  EXPECT_STREQ(LINK_LOST_TEXT, lost.data);
  EXPECT_EQ(NET_PACKET_SIZE, inboxes[1].lengths.at(3));

  // The old reader has ended: a new link brings only its own packets.
  ASSERT_TRUE(relay.Listen(0));
  ASSERT_TRUE(client.Connect("127.0.0.1", relay.ListeningPort()));
  client.SendPacket(&hello);
  ASSERT_TRUE(inboxes[1].WaitCount(7));
  EXPECT_EQ(PKT_HISTORY, inboxes[1].At(4).type);
  EXPECT_EQ(PKT_NO_HOST_YET, inboxes[1].At(5).type);
  EXPECT_EQ(PKT_TEXT, inboxes[1].At(6).type);
  EXPECT_EQ(7u, inboxes[1].Count());
}

TEST_F(RelayTest, AfterStopTheClientDeliversOneMorePacketAndLetsGo) {
  RawPeer host;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Client client(ToInbox<2>);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  NetPacket hello;
  MakeTextPacket(&hello, PKT_WATCHER_HELLO, WATCHER_TEXT);
  client.SendPacket(&hello);
  ExpectText(host, WATCHER_TEXT);
  ASSERT_TRUE(inboxes[2].WaitCount(2));

  client.Stop();
  EXPECT_FALSE(client.IsActive());
  // Both lines in one send, so they are likely read together.
  BYTE both[2 * NET_PACKET_SIZE];
  for (int i = 0; i < 2; i++) {
    NetPacket line;
    MakeTextPacket(&line, PKT_TEXT, i ? "two" : "one");
    EncodePacket(&line, both + i * NET_PACKET_SIZE);
  }
  ASSERT_TRUE(host.SendBytes(both, sizeof both));
  ASSERT_TRUE(inboxes[2].WaitCount(3));
  // The reader closes its link after the one packet.
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 1; }));
  EXPECT_EQ(3u, inboxes[2].Count());
  EXPECT_STREQ("one", inboxes[2].At(2).data);
}

TEST_F(RelayTest, ANewConnectNeverHearsTheEarlierLink) {
  RawPeer oldHost;
  Join(oldHost, PKT_HOST_HELLO, HOST_TEXT);
  Relay other;
  ASSERT_TRUE(other.Listen(0));
  RawPeer newHost;
  ASSERT_TRUE(newHost.Connect(other.ListeningPort()));
  ASSERT_TRUE(newHost.Send(PKT_HOST_HELLO, "new host"));
  ExpectText(newHost, "new host");

  Client client(ToInbox<3>);
  NetPacket hello;
  MakeTextPacket(&hello, PKT_WATCHER_HELLO, WATCHER_TEXT);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  client.SendPacket(&hello);
  ASSERT_TRUE(inboxes[3].WaitCount(2));
  client.Stop();
  ASSERT_TRUE(client.Connect("127.0.0.1", other.ListeningPort()));
  ASSERT_TRUE(oldHost.Send(PKT_TEXT, "old link"));
  client.SendPacket(&hello);
  ExpectText(newHost, WATCHER_TEXT);
  ASSERT_TRUE(newHost.Send(PKT_TEXT, "new link"));
  ASSERT_TRUE(WaitUntil([&] {
    return inboxes[3].Count() > 0 && std::string(inboxes[3].At(inboxes[3].Count() - 1).data) == "new link";
  }));
  for (size_t i = 2; i < inboxes[3].Count(); i++) EXPECT_STRNE("old link", inboxes[3].At(i).data) << i;
  EXPECT_EQ(5u, inboxes[3].Count());  // history, hello; history, hello, "new link"
}

// The game's handler waits for the UI thread; the UI thread must never wait
// for a reader that is inside the handler.
std::mutex gateLock;
std::condition_variable gateChanged;
bool handlerInside = false, handlerReleased = false;

void BlockingHandler(NetPacket *packet, int length) {
  inboxes[0].Push(packet, length);
  if (packet->type == PKT_TEXT && std::strcmp(packet->data, "block") == 0) {
    std::unique_lock<std::mutex> hold(gateLock);
    handlerInside = true;
    gateChanged.notify_all();
    gateChanged.wait(hold, [] { return handlerReleased; });
  }
}

TEST_F(RelayTest, NoCallWaitsForAReaderInsideItsHandler) {
  RawPeer host;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Client client(BlockingHandler);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  NetPacket hello;
  MakeTextPacket(&hello, PKT_WATCHER_HELLO, WATCHER_TEXT);
  client.SendPacket(&hello);
  ExpectText(host, WATCHER_TEXT);
  ASSERT_TRUE(host.Send(PKT_TEXT, "block"));
  {
    std::unique_lock<std::mutex> hold(gateLock);
    ASSERT_TRUE(gateChanged.wait_for(hold, std::chrono::milliseconds(WAIT_MS), [] { return handlerInside; }));
  }

  Relay other;
  ASSERT_TRUE(other.Listen(0));
  std::atomic<bool> returned{false};
  std::thread ui([&] {
    NetPacket line;
    MakeTextPacket(&line, PKT_TEXT, "leaving");
    client.SendPacket(&line);
    client.Stop();
    client.Connect("127.0.0.1", other.ListeningPort());
    client.Close();
    returned = true;
  });
  bool inTime = WaitUntil([&] { return returned.load(); });
  {
    std::lock_guard<std::mutex> hold(gateLock);
    handlerReleased = true;
    gateChanged.notify_all();
  }
  ui.join();
  EXPECT_TRUE(inTime);
  // The reader was closed while inside the handler: nothing after "block".
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 1; }));
  EXPECT_STREQ("block", inboxes[0].At(inboxes[0].Count() - 1).data);
}

// After the link has gone its socket number may belong to someone else;
// a late Send must not write into it.
TEST_F(RelayTest, SendAfterTheLinkEndedWritesNowhere) {
  Client client(ToInbox<1>);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  relay.Close();
  ASSERT_TRUE(inboxes[1].WaitCount(1));
  EXPECT_EQ(PKT_LINK_LOST, inboxes[1].At(0).type);

  ASSERT_TRUE(relay.Listen(0));
  port = relay.ListeningPort();
  RawPeer host, newcomer;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  ASSERT_TRUE(newcomer.Connect(port));  // may well reuse the client's old number
  NetPacket stray;
  MakeTextPacket(&stray, PKT_WATCHER_HELLO, "stray");
  client.SendPacket(&stray);
  ASSERT_TRUE(newcomer.Send(PKT_WATCHER_HELLO, WATCHER_TEXT));
  ExpectText(host, WATCHER_TEXT);
}

TEST_F(RelayTest, TheStatusCountsAcceptedConnections) {
  RawPeer a, b, c;
  ASSERT_TRUE(a.Connect(port));
  ASSERT_TRUE(b.Connect(port));
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 3; }));
  EXPECT_EQ("Accepted a connection 3 !", StatusOf(relay));
  b.Close();
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 2; }));
}

// Peers that reset their links before the relay took them, or came and
// went at once, leave it accepting: the next host is answered as ever.
TEST_F(RelayTest, PeersThatLeaveBeforeTheyAreTakenLeaveTheRelayAccepting) {
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 50; ++i) {
      RawPeer peer;
      ASSERT_TRUE(peer.Connect(port));
      if (round == 0)
        peer.Reset();
      else
        peer.Close();
    }
    RawPeer host;
    Join(host, PKT_HOST_HELLO, HOST_TEXT);
    host.Close();
    ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 0; }));
  }
}

// A crowd that comes and goes at once, saying nothing, costs the relay
// only the time to let each go, whether its links end in order or with a
// reset: a host who comes after it is answered, and nothing of the crowd
// is left behind. How long that took is printed, for comparing systems,
// not judged.
TEST_F(RelayTest, ACrowdThatComesAndGoesLeavesTheRelayAnswering) {
  constexpr int CROWD = 200;
  for (bool reset : {false, true}) {
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < CROWD; i++) {
      RawPeer passer;
      ASSERT_TRUE(passer.Connect(port)) << i;
      if (reset) passer.Reset();
    }
    RawPeer host;
    Join(host, PKT_HOST_HELLO, HOST_TEXT);
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    std::printf("%d connections %s, then a host answered: %lld ms\n", CROWD,
                reset ? "opened and reset" : "opened and closed", static_cast<long long>(took.count()));
    EXPECT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 1; }));
    host.Close();
    ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 0; }));
  }
}

// Whatever a peer sends, the relay keeps serving everyone else, and a
// client hands its game only text that ends inside the packet.
TEST_F(RelayTest, HostileBytesHurtNobodyElse) {
  RawPeer host, guest;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  ExpectText(host, GUEST_TEXT);
  Client watcher(ToInbox<0>);
  ASSERT_TRUE(watcher.Connect("127.0.0.1", port));
  NetPacket hello;
  MakeTextPacket(&hello, PKT_WATCHER_HELLO, WATCHER_TEXT);
  watcher.SendPacket(&hello);
  ExpectText(host, WATCHER_TEXT);
  ExpectText(guest, WATCHER_TEXT);

  {
    RawPeer half;  // half a packet, then gone
    ASSERT_TRUE(half.Connect(port));
    BYTE some[300] = {5};
    ASSERT_TRUE(half.SendBytes(some, sizeof some));
  }
  RawPeer hostile;
  ASSERT_TRUE(hostile.Connect(port));
  ASSERT_TRUE(hostile.Send(PKT_GUEST_HELLO, "pretender"));
  EXPECT_TRUE(hostile.WaitClosed());
  RawPeer noisy;
  ASSERT_TRUE(noisy.Connect(port));
  ASSERT_TRUE(noisy.Send(PKT_WATCHER_HELLO, "noisy"));  // only those who said hello may talk
  ExpectText(guest, "noisy");
  BYTE junk[NET_PACKET_SIZE * 3];
  for (size_t i = 0; i < sizeof junk; i++) junk[i] = static_cast<BYTE>(i * 131 + 7);
  ASSERT_TRUE(noisy.SendBytes(junk, sizeof junk));
  ASSERT_TRUE(noisy.Send(PKT_MOVE, "", 1000000000, -5));
  ASSERT_TRUE(noisy.Send(12345));
  NetPacket unended;
  std::memset(&unended, 'x', sizeof unended);
  unended.type = PKT_TEXT;
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&unended, wire);
  ASSERT_TRUE(noisy.SendBytes(wire, NET_PACKET_SIZE));

  NetPacket packet;
  ASSERT_TRUE(guest.ReceiveType(PKT_TEXT, &packet));
  EXPECT_EQ(0, std::memcmp(packet.data, unended.data, PACKET_DATA_SIZE));  // forwarded as sent
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  ExpectMove(guest, PKT_MOVE, 7, 7);
  // History, its hello, the unended text, the move.
  ASSERT_TRUE(inboxes[0].WaitCount(4));
  EXPECT_EQ(PKT_MOVE, inboxes[0].At(3).type);
  bool sawUnended = false;
  for (size_t i = 0; i < inboxes[0].Count(); i++) {
    NetPacket got = inboxes[0].At(i);
    if (got.type == PKT_TEXT && got.data[0] == 'x') {
      sawUnended = true;
      EXPECT_EQ(static_cast<size_t>(PACKET_TEXT_MAX), strnlen(got.data, PACKET_DATA_SIZE));
    }
  }
  EXPECT_TRUE(sawUnended);
}

// A watcher comes, says hello and ten lines, reads them back and goes;
// false if any step fails.
bool ChatterComesAndGoes(int port) {
  RawPeer watcher;
  if (!watcher.Connect(port) || !watcher.Send(PKT_WATCHER_HELLO, "chatter ")) return false;
  NetPacket packet;
  if (!watcher.ReceiveType(PKT_TEXT, &packet)) return false;
  for (int i = 0; i < TEXT_BURST; i++)
    if (!watcher.Send(PKT_TEXT, "chatter says")) return false;
  for (int i = 0; i < TEXT_BURST; i++)
    if (!watcher.ReceiveType(PKT_TEXT, &packet)) return false;
  return true;
}

// Hundreds of watchers, each within its own text limit, say more than a
// busy player's link holds. The player's queued chat and notices give way;
// its link stays, and its move goes through. (The game's budget for
// watchers is off here, so the queue alone must hold.)
TEST(PlayerQueue, APlayerIsNeverDroppedForWhatOthersSay) {
  Relay relay;
  RelayLimits limits = GameRelayLimits();
  limits.roomWatcherBurst = 0;
  relay.SetLimits(limits);
  ASSERT_TRUE(relay.Listen(0));
  int port = relay.ListeningPort();
  RawPeer host;
  ASSERT_TRUE(host.Connect(port));
  ASSERT_TRUE(host.Send(PKT_HOST_HELLO, HOST_TEXT));
  // Each watcher sends the host 11 packets; the host reads none of them
  // until the end, and its kernel buffers hold some thousands. A few come
  // at a time, as a crowd would, which also keeps the test quick where
  // each connection costs more (Wine).
  constexpr int CHATTERS = 1500, AT_ONCE = 8;
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> crowd;
  for (int t = 0; t < AT_ONCE; t++)
    crowd.emplace_back([&] {
      while (next.fetch_add(1) < CHATTERS)
        if (!ChatterComesAndGoes(port)) failed++;
    });
  for (std::thread &chatter : crowd) chatter.join();
  ASSERT_EQ(0, failed.load());
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  NetPacket packet;
  ASSERT_TRUE(host.ReceiveType(PKT_MOVE, &packet, 60000)) << "the host was dropped";
  EXPECT_EQ(7, packet.x);
  relay.Close();
}

// A game forwards its watchers' texts and join notices within one budget,
// however many watchers there are: the players hear a burst and a trickle,
// while every watcher still hears that it is in.
TEST(PlayerQueue, WatchersShareOneBudgetPerGame) {
  Relay relay;
  RelayLimits limits = GameRelayLimits();
  relay.SetLimits(limits);
  ASSERT_TRUE(relay.Listen(0));
  int port = relay.ListeningPort();
  RawPeer host, guest;
  ASSERT_TRUE(host.Connect(port));
  ASSERT_TRUE(host.Send(PKT_HOST_HELLO, HOST_TEXT));
  NetPacket packet;
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));  // its own hello
  ASSERT_TRUE(guest.Connect(port));
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, GUEST_TEXT));
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));  // the guest's
  auto begin = std::chrono::steady_clock::now();
  std::vector<RawPeer> watchers(100);
  for (RawPeer &watcher : watchers) {
    ASSERT_TRUE(watcher.Connect(port));
    ASSERT_TRUE(watcher.Send(PKT_WATCHER_HELLO, "watcher "));
    ASSERT_TRUE(watcher.ReceiveType(PKT_TEXT, &packet)) << "a watcher past the budget hears its own hello";
    EXPECT_STREQ("watcher ", packet.data);
    for (int i = 0; i < TEXT_BURST; i++) ASSERT_TRUE(watcher.Send(PKT_TEXT, "watcher says"));
  }
  ASSERT_TRUE(guest.Send(PKT_TEXT, "marker"));
  int heard = 0;
  for (;;) {
    ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet)) << heard;
    if (std::strcmp(packet.data, "marker") == 0) break;
    heard++;
  }
  auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  long most = limits.roomWatcherBurst + static_cast<long>(spent.count()) / limits.roomWatcherRefillMs + 1;
  EXPECT_LE(heard, most) << "in " << spent.count() << " ms";
  EXPECT_GT(heard, 0);
  relay.Close();
}

// A watcher that stops reading is dropped once its queue overflows, rather
// than holding everyone up; the players, who read, are never dropped.
TEST_F(RelayTest, APeerThatStopsReadingIsDroppedWhenItsQueueOverflows) {
  RawPeer host, guest, sleeper;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  ExpectText(host, GUEST_TEXT);
  Join(sleeper, PKT_WATCHER_HELLO, WATCHER_TEXT);
  ExpectText(host, WATCHER_TEXT);
  ExpectText(guest, WATCHER_TEXT);

  // A move and its take-back, over and over: each is forwarded to all.
  int cycles = 0;
  NetPacket packet;
  while (RelayProbe(relay).PeerCount() == 3 && cycles < 100000) {
    ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
    for (RawPeer *peer : {&host, &guest}) ASSERT_TRUE(peer->ReceiveType(PKT_MOVE, &packet));
    ASSERT_TRUE(guest.Send(PKT_UNDO));
    for (RawPeer *peer : {&host, &guest}) ASSERT_TRUE(peer->ReceiveType(PKT_UNDO, &packet));
    cycles++;
  }
  ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 2; })) << cycles << " cycles";
  EXPECT_GT(2 * cycles, SEND_QUEUE_LIMIT);
  ASSERT_TRUE(guest.Send(PKT_TEXT, "the end"));
  for (RawPeer *peer : {&host, &guest}) ExpectText(*peer, "the end");
  EXPECT_TRUE(sleeper.WaitClosed(60000));
  RelayState state = State();
  EXPECT_NE(NO_CONNECTION, state.hostSocket);
  EXPECT_NE(NO_CONNECTION, state.guestSocket);
}

// Texts as fast as the relay takes them, from a connection that never said
// hello and from a watcher, while neither player reads: the players keep
// their links and seats, and only a typist's share of the texts goes out.
// The share is the rate's (its burst, then one text for every refill
// period the flood lasted), however fast this machine sends the flood; the
// stranger is refused when its time for a hello runs out, during the flood
// or after it.
TEST_F(RelayTest, AChatFloodCutsNoPlayerAndFreesNoSeat) {
  RawPeer host, guest, loud, stranger;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  ExpectText(host, GUEST_TEXT);
  Join(loud, PKT_WATCHER_HELLO, WATCHER_TEXT);
  ExpectText(host, WATCHER_TEXT);
  ExpectText(guest, WATCHER_TEXT);
  ASSERT_TRUE(stranger.Connect(port));
  RelayState before = State();
  DWORD start = GetTickCount();
  bool strangerOpen = true;
  for (int i = 0; i < 20000; i++) {
    if (strangerOpen) strangerOpen = stranger.Send(PKT_TEXT, "flood");
    ASSERT_TRUE(loud.Send(PKT_TEXT, "flood"));
  }
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  for (RawPeer *peer : {&host, &guest}) {
    int texts = 0;
    NetPacket packet;
    while (peer->Receive(&packet) && packet.type == PKT_TEXT) texts++;
    EXPECT_EQ(PKT_MOVE, packet.type);
    // Every text counted went out before the move came in, so before now
    // (and the tick in which the flood began may have earned one more).
    DWORD elapsed = GetTickCount() - start;
    EXPECT_LE(texts, TEXT_BURST + static_cast<int>(elapsed / TEXT_REFILL_MS) + 1) << elapsed << " ms";
  }
  EXPECT_TRUE(stranger.WaitClosed());
  EXPECT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 3; })) << RelayProbe(relay).PeerCount();
  for (int hello : {PKT_HOST_HELLO, PKT_GUEST_HELLO}) {
    RawPeer thief;
    ASSERT_TRUE(thief.Connect(port));
    ASSERT_TRUE(thief.Send(hello, "thief"));
    EXPECT_TRUE(thief.WaitClosed()) << hello;
  }
  RelayState after = State();
  EXPECT_EQ(before.hostSocket, after.hostSocket);
  EXPECT_EQ(before.guestSocket, after.guestSocket);
}

// A request to take a move back is a player's word like a text: a flood of
// them reaches the opponent at a typist's rate. The text that follows the
// flood goes out once the rate allows, after every request before it.
TEST_F(RelayTest, TakeBackRequestsGoOutNoFasterThanTexts) {
  RawPeer host, guest;
  Join(host, PKT_HOST_HELLO, HOST_TEXT);
  Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
  ExpectText(host, GUEST_TEXT);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  ExpectMove(guest, PKT_MOVE, 7, 7);
  DWORD start = GetTickCount();
  for (int i = 0; i < 2000; i++) ASSERT_TRUE(host.Send(PKT_UNDO_REQUEST, "", 1, 0));
  int requests = 0;
  bool marked = false;
  for (int tries = 0; tries < 40 && !marked; tries++) {
    ASSERT_TRUE(host.Send(PKT_TEXT, "after the flood"));
    NetPacket packet;
    while (!marked && guest.Receive(&packet, static_cast<int>(TEXT_REFILL_MS))) {
      if (packet.type == PKT_UNDO_REQUEST) requests++;
      marked = packet.type == PKT_TEXT && std::strcmp(packet.data, "after the flood") == 0;
    }
  }
  ASSERT_TRUE(marked);
  DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(requests, 1);
  EXPECT_LE(requests, TEXT_BURST + static_cast<int>(elapsed / TEXT_REFILL_MS) + 1) << elapsed << " ms";
}

// Descriptors this process has open, or -1 where that cannot be told.
int OpenDescriptors() {
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) n++;
  closedir(dir);
  return n;
}

// A hello refused while the relay closes ends its connection like any
// other: the closing relay still owns the socket and closes it.
TEST_F(RelayTest, ClosingLeavesNoConnectionOpen) {
  relay.Close();
  int before = OpenDescriptors();
  if (before < 0) GTEST_SKIP() << "no /proc/self/fd here";
  for (int round = 0; round < 30; round++) {
    ASSERT_TRUE(relay.Listen(0));
    port = relay.ListeningPort();
    RawPeer guest, intruder;
    Join(guest, PKT_GUEST_HELLO, GUEST_TEXT);
    ASSERT_TRUE(intruder.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return RelayProbe(relay).PeerCount() == 2; }));
    ASSERT_TRUE(intruder.Send(PKT_GUEST_HELLO, "second guest"));
    relay.Close();
  }
  EXPECT_EQ(before, OpenDescriptors());
}

// A client trusts its relay no more than the relay trusts its peers: what a
// hostile relay sends reaches the game only in a form it can apply safely.
TEST(ClientLink, AHostileRelayCannotHandTheGameBadPackets) {
  for (Inbox &inbox : inboxes) inbox.Clear();
  SocketsStart();
  int port = 0;
  Socket listener = RawPeer::Listen(&port, 1);
  ASSERT_NE(NO_SOCKET, listener);
  Client client(ToInbox<2>);
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  Socket relaySide = SocketAccept(listener, nullptr);
  ASSERT_NE(NO_SOCKET, relaySide);

  struct Case {
    const char *what;
    int type, x, y;
    std::vector<BYTE> entries;
    bool delivered;
    int count;  // a history's entries as delivered
  } cases[] = {
      {"move off the board (x 15)", PKT_MOVE, 15, 0, {}, false, 0},
      {"move off the board (y -1)", PKT_MOVE, 0, -1, {}, false, 0},
      {"move on the board", PKT_MOVE, 14, 14, {}, true, 0},
      {"link lost, from the wire", PKT_LINK_LOST, 0, 0, {}, false, 0},
      // Histories go to the game as they came; it judges them whole.
      {"history claiming more than it carries", PKT_HISTORY, 1000, 1000, {1, 2, 3, 4}, true, 1000},
      {"history with an entry off the board", PKT_HISTORY, 3, 3, {1, 2, 15, 4, 5, 6}, true, 3},
      {"history with a negative count", PKT_HISTORY, -5, -5, {}, true, -5},
  };
  int expected = 0;
  for (const Case &c : cases) {
    NetPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.type = c.type;
    packet.x = c.x;
    packet.y = c.y;
    std::copy(c.entries.begin(), c.entries.end(), packet.data);
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&packet, wire);
    ASSERT_EQ(NET_PACKET_SIZE, SocketSend(relaySide, wire, NET_PACKET_SIZE));
    NetPacket marker;
    MakeTextPacket(&marker, PKT_TEXT, c.what);
    EncodePacket(&marker, wire);
    ASSERT_EQ(NET_PACKET_SIZE, SocketSend(relaySide, wire, NET_PACKET_SIZE));
    expected += c.delivered ? 2 : 1;
    ASSERT_TRUE(inboxes[2].WaitCount(static_cast<size_t>(expected))) << c.what;
    ASSERT_EQ(static_cast<size_t>(expected), inboxes[2].Count()) << c.what;
    EXPECT_STREQ(c.what, inboxes[2].At(expected - 1).data);
    if (!c.delivered) continue;
    NetPacket got = inboxes[2].At(expected - 2);
    EXPECT_EQ(c.type, got.type) << c.what;
    if (c.type == PKT_HISTORY) {
      EXPECT_EQ(c.count, got.x) << c.what;
      EXPECT_EQ(c.count, got.y) << c.what;
      EXPECT_EQ(0, std::memcmp(got.data, packet.data, PACKET_DATA_SIZE)) << c.what;
    }
  }
  SocketClose(relaySide);
  SocketClose(listener);
  ASSERT_TRUE(inboxes[2].WaitCount(static_cast<size_t>(expected + 1)));
  EXPECT_EQ(PKT_LINK_LOST, inboxes[2].At(expected).type);
  SocketsStop();
}

TEST(LinkFailures, ListenOnAPortInUse) {
  Relay first, second;
  ASSERT_TRUE(first.Listen(0));
  EXPECT_FALSE(second.Listen(first.ListeningPort()));
  EXPECT_EQ(0u, StatusOf(second).rfind("bind Socket_error WSAGetLastError: 10048", 0)) << StatusOf(second);
  EXPECT_FALSE(second.IsActive());
  EXPECT_EQ(0, second.ListeningPort());
  EXPECT_EQ(NET_FAIL_PORT_IN_USE, second.LastFailure());
}

// Leaving a hosted game and hosting again at once must work, although the
// relay closed its links first and their ends linger on the port.
TEST(LinkFailures, HostingAgainRightAfterClosing) {
  Relay relay;
  ASSERT_TRUE(relay.Listen(0));
  int port = relay.ListeningPort();
  {
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Send(PKT_WATCHER_HELLO, WATCHER_TEXT));
    NetPacket packet;
    ASSERT_TRUE(peer.Receive(&packet));
    relay.Close();
    EXPECT_TRUE(peer.WaitClosed());
  }
  EXPECT_TRUE(relay.Listen(port)) << StatusOf(relay);
  EXPECT_EQ(port, relay.ListeningPort());
}

TEST(LinkFailures, ConnectToANameThatDoesNotResolve) {
  // A label longer than 63 bytes is refused without asking any server.
  for (size_t length : {70u, 199u}) {
    std::string name(length, 'q');
    Client client(nullptr);
    EXPECT_FALSE(client.Connect(name.c_str(), GAME_PORT));
    EXPECT_FALSE(client.IsActive());
    EXPECT_EQ(NET_FAIL_RESOLVE, client.LastFailure());
    std::string status = StatusOf(client);
    int code = 0;
    ASSERT_EQ(1, std::sscanf(status.c_str(), "%d is the error.", &code)) << status;
    EXPECT_GE(code, SOCKERR_HOST_NOT_FOUND);
    char expected[1000];
    std::snprintf(expected, sizeof expected, "%d is the error. Make sure '%s' is listed in the hosts file.",
                  code, name.c_str());
    EXPECT_EQ(std::string(expected).substr(0, STATUS_SIZE - 1), status);
  }
}

TEST(LinkFailures, ConnectWhereNothingListens) {
  int freePort;
  {
    Relay probe;
    ASSERT_TRUE(probe.Listen(0));
    freePort = probe.ListeningPort();
  }
  Client client(nullptr);
  EXPECT_FALSE(client.Connect("127.0.0.1", freePort));
  EXPECT_EQ("connect() failed", StatusOf(client));
  EXPECT_EQ(NET_FAIL_CONNECT, client.LastFailure());
  EXPECT_FALSE(client.IsActive());
  // Sending without a link goes nowhere.
  client.Send("x", 1);
}

}  // namespace
