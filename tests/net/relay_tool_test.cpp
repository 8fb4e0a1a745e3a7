// gomoku-relay as a user runs it: a separate process on a port it picks,
// serving raw peers, closing cleanly on SIGTERM with one log line per
// connection (Linux: a Windows console program has no SIGTERM to be sent),
// and answering its options as tools do (both systems).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "loopback.h"
#include "tests/support/child_process.h"

namespace {

// Under Wine a program takes seconds to start.
constexpr int RELAY_WAIT_MS = 60000;

class RelayProcess {
 public:
  // Starts it with the arguments (by default on any free port); its
  // standard output and error are both read as Line()s.
  void Start(std::vector<std::string> arguments = {"--port", "0"}) {
    arguments.insert(arguments.begin(), GOMOKU_RELAY_PATH);
    child = std::make_unique<ChildProcess>(arguments, true);
  }
  // The next line with its newline, or empty at the end of its output.
  std::string Line() {
    std::string line = child->ReadLine(RELAY_WAIT_MS);
    return line == "<closed>" || line == "<timeout>" ? "" : line + "\n";
  }
  // Reads lines until one holds the fragment; false at the end.
  bool WaitLine(const std::string &fragment, std::string *all = nullptr) {
    for (std::string line; !(line = Line()).empty();) {
      if (all) *all += line;
      if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  // Waits for it to end by itself.
  int Wait() { return child->Wait(); }
#ifndef _WIN32
  int Stop() {
    kill(child->Pid(), SIGTERM);
    return child->Wait();
  }
#endif

 private:
  std::unique_ptr<ChildProcess> child;
};

#ifndef _WIN32
TEST(RelayTool, ServesPeersAndClosesCleanlyOnSigterm) {
  RelayProcess relay;
  relay.Start();
  std::string first = relay.Line();
  int port = 0;
  ASSERT_EQ(1, std::sscanf(first.c_str(), "gomoku-relay: listening on all addresses port %d", &port))
      << first;

  RawPeer host, guest;
  ASSERT_TRUE(host.Connect(port));
  EXPECT_TRUE(relay.WaitLine("accepted connection"));
  ASSERT_TRUE(host.Send(PKT_HOST_HELLO, "host here "));
  EXPECT_TRUE(relay.WaitLine("game \"\" started"));
  ASSERT_TRUE(guest.Connect(port));
  EXPECT_TRUE(relay.WaitLine("accepted connection"));
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, "guest here "));
  EXPECT_TRUE(relay.WaitLine("is the guest of game"));
  NetPacket packet;
  ASSERT_TRUE(guest.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("guest here ", packet.data);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(7, packet.x);

  guest.Close();
  EXPECT_TRUE(relay.WaitLine("closed connection"));
  EXPECT_EQ(0, relay.Stop());
  EXPECT_TRUE(host.WaitClosed());
  std::string rest, line;
  while (!(line = relay.Line()).empty()) rest += line;
  EXPECT_NE(std::string::npos, rest.find("closed connection")) << rest;
  EXPECT_NE(std::string::npos, rest.find("gomoku-relay: closed")) << rest;
}

// One listener serves both families: a host over ::1 and a guest over
// 127.0.0.1 play one game, and the log names each peer's address.
TEST(RelayTool, ServesIPv6AndIPv4PeersTogether) {
  if (!RawPeer::HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  RelayProcess relay;
  relay.Start();
  int port = 0;
  std::string first = relay.Line();
  ASSERT_EQ(1, std::sscanf(first.c_str(), "gomoku-relay: listening on all addresses port %d", &port))
      << first;

  RawPeer host, guest;
  ASSERT_TRUE(host.Connect6(port));
  std::string log;
  EXPECT_TRUE(relay.WaitLine("accepted connection", &log));
  EXPECT_NE(std::string::npos, log.find(" from [::1]:")) << log;
  ASSERT_TRUE(host.Send(PKT_HOST_HELLO, "host here "));
  EXPECT_TRUE(relay.WaitLine("game \"\" started"));
  ASSERT_TRUE(guest.Connect(port));
  log.clear();
  EXPECT_TRUE(relay.WaitLine("accepted connection", &log));
  EXPECT_NE(std::string::npos, log.find(" from 127.0.0.1:")) << log;
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, "guest here "));
  NetPacket packet;
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("host here ", packet.data);  // its own hello comes back first
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("guest here ", packet.data);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 3, 4));
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(3, packet.x);
  EXPECT_EQ(4, packet.y);
  EXPECT_EQ(0, relay.Stop());
}
#endif

// Its log is written apart from its work: with nobody reading standard
// error, thousands of log lines later the relay still serves a game, and
// what it could not hold is counted once the log is read again.
TEST(RelayTool, AnUnreadLogHoldsUpNoGame) {
  RelayProcess relay;
  relay.Start({"--port", "0", "--max-address-connections", "0"});
  std::string first = relay.Line();
  int port = 0;
  ASSERT_EQ(1, std::sscanf(first.c_str(), "gomoku-relay: listening on all addresses port %d", &port))
      << first;
  // Each comes and goes with two lines, far more than a pipe holds.
  for (int i = 0; i < 1500; i++) {
    RawPeer passer;
    ASSERT_TRUE(passer.Connect(port)) << i;
  }
  RawPeer host, guest;
  ASSERT_TRUE(host.Connect(port));
  ASSERT_TRUE(host.Send(PKT_HOST_HELLO, "host here "));
  ASSERT_TRUE(guest.Connect(port));
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, "guest here "));
  NetPacket packet;
  ASSERT_TRUE(host.ReceiveType(PKT_TEXT, &packet));
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet)) << "the relay waited for its log";
  EXPECT_EQ(7, packet.x);
  guest.Close();
  EXPECT_TRUE(relay.WaitLine("log lines dropped: standard error was not read"));
}

TEST(RelayTool, AnswersHelpVersionAndBadOptionsAsToolsDo) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char *says;
  } cases[] = {
      {{"--help"}, 0, "--max-connections N"},
      {{"--version"}, 0, "gomoku-relay "},
      {{"--frobnicate"}, 2, "unknown option: --frobnicate"},
      {{"--port"}, 2, "missing value for: --port"},
      {{"--port=65536"}, 2, "a port is a number from 0 to 65535, not: 65536"},
      {{"--port", "x1"}, 2, "usage: gomoku-relay"},
      {{"--max-games=0"}, 2, "not a number from 1 to 1000000"},
      {{"--help"}, 0, "--max-address-connections N"},
      {{"--max-address-games=-1"}, 2, "not a number from 0 to 1000000"},
  };
  for (const Case &c : cases) {
    RelayProcess relay;
    relay.Start(c.arguments);
    std::string all;
    EXPECT_TRUE(relay.WaitLine(c.says, &all)) << c.arguments[0] << ": " << all;
    while (relay.WaitLine("\n", &all)) {
    }
    EXPECT_EQ(c.exitCode, relay.Wait()) << c.arguments[0];
  }
}

TEST(RelayTool, SaysInASentenceThatItsPortIsTaken) {
  RelayProcess first;
  first.Start();
  int port = 0;
  ASSERT_EQ(1, std::sscanf(first.Line().c_str(), "gomoku-relay: listening on all addresses port %d", &port));
  RelayProcess second;
  second.Start({"--port=" + std::to_string(port)});
  EXPECT_TRUE(second.WaitLine("port " + std::to_string(port) + " is already in use"));
  EXPECT_EQ(1, second.Wait());
}

}  // namespace
