// gomoku-relay: a relay server for games across the internet. One process
// serves many games at once, each in its own room, with the same rules as
// the relay inside a hosting game (the same endpoint code), until SIGINT or
// SIGTERM, then closes cleanly. Players reach it with an address such as
// relay.example.org:8899/friday in the game's address box; an address
// without a room joins the room of that name "".
//
// Connections and games are logged to standard error, one line each.
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#endif

#include "net/relay.h"

namespace {

const char *const VERSION = "gomoku-relay " GOMOKU_VERSION;

const char *const USAGE =
    "usage: gomoku-relay [--port N] [--bind ADDRESS] [--max-connections N] [--max-games N]\n"
    "                    [--max-game-connections N] [--max-address-connections N]\n"
    "                    [--max-address-games N] [--idle-timeout SECONDS] [--help] [--version]\n";

const char *const HELP =
    "Relays network games of gomoku between players who cannot reach each other\n"
    "directly. Each game has a room name that its players agree on; they type the\n"
    "relay's address with the room, for example 203.0.113.5:8899/friday, in the\n"
    "game's address box (the host too). Without a room they share the room \"\".\n"
    "\n"
    "  --port N                  listen on port N (default 8899; 0: any free port)\n"
    "  --bind ADDRESS            listen only on this local address (default: all)\n"
    "  --max-connections N       connections at once, in all (default 4000)\n"
    "  --max-games N             games at once (default 1000)\n"
    "  --max-game-connections N  players and watchers of one game (default 256)\n"
    "  --max-address-connections N\n"
    "                            connections from one address (default 64; 0: no\n"
    "                            limit), so one machine cannot fill the relay\n"
    "  --max-address-games N     games one address has connections in (default 16;\n"
    "                            0: no limit)\n"
    "  --idle-timeout SECONDS    drop a connection nothing has passed for this\n"
    "                            long (default 600; 0: never)\n"
    "  --help                    show this text and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Each option also takes the form --option=VALUE.\n";

// Standard error, written by a thread of its own. The relay's one thread
// must never wait for whoever reads the log: a reader that stops (a full
// pipe, a stopped terminal) would stop every game. Lines wait in a bounded
// queue; past it a line is dropped and counted, and the count is said where
// the gap is once there is room again.
class LogWriter {
 public:
  static constexpr size_t QUEUE_LIMIT = 1024;

  LogWriter() : thread([this] { Run(); }) { thread.detach(); }
  void Add(std::string line) {
    std::lock_guard<std::mutex> hold(lock);
    if (queue.size() + (dropped > 0 ? 2 : 1) > QUEUE_LIMIT) {
      dropped++;
      return;
    }
    if (dropped > 0) queue.push_back(DroppedLine());
    queue.push_back(std::move(line));
    changed.notify_all();
  }
  // Waits until what is queued has been written, at most limitMs: at the
  // end, a log nobody reads must not keep the process from ending.
  void Drain(long limitMs) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::milliseconds(limitMs),
                     [this] { return queue.empty() && dropped == 0 && !writing; });
  }

 private:
  // Says how many lines were lost since the last; with the lock held.
  std::string DroppedLine() {
    std::string line =
        "gomoku-relay: " + std::to_string(dropped) + " log lines dropped: standard error was not read\n";
    dropped = 0;
    return line;
  }
  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [this] { return !queue.empty() || dropped > 0; });
      std::string line = queue.empty() ? DroppedLine() : std::move(queue.front());
      if (!queue.empty()) queue.pop_front();
      writing = true;
      hold.unlock();
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
      hold.lock();
      writing = false;
      changed.notify_all();
    }
  }

  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> queue;
  size_t dropped = 0;
  bool writing = false;
  std::thread thread;
};

// Never destroyed: its thread may be waiting on standard error when the
// process ends.
LogWriter &Log() {
  static LogWriter *writer = new LogWriter;
  return *writer;
}

void Say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char *format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Log().Add(std::string("gomoku-relay: ") + line + "\n");
}

void LogLine(const char *line) {
  std::time_t now = std::time(nullptr);
  char when[32] = "";
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  Say("%s %s", when, line);
}

int Usage(const char *problem, const char *option) {
  std::fprintf(stderr, "gomoku-relay: %s: %s\n%s", problem, option, USAGE);
  return 2;
}

// A whole number from min to max, or false.
bool ParseNumber(const char *text, long min, long max, long *out) {
  if (!text || !*text) return false;
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno || !end || *end || value < min || value > max) return false;
  *out = value;
  return true;
}

