// gomoku-relay as a user runs it: a separate process on a port it picks,
// serving raw peers, closing cleanly on SIGTERM with one log line per
// connection.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loopback.h"

extern char **environ;

namespace {

class RelayProcess {
 public:
  // Starts it with the arguments (by default on any free port); its
  // standard output and error are both read as Line()s.
  bool Start(std::vector<std::string> arguments = {"--port", "0"}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> args{const_cast<char *>(GOMOKU_RELAY_PATH)};
    for (std::string &a : arguments) args.push_back(&a[0]);
    args.push_back(nullptr);
    int rc = posix_spawn(&pid, GOMOKU_RELAY_PATH, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) return false;
    log = fdopen(fds[0], "r");
    return log != nullptr;
  }
  // The next line of its standard error, or empty at its end.
  std::string Line() {
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, log)) return "";
    return buffer;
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
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Stop() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~RelayProcess() {
    if (pid > 0) Stop();
    if (log) std::fclose(log);
  }

  pid_t pid = -1;
  FILE *log = nullptr;
};

TEST(RelayTool, ServesPeersAndClosesCleanlyOnSigterm) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start());
  std::string first = relay.Line();
  int port = 0;
  ASSERT_EQ(1, std::sscanf(first.c_str(), "gomoku-relay: listening on all addresses port %d", &port)) << first;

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
  };
  for (const Case &c : cases) {
    RelayProcess relay;
    ASSERT_TRUE(relay.Start(c.arguments));
    std::string all;
    EXPECT_TRUE(relay.WaitLine(c.says, &all)) << c.arguments[0] << ": " << all;
    while (relay.WaitLine("\n", &all)) {
    }
    EXPECT_EQ(c.exitCode, relay.Wait()) << c.arguments[0];
  }
}

TEST(RelayTool, SaysInASentenceThatItsPortIsTaken) {
  RelayProcess first;
  ASSERT_TRUE(first.Start());
  int port = 0;
  ASSERT_EQ(1, std::sscanf(first.Line().c_str(), "gomoku-relay: listening on all addresses port %d", &port));
  RelayProcess second;
  ASSERT_TRUE(second.Start({"--port=" + std::to_string(port)}));
  EXPECT_TRUE(second.WaitLine("port " + std::to_string(port) + " is already in use"));
  EXPECT_EQ(1, second.Wait());
}

}  // namespace
