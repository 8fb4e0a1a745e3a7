// The client: one link to a relay, read on a thread of its own.
#include "net/client.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "net/socket_util.h"

namespace {

const char *const LINK_LOST_TEXT = "网络连接错误，网络连接关闭!!!";

// How long an attempt that the game does not wait for may take at one
// address before the next is tried: a host that drops packets would
// otherwise hold it for the system's own limit, minutes on some.
constexpr long CONNECT_LIMIT_MS = 15000;
// One read takes at most two packets' worth.
constexpr int READ_SIZE = 1024;
// Addresses of one name tried at most.
constexpr int MAX_ADDRESSES = 16;

// Makes a packet from the relay safe to hand to the game: texts end inside
// data and moves name a point of the board. A link-lost notice is the
// reader's own word for its link ending; one that arrives in a packet means
// nothing. Histories go to the game as they came: it alone decides whether
// one fits its board, and ignores it whole if not. False drops the packet.
bool PrepareForHandler(NetPacket *packet) {
  TerminatePacketText(packet);
  if (packet->type == PKT_LINK_LOST || packet->type == PKT_LINK_UP || packet->type == PKT_CONNECT_FAILED)
    return false;
  if (packet->type == PKT_MOVE) {
    return packet->x >= 0 && packet->x < NET_BOARD_SIZE && packet->y >= 0 && packet->y < NET_BOARD_SIZE;
  }
  return true;
}

}  // namespace

// One link: the socket, its reader's flags and what the reader needs, so
// that a reader left over from an earlier link never touches a later one.
// Shared by the client and the reader; the last to let go frees it.
struct ClientRun {
  std::atomic<int> references{1};
  Socket link = NO_SOCKET;
  WakePair wake;
  std::atomic<bool> closed{false};         // deliver nothing more
  std::atomic<bool> stopRequested{false};  // deliver one more, then end
  PacketHandler handler = nullptr;
  // Guards link (closing it, sending on it) and status.
  CRITICAL_SECTION linkLock;
  bool linkClosed = false;
  LinkStatus *status = nullptr;  // the client's, while it holds this run
  bool started = false;
  // BeginConnect's: where to connect, on the reader's thread, before reading.
  std::string name;
  int port = 0;
  std::atomic<bool> connecting{false};

  ClientRun() {
    InitializeCriticalSection(&linkLock);
    // The reader may outlive the client; its own startup keeps the
    // sockets usable until it has closed them.
    started = SocketsStart() == 0;
  }
  ~ClientRun() {
    if (!linkClosed && link != NO_SOCKET) SocketClose(link);
    CloseWakePair(&wake);
    DeleteCriticalSection(&linkLock);
    if (started) SocketsStop();
  }
  void Release() {
    if (references.fetch_sub(1) == 1) delete this;
  }
  // Closes the link unless already closed; wakes nobody.
  void CloseLink() {
    EnterCriticalSection(&linkLock);
    if (!linkClosed) {
      SocketClose(link);
      linkClosed = true;
    }
    LeaveCriticalSection(&linkLock);
  }
};

