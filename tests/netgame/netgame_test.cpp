// Network games between separate processes on loopback, each one machine
// (tests/netgame/peer.cpp): the game's board, endpoints and network control
// with a hidden main window. The test plays the people at the machines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "net/packet.h"
#include "platform.h"
#include "tests/net/loopback.h"
#include "tests/support/child_process.h"

namespace {

constexpr int kWaitMs = 15000;

struct State {
  int connected = -1, myTurn = -1, historyLen = -1, currentPlayer = -1, gameOver = -1, relayPort = -1;
  std::string board;
  int At(int x, int y) const { return board.size() == 225 ? board[y * 15 + x] - '0' : -1; }
};

class Peer {
 public:
  Peer(const char *role, int port, const std::vector<std::string> &command = {PEER_PATH}) : child_(command) {
    ready_ = ReadLine(kWaitMs) == "ready";
    Send(std::string("role ") + role);
    Send("address 127.0.0.1");
    Send("port " + std::to_string(port));
  }
  bool Ready() const { return ready_; }
  void Send(const std::string &command) {
    if (!child_.WriteLine(command)) ready_ = false;
  }
  State GetState() {
    Send("state");
    State st;
    for (;;) {
      std::string line = ReadLine(kWaitMs);
      if (line.empty() || line[0] == '<') return st;
      if (line.rfind("state ", 0) != 0) continue;
      char board[256] = {};
      std::sscanf(line.c_str(), "state %d %d %d %d %d %d %255s", &st.connected, &st.myTurn, &st.historyLen,
                  &st.currentPlayer, &st.gameOver, &st.relayPort, board);
      st.board = board;
      return st;
    }
  }
  // Whether this machine's relay has its host and guest seats taken.
  bool Seats(int *host, int *guest) {
    Send("seats");
    for (;;) {
      std::string line = ReadLine(kWaitMs);
      if (line.empty() || line[0] == '<') return false;
      if (line.rfind("seats ", 0) == 0) return std::sscanf(line.c_str(), "seats %d %d", host, guest) == 2;
    }
  }
  // Polls the state until pred holds, for a generous time.
  bool WaitState(const std::function<bool(const State &)> &pred, State *last = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      State st = GetState();
      if (last) *last = st;
      if (pred(st)) return true;
      usleep(20000);
    }
    return false;
  }
  // Waits for a panel text that contains the fragment.
  bool WaitPanel(const std::string &fragment) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      for (auto it = panel_.begin(); it != panel_.end(); ++it)
        if (it->find(fragment) != std::string::npos) {
          panel_.erase(panel_.begin(), it + 1);
          return true;
        }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      ReadLine(static_cast<int>(left.count()));
    }
  }
  const std::vector<std::string> &PanelTexts() const { return panel_; }
  // The texts shown up to the first that contains the fragment, that one
  // included; empty when it does not come.
  std::vector<std::string> PanelUntil(const std::string &fragment) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      for (auto it = panel_.begin(); it != panel_.end(); ++it)
        if (it->find(fragment) != std::string::npos) {
          std::vector<std::string> seen(panel_.begin(), it + 1);
          panel_.erase(panel_.begin(), it + 1);
          return seen;
        }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      ReadLine(static_cast<int>(left.count()));
    }
  }
  // What a search has made of the address, whether it still runs, and how
  // many LAN queries this machine's hosting game has answered.
  bool Lan(std::string *address, int *searching, int *answered) {
    Send("lan");
    for (;;) {
      std::string line = ReadLine(kWaitMs);
      if (line.empty() || line[0] == '<') return false;
      if (line.rfind("lan ", 0) != 0) continue;
      size_t last = line.rfind(' '), middle = line.rfind(' ', last - 1);
      *address = line.substr(4, middle - 4);
      *searching = std::atoi(line.c_str() + middle + 1);
      *answered = std::atoi(line.c_str() + last + 1);
      return true;
    }
  }
  // Waits until a search has ended; its address then.
  bool WaitSearchEnded(std::string *address) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int searching = 1, answered = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Lan(address, &searching, &answered)) return false;
      if (!searching) return true;
      usleep(50000);
    }
    return false;
  }
  int Answered() {
    std::string address;
    int searching = 0, answered = -1;
    Lan(&address, &searching, &answered);
    return answered;
  }

 private:
  // The next line; panel lines are also kept for WaitPanel.
  std::string ReadLine(int timeoutMs) {
    std::string line = child_.ReadLine(timeoutMs);
    if (line.rfind("panel ", 0) == 0) panel_.push_back(line.substr(6));
    return line;
  }

  ChildProcess child_;
  bool ready_ = false;
  std::vector<std::string> panel_;
};

// The test's own sockets go through the same interface as the game's.
std::string HostName() {
  char name[256] = {};
  SocketHostName(name, sizeof name);
  return name;
}

// Presses a point on a player's machine and waits until every machine shows
// the stone: the next press may only come once the relay's copy is back.
void Play(Peer &player, std::vector<Peer *> all, int x, int y, int stone) {
  player.Send("click " + std::to_string(x) + " " + std::to_string(y));
  for (Peer *p : all)
    ASSERT_TRUE(p->WaitState([&](const State &s) { return s.At(x, y) == stone; }))
        << "stone " << stone << " at " << x << "," << y;
}

class NetGameTest : public testing::Test {
 protected:
  void SetUp() override {
#ifdef SIGPIPE  // Windows has no SIGPIPE: a write to a closed pipe just fails
    signal(SIGPIPE, SIG_IGN);
#endif
    ASSERT_EQ(SocketsStart(), 0);
  }
  void TearDown() override { SocketsStop(); }
  // Starts a host on a port the system chooses, waits until it is
  // connected, and learns the port for the others.
  void StartHost(Peer &host) {
    ASSERT_TRUE(host.Ready());
    host.Send("port 0");
    host.Send("start");
    State s;
    ASSERT_TRUE(host.WaitState([](const State &st) { return st.connected == 1; }, &s));
    ASSERT_GT(s.relayPort, 0);
    port = s.relayPort;
    ASSERT_TRUE(host.WaitPanel("服务器创建成功, 服务器名称是:" + HostName() + " "));
  }
  // Joins as guest or watcher and waits until the relay has admitted the
  // peer (its own hello comes back): only then does it receive what others
  // send, so a chat line sent earlier would not reach it.
  void Join(Peer &peer, const std::string &hello) {
    ASSERT_TRUE(peer.Ready());
    peer.Send("start");
    ASSERT_TRUE(peer.WaitState([](const State &s) { return s.connected == 1; }));
    ASSERT_TRUE(peer.WaitPanel(hello + HostName() + " "));
  }
  void JoinAsGuest(Peer &peer) { Join(peer, "客户成功连接,客户机名称是:"); }
  void JoinAsWatcher(Peer &peer) { Join(peer, "观战者连接成功,观战者机器名称是 "); }
  int port = 0;
};

