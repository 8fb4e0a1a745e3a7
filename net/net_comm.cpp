// The network endpoint: sockets and threads. What a packet means to the
// relay is decided in relay_rules.cpp; this file only carries it out.
//
// Ownership of sockets is strict, because a closed socket's number is soon
// given to the next one: a reader closes its own connection when it ends,
// the accept thread closes the listening socket, and Close closes the
// relay's connections only after their readers have ended. Other threads
// only shut a socket down, which wakes its reader without freeing the
// number.
#include "net/net_comm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// shutdown's directions; Winsock 1.1 has no names for them.
constexpr int SHUTDOWN_SEND = 1;
constexpr int SHUTDOWN_BOTH = 2;
// A relay runs a reader per connection, hundreds with many watchers; small
// reserved stacks keep them within a 32-bit address space. (The flag is
// CreateThread's STACK_SIZE_PARAM_IS_A_RESERVATION.)
constexpr DWORD RELAY_THREAD_STACK = 256 * 1024;
constexpr DWORD STACK_IS_RESERVATION = 0x00010000;
// How long a closing relay's reader waits for bytes still on their way
// (the leaver's notice is sent just before the relay closes), and the most
// it spends draining before it gives up on a peer that keeps sending.
constexpr long DRAIN_QUIET_US = 20000;
constexpr DWORD DRAIN_LIMIT_MS = 250;
// How long a closing relay waits for slow connections to take what is
// queued for them.
constexpr DWORD CLOSE_FLUSH_LIMIT_MS = 500;
const char *const WINDOW_TITLE = "澄川五子棋";
const char *const LINK_LOST_TEXT = "网络连接错误，网络连接关闭!!!";

// A pair of connected loopback sockets. A byte written to one end, and
// never read, keeps the other end readable for good: every reader that
// also waits on it wakes and stays awake, however many there are.
struct WakePair {
  SOCKET readEnd = INVALID_SOCKET;
  SOCKET writeEnd = INVALID_SOCKET;
};

sockaddr_in LoopbackAddress(u_short portNetOrder) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = portNetOrder;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void CloseWakePair(WakePair *pair) {
  if (pair->readEnd != INVALID_SOCKET) closesocket(pair->readEnd);
  if (pair->writeEnd != INVALID_SOCKET) closesocket(pair->writeEnd);
  pair->readEnd = pair->writeEnd = INVALID_SOCKET;
}

bool MakeWakePair(WakePair *pair) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address = LoopbackAddress(0);
  int length = sizeof address;
  bool ok = bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
  if (ok) {
    pair->writeEnd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok = pair->writeEnd != INVALID_SOCKET &&
         connect(pair->writeEnd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  sockaddr_in ours;
  int oursLength = sizeof ours;
  if (ok) ok = getsockname(pair->writeEnd, reinterpret_cast<sockaddr *>(&ours), &oursLength) == 0;
  // Anyone on this machine could connect to the listener first; take only
  // our own connection.
  for (int tries = 0; ok && tries < 8 && pair->readEnd == INVALID_SOCKET; tries++) {
    sockaddr_in peer;
    int peerLength = sizeof peer;
    SOCKET accepted = accept(listener, reinterpret_cast<sockaddr *>(&peer), &peerLength);
    if (accepted == INVALID_SOCKET) {
      ok = false;
    } else if (peer.sin_port == ours.sin_port && peer.sin_addr.s_addr == ours.sin_addr.s_addr) {
      pair->readEnd = accepted;
    } else {
      closesocket(accepted);
    }
  }
  closesocket(listener);
  if (!ok || pair->readEnd == INVALID_SOCKET) {
    CloseWakePair(pair);
    return false;
  }
  return true;
}

void Wake(const WakePair *pair) {
  if (pair->writeEnd != INVALID_SOCKET) send(pair->writeEnd, "w", 1, 0);
}

// Waits until the socket (or the wake end) can be read.
int WaitReadable(SOCKET s, const WakePair *wake, bool *socketReady) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  if (wake->readEnd != INVALID_SOCKET) FD_SET(wake->readEnd, &readable);
  int rc = select(0, &readable, nullptr, nullptr, nullptr);
  *socketReady = rc > 0 && FD_ISSET(s, &readable);
  return rc;
}