namespace {

// Resolves the name and connects to each of its addresses in turn. With a
// run (BeginConnect), each attempt waits without blocking and ends at once
// when the run is closed: NET_OK then means nothing, as the run says.
NetFailure OpenLink(const char *name, int connectPort, ClientRun *run, Socket *out, int *lookupError) {
  NetAddress found[MAX_ADDRESSES];
  // An empty name is this machine, as the other lookups take it.
  int count = SocketResolve(*name ? name : "localhost", connectPort, false, found, MAX_ADDRESSES);
  *lookupError = count > 0 ? 0 : SocketLastError();
  if (count == 0) return NET_FAIL_RESOLVE;
  // A name with both an IPv6 and an IPv4 address is tried at each, in the
  // resolver's order, until one answers.
  Socket link = NO_SOCKET;
  bool opened = false;
  for (int i = 0; i < count && link == NO_SOCKET; i++) {
    if (run && run->closed) break;
    Socket attempt = SocketOpen(IsIPv4(found[i]) ? SOCKET_TCP4 : SOCKET_TCP6);
    if (attempt == NO_SOCKET) continue;
    opened = true;
    bool up;
    if (!run) {
      up = SocketConnect(attempt, found[i]);
    } else {
      SocketSet(attempt, SOCKOPT_NON_BLOCKING, true);
      up = SocketConnect(attempt, found[i]);
      if (!up && SocketLastError() == SOCKERR_WOULD_BLOCK) {
        SocketWait waits[2] = {{attempt, false, true, false}, {run->wake.readEnd, true, false, false}};
        int ready = SocketPoll(waits, run->wake.readEnd != NO_SOCKET ? 2 : 1, CONNECT_LIMIT_MS);
        up = ready > 0 && !run->closed && waits[0].ready && SocketConnectResult(attempt) == 0;
      }
      up = up && SocketSet(attempt, SOCKOPT_NON_BLOCKING, false);
    }
    if (up)
      link = attempt;
    else
      SocketClose(attempt);
  }
  if (link == NO_SOCKET) return opened ? NET_FAIL_CONNECT : NET_FAIL_SOCKET;
  // Every packet is sent whole and at once; holding small ones back to join
  // them (Nagle's rule) would only delay moves behind the peer's late
  // acknowledgement.
  SocketSet(link, SOCKOPT_NO_DELAY, true);
  *out = link;
  return NET_OK;
}

}  // namespace

Client::Client(PacketHandler packetHandler) : handler(packetHandler), run(nullptr), started(false) {
  InitializeCriticalSection(&lock);
  hostName[0] = '\0';
  int rc = SocketsStart();
  if (rc == 0)
    started = true;
  else
    status.Set("WSAStartup error. Code is %d ", rc);
}

Client::~Client() {
  Close();
  DeleteCriticalSection(&lock);
  if (started) SocketsStop();
}

void Client::BeginLink() {
  Close();
  status.failure = NET_OK;
  LocalHostName(hostName);
}

bool Client::StartReader(ClientRun *newRun) {
  // The wake pair is what gives up a waiting attempt; without one, Close
  // still shuts a link down, which wakes the reader where the system does so.
  MakeWakePair(&newRun->wake);
  newRun->references = 2;
  HANDLE thread = CreateThread(nullptr, 0, ReadLoop, newRun, 0, nullptr);
  if (!thread) {
    // A link nobody reads is no link: the caller says so (network code
    // shows no dialogs).
    status.Set("CreateThread failed: %u", static_cast<unsigned>(GetLastError()));
    status.failure = NET_FAIL_THREAD;
    newRun->references = 1;
    newRun->Release();
    return false;
  }
  // Never waited for: the reader may be waiting for the UI thread.
  CloseHandle(thread);
  EnterCriticalSection(&lock);
  run = newRun;
  LeaveCriticalSection(&lock);
  active = true;
  return true;
}

bool Client::Connect(const char *name, int connectPort) {
  BeginLink();
  if (!name) name = "";
  Socket link = NO_SOCKET;
  int lookupError = 0;
  NetFailure result = OpenLink(name, connectPort, nullptr, &link, &lookupError);
  if (result != NET_OK) {
    if (result == NET_FAIL_RESOLVE)
      status.Set("%d is the error. Make sure '%s' is listed in the hosts file.", lookupError, name);
    else
      status.Set(result == NET_FAIL_CONNECT ? "connect() failed" : "socket() failed");
    status.failure = result;
    return false;
  }
  status.Set("Connect() Success");
  auto *newRun = new ClientRun;
  newRun->link = link;
  newRun->handler = handler;
  newRun->status = &status;
  return StartReader(newRun);
}

bool Client::BeginConnect(const char *name, int connectPort) {
  BeginLink();
  auto *newRun = new ClientRun;
  newRun->handler = handler;
  newRun->status = &status;
  newRun->name = name ? name : "";
  newRun->port = connectPort;
  newRun->connecting = true;
  // Said before the reader starts, so that its own word on the attempt is
  // never overwritten.
  status.Set("Connecting");
  return StartReader(newRun);
}

