// gomoku-relay: a headless relay for servers and tests. It runs one
// endpoint in relay mode, exactly as a hosting game does, until SIGINT or
// SIGTERM, then closes it cleanly.
//
//   gomoku-relay [--port N] [--bind ADDRESS]
//
// Accepted and closed connections are logged to standard error, one line
// each.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "net/net_comm.h"

namespace {

void LogLine(const char *line) { std::fprintf(stderr, "gomoku-relay: %s\n", line); }

int Usage() {
  std::fprintf(stderr, "usage: gomoku-relay [--port N] [--bind ADDRESS]\n");
  return 2;
}

#ifdef _WIN32
volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int number) { stopSignal = number; }
#endif

}  // namespace

int main(int argc, char **argv) {
  long port = GAME_PORT;
  const char *bindAddress = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char *end = nullptr;
      errno = 0;
      port = std::strtol(argv[++i], &end, 10);
      if (errno || !end || *end || port < 0 || port > 65535) return Usage();
    } else if (std::strcmp(argv[i], "--bind") == 0 && i + 1 < argc) {
      bindAddress = argv[++i];
    } else {
      return Usage();
    }
  }

#ifndef _WIN32
  // The relay's threads inherit this mask, so the signals wait for sigwait
  // below and never interrupt a reader.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#else
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
#endif

  NetComm relay(nullptr);
  relay.SetConnectionLog(LogLine);
  if (!relay.Listen(static_cast<int>(port), bindAddress)) {
    char status[STATUS_SIZE];
    relay.CopyStatus(status, sizeof status);
    std::fprintf(stderr, "gomoku-relay: cannot listen on %s port %ld: %s\n", bindAddress ? bindAddress : "all addresses",
                 port, status);
    return 1;
  }
  std::fprintf(stderr, "gomoku-relay: listening on %s port %d\n", bindAddress ? bindAddress : "all addresses",
               relay.ListeningPort());

  int received = 0;
#ifndef _WIN32
  sigwait(&stopSignals, &received);
#else
  while (!stopSignal) Sleep(200);
  received = stopSignal;
#endif
  std::fprintf(stderr, "gomoku-relay: signal %d, closing\n", received);
  relay.Close();
  std::fprintf(stderr, "gomoku-relay: closed\n");
  return 0;
}