// Every packet is sent whole and at once; holding small ones back to join
// them (Nagle's rule) would only delay moves behind the peer's late
// acknowledgement.
void NoDelay(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

// Sends every byte or fails; for the blocking client link.
bool SendAll(SOCKET s, const char *bytes, int length) {
  while (length > 0) {
    int sent = send(s, bytes, length, 0);
    if (sent == SOCKET_ERROR || sent == 0) return false;
    bytes += sent;
    length -= sent;
  }
  return true;
}

void FormatAddress(char *out, size_t size, const sockaddr_in &address) {
  const auto *bytes = reinterpret_cast<const BYTE *>(&address.sin_addr.s_addr);
  std::snprintf(out, size, "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3],
                static_cast<unsigned>(ntohs(address.sin_port)));
}

// Makes a packet from the relay safe to hand to the game: texts end inside
// data and moves name a point of the board. A link-lost notice is the
// reader's own word for its link ending; one that arrives in a packet means
// nothing. Histories go to the game as they came: it alone decides whether
// one fits its board, and ignores it whole if not. False drops the packet.
bool PrepareForHandler(NetPacket *packet) {
  TerminatePacketText(packet);
  if (packet->type == PKT_LINK_LOST) return false;
  if (packet->type == PKT_MOVE) {
    return packet->x >= 0 && packet->x < NET_BOARD_SIZE && packet->y >= 0 && packet->y < NET_BOARD_SIZE;
  }
  return true;
}

}  // namespace

// One Listen: the listening socket, its threads and its stop flag.
struct RelayRun {
  SOCKET listener = INVALID_SOCKET;  // closed only by CloseRelay
  int port = 0;                      // where the listener was bound
  std::atomic<bool> acceptEnded{false};
  WakePair wake;       // raised once, for good, when the relay closes
  WakePair flushWake;  // one byte each time a connection starts to queue
  std::atomic<bool> stop{false};
  HANDLE acceptThread = nullptr;
  HANDLE flushThread = nullptr;
  std::vector<HANDLE> peerThreads;  // guarded by the endpoint's lock
};

// One Connect: the link, its reader's flags and what the reader needs, so
// that a reader left over from an earlier link never touches a later one.
// Shared by the endpoint and the reader; the last to let go frees it.
struct ClientRun {
  std::atomic<int> references{1};
  SOCKET link = INVALID_SOCKET;
  WakePair wake;
  std::atomic<bool> closed{false};         // deliver nothing more
  std::atomic<bool> stopRequested{false};  // deliver one more, then end
  PacketHandler handler = nullptr;
  // Guards link (closing it, sending on it) and owner.
  CRITICAL_SECTION linkLock;
  bool linkClosed = false;
  NetComm *owner = nullptr;
  bool started = false;

  ClientRun() {
    InitializeCriticalSection(&linkLock);
    WSADATA data;
    // The reader may outlive the endpoint; its own startup keeps the
    // sockets usable until it has closed them.
    started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }
  ~ClientRun() {
    if (!linkClosed && link != INVALID_SOCKET) closesocket(link);
    CloseWakePair(&wake);
    DeleteCriticalSection(&linkLock);
    if (started) WSACleanup();
  }
  void Release() {
    if (references.fetch_sub(1) == 1) delete this;
  }
  // Closes the link unless already closed; wakes nobody.
  void CloseLink() {
    EnterCriticalSection(&linkLock);
    if (!linkClosed) {
      closesocket(link);
      linkClosed = true;
    }
    LeaveCriticalSection(&linkLock);
  }
};

namespace {

struct PeerStart {
  NetComm *comm;
  RelayRun *run;
  SOCKET connection;
};

struct AcceptStart {
  NetComm *comm;
  RelayRun *run;
};

}  // namespace

// ---- List ----

List::List() : lastAdded(0), head(nullptr), count(0) {}
List::~List() { Clear(); }

bool List::Add(SOCKET s) {
  auto *node = new ListNode;
  node->sock = s;
  node->next = nullptr;
  node->textRefilled = GetTickCount();
  lastAdded = s;
  if (!head) {
    head = node;
  } else {
    ListNode *last = head;
    while (last->next) last = last->next;
    last->next = node;
  }
  count++;
  return true;
}

bool List::Remove(SOCKET s) {
  for (ListNode **link = &head; *link; link = &(*link)->next) {
    if ((*link)->sock == s) {
      ListNode *node = *link;
      *link = node->next;
      delete node;
      count--;
      return true;
    }
  }
  return false;
}

