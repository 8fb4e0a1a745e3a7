// Network games between separate processes on loopback, each one machine
// (tests/netgame/peer.cpp): the game's board, endpoints and network control
// with a hidden main window. The test plays the people at the machines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "net/packet.h"
#include "platform.h"
#include "tests/support/child_process.h"

namespace {

constexpr int kWaitMs = 15000;

struct State {
  int connected = -1, myTurn = -1, historyLen = -1, currentPlayer = -1, gameOver = -1;
  std::string board;
  int At(int x, int y) const { return board.size() == 225 ? board[y * 15 + x] - '0' : -1; }
};

class Peer {
 public:
  Peer(const char *role, int port) : child_({PEER_PATH}) {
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
      std::sscanf(line.c_str(), "state %d %d %d %d %d %255s", &st.connected, &st.myTurn, &st.historyLen,
                  &st.currentPlayer, &st.gameOver, board);
      st.board = board;
      return st;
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
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      ReadLine(static_cast<int>(left.count()));
    }
  }
  const std::vector<std::string> &PanelTexts() const { return panel_; }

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

// The test's own sockets go through the same Winsock layer as the game's.
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

int FreePort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = Loopback(0);
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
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
    signal(SIGPIPE, SIG_IGN);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    port = FreePort();
  }
  void TearDown() override { WSACleanup(); }
  // Starts a host and waits until it is connected.
  void StartHost(Peer &host) {
    ASSERT_TRUE(host.Ready());
    host.Send("start");
    ASSERT_TRUE(host.WaitState([](const State &s) { return s.connected == 1; }));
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
  Peer host("host", port), guest("guest", port);
  StartHost(host);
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

TEST_F(NetGameTest, WatcherJoinsLateAndTakeBacksReachEveryMachine) {
  Peer host("host", port), guest("guest", port);
  StartHost(host);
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

  // The host cannot take back its own move while the guest is to move.
  host.Send("undo");
  // A watcher's presses and take-backs send nothing either.
  watcher.Send("click 0 0");
  watcher.Send("undo");
  // The guest takes back the host's last stone on every machine.
  guest.Send("undo");
  for (Peer *p : {&host, &guest, &watcher})
    ASSERT_TRUE(p->WaitState([](const State &s) { return s.historyLen == 6 && s.At(7, 9) == 0; }));
  EXPECT_EQ(host.GetState().myTurn, 1);
  EXPECT_EQ(guest.GetState().myTurn, 0);
  EXPECT_EQ(watcher.GetState().At(0, 0), 0);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest, &watcher}, 0, 14, 1));
}

TEST_F(NetGameTest, NewGuestContinuesTheGameWhereItStands) {
  Peer host("host", port);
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
  Peer host("host", port), guest("guest", port), watcher("watcher", port);
  StartHost(host);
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
  Peer host("host", port), guest("guest", port);
  StartHost(host);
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
  JoinAsGuest(guest);
  ASSERT_NO_FATAL_FAILURE(Play(host, {&host, &guest}, 3, 3, 1));
  ASSERT_NO_FATAL_FAILURE(Play(guest, {&host, &guest}, 4, 4, 2));
}

// A relay that is not ours: whatever it sends, a guest's board changes only
// by moves that fit it.
TEST_F(NetGameTest, HostileRelayChangesNoBoard) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = Loopback(port);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);

  Peer guest("guest", port);
  ASSERT_TRUE(guest.Ready());
  guest.Send("start");
  SOCKET conn = accept(listener, nullptr, nullptr);
  ASSERT_NE(conn, INVALID_SOCKET);
  ASSERT_TRUE(guest.WaitState([](const State &s) { return s.connected == 1; }));

  auto sendPacket = [&](NetPacket p) {
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&p, wire);
    ASSERT_EQ(::send(conn, reinterpret_cast<const char *>(wire), sizeof wire, 0), NET_PACKET_SIZE);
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
  NetPacket text = packet(PKT_TEXT, 0, 0);
  std::memset(text.data, 'A', sizeof text.data);  // no end within the field
  sendPacket(text);
  sendPacket(packet(42, 1, 1));
  sendPacket(packet(PKT_MOVE, 5, 6));
  State s;
  ASSERT_TRUE(guest.WaitState([](const State &st) { return st.historyLen > 0; }, &s));
  EXPECT_EQ(s.historyLen, 1);
  EXPECT_EQ(s.At(5, 6), 1);
  sendPacket(packet(PKT_MOVE, 5, 6));  // the same point again
  sendPacket(packet(PKT_MOVE, 6, 6));
  ASSERT_TRUE(guest.WaitState([](const State &st) { return st.historyLen > 1; }, &s));
  EXPECT_EQ(s.historyLen, 2);
  EXPECT_EQ(s.At(6, 6), 2);
  closesocket(conn);
  EXPECT_TRUE(guest.WaitPanel("网络连接错误，网络连接关闭!!!"));
  closesocket(listener);
}

}  // namespace
