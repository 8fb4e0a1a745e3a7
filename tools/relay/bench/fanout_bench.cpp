// Fan-out bench: a host and a guest play a 60-move game through the relay
// while N watchers look on. For each move it takes the time from the send
// to the move's arrival at the last watcher, and prints the median and the
// worst; then the process's processor time while everything is connected
// and idle (the relay's threads and the bench's blocked readers).
//
//   relay-fanout-bench [N ...]      (default: 10 100 500)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#include <thread>
#include <vector>

#include "net/relay.h"
#include "net/relay_probe.h"

namespace {

// Holds one relay at a time: RunOne sets it through BenchStartRelay, and BenchStopRelay deletes it
// before the next watcher count starts a new one. The two later functions dereference it
// unchecked, so they need a successful start first.
Relay *relay = nullptr;

// Returns 0 when listening fails, which RunOne treats as fatal. The port is read back from the
// relay, since no fixed number is asked for.
int BenchStartRelay() {
  relay = new Relay;
  if (!relay->Listen(0)) return 0;
  return relay->ListeningPort();
}

int BenchRelayPeers() { return RelayProbe(*relay).PeerCount(); }

void BenchStopRelay() {
  relay->Close();
  delete relay;
  relay = nullptr;
}

using Clock = std::chrono::steady_clock;
// Three 4-byte integers (type, x, y) and 500 bytes of text: 12 + 500 = 512.
constexpr int PACKET = 512;
// Sizes the per-move arrays in Watchers. The median averages the two middle values, so the count
// has to stay even.
constexpr int MOVES = 60;
constexpr int TYPE_MOVE = 0, TYPE_HISTORY = 2, TYPE_GUEST_HELLO = 6, TYPE_HOST_HELLO = 5,
              TYPE_WATCHER_HELLO = 7, TYPE_TEXT = 8;

// Ends the whole process from whichever thread calls it, so callers carry no error path.
void Die(const char *what) {
  std::perror(what);
  std::exit(1);
}

// Lowest byte first on any machine: 6 becomes 06 00 00 00. The shifts work on the unsigned copy,
// so negative values keep their two's complement bits.
void Put32(unsigned char *p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
// Reverses Put32. The top byte is widened to unsigned before its shift, because shifting it as an
// int could run into the sign bit.
int32_t Get32(const unsigned char *p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The text is cut to 499 characters plus its terminator, and the zeroed buffer pads the rest. A
// send that takes fewer than 512 bytes ends the bench, as the receiver's packet boundaries would
// be lost.
void SendPacket(int fd, int type, int x, int y, const char *text) {
  unsigned char wire[PACKET] = {};
  Put32(wire, type);
  Put32(wire + 4, x);
  Put32(wire + 8, y);
  std::snprintf(reinterpret_cast<char *>(wire + 12), 500, "%s", text);
  if (send(fd, wire, PACKET, MSG_NOSIGNAL) != PACKET) Die("send");
}

// Reads one whole packet (blocking); returns its type.
int ReadPacket(int fd, unsigned char *wire) {
  int have = 0;
  while (have < PACKET) {
    // TCP may deliver a packet in pieces. Asking only for the missing bytes keeps the start of the
    // next packet in the socket for the next call.
    ssize_t n = recv(fd, wire + have, PACKET - have, 0);
    if (n <= 0) Die("recv");
    have += static_cast<int>(n);
  }
  return Get32(wire);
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
  // Without this, small writes could be held back to be merged, and that delay would show up in
  // the measured times.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// All watchers, read by one epoll thread. For each move it records when the
// last watcher got it.
struct Watchers {
  std::vector<int> fds;
  // Per watcher, the bytes of a packet that has not fully arrived. Only the reader thread touches
  // it once started, so it needs no lock.
  std::vector<std::vector<unsigned char>> pending;
  std::vector<int> movesSeen;  // per watcher
  std::vector<int> syncsSeen;  // per watcher
  // Guards arrivals, last, syncDone and admitted, which the reader writes and RunOne waits on.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> arrivals;            // per move: watchers that have it
  std::vector<Clock::time_point> last;  // per move: the last arrival
  int syncDone = 0;
  int admitted = 0;  // watchers that have had their history
  int epoll = -1;
  int quitPipe[2];
  std::thread reader;

  // Needs fds complete beforehand: the arrays are sized from it, and the reader later indexes it
  // without the lock. The thread starts last, so it finds everything set up.
  void Start() {
    epoll = epoll_create1(0);
    if (pipe(quitPipe) != 0) Die("pipe");
    epoll_event e{};
    e.events = EPOLLIN;
    // Marks the quit pipe; every other event carries an index into fds.
    e.data.u32 = 0xffffffffu;
    epoll_ctl(epoll, EPOLL_CTL_ADD, quitPipe[0], &e);
    for (size_t i = 0; i < fds.size(); i++) {
      e.data.u32 = static_cast<uint32_t>(i);
      epoll_ctl(epoll, EPOLL_CTL_ADD, fds[i], &e);
    }
    pending.assign(fds.size(), {});
    movesSeen.assign(fds.size(), 0);
    syncsSeen.assign(fds.size(), 0);
    arrivals.assign(MOVES, 0);
    last.assign(MOVES, Clock::time_point());
    reader = std::thread([this] { Run(); });
  }

  void Run() {
    epoll_event events[256];
    unsigned char buffer[4096];
    for (;;) {
      int n = epoll_wait(epoll, events, 256, -1);
      if (n < 0) continue;
      for (int k = 0; k < n; k++) {
        uint32_t i = events[k].data.u32;
        if (i == 0xffffffffu) return;
        // One read per event is enough: epoll is level-triggered here, so bytes beyond the 4096
        // are reported again on the next wait.
        ssize_t got = recv(fds[i], buffer, sizeof buffer, 0);
        if (got <= 0) Die("watcher lost its link");
        // Taken before the lock and the parsing, so neither adds to the measured arrival time.
        auto now = Clock::now();
        std::vector<unsigned char> &p = pending[i];
        p.insert(p.end(), buffer, buffer + got);
        size_t used = 0;
        std::lock_guard<std::mutex> hold(lock);
        // Handles whole packets only. With 700 bytes pending, one packet is used and 188 bytes
        // stay for the next read.
        for (; p.size() - used >= PACKET; used += PACKET) {
          const unsigned char *w = p.data() + used;
          int type = Get32(w);
          if (type == TYPE_MOVE) {
            // Undoes the board coordinates RunOne sends: move 37 travels as x 7, y 2, and 7 + 15 *
            // 2 = 37. The range check below protects the array index.
            int move = Get32(w + 4) + 15 * Get32(w + 8);
            if (move >= 0 && move < MOVES && ++arrivals[move] == static_cast<int>(fds.size())) {
              last[move] = now;
              changed.notify_all();
            }
          } else if (type == TYPE_HISTORY) {
            if (++admitted == static_cast<int>(fds.size())) changed.notify_all();
          } else if (type == TYPE_TEXT && std::strcmp(reinterpret_cast<const char *>(w + 12), "sync") == 0) {
            if (++syncDone == static_cast<int>(fds.size())) changed.notify_all();
          }
        }
        p.erase(p.begin(), p.begin() + static_cast<long>(used));
      }
    }
  }

  // Has to run before the relay closes, because the reader takes a closed link as a fatal error.
  void StopReading() {
    if (write(quitPipe[1], "q", 1) != 1) Die("write");
    reader.join();
  }
  void Close() {
    for (int fd : fds) close(fd);
    close(epoll);
    close(quitPipe[0]);
    close(quitPipe[1]);
  }
};

// User plus system time of all threads in the process, so the relay and the bench's own readers
// are counted together.
double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RunOne(int watcherCount) {
  int port = BenchStartRelay();
  if (!port) Die("relay listen");
  unsigned char wire[PACKET];
  int host = Dial(port);
  SendPacket(host, TYPE_HOST_HELLO, 0, 0, "bench host ");
  // Waits for the relay's answer, so the host is in place before the guest dials.
  ReadPacket(host, wire);
  int guest = Dial(port);
  SendPacket(guest, TYPE_GUEST_HELLO, 0, 0, "bench guest ");
  ReadPacket(guest, wire);  // history
  ReadPacket(guest, wire);  // its hello
  ReadPacket(host, wire);   // the guest's hello

  Watchers watchers;
  for (int i = 0; i < watcherCount; i++) watchers.fds.push_back(Dial(port));
  watchers.Start();
  for (int fd : watchers.fds) SendPacket(fd, TYPE_WATCHER_HELLO, 0, 0, "bench watcher ");
  // Every watcher's hello reaches the players too; drain them off-line.
  std::atomic<bool> draining{true};
  auto drain = [&](int fd, std::atomic<int> *moves) {
    unsigned char w[PACKET];
    while (draining) {
      int type = ReadPacket(fd, w);
      if (type == TYPE_MOVE) ++*moves;
      if (type == TYPE_TEXT && std::strcmp(reinterpret_cast<const char *>(w + 12), "stop") == 0) return;
    }
  };
  std::atomic<int> hostMoves{0}, guestMoves{0};
  // From here these threads alone read the two player sockets, while the main thread only writes
  // to them.
  std::thread hostDrain(drain, host, &hostMoves), guestDrain(drain, guest, &guestMoves);

  // Only admitted watchers hear what is forwarded.
  {
    std::unique_lock<std::mutex> hold(watchers.lock);
    watchers.changed.wait(hold, [&] { return watchers.admitted == watcherCount; });
  }
  // Each link keeps its order, so a watcher that has this text has already read what was sent to
  // it earlier, such as other watchers' hellos. Timing then starts with those out of the way.
  SendPacket(host, TYPE_TEXT, 0, 0, "sync");
  {
    std::unique_lock<std::mutex> hold(watchers.lock);
    watchers.changed.wait(hold, [&] { return watchers.syncDone == watcherCount; });
  }
  // The two extra peers are the host and the guest: 10 watchers make 12.
  if (BenchRelayPeers() != watcherCount + 2) Die("relay lost a peer");

  std::vector<double> latencies;
  for (int move = 0; move < MOVES; move++) {
    int mover = move % 2 ? guest : host;
    // Taken before the send, so the cost of the send itself is included.
    auto sent = Clock::now();
    SendPacket(mover, TYPE_MOVE, move % 15, move / 15, "");
    std::unique_lock<std::mutex> hold(watchers.lock);
    // Only one move is under way at a time. The reader sets the arrival time under the same lock
    // as the final count, so it is ready when this wait ends.
    watchers.changed.wait(hold, [&] { return watchers.arrivals[move] == watcherCount; });
    latencies.push_back(std::chrono::duration<double, std::milli>(watchers.last[move] - sent).count());
  }

  // Idle: every link open, nobody sending.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double before = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double idle = CpuSeconds() - before;

  // Ends both drain threads. The host's own thread waits for this text as well, so the join relies
  // on the relay sending it back to its sender.
  SendPacket(host, TYPE_TEXT, 0, 0, "stop");
  hostDrain.join();
  guestDrain.join();
  watchers.StopReading();
  auto closing = Clock::now();
  // Timed with the bench's ends of all links still open, so it covers closing every connection.
  BenchStopRelay();
  double closeMs = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
  watchers.Close();
  close(host);
  close(guest);

  std::vector<double> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  // With 60 moves this is the mean of sorted[29] and sorted[30].
  double median = (sorted[MOVES / 2 - 1] + sorted[MOVES / 2]) / 2;
  // Idle seconds over the 2-second window become milliseconds per second: 0.01 s prints as 5.0.
  std::printf("%8d %12.3f %12.3f %16.1f %12.1f\n", watcherCount, median, sorted.back(), idle * 1000 / 2,
              closeMs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> counts;
  // Text that is not a number becomes 0, which the loop below skips.
  for (int i = 1; i < argc; i++) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10, 100, 500};
  // Each watcher costs two descriptors in this process (its end and the
  // relay's).
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    // A process may raise its soft limit up to the hard one without privileges. If that is still
    // too low, Dial or the relay runs out of descriptors.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::printf("%d moves per game; times from a move's send to its arrival at the last watcher\n", MOVES);
  std::printf("%8s %12s %12s %16s %12s\n", "watchers", "median ms", "worst ms", "idle CPU ms/s", "close ms");
  for (int n : counts) {
    if (n < 1) continue;
    RunOne(n);
  }
  return 0;
}