DWORD WINAPI Client::ReadLoop(LPVOID parameter) {
  auto *run = static_cast<ClientRun *>(parameter);
  if (run->connecting) {
    Socket link = NO_SOCKET;
    int lookupError = 0;
    NetFailure result = OpenLink(run->name.c_str(), run->port, run, &link, &lookupError);
    EnterCriticalSection(&run->linkLock);
    // Given up meanwhile: the link, if made, is nobody's.
    bool wanted = !run->closed;
    if (result == NET_OK && wanted) run->link = link;
    if (run->status) {
      run->status->failure = result;
      run->status->Set(result == NET_OK ? "Connect() Success" : "connect() failed: %d", result);
    }
    run->connecting = false;
    LeaveCriticalSection(&run->linkLock);
    if (result == NET_OK && !wanted) SocketClose(link);
    NetPacket news;
    MakeTextPacket(&news, result == NET_OK ? PKT_LINK_UP : PKT_CONNECT_FAILED, "");
    news.x = result;
    if (wanted && run->handler) run->handler(&news, NET_PACKET_SIZE);
    if (result != NET_OK || !wanted) {
      run->linkClosed = true;
      run->Release();
      return 0;
    }
  }
  PacketAssembler assembler;
  BYTE buffer[READ_SIZE];
  bool ended = false;
  while (!ended && !run->closed) {
    bool ready = false;
    int rc = WaitReadable(run->link, &run->wake, &ready);
    if (run->closed) break;
    int n;
    if (rc < 0) {
      EnterCriticalSection(&run->linkLock);
      if (!run->closed && run->status)
        run->status->Set("Socket %d Read Statu Error ", static_cast<int>(run->link));
      LeaveCriticalSection(&run->linkLock);
      n = -1;
    } else {
      if (!ready) continue;
      n = SocketReceive(run->link, buffer, READ_SIZE);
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
  }
  run->CloseLink();
  run->Release();
  return 0;
}

// The current run with a reference for the caller, or null.
ClientRun *Client::TakeRun() {
  EnterCriticalSection(&lock);
  ClientRun *current = run;
  if (current) current->references++;
  LeaveCriticalSection(&lock);
  return current;
}

void Client::Stop() {
  ClientRun *current = TakeRun();
  if (current) {
    current->stopRequested = true;
    bool connecting = current->connecting;
    current->Release();
    // An attempt still under way has no packet to wait for: give it up.
    if (connecting) Close();
  }
  active = false;
}

void Client::Send(const char *bytes, int length) {
  if (!bytes || length <= 0) return;
  ClientRun *current = TakeRun();
  if (!current) return;
  EnterCriticalSection(&current->linkLock);
  if (!current->linkClosed && !current->closed && current->link != NO_SOCKET)
    SendAll(current->link, bytes, length);
  LeaveCriticalSection(&current->linkLock);
  current->Release();
}

bool Client::LinkAddress(NetAddress *out) {
  ClientRun *current = TakeRun();
  if (!current) return false;
  bool known = false;
  EnterCriticalSection(&current->linkLock);
  if (!current->linkClosed && !current->closed && current->link != NO_SOCKET)
    known = SocketLocalAddress(current->link, out);
  LeaveCriticalSection(&current->linkLock);
  current->Release();
  return known;
}

void Client::SendPacket(const NetPacket *packet) {
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(packet, wire);
  Send(reinterpret_cast<const char *>(wire), NET_PACKET_SIZE);
}

void Client::Close() {
  EnterCriticalSection(&lock);
  ClientRun *current = run;
  run = nullptr;
  LeaveCriticalSection(&lock);
  active = false;
  if (!current) return;
  EnterCriticalSection(&current->linkLock);
  current->closed = true;
  current->status = nullptr;
  // Shutting down, not closing: the number stays the reader's until it
  // lets go, and the relay sees the link end at once.
  if (!current->linkClosed && current->link != NO_SOCKET) SocketShutdown(current->link, true);
  LeaveCriticalSection(&current->linkLock);
  Wake(&current->wake);
  current->Release();
}