TEST_F(NetGameTest, HostAndGuestPlayToFiveAndBothStartTheNextGame) {
  Peer host("host", 0);
  StartHost(host);
  Peer guest("guest", port);
  JoinAsGuest(guest);
  ASSERT_TRUE(host.WaitPanel("客户成功连接,客户机名称是:"));
  EXPECT_EQ(host.GetState().myTurn, 1);
  EXPECT_EQ(guest.GetState().myTurn, 0);

  for (int i = 0; i < 4; ++i) {
    ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, i, 0, 1));
    ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, i, 5, 2));
  }
  host.Send("click 4 0");
  for (Peer *p : {&host, &guest}) {
    EXPECT_TRUE(p->WaitPanel("游戏结束，黑方胜，开始新游戏!!!"));
    State s;
    EXPECT_TRUE(p->WaitState([](const State &st) { return st.historyLen == 0 && st.gameOver == 0; }, &s));
  }
  EXPECT_EQ(host.GetState().myTurn, 1);
  EXPECT_EQ(guest.GetState().myTurn, 0);
  // The relay's history was emptied: the host's first move of the new game
  // is accepted, and a guest joining now would see only it.
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 7, 7, 1));
  EXPECT_EQ(host.GetState().historyLen, 1);
}

// A guest that moves the instant the host's winning move reaches it sends
// into a game every board has left. The relay, which judged the five
// itself, passes it to nobody: the next game opens with the host's move
// on every board, and a late watcher is given that one move.
TEST_F(NetGameTest, AMoveRightAfterTheWinningMoveJamsNothing) {
  Peer host("host", 0);
  StartHost(host);
  RawPeer guest;
  ASSERT_TRUE(guest.Connect(port));
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, "quick guest "));
  ASSERT_TRUE(host.WaitPanel("quick guest "));
  NetPacket packet;
  for (int i = 0; i < 4; ++i) {
    host.Send("click " + std::to_string(i) + " 0");
    ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
    ASSERT_TRUE(guest.Send(PKT_MOVE, "", i, 5));
    ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
    ASSERT_TRUE(host.WaitState([&](const State &s) { return s.At(i, 5) == 2; }));
  }
  host.Send("click 4 0");
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
  ASSERT_EQ(4, packet.x);
  ASSERT_TRUE(guest.Send(PKT_MOVE, "", 10, 10));
  ASSERT_TRUE(host.WaitPanel("游戏结束，黑方胜，开始新游戏!!!"));
  ASSERT_TRUE(host.WaitState([](const State &s) { return s.historyLen == 0 && s.myTurn == 1; }));
  host.Send("click 7 7");
  ASSERT_TRUE(host.WaitState([](const State &s) { return s.At(7, 7) == 1; }));
  State s = host.GetState();
  EXPECT_EQ(1, s.historyLen);
  EXPECT_EQ(0, s.At(10, 10));
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(7, packet.x) << "the quick move reached the guest itself";
  RawPeer watcher;
  ASSERT_TRUE(watcher.Connect(port));
  ASSERT_TRUE(watcher.Send(PKT_WATCHER_HELLO, "late watcher "));
  ASSERT_TRUE(watcher.ReceiveType(PKT_HISTORY, &packet));
  EXPECT_EQ(1, packet.x);
  EXPECT_EQ(7, packet.data[0]);
}

TEST_F(NetGameTest, WatcherJoinsLateAndTakeBacksReachEveryMachine) {
  Peer host("host", 0);
  StartHost(host);
  Peer guest("guest", port);
  JoinAsGuest(guest);
  const int moves[7][2] = {{7, 7}, {8, 8}, {6, 6}, {9, 9}, {5, 5}, {3, 11}, {7, 9}};
  for (int i = 0; i < 7; ++i) {
    Peer &mover = i % 2 == 0 ? host : guest;
    ASSERT_NO_FATAL_FAILURE(Play(mover, {&host, &guest}, moves[i][0], moves[i][1], 1 + i % 2));
  }
  Peer watcher("watcher", port);
  JoinAsWatcher(watcher);
  State w;
  ASSERT_TRUE(watcher.WaitState([](const State &s) { return s.historyLen == 7; }, &w));
  EXPECT_EQ(w.board, host.GetState().board);
  EXPECT_TRUE(host.WaitPanel("观战者连接成功,观战者机器名称是 "));

  // A watcher's presses and take-backs send nothing.
  watcher.Send("click 0 0");
  watcher.Send("undo");
  // The guest, to move, cannot take back the host's stone.
  guest.Send("undo");
  EXPECT_TRUE(guest.WaitPanel("只能在对方走棋时收回自己刚下的一步。"));
  // The host asks to take back its own last stone, the guest agrees, and
  // every machine takes it back; the watcher is never asked.
  host.Send("undo");
  EXPECT_TRUE(host.WaitPanel("已请求悔棋，等待对方同意…"));
  EXPECT_TRUE(guest.WaitPanel("对方请求悔棋，同意吗？"));
  guest.Send("yes");
  for (Peer *p : {&host, &guest, &watcher})
    ASSERT_TRUE(p->WaitState([](const State &s) { return s.historyLen == 6 && s.At(7, 9) == 0; }));
  for (const std::string &text : watcher.PanelTexts())
    EXPECT_EQ(text.find("对方请求悔棋"), std::string::npos);
  EXPECT_EQ(host.GetState().myTurn, 1);
  EXPECT_EQ(guest.GetState().myTurn, 0);
  EXPECT_EQ(watcher.GetState().At(0, 0), 0);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest, &watcher}, 0, 14, 1));
}

