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

#include "loopback.h"

extern char **environ;

namespace {

class RelayProcess {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char *args[] = {const_cast<char *>(GOMOKU_RELAY_PATH), const_cast<char *>("--port"), const_cast<char *>("0"),
                    nullptr};
    int rc = posix_spawn(&pid, GOMOKU_RELAY_PATH, &actions, nullptr, args, environ);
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
  EXPECT_NE(std::string::npos, relay.Line().find("accepted connection"));
  ASSERT_TRUE(host.Send(PKT_HOST_HELLO, "host here "));
  ASSERT_TRUE(guest.Connect(port));
  EXPECT_NE(std::string::npos, relay.Line().find("accepted connection"));
  ASSERT_TRUE(guest.Send(PKT_GUEST_HELLO, "guest here "));
  NetPacket packet;
  ASSERT_TRUE(guest.ReceiveType(PKT_TEXT, &packet));
  EXPECT_STREQ("guest here ", packet.data);
  ASSERT_TRUE(host.Send(PKT_MOVE, "", 7, 7));
  ASSERT_TRUE(guest.ReceiveType(PKT_MOVE, &packet));
  EXPECT_EQ(7, packet.x);

  guest.Close();
  EXPECT_NE(std::string::npos, relay.Line().find("closed connection"));
  EXPECT_EQ(0, relay.Stop());
  EXPECT_TRUE(host.WaitClosed());
  std::string rest, line;
  while (!(line = relay.Line()).empty()) rest += line;
  EXPECT_NE(std::string::npos, rest.find("closed connection")) << rest;
  EXPECT_NE(std::string::npos, rest.find("gomoku-relay: closed")) << rest;
}

}  // namespace