bool List::Clear() {
  while (head) {
    ListNode *next = head->next;
    delete head;
    head = next;
  }
  count = 0;
  return true;
}

ListNode *List::Find(SOCKET s) const {
  for (ListNode *node = head; node; node = node->next)
    if (node->sock == s) return node;
  return nullptr;
}

// ---- NetComm ----

NetComm::NetComm(PacketHandler packetHandler)
    : port(0),
      sock(INVALID_SOCKET),
      stop(0),
      peers(new List),
      handler(packetHandler),
      active(0),
      started(false),
      relayRun(nullptr),
      clientRun(nullptr),
      connectionLog(nullptr),
      failure(NET_OK) {
  InitializeCriticalSection(&lock);
  InitializeCriticalSection(&statusLock);
  status[0] = '\0';
  hostName[0] = '\0';
  ResetRelay(&rules);
  WSADATA data;
  int rc = WSAStartup(MAKEWORD(1, 1), &data);
  if (rc == 0) {
    started = true;
    // The library's texts need not end inside their arrays.
    data.szDescription[WSADESCRIPTION_LEN] = '\0';
    data.szSystemStatus[WSASYS_STATUS_LEN] = '\0';
    SetStatus("Description:%s    SystemStatus:%s", data.szDescription, data.szSystemStatus);
  } else {
    SetStatus("WSAStartup error. Code is %d ", rc);
  }
}

NetComm::~NetComm() {
  Close();
  delete peers;
  DeleteCriticalSection(&statusLock);
  DeleteCriticalSection(&lock);
  if (started) WSACleanup();
}

void NetComm::SetStatus(const char *format, ...) {
  char text[STATUS_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  EnterCriticalSection(&statusLock);
  std::memcpy(status, text, sizeof status);
  LeaveCriticalSection(&statusLock);
}

void NetComm::CopyStatus(char *out, int size) {
  if (!out || size <= 0) return;
  EnterCriticalSection(&statusLock);
  std::snprintf(out, static_cast<size_t>(size), "%s", status);
  LeaveCriticalSection(&statusLock);
}

void NetComm::Log(const char *format, ...) {
  if (!connectionLog) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  connectionLog(line);
}

int NetComm::PeerCount() {
  EnterCriticalSection(&lock);
  int n = 0;
  for (ListNode *node = peers->head; node; node = node->next)
    if (!node->dropped) n++;
  LeaveCriticalSection(&lock);
  return n;
}

void NetComm::CopyRelayState(RelayState *out) {
  EnterCriticalSection(&lock);
  *out = rules;
  LeaveCriticalSection(&lock);
}

// The port is read once, at Listen: the listener may no longer serve later
// (its accept loop ends on an error), and only CloseRelay closes it.
int NetComm::ListeningPort() {
  if (!relayRun || relayRun->acceptEnded) return 0;
  return relayRun->port;
}

// ---- Relay ----

bool NetComm::Listen(int listenPort, const char *bindAddress) {
  Close();
  EnterCriticalSection(&lock);
  ResetRelay(&rules);
  LeaveCriticalSection(&lock);
  stop = 0;

  failure = NET_OK;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    SetStatus("socket() failed");
    failure = NET_FAIL_SOCKET;
    return false;
  }
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(listenPort));
  address.sin_addr.s_addr = INADDR_ANY;
  if (bindAddress && *bindAddress) {
    hostent *host = gethostbyname(bindAddress);
    if (!host || host->h_length != 4 || !host->h_addr_list[0]) {
      SetStatus("%d is the error. Make sure '%s' is listed in the hosts file.", WSAGetLastError(), bindAddress);
      failure = NET_FAIL_RESOLVE;
      closesocket(listener);
      return false;
    }
    std::memcpy(&address.sin_addr.s_addr, host->h_addr_list[0], 4);
  }
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == SOCKET_ERROR) {
    int error = WSAGetLastError();
    SetStatus("bind Socket_error WSAGetLastError: %d", error);
    failure = error == WSAEADDRINUSE ? NET_FAIL_PORT_IN_USE : NET_FAIL_BIND;
    closesocket(listener);
    return false;
  }
  SetStatus("bind Success");
  if (listen(listener, 4) == SOCKET_ERROR) {
    SetStatus("listen Erro WSAGetLastError: %d", WSAGetLastError());
    failure = NET_FAIL_BIND;
    closesocket(listener);
    return false;
  }
  auto *run = new RelayRun;
  // Without a way to wake its threads the relay could never be closed, nor
  // catch up with a slow connection.
  if (!MakeWakePair(&run->wake) || !MakeWakePair(&run->flushWake)) {
    SetStatus("socket() failed");
    failure = NET_FAIL_SOCKET;
    CloseWakePair(&run->wake);
    CloseWakePair(&run->flushWake);
    closesocket(listener);
    delete run;
    return false;
  }
  // Signals never wait, and the flusher takes all that came at once.
  u_long nonBlocking = 1;
  ioctlsocket(run->flushWake.writeEnd, FIONBIO, &nonBlocking);
  ioctlsocket(run->flushWake.readEnd, FIONBIO, &nonBlocking);
  sockaddr_in bound;
  int boundLength = sizeof bound;
  run->port = getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0
                  ? ntohs(bound.sin_port)
                  : listenPort;
  run->listener = listener;
  if (gethostname(hostName, HOST_NAME_SIZE) == SOCKET_ERROR) hostName[0] = '\0';
  hostName[HOST_NAME_SIZE - 1] = '\0';
  port = listenPort;
  sock = listener;
  relayRun = run;

  run->flushThread =
      CreateThread(nullptr, RELAY_THREAD_STACK, FlushLoop, new AcceptStart{this, run}, STACK_IS_RESERVATION, nullptr);
  auto *start = new AcceptStart{this, run};
  run->acceptThread = CreateThread(nullptr, RELAY_THREAD_STACK, AcceptLoop, start, STACK_IS_RESERVATION, nullptr);
  if (!run->acceptThread || !run->flushThread) {
    if (!run->acceptThread) delete start;
    MessageBoxA(nullptr, "服务器线程创建错误!!!", WINDOW_TITLE, MB_OK | MB_ICONERROR);
  }
  active = 1;
  return true;
}