// Says in a sentence why the relay could not start.
void ExplainListenFailure(Relay &relay, const char *bindAddress, long port) {
  char status[STATUS_SIZE];
  relay.CopyStatus(status, sizeof status);
  switch (relay.LastFailure()) {
    case NET_FAIL_PORT_IN_USE:
      std::fprintf(stderr, "gomoku-relay: port %ld is already in use; is another relay or game running?\n",
                   port);
      break;
    case NET_FAIL_RESOLVE:
      std::fprintf(stderr, "gomoku-relay: the address %s to listen on was not found.\n", bindAddress);
      break;
    case NET_FAIL_BIND:
      std::fprintf(stderr, "gomoku-relay: cannot listen on %s port %ld (%s).\n",
                   bindAddress ? bindAddress : "all addresses", port, status);
      break;
    case NET_FAIL_THREAD:
      std::fprintf(stderr, "gomoku-relay: cannot start the relay's threads (%s).\n", status);
      break;
    default:
      std::fprintf(stderr, "gomoku-relay: cannot listen: the network is not available (%s).\n", status);
      break;
  }
}

#ifdef _WIN32
volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int number) { stopSignal = number; }
#endif

}  // namespace

int main(int argc, char **argv) {
  long port = GAME_PORT;
  const char *bindAddress = nullptr;
  RelayLimits limits = GameRelayLimits();
  limits.rooms = true;
  limits.maxConnections = 4000;
  limits.maxGames = 1000;
  limits.maxGameConnections = 256;
  limits.idleMs = 600 * 1000;
  // A household or a class behind one router plays a few games with a few
  // watchers; one machine holding more is filling the relay.
  limits.maxAddressConnections = 64;
  limits.maxAddressGames = 16;
  long number = 0;

  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::printf("%s\n%s", USAGE, HELP);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("%s\n", VERSION);
      return 0;
    }
    // --name VALUE or --name=VALUE
    const char *names[] = {"--port",
                           "--bind",
                           "--max-connections",
                           "--max-games",
                           "--max-game-connections",
                           "--max-address-connections",
                           "--max-address-games",
                           "--idle-timeout"};
    const char *name = nullptr;
    const char *value = nullptr;
    for (const char *candidate : names) {
      size_t length = std::strlen(candidate);
      if (std::strncmp(arg, candidate, length) != 0) continue;
      if (arg[length] == '\0') {
        if (i + 1 >= argc) return Usage("missing value for", candidate);
        name = candidate;
        value = argv[++i];
      } else if (arg[length] == '=') {
        name = candidate;
        value = arg + length + 1;
      }
      if (name) break;
    }
    if (!name) return Usage("unknown option", arg);
    if (std::strcmp(name, "--bind") == 0) {
      if (!*value) return Usage("empty address for", name);
      bindAddress = value;
    } else if (std::strcmp(name, "--port") == 0) {
      if (!ParseNumber(value, 0, 65535, &port))
        return Usage("a port is a number from 0 to 65535, not", value);
    } else if (std::strcmp(name, "--idle-timeout") == 0) {
      if (!ParseNumber(value, 0, 7 * 24 * 3600, &number)) return Usage("not a number of seconds", value);
      limits.idleMs = static_cast<DWORD>(number) * 1000;
    } else if (std::strcmp(name, "--max-address-connections") == 0 ||
               std::strcmp(name, "--max-address-games") == 0) {
      if (!ParseNumber(value, 0, 1000000, &number)) return Usage("not a number from 0 to 1000000", value);
      if (name[14] == 'c')
        limits.maxAddressConnections = static_cast<int>(number);
      else
        limits.maxAddressGames = static_cast<int>(number);
    } else {
      if (!ParseNumber(value, 1, 1000000, &number)) return Usage("not a number from 1 to 1000000", value);
      if (std::strcmp(name, "--max-connections") == 0) limits.maxConnections = static_cast<int>(number);
      if (std::strcmp(name, "--max-games") == 0) limits.maxGames = static_cast<int>(number);
      if (std::strcmp(name, "--max-game-connections") == 0)
        limits.maxGameConnections = static_cast<int>(number);
    }
  }

#ifndef _WIN32
  // Each connection is a descriptor; ask for enough of them, as far as the
  // system allows, and hold no more connections than it gives.
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    rlim_t wanted = static_cast<rlim_t>(limits.maxConnections) + 64;
    if (files.rlim_cur < wanted) {
      files.rlim_cur = files.rlim_max == RLIM_INFINITY || files.rlim_max >= wanted ? wanted : files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
      getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
      int fit = files.rlim_cur > 64 ? static_cast<int>(files.rlim_cur - 64) : 1;
      std::fprintf(stderr,
                   "gomoku-relay: the system allows %lu open files, so at most %d connections are held.\n",
                   static_cast<unsigned long>(files.rlim_cur), fit);
      limits.maxConnections = fit;
    }
  }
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

  Relay relay;
  relay.SetLog(LogLine);
  relay.SetLimits(limits);
  if (!relay.Listen(static_cast<int>(port), bindAddress)) {
    ExplainListenFailure(relay, bindAddress, port);
    return 1;
  }
  Say("listening on %s port %d", bindAddress ? bindAddress : "all addresses", relay.ListeningPort());

  int received = 0;
#ifndef _WIN32
  sigwait(&stopSignals, &received);
#else
  while (!stopSignal) Sleep(200);
  received = stopSignal;
#endif
  Say("signal %d, closing", received);
  relay.Close();
  Say("closed");
  Log().Drain(5000);
  return 0;
}