TEST_F(NetGameTest, NewGuestContinuesTheGameWhereItStands) {
  Peer host("host", 0);
  StartHost(host);
  {
    Peer first("guest", port);
    JoinAsGuest(first);
    ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &first}, 7, 7, 1));
    ASSERT_NO_FATAL_FAILURE(Play(first, {&host, &first}, 8, 7, 2));
    ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &first}, 7, 8, 1));
    first.Send("leave");
    ASSERT_TRUE(host.WaitPanel("客户离开，客户机名称是: " + HostName()));
    ASSERT_TRUE(first.WaitState([](const State &s) { return s.connected == 0; }));
  }
  // The relay frees the seat once it sees the first guest's link end.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  int hostSeat = -1, guestSeat = -1;
  while (host.Seats(&hostSeat, &guestSeat) && guestSeat != 0 && std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  ASSERT_EQ(guestSeat, 0);
  EXPECT_EQ(hostSeat, 1);
  Peer second("guest", port);
  JoinAsGuest(second);
  State s;
  ASSERT_TRUE(second.WaitState([](const State &st) { return st.historyLen == 3; }, &s));
  EXPECT_EQ(s.At(7, 7), 1);
  EXPECT_EQ(s.At(8, 7), 2);
  EXPECT_EQ(s.At(7, 8), 1);
  EXPECT_EQ(s.myTurn, 1);
  EXPECT_EQ(s.currentPlayer, 2);
  ASSERT_NO_FATAL_FAILURE(Play(second, {&host, &second}, 0, 0, 2));
}

TEST_F(NetGameTest, ChatReachesEveryMachineAndASecondGuestIsRefused) {
  Peer host("host", 0);
  StartHost(host);
  Peer guest("guest", port), watcher("watcher", port);
  JoinAsGuest(guest);
  JoinAsWatcher(watcher);
  guest.Send("text 09:05:03  guest : 你好");
  for (Peer *p : {&host, &guest, &watcher}) EXPECT_TRUE(p->WaitPanel("09:05:03  guest : 你好"));

  Peer intruder("guest", port);
  intruder.Send("start");
  EXPECT_TRUE(intruder.WaitPanel("网络连接错误，网络连接关闭!!!"));
  EXPECT_TRUE(intruder.WaitState([](const State &s) { return s.connected == 0; }));
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest, &watcher}, 7, 7, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest, &watcher}, 7, 8, 2));
}

TEST_F(NetGameTest, HostLeavesAndEveryoneCanStartAgain) {
  Peer host("host", 0);
  StartHost(host);
  Peer guest("guest", port);
  JoinAsGuest(guest);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 7, 7, 1));
  host.Send("start");  // Stop: leaves, and keeps the board
  std::string notice = "服务器离开，服务器名称是: " + HostName();
  EXPECT_TRUE(host.WaitPanel(notice));
  EXPECT_TRUE(guest.WaitPanel(notice));
  EXPECT_TRUE(guest.WaitPanel("网络连接错误，网络连接关闭!!!"));
  EXPECT_TRUE(guest.WaitState([](const State &s) { return s.connected == 0; }));
  State h = host.GetState();
  EXPECT_EQ(h.connected, 0);
  EXPECT_EQ(h.At(7, 7), 1);

  StartHost(host);
  EXPECT_EQ(host.GetState().historyLen, 0);
  guest.Send("port " + std::to_string(port));
  JoinAsGuest(guest);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 3, 3, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, 4, 4, 2));
}

// A relay that is not ours: whatever it sends, a guest's board changes only
// by moves that fit it.
TEST_F(NetGameTest, HostileRelayChangesNoBoard) {
  Socket listener = RawPeer::Listen(&port);
  ASSERT_NE(listener, NO_SOCKET);

  Peer guest("guest", port);
  ASSERT_TRUE(guest.Ready());
  guest.Send("start");
  Socket conn = SocketAccept(listener, nullptr);
  ASSERT_NE(conn, NO_SOCKET);
  ASSERT_TRUE(guest.WaitState([](const State &s) { return s.connected == 1; }));

  auto sendPacket = [&](NetPacket p) {
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&p, wire);
    ASSERT_EQ(SocketSend(conn, wire, sizeof wire), NET_PACKET_SIZE);
  };
  auto packet = [](int type, int x, int y) {
    NetPacket p{};
    p.type = type;
    p.x = x;
    p.y = y;
    return p;
  };
  sendPacket(packet(PKT_MOVE, 15, 0));
  sendPacket(packet(PKT_MOVE, -1, 3));
  sendPacket(packet(PKT_MOVE, 3, 100000));
  sendPacket(packet(PKT_UNDO, 0, 0));  // nothing to take back
  NetPacket history = packet(PKT_HISTORY, 3, 3);
  const BYTE entries[] = {1, 1, 2, 2, 1, 1};  // the third entry is taken
  std::memcpy(history.data, entries, sizeof entries);
  sendPacket(history);
  sendPacket(packet(PKT_HISTORY, 226, 226));  // more than the board holds
  sendPacket(packet(PKT_HISTORY, 2, 7));      // counts that disagree
  sendPacket(packet(PKT_HISTORY, -5, -5));
  NetPacket offBoard = packet(PKT_HISTORY, 3, 3);
  const BYTE offEntries[] = {3, 3, 4, 4, 15, 0};  // good entries, then one off the board
  std::memcpy(offBoard.data, offEntries, sizeof offEntries);
  sendPacket(offBoard);
  sendPacket(packet(PKT_LINK_LOST, 0, 0));  // only the guest's own reader may say so
  NetPacket text = packet(PKT_TEXT, 0, 0);
  std::memset(text.data, 'A', sizeof text.data);  // no end within the field
  sendPacket(text);
  sendPacket(packet(42, 1, 1));
  sendPacket(packet(PKT_MOVE, 5, 6));
  State s;
  ASSERT_TRUE(guest.WaitState([](const State &st) { return st.historyLen > 0; }, &s));
  EXPECT_EQ(s.historyLen, 1);
  EXPECT_EQ(s.At(5, 6), 1);
  EXPECT_EQ(s.connected, 1);
  sendPacket(packet(PKT_MOVE, 5, 6));  // the same point again
  sendPacket(packet(PKT_MOVE, 6, 6));
  ASSERT_TRUE(guest.WaitState([](const State &st) { return st.historyLen > 1; }, &s));
  EXPECT_EQ(s.historyLen, 2);
  EXPECT_EQ(s.At(6, 6), 2);
  SocketClose(conn);
  EXPECT_TRUE(guest.WaitPanel("网络连接错误，网络连接关闭!!!"));
  SocketClose(listener);
}

