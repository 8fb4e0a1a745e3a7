// The endpoint as a relay: accepting, reading every connection on a thread
// of its own, queueing what goes out, and closing. What a packet means is
// decided in relay_rules.cpp; this file only carries it out.
//
// Ownership of sockets is strict, because a closed socket's number is soon
// given to the next one: a reader closes its own connection when it ends,
// and CloseRelay closes the listening socket and the connections still
// listed only after their threads have ended. Other threads only shut a
// socket down, which wakes its reader without freeing the number.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/net_comm_internal.h"

namespace {

// How long a closing relay's reader waits for bytes still on their way
// (the leaver's notice is sent just before the relay closes), and the most
// it spends draining before it gives up on a peer that keeps sending.
constexpr long DRAIN_QUIET_US = 20000;
constexpr DWORD DRAIN_LIMIT_MS = 250;
// How long a closing relay waits for slow connections to take what is
// queued for them.
constexpr DWORD CLOSE_FLUSH_LIMIT_MS = 500;

constexpr int LISTEN_BACKLOG = 1024;
// Texts for a connection that the relay lets go, shown in its panel.
const char *const SERVER_FULL_TEXT = "服务器的连接已满，请稍后再试。";
const char *const GAME_FULL_TEXT = "这局游戏的观战者已满，请稍后再试。";
const char *const GAMES_FULL_TEXT = "服务器上同时进行的游戏已满，请稍后再试。";
const char *const NO_HELLO_TEXT = "连接后没有及时说明身份，连接已关闭。";
const char *const IDLE_TEXT = "长时间没有动静，连接已关闭。";
const char *const BAD_ROOM_TEXT = "房间名无效：最多 64 个字节，不能有空格和“/”。";
const char *const ADDRESS_FULL_TEXT = "来自同一地址的连接已满，请稍后再试。";
const char *const ADDRESS_GAMES_TEXT = "来自同一地址的游戏已满，请稍后再试。";
const char *const NO_ROOMS_TEXT = "这台主机只开一局游戏，地址中不能带房间名。";

// A packet on its way out is a text (a chat line, a notice, a hello
// turned text).
bool IsTextWire(const BYTE *wire) {
  return wire[0] == PKT_TEXT && wire[1] == 0 && wire[2] == 0 && wire[3] == 0;
}

// Sent once, without waiting, to a connection that is closed at once.
void SendRefusal(SOCKET connection, const char *text) {
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, text);
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&packet, wire);
  send(connection, reinterpret_cast<const char *>(wire), NET_PACKET_SIZE, 0);
  shutdown(connection, SHUTDOWN_SEND);
}

}  // namespace

// IPv4 only: an address to bind to was given, or the machine has no IPv6.
bool NetComm::ListenIPv4(int listenPort, const char *bindAddress, SOCKET *out) {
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
      SetStatus("%d is the error. Make sure '%s' is listed in the hosts file.", WSAGetLastError(),
                bindAddress);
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
  *out = listener;
  return true;
}