DWORD WINAPI NetComm::AcceptLoop(LPVOID parameter) {
  auto *start = static_cast<AcceptStart *>(parameter);
  NetComm *comm = start->comm;
  RelayRun *run = start->run;
  delete start;

  for (;;) {
    bool ready = false;
    int rc = WaitReadable(run->listener, &run->wake, &ready);
    if (run->stop) {
      // Woken by Close: the accept ends as a blocking one would.
      comm->SetStatus("accept(sock) failed %d is the error", WSAEINTR);
      break;
    }
    if (rc == SOCKET_ERROR) {
      comm->SetStatus("accept(sock) failed %d is the error", WSAGetLastError());
      break;
    }
    if (!ready) continue;
    sockaddr_in from;
    int fromLength = sizeof from;
    SOCKET connection = accept(run->listener, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (connection == INVALID_SOCKET) {
      int error = WSAGetLastError();
      comm->SetStatus("accept(sock) failed %d is the error", error);
      // A peer that gave up before it was accepted must not end the relay
      // for everyone; running out of sockets may pass, so wait a little.
      if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAEWOULDBLOCK || error == WSAEINTR)
        continue;
      if (error == WSAEMFILE || error == WSAENOBUFS) {
        Sleep(50);
        continue;
      }
      break;
    }
    // Forwarding never waits for a peer: what a connection cannot take at
    // once waits in its queue.
    u_long nonBlocking = 1;
    ioctlsocket(connection, FIONBIO, &nonBlocking);
    NoDelay(connection);

    char where[32];
    FormatAddress(where, sizeof where, from);
    EnterCriticalSection(&comm->lock);
    comm->peers->Add(connection);
    int count = comm->peers->count;
    comm->SetStatus("Accepted a connection %d !", count);
    comm->Log("accepted connection %u from %s (%d open)", static_cast<unsigned>(connection), where, count);
    // The new reader is given its socket directly, so the next accept cannot
    // overtake the hand-over.
    auto *peerStart = new PeerStart{comm, run, connection};
    HANDLE thread = CreateThread(nullptr, RELAY_THREAD_STACK, PeerLoop, peerStart, STACK_IS_RESERVATION, nullptr);
    if (thread) {
      // Forget the handles of readers that have ended, so a long-running
      // relay does not collect them.
      std::vector<HANDLE> &threads = run->peerThreads;
      for (size_t i = 0; i < threads.size();) {
        if (WaitForSingleObject(threads[i], 0) == WAIT_OBJECT_0) {
          CloseHandle(threads[i]);
          threads[i] = threads.back();
          threads.pop_back();
        } else {
          i++;
        }
      }
      threads.push_back(thread);
    } else {
      delete peerStart;
      // Nobody would ever read this connection: let it go.
      comm->peers->Remove(connection);
      comm->Log("closed connection %u (%d open)", static_cast<unsigned>(connection), comm->peers->count);
    }
    LeaveCriticalSection(&comm->lock);
    if (!thread) {
      closesocket(connection);
      MessageBoxA(nullptr, "服务器线程创建客户线程错误!!!", WINDOW_TITLE, MB_OK | MB_ICONERROR);
    }
  }
  // The listener stays open (and its number ours) until CloseRelay.
  run->acceptEnded = true;
  return 0;
}