// Accepts a peer's connection on the test's own listener and reads the
// hello it sends first.
bool AcceptPeer(Socket listener, RawPeer *raw, int helloType) {
  raw->s = SocketAccept(listener, nullptr);
  NetPacket hello;
  return raw->s != NO_SOCKET && raw->Receive(&hello) && hello.type == helloType;
}

void SendRaw(RawPeer &raw, int type, int x, int y) {
  NetPacket p{};
  p.type = type;
  p.x = x;
  p.y = y;
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&p, wire);
  ASSERT_TRUE(raw.SendBytes(wire, NET_PACKET_SIZE));
}

void SendRawText(RawPeer &raw, const char *text) {
  NetPacket p;
  MakeTextPacket(&p, PKT_TEXT, text);
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&p, wire);
  ASSERT_TRUE(raw.SendBytes(wire, NET_PACKET_SIZE));
}

// What a machine sends up to the marker text that follows the presses.
std::vector<NetPacket> SentUpTo(RawPeer &raw, const char *marker) {
  std::vector<NetPacket> got;
  NetPacket p;
  while (raw.Receive(&p)) {
    if (p.type == PKT_TEXT && std::strcmp(p.data, marker) == 0) return got;
    got.push_back(p);
  }
  got.push_back(NetPacket{-1, 0, 0, {}});
  return got;
}

// A relay that forwards everything leaves the rules to each machine: only
// the player to move may press or take back, a watcher never, and a press
// holds further presses back until the relay's copy of it has come.
TEST_F(NetGameTest, EachMachineKeepsItsOwnTurnAgainstARelayThatForwardsAll) {
  Socket listener = RawPeer::Listen(&port);
  ASSERT_NE(listener, NO_SOCKET);
  Peer guest("guest", port), watcher("watcher", port);
  RawPeer toGuest, toWatcher;
  guest.Send("start");
  ASSERT_TRUE(AcceptPeer(listener, &toGuest, PKT_GUEST_HELLO));
  watcher.Send("start");
  ASSERT_TRUE(AcceptPeer(listener, &toWatcher, PKT_WATCHER_HELLO));
  for (RawPeer *raw : {&toGuest, &toWatcher}) ASSERT_NO_FATAL_FAILURE(SendRaw(*raw, PKT_MOVE, 7, 7));
  for (Peer *p : {&guest, &watcher})
    ASSERT_TRUE(p->WaitState([](const State &s) { return s.historyLen == 1; }));

  watcher.Send("click 0 0");
  watcher.Send("undo");
  watcher.Send("text w1");
  EXPECT_TRUE(SentUpTo(toWatcher, "w1").empty());

  // The guest's turn: one press goes out, the rest wait for its copy.
  guest.Send("click 3 3");
  guest.Send("click 4 4");
  guest.Send("undo");
  guest.Send("text g1");
  std::vector<NetPacket> sent = SentUpTo(toGuest, "g1");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_MOVE);
  EXPECT_EQ(sent[0].x, 3);
  EXPECT_EQ(sent[0].y, 3);

  // Once its move is back the guest may only ask to take it back, once.
  ASSERT_NO_FATAL_FAILURE(SendRaw(toGuest, PKT_MOVE, 3, 3));
  ASSERT_TRUE(guest.WaitState([](const State &s) { return s.historyLen == 2 && s.myTurn == 0; }));
  guest.Send("undo");
  guest.Send("undo");
  guest.Send("click 5 5");
  guest.Send("text g2");
  sent = SentUpTo(toGuest, "g2");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_UNDO_REQUEST);
  EXPECT_EQ(sent[0].x, 2);
  // Its own request coming back asks it nothing.
  ASSERT_NO_FATAL_FAILURE(SendRaw(toGuest, PKT_UNDO_REQUEST, 2, 0));

  // The host's next move gives the guest the turn: its take-back asks
  // nothing, since the last stone is not its own.
  ASSERT_NO_FATAL_FAILURE(SendRaw(toGuest, PKT_MOVE, 6, 6));
  ASSERT_TRUE(guest.WaitState([](const State &s) { return s.historyLen == 3 && s.myTurn == 1; }));
  guest.Send("undo");
  guest.Send("text g3");
  EXPECT_TRUE(SentUpTo(toGuest, "g3").empty());
  // A request made about another position is no question: yes sends
  // nothing. One about this position is, and yes sends the take-back.
  ASSERT_NO_FATAL_FAILURE(SendRaw(toGuest, PKT_UNDO_REQUEST, 2, 0));
  ASSERT_NO_FATAL_FAILURE(SendRawText(toGuest, "behind the stale request"));
  ASSERT_TRUE(guest.WaitPanel("behind the stale request"));
  guest.Send("yes");
  guest.Send("text g4");
  EXPECT_TRUE(SentUpTo(toGuest, "g4").empty());
  ASSERT_NO_FATAL_FAILURE(SendRaw(toGuest, PKT_UNDO_REQUEST, 3, 0));
  EXPECT_TRUE(guest.WaitPanel("对方请求悔棋，同意吗？"));
  guest.Send("yes");
  guest.Send("text g5");
  sent = SentUpTo(toGuest, "g5");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_UNDO);
  SocketClose(listener);
}