bool NetComm::Listen(int listenPort, const char *bindAddress) {
  Close();
  EnterCriticalSection(&lock);
  ResetRelay(&rules);
  std::memset(&hostSeatOwner, 0, sizeof hostSeatOwner);
  LeaveCriticalSection(&lock);
  stop = 0;

  failure = NET_OK;
  SOCKET listener = INVALID_SOCKET;
  if (!bindAddress || !*bindAddress) {
    // One IPv6 socket that also takes IPv4 peers (as ::ffff:a.b.c.d), so a
    // relay is reached by either; a machine without IPv6 falls back to
    // IPv4 below.
    listener = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (listener != INVALID_SOCKET) {
      DWORD v6Only = 0;
      sockaddr_in6 any;
      std::memset(&any, 0, sizeof any);
      any.sin6_family = AF_INET6;
      any.sin6_port = htons(static_cast<u_short>(listenPort));
      bool ok = setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&v6Only),
                           sizeof v6Only) == 0;
      if (ok && bind(listener, reinterpret_cast<sockaddr *>(&any), sizeof any) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // A port that is taken is taken for IPv4 too.
        if (error == WSAEADDRINUSE || error == WSAEACCES) {
          SetStatus("bind Socket_error WSAGetLastError: %d", error);
          failure = error == WSAEADDRINUSE ? NET_FAIL_PORT_IN_USE : NET_FAIL_BIND;
          closesocket(listener);
          return false;
        }
        ok = false;
      }
      if (!ok) {
        closesocket(listener);
        listener = INVALID_SOCKET;
      }
    }
  }
  if (listener == INVALID_SOCKET && !ListenIPv4(listenPort, bindAddress, &listener)) return false;
  SetStatus("bind Success");
  // A burst of joins (a class, a tournament) must not wait out the
  // connect retries that a short queue would cause.
  if (listen(listener, LISTEN_BACKLOG) == SOCKET_ERROR) {
    SetStatus("listen Erro WSAGetLastError: %d", WSAGetLastError());
    failure = NET_FAIL_BIND;
    closesocket(listener);
    return false;
  }
  // A peer that resets its connection between the wake-up and the accept
  // is gone from the queue by then; a blocking accept would then wait for
  // the next peer with the whole relay stuck behind it (Winsock does).
  u_long nonBlockingListener = 1;
  ioctlsocket(listener, FIONBIO, &nonBlockingListener);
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
  sockaddr_storage bound;
  int boundLength = sizeof bound;
  run->port = getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0
                  ? AddressPort(bound)
                  : listenPort;
  run->listener = listener;
  if (gethostname(hostName, HOST_NAME_SIZE) == SOCKET_ERROR) hostName[0] = '\0';
  hostName[HOST_NAME_SIZE - 1] = '\0';
  port = listenPort;
  sock = listener;
  relayRun = run;

  run->flushThread = CreateThread(nullptr, RELAY_THREAD_STACK, FlushLoop, new AcceptStart{this, run},
                                  STACK_IS_RESERVATION, nullptr);
  auto *start = new AcceptStart{this, run};
  run->acceptThread =
      CreateThread(nullptr, RELAY_THREAD_STACK, AcceptLoop, start, STACK_IS_RESERVATION, nullptr);
  if (!run->acceptThread || !run->flushThread) {
    // A relay that cannot accept or cannot send serves nobody: the start
    // fails, and the caller says so (network code shows no dialogs).
    if (!run->acceptThread) delete start;
    unsigned error = static_cast<unsigned>(GetLastError());
    CloseRelay();
    sock = INVALID_SOCKET;
    SetStatus("CreateThread failed: %u", error);
    Log("could not start the relay's threads");
    failure = NET_FAIL_THREAD;
    return false;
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
    sockaddr_storage from;
    int fromLength = sizeof from;
    SOCKET connection = accept(run->listener, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (connection == INVALID_SOCKET) {
      int error = WSAGetLastError();
      comm->SetStatus("accept(sock) failed %d is the error", error);
      // Only a listener that is itself unusable ends the relay. A peer that
      // gave up before it was accepted fails its own accept, and each system
      // says so in its own way (Wine: WSAENOTCONN for a connection reset in
      // the queue); running out of sockets may pass, so wait a little.
      if (error == WSAENOTSOCK || error == WSAEINVAL || error == WSAEFAULT) break;
      if (error == WSAEMFILE || error == WSAENOBUFS) Sleep(50);
      continue;
    }
    // Forwarding never waits for a peer: what a connection cannot take at
    // once waits in its queue.
    u_long nonBlocking = 1;
    ioctlsocket(connection, FIONBIO, &nonBlocking);
    NoDelay(connection);

    char where[64];
    FormatAddress(where, sizeof where, from);
    BYTE bytes[16];
    AddressBytes(from, bytes);
    AddressKey key;
    std::memcpy(key.data(), bytes, sizeof bytes);
    EnterCriticalSection(&comm->lock);
    auto use = comm->addressUse.find(key);
    if (comm->limits.maxAddressConnections > 0 && use != comm->addressUse.end() &&
        use->second.connections >= comm->limits.maxAddressConnections) {
      comm->Log("refused connection from %s: %d connections from one address are the most this relay holds",
                where, comm->limits.maxAddressConnections);
      LeaveCriticalSection(&comm->lock);
      SendRefusal(connection, ADDRESS_FULL_TEXT);
      closesocket(connection);
      continue;
    }
    // Connections already refused or dropped are on their way out and
    // count no more.
    if (comm->peers->count - comm->droppedCount >= comm->limits.maxConnections) {
      // Past the limit the connection costs no thread: it is told why and
      // closed at once.
      comm->Log("refused connection from %s: %d connections are the most this relay holds", where,
                comm->limits.maxConnections);
      LeaveCriticalSection(&comm->lock);
      SendRefusal(connection, SERVER_FULL_TEXT);
      closesocket(connection);
      continue;
    }
    comm->peers->Add(connection);
    ListNode *node = comm->peers->Find(connection);
    node->accepted = node->lastHeard = GetTickCount();
    node->from = from;
    node->address = key;
    comm->addressUse[key].connections++;
    int count = comm->peers->count;
    comm->SetStatus("Accepted a connection %d !", count);
    comm->Log("accepted connection %u from %s (%d open)", static_cast<unsigned>(connection), where, count);
    // The new reader is given its connection directly, so the next accept
    // cannot overtake the hand-over.
    auto *peerStart = new PeerStart{comm, run, node};
    HANDLE thread =
        CreateThread(nullptr, RELAY_THREAD_STACK, PeerLoop, peerStart, STACK_IS_RESERVATION, nullptr);
    if (thread) {
      // Forget the handles of readers that have ended, so a long-running
      // relay does not collect them; looked over only when their number has
      // doubled, so an accept costs the same however many are connected.
      std::vector<HANDLE> &threads = run->peerThreads;
      for (size_t i = threads.size() >= run->pruneAt ? 0 : threads.size(); i < threads.size();) {
        if (WaitForSingleObject(threads[i], 0) == WAIT_OBJECT_0) {
          CloseHandle(threads[i]);
          threads[i] = threads.back();
          threads.pop_back();
        } else {
          i++;
        }
      }
      if (threads.size() >= run->pruneAt) run->pruneAt = std::max<size_t>(64, 2 * threads.size());
      threads.push_back(thread);
    } else {
      delete peerStart;
      // Nobody would ever read this connection: let it go.
      comm->ForgetAddress(node);
      comm->peers->Remove(connection);
      comm->Log("closed connection %u: no thread could be started for it (%d open)",
                static_cast<unsigned>(connection), comm->peers->count);
    }
    LeaveCriticalSection(&comm->lock);
    if (!thread) {
      // The peer sees its link end; the relay goes on serving the others.
      closesocket(connection);
      comm->SetStatus("CreateThread failed for a connection: %u", static_cast<unsigned>(GetLastError()));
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
  ListNode *node = start->node;  // stays listed until EndConnection below
  SOCKET connection = node->sock;
  delete start;

  PacketAssembler assembler;
  BYTE buffer[NET_READ_SIZE];
  for (;;) {
    bool ready = false;
    EnterCriticalSection(&comm->lock);
    long limit = comm->NextDeadline(node);
    LeaveCriticalSection(&comm->lock);
    int rc = WaitReadable(connection, &run->wake, &ready, limit);
    if (run->stop) {
      // Close closes the connection once every reader has relayed what had
      // arrived.
      comm->DrainConnection(run, node, &assembler);
      return 0;
    }
    if (rc == SOCKET_ERROR) {
      comm->SetStatus("Socket %d Read Statu Error ", static_cast<int>(connection));
      break;
    }
    if (!ready) {
      EnterCriticalSection(&comm->lock);
      bool keep = comm->CheckDeadlines(node);
      LeaveCriticalSection(&comm->lock);
      if (!keep) break;
      continue;
    }
    int n = recv(connection, reinterpret_cast<char *>(buffer), NET_READ_SIZE, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) break;
    if (!comm->HandleBytes(run, node, &assembler, buffer, n)) break;
    Sleep(0);
  }
  comm->EndConnection(node);
  return 0;
}

// With the lock held: how long the reader may wait before the connection's
// hello or idle time runs out, in ms; -1 for no limit.
long NetComm::NextDeadline(ListNode *node) {
  DWORD now = GetTickCount();
  long limit = -1;
  if (!node->admitted && limits.helloMs > 0) {
    DWORD spent = now - node->accepted;
    limit = spent >= limits.helloMs ? 0 : static_cast<long>(limits.helloMs - spent);
  }
  if (limits.idleMs > 0) {
    DWORD last = node->lastHeard;
    if (node->room && static_cast<long>(node->room->lastActivity - last) > 0) last = node->room->lastActivity;
    DWORD spent = now - last;
    long idle = spent >= limits.idleMs ? 0 : static_cast<long>(limits.idleMs - spent);
    if (limit < 0 || idle < limit) limit = idle;
  }
  // Woken a little late rather than early, so one wait is enough.
  return limit < 0 ? -1 : limit + 5;
}

// With the lock held: refuses a connection whose hello or idle time has run
// out. False if it has gone.
bool NetComm::CheckDeadlines(ListNode *node) {
  if (node->dropped) return false;
  DWORD now = GetTickCount();
  if (!node->admitted && limits.helloMs > 0 && now - node->accepted >= limits.helloMs) {
    Refuse(node, NO_HELLO_TEXT, "said no hello in time");
    return false;
  }
  if (limits.idleMs > 0) {
    DWORD last = node->lastHeard;
    if (node->room && static_cast<long>(node->room->lastActivity - last) > 0) last = node->room->lastActivity;
    if (now - last >= limits.idleMs) {
      Refuse(node, IDLE_TEXT, "idle");
      return false;
    }
  }
  return true;
}

void NetComm::DrainConnection(RelayRun *run, ListNode *node, PacketAssembler *assembler) {
  SOCKET connection = node->sock;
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
    if (n <= 0 || !HandleBytes(run, node, assembler, buffer, n)) return;
  }
}

bool NetComm::HandleBytes(RelayRun *, ListNode *node, PacketAssembler *assembler, const BYTE *bytes,
                          int length) {
  int used = 0;
  while (used < length) {
    used += assembler->Feed(bytes + used, length - used);
    NetPacket packet;
    while (assembler->Next(&packet)) {
      EnterCriticalSection(&lock);
      if (!node->dropped) RelayFrom(node, &packet);
      // Refused or dropped: what else it sent is not looked at.
      bool listed = !node->dropped;
      LeaveCriticalSection(&lock);
      if (!listed) return false;
    }
  }
  return true;
}

// The reader's connection has ended or been refused: only now is its seat
// free. Take it out and close it.
void NetComm::EndConnection(ListNode *node) {
  SOCKET connection = node->sock;
  EnterCriticalSection(&lock);
  LeaveRoom(node);
  ForgetAddress(node);
  if (node->dropped) droppedCount--;
  if (peers->Remove(connection))
    Log("closed connection %u (%d open)", static_cast<unsigned>(connection), peers->count);
  LeaveCriticalSection(&lock);
  closesocket(connection);
}

// ---- Games ----

RelayRoom *NetComm::FindRoom(const char *name) {
  if (!*name) return &defaultRoom;
  for (RelayRoom *room : rooms)
    if (std::strcmp(room->name, name) == 0) return room;
  return nullptr;
}

int NetComm::GameCountLocked() const {
  return static_cast<int>(rooms.size()) + (defaultRoom.members.empty() ? 0 : 1);
}

int NetComm::GameCount() {
  EnterCriticalSection(&lock);
  int n = GameCountLocked();
  LeaveCriticalSection(&lock);
  return n;
}

bool NetComm::CopyRoomState(const char *name, RelayState *out) {
  EnterCriticalSection(&lock);
  RelayRoom *room = FindRoom(name ? name : "");
  bool found = room && (room == &defaultRoom || !room->members.empty());
  if (found) *out = *room->rules;
  LeaveCriticalSection(&lock);
  return found;
}

// With the lock held: the connection's first packet puts it in a game.
// False if it was refused.
bool NetComm::EnterRoom(ListNode *node, const char *name) {
  RelayRoom *room = FindRoom(name);
  AddressUse &use = addressUse[node->address];
  if (limits.maxAddressGames > 0 && (!room || use.games.count(room) == 0) &&
      static_cast<int>(use.games.size()) >= limits.maxAddressGames) {
    Refuse(node, ADDRESS_GAMES_TEXT, "too many games from one address");
    return false;
  }
  if (room && static_cast<int>(room->members.size()) >= limits.maxGameConnections) {
    Refuse(node, GAME_FULL_TEXT, "game full");
    return false;
  }
  bool starts = !room || room->members.empty();
  if (starts && GameCountLocked() >= limits.maxGames) {
    Refuse(node, GAMES_FULL_TEXT, "too many games");
    return false;
  }
  if (!room) {
    room = new RelayRoom;
    std::snprintf(room->name, sizeof room->name, "%s", name);
    room->rules = &room->ownRules;
    ResetRelay(room->rules);
    rooms.push_back(room);
  }
  room->members.push_back(node);
  node->room = room;
  use.games[room]++;
  if (starts) {
    room->lastActivity = GetTickCount();
    room->watcherTokens = limits.roomWatcherBurst;
    room->watcherRefilled = room->lastActivity;
    Log("game \"%s\" started (%d games)", room->name, GameCountLocked());
  }
  return true;
}

// With the lock held: the connection leaves its game, freeing its seat; a
// game without connections ends, and a named one is forgotten.
void NetComm::LeaveRoom(ListNode *node) {
  RelayRoom *room = node->room;
  if (!room) return;
  node->room = nullptr;
  auto use = addressUse.find(node->address);
  if (use != addressUse.end()) {
    auto game = use->second.games.find(room);
    if (game != use->second.games.end() && --game->second <= 0) use->second.games.erase(game);
  }
  ReleaseRelaySlot(room->rules, node->sock);
  std::vector<ListNode *> &members = room->members;
  members.erase(std::remove(members.begin(), members.end(), node), members.end());
  if (!members.empty()) return;
  if (room == &defaultRoom) {
    Log("game \"\" ended");
    return;
  }
  Log("game \"%s\" ended", room->name);
  rooms.erase(std::remove(rooms.begin(), rooms.end(), room), rooms.end());
  delete room;
}

// With the lock held: the connection no longer counts against its
// address. Its game must have been left first.
void NetComm::ForgetAddress(ListNode *node) {
  auto use = addressUse.find(node->address);
  if (use == addressUse.end()) return;
  if (--use->second.connections <= 0 && use->second.games.empty()) addressUse.erase(use);
}

void NetComm::FreeRooms() {
  for (RelayRoom *room : rooms) delete room;
  rooms.clear();
  defaultRoom.members.clear();
  ResetRelay(&rules);
  addressUse.clear();
}

// With the lock held: tells the connection why (a text for its panel) and
// lets it go.
void NetComm::Refuse(ListNode *node, const char *text, const char *why) {
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, text);
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&packet, wire);
  Enqueue(node, wire);
  FlushNode(node);
  if (!node->dropped) {
    node->dropped = 1;
    droppedCount++;
    node->queue.clear();
    // Only the sending side: what was said still reaches the peer.
    shutdown(node->sock, SHUTDOWN_SEND);
    Log("refused connection %u: %s", static_cast<unsigned>(node->sock), why);
  }
}