DWORD WINAPI NetComm::PeerLoop(LPVOID parameter) {
  auto *start = static_cast<PeerStart *>(parameter);
  NetComm *comm = start->comm;
  RelayRun *run = start->run;
  SOCKET connection = start->connection;
  delete start;

  PacketAssembler assembler;
  BYTE buffer[NET_READ_SIZE];
  for (;;) {
    bool ready = false;
    int rc = WaitReadable(connection, &run->wake, &ready);
    if (run->stop) {
      // Close closes the connection once every reader has relayed what had
      // arrived.
      comm->DrainConnection(run, connection, &assembler);
      return 0;
    }
    if (rc == SOCKET_ERROR) {
      comm->SetStatus("Socket %d Read Statu Error ", static_cast<int>(connection));
      break;
    }
    if (!ready) continue;
    int n = recv(connection, reinterpret_cast<char *>(buffer), NET_READ_SIZE, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) break;
    if (!comm->HandleBytes(run, connection, &assembler, buffer, n)) break;
    Sleep(0);
  }
  comm->EndConnection(connection);
  return 0;
}

void NetComm::DrainConnection(RelayRun *run, SOCKET connection, PacketAssembler *assembler) {
  BYTE buffer[NET_READ_SIZE];
  DWORD begin = GetTickCount();
  while (GetTickCount() - begin < DRAIN_LIMIT_MS) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(connection, &readable);
    timeval quiet{0, DRAIN_QUIET_US};
    if (select(0, &readable, nullptr, nullptr, &quiet) <= 0) return;
    int n = recv(connection, reinterpret_cast<char *>(buffer), NET_READ_SIZE, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0 || !HandleBytes(run, connection, assembler, buffer, n)) return;
  }
}

bool NetComm::HandleBytes(RelayRun *, SOCKET connection, PacketAssembler *assembler, const BYTE *bytes,
                          int length) {
  int used = 0;
  while (used < length) {
    used += assembler->Feed(bytes + used, length - used);
    NetPacket packet;
    while (assembler->Next(&packet)) {
      EnterCriticalSection(&lock);
      Relay(&packet, NET_PACKET_SIZE, connection);
      // Refused or dropped: what else it sent is not looked at.
      ListNode *node = peers->Find(connection);
      bool listed = node && !node->dropped;
      LeaveCriticalSection(&lock);
      if (!listed) return false;
    }
  }
  return true;
}

// The reader's connection has ended or been refused: only now is its seat
// free. Take it out and close it.
void NetComm::EndConnection(SOCKET connection) {
  EnterCriticalSection(&lock);
  ReleaseRelaySlot(&rules, connection);
  if (peers->Remove(connection))
    Log("closed connection %u (%d open)", static_cast<unsigned>(connection), peers->count);
  LeaveCriticalSection(&lock);
  closesocket(connection);
}

// With the lock held. The connection gets nothing more; it stays listed,
// seat and all, until its reader (or the closing relay) closes it, so no
// socket is ever left open unlisted and no seat changes hands while its
// holder is still connected.
void NetComm::DropConnection(SOCKET connection, const char *why) {
  ListNode *node = peers->Find(connection);
  if (!node || node->dropped) return;
  node->dropped = 1;
  node->queue.clear();
  node->sentOfFirst = 0;
  shutdown(connection, SHUTDOWN_BOTH);
  Log("%s connection %u (%d open)", why, static_cast<unsigned>(connection), peers->count);
}

// With the lock held: one token per forwarded text, earned back over time.
bool NetComm::TakeTextToken(ListNode *node) {
  DWORD now = GetTickCount();
  DWORD earned = (now - node->textRefilled) / TEXT_REFILL_MS;
  if (earned > 0) {
    node->textTokens = static_cast<int>(std::min<DWORD>(TEXT_BURST, node->textTokens + earned));
    node->textRefilled += earned * TEXT_REFILL_MS;
  }
  if (node->textTokens >= TEXT_BURST) node->textRefilled = now;
  if (node->textTokens <= 0) return false;
  node->textTokens--;
  return true;
}