// After Stop the reader still hands over one packet. A history that ends in
// five then ends the game and begins the next, but must not join again.
TEST_F(NetGameTest, APacketAfterStopCannotStartTheGameAgain) {
  Socket listener = RawPeer::Listen(&port);
  ASSERT_NE(listener, NO_SOCKET);
  Peer guest("guest", port);
  RawPeer toGuest;
  guest.Send("start");
  ASSERT_TRUE(AcceptPeer(listener, &toGuest, PKT_GUEST_HELLO));
  guest.Send("start");  // Stop
  NetPacket notice;
  ASSERT_TRUE(toGuest.ReceiveType(PKT_TEXT, &notice));
  EXPECT_EQ(std::string(notice.data).rfind("客户离开，客户机名称是: ", 0), 0u);

  NetPacket history{};
  history.type = PKT_HISTORY;
  history.x = history.y = 9;
  const BYTE entries[] = {0, 0, 0, 5, 1, 0, 1, 5, 2, 0, 2, 5, 3, 0, 3, 5, 4, 0};  // the host's five
  std::memcpy(history.data, entries, sizeof entries);
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&history, wire);
  ASSERT_TRUE(toGuest.SendBytes(wire, NET_PACKET_SIZE));
  ASSERT_TRUE(guest.WaitPanel("游戏结束，"));
  State s = guest.GetState();
  EXPECT_EQ(s.connected, 0);
  EXPECT_EQ(s.historyLen, 0);
  // Nobody knocked again.
  EXPECT_FALSE(RawPeer::Readable(listener, 0));
  SocketClose(listener);
}

// Joining a host that does not answer (its backlog is full, so the system
// drops the connect's packets and would retry for minutes) leaves the
// window live: it answers at once, says it is connecting, and Stop gives
// the attempt up.
TEST_F(NetGameTest, JoiningAHostThatDoesNotAnswerLeavesTheWindowLive) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses a connect to a full backlog at once";
#endif
  int port = 0;
  Socket full = RawPeer::Listen(&port, 0);
  ASSERT_NE(full, NO_SOCKET);
  RawPeer filler;  // never accepted: the backlog holds it and nothing more
  ASSERT_TRUE(filler.Connect(port));

  Peer guest("guest", port);
  ASSERT_TRUE(guest.Ready());
  guest.Send("start");
  ASSERT_TRUE(guest.WaitPanel("正在连接 127.0.0.1 …"));
  State s = guest.GetState();
  EXPECT_EQ(1, s.connected) << "the window answers while it connects";
  guest.Send("start");  // Stop
  EXPECT_TRUE(guest.WaitState([](const State &st) { return st.connected == 0; }));
  // Given up, not merely hidden: when the host makes room, nobody comes.
  Socket first = SocketAccept(full, nullptr);
  ASSERT_NE(first, NO_SOCKET);
  EXPECT_FALSE(RawPeer::Readable(full, 4000)) << "the attempt went on after Stop";
  EXPECT_EQ(0, guest.GetState().connected);
  SocketClose(first);
  SocketClose(full);
}

TEST_F(NetGameTest, FailuresToHostOrJoinAreExplainedInThePanel) {
  Relay holder;  // another program on the port
  ASSERT_TRUE(holder.Listen(0));
  Peer host("host", holder.ListeningPort());
  ASSERT_TRUE(host.Ready());
  host.Send("start");
  EXPECT_TRUE(host.WaitPanel("端口 " + std::to_string(holder.ListeningPort()) + " 已被占用"));

  // A name no resolver can hold, and a port that is bound but never listens.
  std::string nowhere(70, 'q');
  Socket bound = SocketOpen(SOCKET_TCP4);
  NetAddress at;
  ASSERT_TRUE(SocketBind(bound, IPv4Address(RawPeer::LOOPBACK, 0)));
  ASSERT_TRUE(SocketLocalAddress(bound, &at));
  int deadPort = at.port;
  Peer lost("guest", deadPort), refused("watcher", deadPort);
  lost.Send("address " + nowhere);
  lost.Send("start");
  refused.Send("start");
  EXPECT_TRUE(lost.WaitPanel("找不到主机 " + nowhere));
  EXPECT_TRUE(refused.WaitPanel("无法连接到 127.0.0.1 的端口 " + std::to_string(deadPort)));
  for (Peer *p : {&host, &lost, &refused}) EXPECT_EQ(p->GetState().connected, 0);
  SocketClose(bound);
}

// Texts sent as fast as the relay takes them, by a stranger and by a
// watcher, while the players play on machines whose panels take their time:
// neither player loses the link, and nobody else can take a seat.
TEST_F(NetGameTest, AChatFloodCutsNoPlayerAndFreesNoSeat) {
  Peer host("host", 0);
  StartHost(host);
  Peer guest("guest", port);
  JoinAsGuest(guest);
  for (Peer *p : {&host, &guest}) p->Send("panelms 5");
  RawPeer stranger, loud;
  ASSERT_TRUE(stranger.Connect(port));
  ASSERT_TRUE(loud.Connect(port));
  ASSERT_TRUE(loud.Send(PKT_WATCHER_HELLO, "loud watcher"));
  std::thread flood([&] {
    bool strangerUp = true, loudUp = true;
    for (int i = 0; i < 20000 && (strangerUp || loudUp); i++) {
      if (strangerUp) strangerUp = stranger.Send(PKT_TEXT, "flood from a stranger");
      if (loudUp) loudUp = loud.Send(PKT_TEXT, "flood from a watcher");
    }
  });
  const int moves[8][2] = {{7, 7}, {8, 8}, {6, 6}, {9, 9}, {5, 5}, {3, 11}, {7, 9}, {0, 0}};
  for (int i = 0; i < 8; ++i) {
    Peer &mover = i % 2 == 0 ? host : guest;
    ASSERT_NO_FATAL_FAILURE(Play(mover, {&host, &guest}, moves[i][0], moves[i][1], 1 + i % 2));
  }
  flood.join();
  for (Peer *p : {&host, &guest}) EXPECT_EQ(p->GetState().connected, 1);
  for (int hello : {PKT_HOST_HELLO, PKT_GUEST_HELLO}) {
    RawPeer thief;
    ASSERT_TRUE(thief.Connect(port));
    ASSERT_TRUE(thief.Send(hello, "thief"));
    EXPECT_TRUE(thief.WaitClosed()) << hello;
  }
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 14, 14, 1));
}