// With the lock held. The connection gets nothing more; it stays listed,
// seat and all, until its reader (or the closing relay) closes it, so no
// socket is ever left open unlisted and no seat changes hands while its
// holder is still connected.
void NetComm::DropConnection(SOCKET connection, const char *why) {
  ListNode *node = peers->Find(connection);
  if (!node || node->dropped) return;
  node->dropped = 1;
  droppedCount++;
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

// With the lock held: one token per forwarded text or join notice of a
// watcher, earned back over time, shared by the whole game.
bool NetComm::TakeWatcherToken(RelayRoom *room) {
  if (limits.roomWatcherBurst <= 0) return true;
  DWORD now = GetTickCount();
  if (limits.roomWatcherRefillMs > 0) {
    DWORD earned = (now - room->watcherRefilled) / limits.roomWatcherRefillMs;
    if (earned > 0) {
      room->watcherTokens = static_cast<int>(
          std::min<DWORD>(static_cast<DWORD>(limits.roomWatcherBurst), room->watcherTokens + earned));
      room->watcherRefilled += earned * limits.roomWatcherRefillMs;
    }
    if (room->watcherTokens >= limits.roomWatcherBurst) room->watcherRefilled = now;
  }
  if (room->watcherTokens <= 0) return false;
  room->watcherTokens--;
  return true;
}

// With the lock held: whether the connection holds a seat of its game.
bool NetComm::IsPlayer(const ListNode *node) const {
  const RelayState *rules = node->room ? node->room->rules : nullptr;
  return rules && (node->sock == rules->hostSocket || node->sock == rules->guestSocket);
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
  if (static_cast<int>(node->queue.size()) >= SEND_QUEUE_LIMIT && IsPlayer(node)) {
    // A player is never dropped for what others say: its chat and notices
    // give way (the first packet only if none of it has gone yet), its
    // moves never do.
    if (IsTextWire(wire)) return true;
    auto &queue = node->queue;
    auto keep = queue.begin() + (node->sentOfFirst > 0 ? 1 : 0);
    queue.erase(std::remove_if(keep, queue.end(),
                               [](const std::array<BYTE, NET_PACKET_SIZE> &queued) {
                                 return IsTextWire(queued.data());
                               }),
                queue.end());
    Log("dropped texts queued for player connection %u", static_cast<unsigned>(node->sock));
  }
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

bool NetComm::Relay(NetPacket *packet, int, SOCKET connection) {
  ListNode *node = peers->Find(connection);
  return node && !node->dropped && RelayFrom(node, packet);
}

bool NetComm::Admit(NetPacket *packet, int, SOCKET connection) {
  ListNode *node = peers->Find(connection);
  if (!node || node->dropped) return false;
  if (!node->room && !EnterRoom(node, "")) return false;
  AdmitDecision decision = AdmitPacket(node->room->rules, packet, connection, node->admitted != 0);
  if (decision.action == ADMIT_REFUSE) {
    DropConnection(connection, "refused");
    return false;
  }
  if (decision.admitted) node->admitted = 1;
  return decision.action == ADMIT_FORWARD;
}

// With the lock held: the rules for one packet from the connection, and
// what they send. True if it was forwarded.
bool NetComm::RelayFrom(ListNode *node, NetPacket *packet) {
  node->lastHeard = GetTickCount();
  if (!node->room) {
    if (packet->type == PKT_JOIN_ROOM) {
      // Only a relay that serves many games has rooms; the game's own
      // serves its host's game alone.
      if (!IsValidRoomName(packet->data)) {
        Refuse(node, BAD_ROOM_TEXT, "bad room name");
      } else if (!limits.rooms) {
        Refuse(node, NO_ROOMS_TEXT, "asked for a room where there are none");
      } else if (EnterRoom(node, packet->data)) {
        Log("connection %u joins game \"%s\"", static_cast<unsigned>(node->sock), packet->data);
      }
      return false;
    }
    if (!EnterRoom(node, "")) return false;
  }
  RelayRoom *room = node->room;
  int type = packet->type;
  // Only those who have said who they are may talk, and no faster than a
  // person types.
  bool talk = type == PKT_TEXT || type == PKT_UNDO_REQUEST;
  if (talk && ((limits.textsNeedHello && !node->admitted) || !TakeTextToken(node))) return false;
  if (type == PKT_TEXT && !IsPlayer(node) && !TakeWatcherToken(room)) return false;
  bool wasAdmitted = node->admitted != 0;
  if (type == PKT_HOST_HELLO && !wasAdmitted && limits.hostSeatKept &&
      !SameEndpoint(node->from, hostSeatOwner)) {
    DropConnection(node->sock, "refused");
    Log("connection %u said a host hello, but the host seat is the hosting game's own",
        static_cast<unsigned>(node->sock));
    return false;
  }
  AdmitDecision decision = AdmitPacket(room->rules, packet, node->sock, wasAdmitted);
  if (decision.action == ADMIT_REFUSE) {
    DropConnection(node->sock, "refused");
    return false;
  }
  if (decision.sendHistory) {
    NetPacket history;
    MakeHistoryPacket(room->rules, &history);
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&history, wire);
    if (!Enqueue(node, wire)) return false;
  }
  if (decision.noHostYet) {
    NetPacket waiting{};
    waiting.type = PKT_NO_HOST_YET;
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&waiting, wire);
    if (!Enqueue(node, wire)) return false;
  }
  if (decision.admitted) {
    node->admitted = 1;
    const char *role = type == PKT_HOST_HELLO ? "host" : type == PKT_GUEST_HELLO ? "guest" : "watcher";
    Log("connection %u is the %s of game \"%s\"", static_cast<unsigned>(node->sock), role, room->name);
  }
  if (decision.action != ADMIT_FORWARD) return false;
  room->lastActivity = GetTickCount();
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(packet, wire);
  if (type == PKT_WATCHER_HELLO && !wasAdmitted && !TakeWatcherToken(room)) {
    // Past the game's budget only the watcher itself hears that it is in.
    Enqueue(node, wire);
    return true;
  }
  Forward(room, wire, type == PKT_WATCHER_HELLO && !wasAdmitted ? node : nullptr);
  return true;
}

// With the lock held: to every admitted connection of the game. A watcher's
// hello goes to the players and to the watcher itself only: the other
// watchers need not hear of every watcher that comes, and with hundreds
// of them the joining would cost each new one as much as all before it.
void NetComm::Forward(RelayRoom *room, const BYTE *wire, ListNode *watcherHello) {
  const RelayState *rules = room->rules;
  for (size_t i = 0; i < room->members.size(); i++) {
    ListNode *member = room->members[i];
    if (!member->admitted) continue;
    if (watcherHello && member != watcherHello && member->sock != rules->hostSocket &&
        member->sock != rules->guestSocket)
      continue;
    Enqueue(member, wire);
  }
}

// The game's own relay has one game; this is its forwarding.
bool NetComm::Broadcast(const BYTE *bytes, int length) {
  if (length == NET_PACKET_SIZE) Forward(&defaultRoom, bytes, nullptr);
  return true;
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
  droppedCount = 0;
  FreeRooms();
  LeaveCriticalSection(&lock);
  CloseWakePair(&run->wake);
  CloseWakePair(&run->flushWake);
  delete run;
  relayRun = nullptr;
}