// With the lock held. Sends what the connection takes without waiting; the
// rest stays queued. False if it had to be dropped.
bool NetComm::FlushNode(ListNode *node) {
  while (!node->dropped && !node->queue.empty()) {
    const BYTE *first = node->queue.front().data();
    int left = NET_PACKET_SIZE - node->sentOfFirst;
    int n = send(node->sock, reinterpret_cast<const char *>(first + node->sentOfFirst), left, 0);
    if (n == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) return true;
      DropConnection(node->sock, "dropped");
      return false;
    }
    node->sentOfFirst += n;
    if (node->sentOfFirst < NET_PACKET_SIZE) return true;
    node->queue.pop_front();
    node->sentOfFirst = 0;
  }
  return !node->dropped;
}

// With the lock held: one whole packet for this connection, now or when it
// can take it. Only a connection whose queue overflows is dropped.
bool NetComm::Enqueue(ListNode *node, const BYTE *wire) {
  if (node->dropped) return false;
  if (static_cast<int>(node->queue.size()) >= SEND_QUEUE_LIMIT) {
    DropConnection(node->sock, "overflowed");
    return false;
  }
  bool wasEmpty = node->queue.empty();
  node->queue.emplace_back();
  std::memcpy(node->queue.back().data(), wire, NET_PACKET_SIZE);
  if (!wasEmpty) return true;
  if (!FlushNode(node)) return false;
  // Something stayed behind: the flusher waits until the connection can
  // take more.
  if (!node->queue.empty() && relayRun) send(relayRun->flushWake.writeEnd, "f", 1, 0);
  return true;
}

// Sends queued packets as their connections become able to take them.
DWORD WINAPI NetComm::FlushLoop(LPVOID parameter) {
  auto *start = static_cast<AcceptStart *>(parameter);
  NetComm *comm = start->comm;
  RelayRun *run = start->run;
  delete start;
  for (;;) {
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(run->wake.readEnd, &readable);
    FD_SET(run->flushWake.readEnd, &readable);
    bool more = false;
    EnterCriticalSection(&comm->lock);
    for (ListNode *node = comm->peers->head; node; node = node->next) {
      if (node->dropped || node->queue.empty()) continue;
      if (writable.fd_count + readable.fd_count >= FD_SETSIZE) {
        more = true;
        break;
      }
      FD_SET(node->sock, &writable);
    }
    LeaveCriticalSection(&comm->lock);
    // More waiting connections than one wait can hold: look again soon.
    timeval soon{0, 10000};
    int rc = select(0, &readable, writable.fd_count ? &writable : nullptr, nullptr, more ? &soon : nullptr);
    if (run->stop) break;  // the closing relay sends what is left itself
    if (rc == SOCKET_ERROR) {
      Sleep(10);
      continue;
    }
    char signals[64];
    while (recv(run->flushWake.readEnd, signals, sizeof signals, 0) > 0) {
    }
    EnterCriticalSection(&comm->lock);
    for (ListNode *node = comm->peers->head; node; node = node->next)
      if (!node->dropped && !node->queue.empty()) comm->FlushNode(node);
    LeaveCriticalSection(&comm->lock);
  }
  return 0;
}

// The relay is closing and its readers have ended: give every connection a
// short while to take what is queued for it (the leave notice above all).
void NetComm::FlushBeforeClosing() {
  DWORD begin = GetTickCount();
  for (;;) {
    fd_set writable;
    FD_ZERO(&writable);
    EnterCriticalSection(&lock);
    for (ListNode *node = peers->head; node && writable.fd_count < FD_SETSIZE; node = node->next)
      if (!node->dropped && !node->queue.empty() && FlushNode(node) && !node->queue.empty())
        FD_SET(node->sock, &writable);
    LeaveCriticalSection(&lock);
    DWORD spent = GetTickCount() - begin;
    if (writable.fd_count == 0 || spent >= CLOSE_FLUSH_LIMIT_MS) return;
    timeval wait{0, static_cast<long>((CLOSE_FLUSH_LIMIT_MS - spent) * 1000)};
    select(0, nullptr, &writable, nullptr, &wait);
  }
}