// Two games at once through one relay that serves many, each in its own
// room: the hosts only say their hellos there, and the games never meet.
TEST_F(NetGameTest, TwoGamesPlayThroughOneRelayInTheirOwnRooms) {
  Relay server;
  RelayLimits limits = GameRelayLimits();
  limits.rooms = true;
  limits.maxGames = 10;
  server.SetLimits(limits);
  ASSERT_TRUE(server.Listen(0));
  std::string at = "127.0.0.1:" + std::to_string(server.ListeningPort());

  Peer hostOne("host", 1), hostTwo("host", 1), guestOne("guest", 1), guestTwo("guest", 1),
      watcher("watcher", 1);
  hostOne.Send("relay " + at + "/one");
  hostTwo.Send("relay " + at + "/two");
  guestOne.Send("address " + at + "/one");
  watcher.Send("address " + at + "/one");
  guestTwo.Send("address " + at + "/two");
  for (Peer *host : {&hostOne, &hostTwo}) {
    ASSERT_TRUE(host->Ready());
    host->Send("start");
    State s;
    ASSERT_TRUE(host->WaitState([](const State &st) { return st.connected == 1; }, &s));
    EXPECT_EQ(s.relayPort, 0);  // no relay of its own
    ASSERT_TRUE(host->WaitPanel("服务器创建成功, 服务器名称是:" + HostName() + " "));
  }
  JoinAsGuest(guestOne);
  JoinAsGuest(guestTwo);
  JoinAsWatcher(watcher);
  EXPECT_EQ(RelayProbe(server).GameCount(), 2);

  ASSERT_NO_FATAL_FAILURE(Play(hostOne, {&hostOne, &guestOne, &watcher}, 7, 7, 1));
  ASSERT_NO_FATAL_FAILURE(Play(hostTwo, {&hostTwo, &guestTwo}, 3, 3, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guestOne, {&hostOne, &guestOne, &watcher}, 8, 8, 2));
  ASSERT_NO_FATAL_FAILURE(Play(guestTwo, {&hostTwo, &guestTwo}, 4, 4, 2));
  State one = watcher.GetState(), two = hostTwo.GetState();
  EXPECT_EQ(one.historyLen, 2);
  EXPECT_EQ(two.historyLen, 2);
  EXPECT_EQ(one.At(3, 3), 0);
  EXPECT_EQ(two.At(7, 7), 0);

  hostOne.Send("start");  // the host leaves; its game's others hear it
  EXPECT_TRUE(guestOne.WaitPanel("服务器离开，服务器名称是: " + HostName()));
  ASSERT_NO_FATAL_FAILURE(Play(hostTwo, {&hostTwo, &guestTwo}, 5, 5, 1));
}

// A take-back by consent, two machines through a relay without a game of
// its own: only the player who made the last move may ask; the opponent
// agrees with Y, refuses with N or by letting the question run out, and
// everyone is told of a refusal.
TEST_F(NetGameTest, ATakeBackNeedsTheOpponentsConsent) {
  Relay server;
  RelayLimits limits = GameRelayLimits();
  limits.rooms = true;
  server.SetLimits(limits);
  ASSERT_TRUE(server.Listen(0));
  std::string at = "127.0.0.1:" + std::to_string(server.ListeningPort()) + "/take-back";
  Peer host("host", 1), guest("guest", 1);
  host.Send("relay " + at);
  guest.Send("address " + at);
  host.Send("answerms 300");
  ASSERT_TRUE(host.Ready());
  host.Send("start");
  ASSERT_TRUE(host.WaitState([](const State &st) { return st.connected == 1; }));
  JoinAsGuest(guest);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 7, 7, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, 8, 8, 2));

  // The host is to move: the last stone is not its own, and nobody is asked.
  host.Send("undo");
  EXPECT_TRUE(host.WaitPanel("只能在对方走棋时收回自己刚下的一步。"));
  host.Send("text after the host's try");
  for (const std::string &text : guest.PanelUntil("after the host's try"))
    EXPECT_EQ(text.find("对方请求悔棋"), std::string::npos) << text;

  // N: the stone stays, and both are told.
  guest.Send("undo");
  EXPECT_TRUE(guest.WaitPanel("已请求悔棋，等待对方同意…"));
  ASSERT_TRUE(host.WaitPanel("对方请求悔棋，同意吗？"));
  host.Send("no");
  for (Peer *p : {&host, &guest}) EXPECT_TRUE(p->WaitPanel("悔棋请求未被同意。"));
  EXPECT_EQ(guest.GetState().historyLen, 2);

  // No answer: the question runs out as a refusal.
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 6, 6, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, 9, 9, 2));
  guest.Send("undo");
  ASSERT_TRUE(host.WaitPanel("对方请求悔棋，同意吗？"));
  for (Peer *p : {&host, &guest}) EXPECT_TRUE(p->WaitPanel("悔棋请求未被同意（超时）。"));
  EXPECT_EQ(host.GetState().historyLen, 4);

  // Y: the guest's stone goes on both machines, and the guest moves again.
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 5, 5, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, 10, 10, 2));
  guest.Send("undo");
  ASSERT_TRUE(host.WaitPanel("对方请求悔棋，同意吗？"));
  host.Send("yes");
  for (Peer *p : {&host, &guest})
    ASSERT_TRUE(p->WaitState([](const State &s) { return s.historyLen == 5 && s.At(10, 10) == 0; }));
  EXPECT_EQ(guest.GetState().myTurn, 1);
  EXPECT_EQ(host.GetState().myTurn, 0);
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, 11, 11, 2));
}

// Through a relay that holds many games: a guest and a watcher that come
// into a room before its host are told that they wait for one, the host is
// told the relay and room to pass on, and its hello ends the wait.
TEST_F(NetGameTest, ThoseWhoComeBeforeTheHostAreToldTheyWait) {
  Relay server;
  RelayLimits limits = GameRelayLimits();
  limits.rooms = true;
  server.SetLimits(limits);
  ASSERT_TRUE(server.Listen(0));
  std::string at = "127.0.0.1:" + std::to_string(server.ListeningPort());
  Peer host("host", 1), guest("guest", 1), watcher("watcher", 1), late("watcher", 1);
  host.Send("relay " + at + "/early");
  for (Peer *p : {&guest, &watcher, &late}) p->Send("address " + at + "/early");
  const std::string name = HostName() + " ";
  const std::string wait = " | 房间 early 里还没有主机，等待中…";
  const struct {
    Peer *peer;
    std::string hello;
  } joiners[] = {{&guest, "客户成功连接,客户机名称是:" + name},
                 {&watcher, "观战者连接成功,观战者机器名称是 " + name}};
  for (const auto &j : joiners) {
    ASSERT_TRUE(j.peer->Ready());
    j.peer->Send("start");
    std::vector<std::string> seen = j.peer->PanelUntil(j.hello);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), j.hello + wait);
  }

  ASSERT_TRUE(host.Ready());
  host.Send("start");
  std::vector<std::string> seen = host.PanelUntil("服务器创建成功");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "服务器创建成功, 服务器名称是:" + name + " | 经由中继 " + at + " 房间 early");
  for (Peer *p : {&guest, &watcher}) EXPECT_TRUE(p->WaitPanel("服务器创建成功, 服务器名称是:" + name));

  // Once the host is in, a newcomer hears nothing of waiting, and the game
  // is played as ever.
  ASSERT_TRUE(late.Ready());
  late.Send("start");
  seen = late.PanelUntil("观战者连接成功");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "观战者连接成功,观战者机器名称是 " + name);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest, &watcher, &late}, 7, 7, 1));
}

