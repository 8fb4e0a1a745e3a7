// Rooms bench: gomoku-relay as a server of many games. It starts the relay
// as its own process on loopback, fills G rooms with a host, a guest and W
// watchers each, and has every game play M moves at once, round by round.
// For each move it takes the time from its send to its arrival at the last
// of its game's connections, and prints the median, the 99th percentile and
// the worst, with the relay's processor time and memory (from /proc).
// Then, while one game keeps playing, J more watchers join another room,
// and it prints the worst move delivery of that game meanwhile.
//
//   relay-rooms-bench [GAMES [WATCHERS [MOVES [JOINERS]]]]   (default 200 5 30 1000)
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PACKET = 512;
constexpr int TYPE_MOVE = 0, TYPE_HOST_HELLO = 5, TYPE_GUEST_HELLO = 6, TYPE_WATCHER_HELLO = 7,
              TYPE_JOIN_ROOM = 9;

void Die(const char *what) {
  std::perror(what);
  std::exit(1);
}

void Put32(unsigned char *p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
int32_t Get32(const unsigned char *p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void SendPacket(int fd, int type, int x, int y, const char *text) {
  unsigned char wire[PACKET] = {};
  Put32(wire, type);
  Put32(wire + 4, x);
  Put32(wire + 8, y);
  std::snprintf(reinterpret_cast<char *>(wire + 12), 500, "%s", text);
  if (send(fd, wire, PACKET, MSG_NOSIGNAL) != PACKET) Die("send");
}

int Dial(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) Die("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) Die("connect");
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The relay process, its port read from its first line.
struct RelayProcess {
  pid_t pid = -1;
  int port = 0;
  FILE *log = nullptr;

  void Start(const char *path) {
    int fds[2];
    if (pipe(fds) != 0) Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Every bench connection comes from this one machine.
    const char *args[] = {path,   "--port",
                          "0",    "--max-connections",
                          "6000", "--max-game-connections",
                          "3000", "--max-address-connections",
                          "0",    "--max-address-games",
                          "0",    nullptr};
    if (posix_spawn(&pid, path, &actions, nullptr, const_cast<char **>(args), environ) != 0)
      Die("spawn relay");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    log = fdopen(fds[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, log))
      if (std::sscanf(line, "gomoku-relay: listening on all addresses port %d", &port) == 1) break;
    if (!port) Die("relay did not start");
    // Its log is read and thrown away, so it never blocks on a full pipe.
    std::thread([this] {
      char discard[4096];
      while (std::fgets(discard, sizeof discard, log)) {
      }
    }).detach();
  }
  // Processor seconds (user + system) so far.
  double CpuSeconds() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = std::fopen(path, "r");
    if (!f) return 0;
    char buffer[1024] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    const char *after = std::strrchr(buffer, ')');
    if (!after) return 0;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state, then 10 more, then utime and stime.
    std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Open descriptors, from /proc/PID/fd.
  long Descriptors() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(pid));
    DIR *dir = opendir(path);
    if (!dir) return -1;
    long n = 0;
    while (dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') n++;
    closedir(dir);
    return n;
  }
  // A field of /proc/PID/status, in kB (or a count).
  long Status(const char *field) const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE *f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
    std::fclose(f);
    return value;
  }
  void Stop() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

// Every connection of the bench, read by one epoll thread. A move is
// (game, number); for each it records when the last of its game's
// connections had it.
struct Readers {
  struct Link {
    int fd;
    int game;
    std::vector<unsigned char> pending;
  };
  std::vector<Link> links;
  std::vector<int> gameSize;
  std::mutex lock;
  std::condition_variable changed;
  // Per game: arrivals of its current move and when the last came.
  std::vector<int> arrivals;
  std::vector<int> currentMove;
  std::vector<Clock::time_point> lastArrival;
  std::vector<int> histories;  // per game: members that had their history
  std::atomic<bool> quitting{false};
  int epoll = -1;
  std::thread reader;

  int Add(int fd, int game) {
    std::lock_guard<std::mutex> hold(lock);
    links.push_back(Link{fd, game, {}});
    if (game >= static_cast<int>(gameSize.size())) {
      gameSize.resize(game + 1, 0);
      arrivals.resize(game + 1, 0);
      currentMove.resize(game + 1, -1);
      lastArrival.resize(game + 1);
      histories.resize(game + 1, 0);
    }
    gameSize[game]++;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = static_cast<uint32_t>(links.size() - 1);
    // links may grow while the reader runs: it reads them under the lock.
    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
    return static_cast<int>(links.size() - 1);
  }

  void Start() {
    links.reserve(20000);
    epoll = epoll_create1(0);
    reader = std::thread([this] { Run(); });
  }

  void Run() {
    epoll_event events[512];
    unsigned char buffer[8192];
    for (;;) {
      int n = epoll_wait(epoll, events, 512, -1);
      if (n < 0) continue;
      auto now = Clock::now();
      std::lock_guard<std::mutex> hold(lock);
      for (int k = 0; k < n; k++) {
        Link &link = links[events[k].data.u32];
        ssize_t got = recv(link.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 && !quitting) Die("the relay closed a link");
        if (got <= 0) continue;
        link.pending.insert(link.pending.end(), buffer, buffer + got);
        size_t used = 0;
        for (; link.pending.size() - used >= PACKET; used += PACKET) {
          const unsigned char *w = link.pending.data() + used;
          int type = Get32(w);
          int g = link.game;
          if (type == TYPE_MOVE) {
            int move = Get32(w + 4) + 15 * Get32(w + 8);
            if (move == currentMove[g] && ++arrivals[g] == gameSize[g]) {
              lastArrival[g] = now;
              changed.notify_all();
            }
          } else if (type == 2) {
            histories[g]++;
            changed.notify_all();
          }
        }
        link.pending.erase(link.pending.begin(), link.pending.begin() + static_cast<long>(used));
      }
    }
  }
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

// Plays one move in each of the games at once; returns each delivery time.
std::vector<double> PlayRound(Readers &readers, const std::vector<int> &games, const std::vector<int> &hosts,
                              const std::vector<int> &guests, int move) {
  std::vector<Clock::time_point> sent(games.size());
  {
    std::lock_guard<std::mutex> hold(readers.lock);
    for (int g : games) {
      readers.arrivals[g] = 0;
      readers.currentMove[g] = move;
    }
  }
  for (size_t i = 0; i < games.size(); i++) {
    int g = games[i];
    sent[i] = Clock::now();
    SendPacket(move % 2 ? guests[g] : hosts[g], TYPE_MOVE, move % 15, move / 15, "");
  }
  std::vector<double> times;
  std::unique_lock<std::mutex> hold(readers.lock);
  for (size_t i = 0; i < games.size(); i++) {
    int g = games[i];
    if (!readers.changed.wait_for(hold, std::chrono::seconds(30),
                                  [&] { return readers.arrivals[g] == readers.gameSize[g]; }))
      Die("a move did not reach its whole game");
    times.push_back(std::chrono::duration<double, std::milli>(readers.lastArrival[g] - sent[i]).count());
  }
  return times;
}

}  // namespace

int main(int argc, char **argv) {
  int games = argc > 1 ? std::atoi(argv[1]) : 200;
  int watchers = argc > 2 ? std::atoi(argv[2]) : 5;
  int moves = argc > 3 ? std::atoi(argv[3]) : 30;
  int joiners = argc > 4 ? std::atoi(argv[4]) : 1000;
  if (games < 1 || watchers < 0 || moves < 1 || moves > 225 || joiners < 0) {
    std::fprintf(stderr, "usage: relay-rooms-bench [GAMES [WATCHERS [MOVES [JOINERS]]]]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  RelayProcess relay;
  relay.Start(GOMOKU_RELAY_PATH);
  Readers readers;
  readers.Start();
  double cpuStart = relay.CpuSeconds();

  // Joining: every game's host, guest and watchers, game by game.
  auto joinStart = Clock::now();
  std::vector<int> hosts(games), guests(games), all;
  for (int g = 0; g < games; g++) {
    std::string room = "game" + std::to_string(g);
    for (int k = 0; k < 2 + watchers; k++) {
      int fd = Dial(relay.port);
      SendPacket(fd, TYPE_JOIN_ROOM, 0, 0, room.c_str());
      int type = k == 0 ? TYPE_HOST_HELLO : k == 1 ? TYPE_GUEST_HELLO : TYPE_WATCHER_HELLO;
      SendPacket(fd, type, 0, 0, "bench ");
      readers.Add(fd, g);
      if (k == 0) hosts[g] = fd;
      if (k == 1) guests[g] = fd;
    }
  }
  {
    std::unique_lock<std::mutex> hold(readers.lock);
    readers.changed.wait(hold, [&] {
      for (int g = 0; g < games; g++)
        if (readers.histories[g] < 1 + watchers) return false;
      return true;
    });
  }
  double joinMs = std::chrono::duration<double, std::milli>(Clock::now() - joinStart).count();
  double cpuJoined = relay.CpuSeconds();
  long rssJoined = relay.Status("VmRSS");

  // Playing: every game moves at once, round by round.
  std::vector<int> everyGame(games);
  for (int g = 0; g < games; g++) everyGame[g] = g;
  std::vector<double> times;
  auto playStart = Clock::now();
  for (int m = 0; m < moves; m++) {
    std::vector<double> round = PlayRound(readers, everyGame, hosts, guests, m);
    times.insert(times.end(), round.begin(), round.end());
  }
  double playSeconds = std::chrono::duration<double>(Clock::now() - playStart).count();
  double cpuPlayed = relay.CpuSeconds();

  // Idle: everything connected, nothing sent.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double cpuIdle = relay.CpuSeconds() - cpuPlayed;

  std::printf("relay-rooms-bench: %d games x (2 players + %d watchers) = %d connections on loopback\n", games,
              watchers, games * (2 + watchers));
  std::printf("  joining all:        %.0f ms, relay CPU %.2f s\n", joinMs, cpuJoined - cpuStart);
  std::printf("  %d moves per game, all games at once: %zu deliveries in %.2f s\n", moves, times.size(),
              playSeconds);
  std::printf("  move delivery (send -> last of its game): median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
              Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1.0));
  std::printf("  relay CPU while playing: %.2f s (%.0f%% of one core)\n", cpuPlayed - cpuJoined,
              100 * (cpuPlayed - cpuJoined) / playSeconds);
  std::printf("  relay CPU while idle: %.1f ms/s\n", cpuIdle * 1000 / 2);
  std::printf("  relay memory: %ld kB resident after joining, %ld kB peak; %ld threads, %ld descriptors\n",
              rssJoined, relay.Status("VmHWM"), relay.Status("Threads"), relay.Descriptors());

  // Joining while a game plays: one game moves every 20 ms while the
  // joiners come into a crowded room.
  if (joiners > 0) {
    std::atomic<bool> joining{true};
    std::vector<double> during;
    std::thread player([&] {
      int m = moves;
      while (joining || m < moves + 5) {
        std::vector<double> round = PlayRound(readers, {0}, hosts, guests, m % 225);
        during.push_back(round[0]);
        m++;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m >= 225) break;
      }
    });
    auto crowdStart = Clock::now();
    int crowd = games;  // a room of its own
    for (int i = 0; i < joiners; i++) {
      int fd = Dial(relay.port);
      SendPacket(fd, TYPE_JOIN_ROOM, 0, 0, "crowd");
      SendPacket(fd, TYPE_WATCHER_HELLO, 0, 0, "crowd ");
      readers.Add(fd, crowd);
    }
    {
      std::unique_lock<std::mutex> hold(readers.lock);
      readers.changed.wait(hold, [&] { return readers.histories[crowd] == joiners; });
    }
    double crowdMs = std::chrono::duration<double, std::milli>(Clock::now() - crowdStart).count();
    joining = false;
    player.join();
    std::printf(
        "  %d watchers joining one room: %.0f ms (%.2f ms each); meanwhile game 0's %zu moves: "
        "worst delivery %.2f ms, median %.2f ms\n",
        joiners, crowdMs, crowdMs / joiners, during.size(), Percentile(during, 1.0), Percentile(during, 0.5));
    std::printf("  relay memory at the end: %ld kB resident, %ld kB peak; %ld threads, %ld descriptors\n",
                relay.Status("VmRSS"), relay.Status("VmHWM"), relay.Status("Threads"), relay.Descriptors());
  }
  std::fflush(stdout);
  readers.quitting = true;
  relay.Stop();
  std::_Exit(0);
}