bool NetComm::Relay(NetPacket *packet, int length, SOCKET connection) {
  if (!Admit(packet, length, connection)) return false;
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(packet, wire);
  return Broadcast(wire, NET_PACKET_SIZE);
}

bool NetComm::Admit(NetPacket *packet, int, SOCKET connection) {
  ListNode *node = peers->Find(connection);
  if (!node || node->dropped) return false;
  if (packet->type == PKT_TEXT && !TakeTextToken(node)) return false;
  AdmitDecision decision = AdmitPacket(&rules, packet, connection, node->admitted != 0);
  if (decision.action == ADMIT_REFUSE) {
    DropConnection(connection, "refused");
    return false;
  }
  if (decision.sendHistory) {
    NetPacket history;
    MakeHistoryPacket(&rules, &history);
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&history, wire);
    if (!Enqueue(node, wire)) return false;
  }
  if (decision.admitted) node->admitted = 1;
  return decision.action == ADMIT_FORWARD;
}

bool NetComm::Broadcast(const BYTE *bytes, int length) {
  if (length != NET_PACKET_SIZE) return true;
  for (ListNode *node = peers->head; node; node = node->next)
    if (node->admitted) Enqueue(node, bytes);
  return true;
}

// ---- Client ----

bool NetComm::Connect(const char *name, int connectPort) {
  Close();
  stop = 0;
  if (!name) name = "";

  failure = NET_OK;
  SOCKET link = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (link == INVALID_SOCKET) {
    SetStatus("socket() failed");
    failure = NET_FAIL_SOCKET;
    return false;
  }
  if (gethostname(hostName, HOST_NAME_SIZE) == SOCKET_ERROR) hostName[0] = '\0';
  hostName[HOST_NAME_SIZE - 1] = '\0';
  hostent *host = gethostbyname(name);
  if (!host || host->h_length != 4 || !host->h_addr_list[0]) {
    SetStatus("%d is the error. Make sure '%s' is listed in the hosts file.", WSAGetLastError(), name);
    failure = NET_FAIL_RESOLVE;
    closesocket(link);
    return false;
  }
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(connectPort));
  std::memcpy(&address.sin_addr.s_addr, host->h_addr_list[0], 4);
  if (connect(link, reinterpret_cast<sockaddr *>(&address), sizeof address) == SOCKET_ERROR) {
    closesocket(link);
    SetStatus("connect() failed");
    failure = NET_FAIL_CONNECT;
    return false;
  }
  SetStatus("Connect() Success");
  NoDelay(link);

  auto *run = new ClientRun;
  run->link = link;
  run->handler = handler;
  run->owner = this;
  // Without a wake pair, Close still shuts the link down, which wakes the
  // reader where the system does so.
  MakeWakePair(&run->wake);
  run->references = 2;
  HANDLE thread = CreateThread(nullptr, 0, ClientLoop, run, 0, nullptr);
  if (thread) {
    // Never waited for: the reader may be waiting for the UI thread.
    CloseHandle(thread);
  } else {
    run->references = 1;
    MessageBoxA(nullptr, "客户线程创建错误!!!", WINDOW_TITLE, MB_OK | MB_ICONERROR);
  }
  EnterCriticalSection(&lock);
  clientRun = run;
  LeaveCriticalSection(&lock);
  sock = link;
  active = 1;
  return true;
}

DWORD WINAPI NetComm::ClientLoop(LPVOID parameter) {
  auto *run = static_cast<ClientRun *>(parameter);
  PacketAssembler assembler;
  BYTE buffer[NET_READ_SIZE];
  bool ended = false;
  while (!ended && !run->closed) {
    bool ready = false;
    int rc = WaitReadable(run->link, &run->wake, &ready);
    if (run->closed) break;
    int n;
    if (rc == SOCKET_ERROR) {
      EnterCriticalSection(&run->linkLock);
      if (!run->closed && run->owner)
        run->owner->SetStatus("Socket %d Read Statu Error ", static_cast<int>(run->link));
      LeaveCriticalSection(&run->linkLock);
      n = SOCKET_ERROR;
    } else {
      if (!ready) continue;
      n = recv(run->link, reinterpret_cast<char *>(buffer), NET_READ_SIZE, 0);
    }
    if (n <= 0) {
      // The game learns that its link has gone, however it went.
      NetPacket lost;
      MakeTextPacket(&lost, PKT_LINK_LOST, LINK_LOST_TEXT);
      if (!run->closed && run->handler) run->handler(&lost, NET_PACKET_SIZE);
      break;
    }
    int used = 0;
    while (!ended && used < n) {
      used += assembler.Feed(buffer + used, n - used);
      NetPacket packet;
      while (!ended && assembler.Next(&packet)) {
        if (!PrepareForHandler(&packet)) continue;
        if (run->closed) {
          ended = true;
          break;
        }
        // A delivery that began before Stop does not count as the one
        // further packet.
        bool lastOne = run->stopRequested;
        if (run->handler) run->handler(&packet, NET_PACKET_SIZE);
        if (lastOne) ended = true;
      }
    }
    Sleep(0);
  }
  run->CloseLink();
  run->Release();
  return 0;
}