// Where `ip` lives, or empty.
std::string IpTool() {
  for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Network namespaces of the test's own, each a machine, joined to the
// first by virtual Ethernet links on private addresses. Nothing they send
// can leave them.
class Machines {
 public:
  explicit Machines(int count) : ip_(IpTool()), tag_("gmk" + std::to_string(getpid() % 100000)) {
#ifdef _WIN32
    return;  // network namespaces are Linux's; the Windows build has none to make
#else
    if (ip_.empty() || geteuid() != 0) return;
#endif
    for (int i = 0; i < count; i++) {
      names_.push_back(tag_ + "m" + std::to_string(i));
      if (!Run("netns add " + names_.back()) || !Run("-n " + names_.back() + " link set lo up")) return;
    }
    for (int i = 1; i < count; i++) {
      std::string here = tag_ + "a" + std::to_string(i), there = tag_ + "b" + std::to_string(i);
      std::string net = "10.201." + std::to_string(i) + ".";
      if (!Run("link add " + here + " netns " + names_[0] + " type veth peer name " + there + " netns " +
               names_[i]) ||
          !Run("-n " + names_[0] + " addr add " + net + "1/24 dev " + here) ||
          !Run("-n " + names_[i] + " addr add " + net + "2/24 dev " + there) ||
          !Run("-n " + names_[0] + " link set " + here + " up") ||
          !Run("-n " + names_[i] + " link set " + there + " up"))
        return;
    }
    ready_ = true;
  }
  ~Machines() {
    for (const std::string &name : names_) Run("netns del " + name);
  }
  bool Ready() const { return ready_; }
  // The first machine's address as seen from machine i.
  static std::string HubAddress(int i) { return "10.201." + std::to_string(i) + ".1"; }
  // A command line that runs the program on machine i.
  std::vector<std::string> On(int i, std::vector<std::string> program) const {
    std::vector<std::string> command{ip_, "netns", "exec", names_[i]};
    command.insert(command.end(), program.begin(), program.end());
    return command;
  }

 private:
  bool Run(const std::string &arguments) const {
    return std::system((ip_ + " " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string ip_, tag_;
  std::vector<std::string> names_;
  bool ready_ = false;
};

// Three machines on separate networks: gomoku-relay on the first, the host
// on the second, the guest and a watcher on the third. They play and chat
// through the relay, in a room of their own.
TEST_F(NetGameTest, PlayersOnSeparateNetworksPlayThroughARelayWithAWatcher) {
  Machines machines(3);
  if (!machines.Ready()) GTEST_SKIP() << "needs root and ip(8) to make network namespaces";
  ChildProcess server(machines.On(0, {"/bin/sh", "-c", std::string("exec ") + GOMOKU_RELAY_PATH + " 2>&1"}));
  std::string line;
  do line = server.ReadLine(kWaitMs);
  while (line[0] != '<' && line.find("listening on all addresses port 8899") == std::string::npos);
  ASSERT_NE(line[0], '<') << line;

  Peer host("host", GAME_PORT, machines.On(1, {PEER_PATH}));
  Peer guest("guest", GAME_PORT, machines.On(2, {PEER_PATH}));
  Peer watcher("watcher", GAME_PORT, machines.On(2, {PEER_PATH}));
  host.Send("relay " + Machines::HubAddress(1) + "/final");
  for (Peer *p : {&guest, &watcher}) p->Send("address " + Machines::HubAddress(2) + ":8899/final");
  ASSERT_TRUE(host.Ready());
  host.Send("start");
  ASSERT_TRUE(host.WaitState([](const State &s) { return s.connected == 1; }));
  ASSERT_TRUE(host.WaitPanel("服务器创建成功, 服务器名称是:"));
  JoinAsGuest(guest);
  JoinAsWatcher(watcher);
  ASSERT_TRUE(host.WaitPanel("观战者连接成功,观战者机器名称是 "));

  const int moves[5][2] = {{7, 7}, {8, 8}, {7, 8}, {8, 7}, {7, 9}};
  for (int i = 0; i < 5; ++i) {
    Peer &mover = i % 2 == 0 ? host : guest;
    ASSERT_NO_FATAL_FAILURE(Play(mover, {&host, &guest, &watcher}, moves[i][0], moves[i][1], 1 + i % 2));
  }
  guest.Send("text 10:00:00  guest : 好棋");
  for (Peer *p : {&host, &guest, &watcher}) EXPECT_TRUE(p->WaitPanel("10:00:00  guest : 好棋"));
  EXPECT_EQ(watcher.GetState().board, host.GetState().board);
}

// One local network, a switch (a bridge) in a router's namespace with
// machines 1..count on it, and across the router a second network with one
// far machine. Every machine's default route goes through the router, as
// at home: only the LAN is on the same link.
class Lan {
 public:
  explicit Lan(int count) : ip_(IpTool()), tag_("gml" + std::to_string(getpid() % 100000)) {
#ifdef _WIN32
    return;
#else
    if (ip_.empty() || geteuid() != 0) return;
#endif
    router_ = tag_ + "r";
    for (int i = 0; i <= count; i++) names_.push_back(tag_ + "m" + std::to_string(i));
    names_[0] = tag_ + "far";
    if (!Run("netns add " + router_) || !Run("-n " + router_ + " link set lo up") ||
        !Run("-n " + router_ + " link add " + tag_ + "br type bridge") ||
        !Run("-n " + router_ + " addr add 10.202.1.1/24 dev " + tag_ + "br") ||
        !Run("-n " + router_ + " link set " + tag_ + "br up") ||
        !Run("netns exec " + router_ + " sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'"))
      return;
    for (int i = 0; i <= count; i++) {
      const std::string &name = names_[i];
      std::string here = tag_ + "p" + std::to_string(i), there = tag_ + "e" + std::to_string(i);
      if (!Run("netns add " + name) || !Run("-n " + name + " link set lo up") ||
          !Run("link add " + here + " netns " + router_ + " type veth peer name " + there + " netns " +
               name) ||
          !Run("-n " + name + " addr add " + Address(i) + "/24 dev " + there) ||
          !Run("-n " + name + " link set " + there + " up") ||
          !Run("-n " + router_ + " link set " + here + " up"))
        return;
      bool beyond = i == 0;
      if (beyond ? !Run("-n " + router_ + " addr add 10.202.2.1/24 dev " + here)
                 : !Run("-n " + router_ + " link set " + here + " master " + tag_ + "br"))
        return;
      if (!Run("-n " + name + " route add default via " + std::string(beyond ? "10.202.2.1" : "10.202.1.1")))
        return;
    }
    ready_ = true;
  }
  ~Lan() {
    for (const std::string &name : names_) Run("netns del " + name);
    if (!router_.empty()) Run("netns del " + router_);
  }
  bool Ready() const { return ready_; }
  // Machine i's address; machine 0 is the far one, beyond the router.
  static std::string Address(int i) { return i == 0 ? "10.202.2.2" : "10.202.1." + std::to_string(i + 1); }
  std::vector<std::string> On(int i, std::vector<std::string> program) const {
    std::vector<std::string> command{ip_, "netns", "exec", names_[i]};
    command.insert(command.end(), program.begin(), program.end());
    return command;
  }
  // Runs a shell line on machine i.
  bool Shell(int i, const std::string &line) const {
    return std::system(
               (ip_ + " netns exec " + names_[i] + " bash -c '" + line + "' >/dev/null 2>&1").c_str()) == 0;
  }

 private:
  bool Run(const std::string &arguments) const {
    return std::system((ip_ + " " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string ip_, tag_, router_;
  std::vector<std::string> names_;
  bool ready_ = false;
};

// Two hosts on the LAN and one beyond the router. A guest whose address is
// untouched finds both LAN hosts, takes the first, and plays there; the far
// host is never asked. Hosts show their LAN address with their hello, and
// junk on the discovery port changes nothing.
TEST_F(NetGameTest, GuestsFindHostsOnTheirLanAndNothingBeyondIt) {
  Lan lan(3);
  if (!lan.Ready()) GTEST_SKIP() << "needs root, ip(8) and bridges to make network namespaces";
  Peer distant("host", GAME_PORT, lan.On(0, {PEER_PATH}));
  Peer hostOne("host", GAME_PORT, lan.On(1, {PEER_PATH}));
  Peer hostTwo("host", GAME_PORT, lan.On(3, {PEER_PATH}));
  Peer guest("guest", GAME_PORT, lan.On(2, {PEER_PATH}));
  // The machine's own address in the host's box hosts here, as an empty box does.
  hostOne.Send("relay " + Lan::Address(1));
  for (Peer *host : {&distant, &hostOne, &hostTwo}) {
    ASSERT_TRUE(host->Ready());
    host->Send("start");
    State s;
    ASSERT_TRUE(host->WaitState([](const State &st) { return st.connected == 1; }, &s));
    EXPECT_EQ(s.relayPort, GAME_PORT);
  }
  // Each host's panel: the hello as it always was, then its address.
  ASSERT_TRUE(
      hostOne.WaitPanel("服务器创建成功, 服务器名称是:" + HostName() + "  | 本机地址:" + Lan::Address(1)));
  ASSERT_TRUE(distant.WaitPanel("本机地址:" + Lan::Address(0)));

  // Junk on the discovery port: too short, too long, a forged answer.
  const std::string to = "/dev/udp/" + Lan::Address(1) + "/8899";
  ASSERT_TRUE(lan.Shell(2, "printf GOMOKU > " + to + "; head -c 4000 /dev/zero > " + to +
                               "; printf \"GOMOKU!\\001\\000\\000\\000\" > " + to));

  // A typed address is the player's: no search replaces it.
  guest.Send("address 10.9.9.9");
  guest.Send("search");
  std::string address;
  ASSERT_TRUE(guest.WaitSearchEnded(&address));
  EXPECT_EQ(address, "10.9.9.9");

  guest.Send("address ");
  guest.Send("search");
  ASSERT_TRUE(guest.WaitSearchEnded(&address));
  EXPECT_TRUE(address == Lan::Address(1) || address == Lan::Address(3)) << address;
  // The panel named both; the last text lists every host found.
  std::string found;
  for (const std::string &text : guest.PanelTexts())
    if (text.rfind("找到主机 ", 0) == 0) found = text;
  EXPECT_NE(found.find(Lan::Address(1)), std::string::npos) << found;
  EXPECT_NE(found.find(Lan::Address(3)), std::string::npos) << found;
  EXPECT_EQ(found.find(Lan::Address(0)), std::string::npos) << found;
  EXPECT_EQ(found.find(address), std::strlen("找到主机 ")) << "the box takes the first named";
  EXPECT_NE(found.find(Lan::Address(1) + " (" + HostName() + ")"), std::string::npos)
      << "each host by its machine's name too";
  EXPECT_EQ(distant.Answered(), 0) << "a query went beyond the LAN";
  EXPECT_GE(hostOne.Answered(), 1);
  // The far host was never asked, though the router reaches it.
  Peer onlooker("watcher", GAME_PORT, lan.On(2, {PEER_PATH}));
  onlooker.Send("address " + Lan::Address(0));
  JoinAsWatcher(onlooker);

  // The guest joins the host it found and they play.
  Peer &found_host = address == Lan::Address(1) ? hostOne : hostTwo;
  JoinAsGuest(guest);
  ASSERT_NO_FATAL_FAILURE(Play(found_host, {&found_host, &guest}, 7, 7, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&found_host, &guest}, 8, 8, 2));
}

}  // namespace
