// Enter in the panel in network mode: the chat line goes out through the
// client endpoint, and a raw client of a relay on this machine reads it.
#include <cstring>
#include <regex>
#include <string>

#include "net/client.h"
#include "net/relay.h"
#include "net/packet.h"
#include "net/socket.h"
#include "ui/game_state.h"
#include "ui/panel.h"
#include "window_fixture.h"

namespace uitest {
namespace {

// A plain TCP connection to the relay that says a watcher's hello, so the
// relay forwards to it, and reads whole packets.
class RawWatcher {
 public:
  explicit RawWatcher(int port) {
    SocketsStart();
    fd = SocketOpen(SOCKET_TCP4);
    connected = SocketConnect(fd, IPv4Address(0x7f000001, port));
    NetPacket hello;
    MakeTextPacket(&hello, PKT_WATCHER_HELLO, "raw watcher ");
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&hello, wire);
    if (connected) connected = SocketSend(fd, wire, sizeof wire) == NET_PACKET_SIZE;
  }
  ~RawWatcher() {
    SocketClose(fd);
    SocketsStop();
  }

  // The next text packet whose text contains `marker`, within the timeout.
  bool ReadText(const std::string &marker, NetPacket *out, int timeoutMs = 5000) {
    while (true) {
      BYTE wire[NET_PACKET_SIZE];
      int have = 0;
      while (have < NET_PACKET_SIZE) {
        SocketWait wait{fd, true, false, false};
        if (SocketPoll(&wait, 1, timeoutMs) <= 0) return false;
        int n = SocketReceive(fd, wire + have, NET_PACKET_SIZE - have);
        if (n <= 0) return false;
        have += n;
      }
      DecodePacket(wire, out);
      if (out->type == PKT_TEXT &&
          std::string(out->data, strnlen(out->data, PACKET_DATA_SIZE)).find(marker) != std::string::npos)
        return true;
    }
  }

  bool connected = false;

 private:
  Socket fd = NO_SOCKET;
};

class Chat : public GameWindow {
 protected:
  void SetUp() override {
    GameWindow::SetUp();
    // The game's client here says no hello, so it hears nothing back; this
    // relay forwards its texts all the same.
    RelayLimits limits = GameRelayLimits();
    limits.textsNeedHello = false;
    limits.helloMs = 0;
    testRelay.SetLimits(limits);
    ASSERT_TRUE(testRelay.Listen(0, "127.0.0.1"));
    ASSERT_TRUE(client->Connect("127.0.0.1", testRelay.ListeningPort()));
    gameMode = MODE_NETWORK;
    testsupport::PressKey(VK_RETURN);  // the panel comes up, the input box has the focus
    testsupport::PumpPending();
    ASSERT_EQ(GetFocus(), panelInput);
    SetWindowTextA(panelInput, "");
  }
  void TearDown() override {
    client->Close();
    testRelay.Close();
    GameWindow::TearDown();
  }
  void Enter() {
    testsupport::PressKey(VK_RETURN);
    testsupport::PumpPending();
  }

  Relay testRelay;
};

TEST_F(Chat, EnterSendsTimeHostAndTextAsATextPacket) {
  RawWatcher watcher(testRelay.ListeningPort());
  ASSERT_TRUE(watcher.connected);
  NetPacket packet;
  ASSERT_TRUE(watcher.ReadText("raw watcher", &packet));  // admitted

  testsupport::TypeText(u8"下一盘我执黑");
  testsupport::PumpPending();
  ASSERT_EQ(Text(panelInput), "下一盘我执黑");
  Enter();
  EXPECT_EQ(Text(panelInput), "");
  ASSERT_TRUE(watcher.ReadText(" : ", &packet));
  EXPECT_EQ(packet.type, PKT_TEXT);
  EXPECT_EQ(packet.x, 0);
  EXPECT_EQ(packet.y, 0);
  std::string line(packet.data);
  std::regex format("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  (.*) : (.*)");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(line, parts, format)) << line;
  EXPECT_EQ(parts[1].str(), client->HostName());
  EXPECT_EQ(parts[2].str(), "下一盘我执黑");
  // The rest of the field is zero.
  for (size_t i = line.size(); i < PACKET_DATA_SIZE; ++i) ASSERT_EQ(packet.data[i], 0) << i;

  // An empty box still sends the time and the name.
  Enter();
  ASSERT_TRUE(watcher.ReadText(" : ", &packet));
  line = packet.data;
  EXPECT_EQ(line.substr(line.size() - 3), " : ");
  // Enter keeps the panel up for a minute.
  Advance(59999);
  EXPECT_EQ(panelShown, 1);
  Advance(1);
  EXPECT_EQ(panelShown, 0);
}

TEST_F(Chat, ALineTooLongIsCutAtAWholeCharacter) {
  RawWatcher watcher(testRelay.ListeningPort());
  ASSERT_TRUE(watcher.connected);
  NetPacket packet;
  ASSERT_TRUE(watcher.ReadText("raw watcher", &packet));
  std::string text = "x";
  while (text.size() < 450) text += "长";
  SetWindowTextA(panelInput, text.c_str());
  Enter();
  ASSERT_TRUE(watcher.ReadText(" : x", &packet));
  std::string line(packet.data);
  EXPECT_LE(line.size(), 299u);
  EXPECT_GE(line.size(), 298u);
  std::string prefix = line.substr(0, line.find(" : x") + 3);
  EXPECT_EQ((prefix + text).compare(0, line.size(), line), 0);
  EXPECT_EQ((line.size() - prefix.size() - 1) % 2, 0u) << "half a character at the end";
}

// The input box starts with a hint. When the box takes the focus while it
// still holds the hint, the hint is selected, so typing replaces it; Enter
// on the untouched hint sends nothing.
TEST_F(Chat, TheHintIsReplacedByTypingAndNeverSent) {
  const char hint[] = "在此处输入要发送的信息!!!  注:仅网络模式才能发送信息!";
  RawWatcher watcher(testRelay.ListeningPort());
  ASSERT_TRUE(watcher.connected);
  NetPacket packet;
  ASSERT_TRUE(watcher.ReadText("raw watcher", &packet));
  // A text that arrives slides the panel in with the focus in the box.
  auto arrive = [&] {
    SendMessageA(mainWindow, WM_PANEL_HIDE, 0, 0);
    SetWindowTextA(panelInput, hint);
    SetFocus(mainWindow);
    SendMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>("someone joined"), 0);
    testsupport::PumpPending();
    ASSERT_EQ(GetFocus(), panelInput);
  };

  arrive();
  testsupport::TypeText("ok");
  testsupport::PumpPending();
  EXPECT_EQ(Text(panelInput), "ok");
  Enter();
  ASSERT_TRUE(watcher.ReadText(" : ", &packet));
  std::string line(packet.data);
  EXPECT_EQ(line.substr(line.find(" : ")), " : ok");

  // Enter on the hint: nothing goes out, so the next line is the next one typed.
  arrive();
  Enter();
  testsupport::TypeText("hi");
  Enter();
  ASSERT_TRUE(watcher.ReadText(" : ", &packet));
  line = packet.data;
  EXPECT_EQ(line.substr(line.find(" : ")), " : hi");

  // A click into the box that brings the focus selects the hint too.
  SetWindowTextA(panelInput, hint);
  SetFocus(mainWindow);
  testsupport::PumpPending();
  testsupport::Click(panelInput, 120, 8);
  testsupport::TypeText("yo");
  testsupport::PumpPending();
  EXPECT_EQ(Text(panelInput), "yo");
}

}  // namespace
}  // namespace uitest