bool NetComm::Stop() {
  EnterCriticalSection(&lock);
  ClientRun *run = clientRun;
  LeaveCriticalSection(&lock);
  if (run) run->stopRequested = true;
  // A relay has no "one more packet" to wait for: stopping it closes it.
  if (relayRun) CloseRelay();
  stop = 1;
  active = 0;
  return true;
}

bool NetComm::Send(const char *bytes, int length) {
  if (!bytes || length <= 0) return true;
  EnterCriticalSection(&lock);
  ClientRun *run = clientRun;
  if (run) run->references++;
  LeaveCriticalSection(&lock);
  if (!run) return true;
  EnterCriticalSection(&run->linkLock);
  if (!run->linkClosed && !run->closed) SendAll(run->link, bytes, length);
  LeaveCriticalSection(&run->linkLock);
  run->Release();
  return true;
}

bool NetComm::SendPacket(const NetPacket *packet) {
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(packet, wire);
  return Send(reinterpret_cast<const char *>(wire), NET_PACKET_SIZE);
}

bool NetComm::Deliver(NetPacket *packet, int length) {
  if (handler) handler(packet, length);
  return true;
}

// ---- Closing ----

void NetComm::CloseClient() {
  EnterCriticalSection(&lock);
  ClientRun *run = clientRun;
  clientRun = nullptr;
  LeaveCriticalSection(&lock);
  if (!run) return;
  EnterCriticalSection(&run->linkLock);
  run->closed = true;
  run->owner = nullptr;
  // Shutting down, not closing: the number stays the reader's until it
  // lets go, and the relay sees the link end at once.
  if (!run->linkClosed) shutdown(run->link, SHUTDOWN_BOTH);
  LeaveCriticalSection(&run->linkLock);
  Wake(&run->wake);
  run->Release();
}

void NetComm::CloseRelay() {
  RelayRun *run = relayRun;
  if (!run) return;
  run->stop = true;
  Wake(&run->wake);
  for (HANDLE thread : {run->acceptThread, run->flushThread}) {
    if (!thread) continue;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  closesocket(run->listener);
  // No reader waits for the UI thread, and forwarding never blocks, so
  // waiting for them here is safe.
  EnterCriticalSection(&lock);
  std::vector<HANDLE> threads;
  threads.swap(run->peerThreads);
  LeaveCriticalSection(&lock);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  FlushBeforeClosing();
  EnterCriticalSection(&lock);
  // Every connection still listed is closed here, refused and dropped ones
  // included: their readers ended without closing them.
  for (ListNode *node = peers->head; node; node = node->next) {
    // Closing a socket with unread input resets the link, and a reset can
    // cost the peer what was forwarded to it last (the leave notice). So
    // end the sending side first and throw away what is still coming in.
    shutdown(node->sock, SHUTDOWN_SEND);
    char discard[NET_READ_SIZE];
    for (int i = 0; i < 64 && recv(node->sock, discard, sizeof discard, 0) > 0; i++) {
    }
    closesocket(node->sock);
    Log("closed connection %u (relay closing)", static_cast<unsigned>(node->sock));
  }
  peers->Clear();
  ResetRelay(&rules);
  LeaveCriticalSection(&lock);
  CloseWakePair(&run->wake);
  CloseWakePair(&run->flushWake);
  delete run;
  relayRun = nullptr;
}

bool NetComm::Close() {
  CloseRelay();
  CloseClient();
  EnterCriticalSection(&lock);
  ResetRelay(&rules);
  LeaveCriticalSection(&lock);
  sock = INVALID_SOCKET;
  stop = 1;
  active = 0;
  return true;
}
