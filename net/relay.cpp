// The relay: one thread that waits for every connection at once and
// carries out what the relay rules decide. What a packet means is decided
// in relay_rules.cpp; this file only carries it out.
//
// Only the relay's thread opens, reads, writes and closes the relay's
// sockets, so a closed socket's number, soon given to the next one, is
// never used by anyone who still believes it is the old one.
#include "net/relay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/client.h"
#include "net/relay_loop.h"

namespace {

// How long a closing relay goes on relaying what is still on its way (the
// leaver's notice is sent just before the relay closes): until nothing has
// come for DRAIN_QUIET_MS, and DRAIN_LIMIT_MS at most, for peers that keep
// sending.
constexpr DWORD DRAIN_QUIET_MS = 20;
constexpr DWORD DRAIN_LIMIT_MS = 250;
// How long a closing relay waits for slow connections to take what is
// queued for them.
constexpr DWORD CLOSE_FLUSH_LIMIT_MS = 500;
// How long the relay stops accepting when the system has no sockets left.
constexpr DWORD ACCEPT_PAUSE_MS = 50;
// Connections accepted, and events handled, in one turn, so that a crowd
// arriving at once cannot hold up the games already under way.
constexpr int ACCEPTS_PER_TURN = 16;
constexpr int EVENTS_PER_TURN = 64;
// One read takes at most two packets' worth.
constexpr int READ_SIZE = 1024;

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
void SendRefusal(Socket connection, const char *text) {
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, text);
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&packet, wire);
  SocketSend(connection, wire, NET_PACKET_SIZE);
  SocketShutdown(connection, false);
}

// Closing a socket with unread input resets the link, and a reset can cost
// the peer what was sent to it last (a refusal, the leave notice). So end
// the sending side first and throw away what is still coming in.
void CloseGently(Socket connection) {
  SocketShutdown(connection, false);
  char discard[READ_SIZE];
  for (int i = 0; i < 64 && SocketReceive(connection, discard, sizeof discard) > 0; i++) {
  }
  SocketClose(connection);
}

// Milliseconds from now until then; negative once it has passed.
long Until(DWORD then, DWORD now) { return static_cast<long>(static_cast<int32_t>(then - now)); }

// A failed bind, said as the status, and the listener closed.
Socket BindFailed(Socket listener, LinkStatus *status) {
  int error = SocketLastError();
  status->Set("bind Socket_error WSAGetLastError: %d", error);
  status->failure = error == SOCKERR_ADDRESS_IN_USE ? NET_FAIL_PORT_IN_USE : NET_FAIL_BIND;
  SocketClose(listener);
  return NO_SOCKET;
}

// IPv4 only: an address to bind to was given, or the machine has no IPv6.
Socket ListenIPv4(int listenPort, const char *bindAddress, LinkStatus *status) {
  Socket listener = SocketOpen(SOCKET_TCP4);
  if (listener == NO_SOCKET) {
    status->Set("socket() failed");
    status->failure = NET_FAIL_SOCKET;
    return NO_SOCKET;
  }
  NetAddress address = IPv4Address(0, listenPort);
  if (bindAddress && *bindAddress && SocketResolve(bindAddress, listenPort, true, &address, 1) == 0) {
    status->Set("%d is the error. Make sure '%s' is listed in the hosts file.", SocketLastError(),
                bindAddress);
    status->failure = NET_FAIL_RESOLVE;
    SocketClose(listener);
    return NO_SOCKET;
  }
  return SocketBind(listener, address) ? listener : BindFailed(listener, status);
}

// The bound listening socket, or NO_SOCKET with the status saying why.
Socket OpenListener(int listenPort, const char *bindAddress, LinkStatus *status) {
  if (bindAddress && *bindAddress) return ListenIPv4(listenPort, bindAddress, status);
  // One IPv6 socket that also takes IPv4 peers (as ::ffff:a.b.c.d), so a
  // relay is reached by either; a machine without IPv6 falls back to IPv4.
  Socket listener = SocketOpen(SOCKET_TCP6);
  if (listener == NO_SOCKET) return ListenIPv4(listenPort, bindAddress, status);
  bool ok = SocketSet(listener, SOCKOPT_V6_ONLY, false);
  if (ok && !SocketBind(listener, IPv6Any(listenPort))) {
    int error = SocketLastError();
    // A port that is taken is taken for IPv4 too.
    if (error == SOCKERR_ADDRESS_IN_USE || error == SOCKERR_ACCESS) return BindFailed(listener, status);
    ok = false;
  }
  if (ok) return listener;
  SocketClose(listener);
  return ListenIPv4(listenPort, bindAddress, status);
}

}  // namespace

RelayLimits GameRelayLimits() {
  RelayLimits limits;
  limits.rooms = false;
  limits.maxConnections = 256;
  limits.maxGames = 1;
  limits.maxGameConnections = 256;
  limits.helloMs = 5000;
  limits.idleMs = 0;
  limits.textsNeedHello = true;
  limits.hostSeatKept = false;
  limits.roomWatcherBurst = 20;
  limits.roomWatcherRefillMs = 200;
  limits.maxAddressConnections = 0;
  limits.maxAddressGames = 0;
  return limits;
}

// ---- Relay ----

Relay::Relay() : loop(nullptr), limits(GameRelayLimits()), log(nullptr), started(false) {
  hostName[0] = '\0';
  int rc = SocketsStart();
  if (rc == 0) {
    started = true;
  } else {
    status.Set("WSAStartup error. Code is %d ", rc);
  }
}

Relay::~Relay() {
  Close();
  if (started) SocketsStop();
}

void Relay::SetLimits(const RelayLimits &newLimits) { limits = newLimits; }

void Relay::SetLog(void (*newLog)(const char *line)) { log = newLog; }

bool Relay::IsActive() const { return loop != nullptr; }

int Relay::ListeningPort() const { return loop && loop->listening ? loop->port : 0; }

bool Relay::Listen(int listenPort, const char *bindAddress) {
  Close();
  status.failure = NET_OK;
  Socket listener = OpenListener(listenPort, bindAddress, &status);
  if (listener == NO_SOCKET) return false;
  status.Set("bind Success");
  // A burst of joins (a class, a tournament) must not wait out the
  // connect retries that a short queue would cause.
  if (!SocketListen(listener, LISTEN_BACKLOG) || !SocketSet(listener, SOCKOPT_NON_BLOCKING, true)) {
    status.Set("listen Erro WSAGetLastError: %d", SocketLastError());
    status.failure = NET_FAIL_BIND;
    SocketClose(listener);
    return false;
  }
  auto *run = new Loop(limits, log, &status);
  // Without a way to wake its thread the relay could never be closed.
  if (!run->poller.Ok() || !MakeWakePair(&run->wake) || !run->poller.Add(run->wake.readEnd) ||
      !run->poller.Add(listener)) {
    status.Set("socket() failed");
    status.failure = NET_FAIL_SOCKET;
    SocketClose(listener);
    delete run;
    return false;
  }
  NetAddress bound;
  run->port = SocketLocalAddress(listener, &bound) ? bound.port : listenPort;
  run->listener = listener;
  run->listening = true;
  LocalHostName(hostName);
  run->thread = CreateThread(nullptr, 0, Loop::Run, run, 0, nullptr);
  if (!run->thread) {
    // A relay that cannot serve serves nobody: the start fails, and the
    // caller says so (network code shows no dialogs).
    status.Set("CreateThread failed: %u", static_cast<unsigned>(GetLastError()));
    status.failure = NET_FAIL_THREAD;
    run->Log("could not start the relay's thread");
    delete run;
    return false;
  }
  loop = run;
  return true;
}

void Relay::Close() {
  Loop *run = loop;
  if (!run) return;
  loop = nullptr;
  run->stop = true;
  Wake(&run->wake);
  // The relay's thread never waits for the caller, so waiting for it here
  // is safe.
  WaitForSingleObject(run->thread, INFINITE);
  delete run;
}

bool Relay::KeepHostSeatFor(Client &client) {
  NetAddress address;
  if (!loop || !client.LinkAddress(&address)) return false;
  EnterCriticalSection(&loop->lock);
  loop->hostSeatOwner = address;
  LeaveCriticalSection(&loop->lock);
  return true;
}

// ---- The loop ----

Relay::Loop::Loop(const RelayLimits &relayLimits, void (*relayLog)(const char *), LinkStatus *relayStatus)
    : limits(relayLimits), log(relayLog), status(relayStatus) {
  InitializeCriticalSection(&lock);
  ResetRelay(&defaultRoom.rules);
}

// Runs once the thread has ended (or never started): every socket still
// here is closed.
Relay::Loop::~Loop() {
  for (auto &entry : connections) {
    SocketClose(entry.first);
    delete entry.second;
  }
  for (RelayRoom *room : rooms) delete room;
  if (listener != NO_SOCKET) SocketClose(listener);
  if (thread) CloseHandle(thread);
  CloseWakePair(&wake);
  DeleteCriticalSection(&lock);
}

DWORD WINAPI Relay::Loop::Run(LPVOID parameter) {
  auto *loop = static_cast<Loop *>(parameter);
  loop->Serve();
  loop->Closing();
  return 0;
}

void Relay::Loop::Serve() {
  PollEvent events[EVENTS_PER_TURN];
  for (;;) {
    EnterCriticalSection(&lock);
    long wait = UntilSweep();
    LeaveCriticalSection(&lock);
    int n = poller.Wait(events, EVENTS_PER_TURN, wait);
    if (stop) return;
    if (n < 0) {
      status->Set("wait failed %d is the error", SocketLastError());
      Sleep(10);
      continue;
    }
    EnterCriticalSection(&lock);
    // The games under way first, then those who are still coming in: a
    // crowd joining one game must not hold up the moves of the others.
    for (int i = 0; i < n; i++)
      if (IsSettled(events[i])) OnEvent(events[i]);
    for (int i = 0; i < n; i++)
      if (!IsSettled(events[i])) OnEvent(events[i]);
    EndDoomed();
    Sweep();
    EndDoomed();
    LeaveCriticalSection(&lock);
  }
}

// Whether the event is for a connection that has said an admitted hello.
bool Relay::Loop::IsSettled(const PollEvent &event) const {
  auto found = connections.find(event.handle);
  return found != connections.end() && found->second->admitted;
}

void Relay::Loop::OnEvent(const PollEvent &event) {
  Socket s = event.handle;
  if (s == listener) {
    AcceptSome();
    return;
  }
  if (s == wake.readEnd) return;  // only ever raised to stop
  auto found = connections.find(s);
  if (found == connections.end()) return;
  RelayConnection *connection = found->second;
  if (event.readable && !connection->dropped) ReadFrom(connection);
  if (event.writable && !connection->dropped) Flush(connection);
}

void Relay::Loop::AcceptSome() {
  for (int i = 0; i < ACCEPTS_PER_TURN; i++) {
    NetAddress from;
    Socket s = SocketAccept(listener, &from);
    if (s == NO_SOCKET) {
      int error = SocketLastError();
      if (error == SOCKERR_WOULD_BLOCK) return;
      status->Set("accept(sock) failed %d is the error", error);
      // Running out of sockets may pass: wait a little before the next.
      if (error == SOCKERR_NO_DESCRIPTORS || error == SOCKERR_NO_BUFFERS) {
        poller.Watch(listener, false, false);
        acceptPaused = true;
        ScheduleSweep(GetTickCount() + ACCEPT_PAUSE_MS);
        return;
      }
      // Only a listener that is itself no longer good ends the accepting;
      // any other error is one peer's (one that reset or gave up while it
      // waited to be taken shows up as several codes, Wine's own among
      // them), and must not stop the relay for everyone.
      if (error != SOCKERR_NOT_SOCKET && error != SOCKERR_INVALID && error != SOCKERR_FAULT) continue;
      // The games under way go on.
      poller.Remove(listener);
      listening = false;
      Log("stopped accepting: error %d", error);
      return;
    }
    char where[64];
    FormatAddress(where, sizeof where, from);
    AddressKey key;
    std::memcpy(key.data(), from.ip, sizeof from.ip);
    // Forwarding never waits for a peer: what a connection cannot take at
    // once waits in its queue. Nor does a move wait for the peer's late
    // acknowledgement of the one before (Nagle's rule).
    SocketSet(s, SOCKOPT_NON_BLOCKING, true);
    SocketSet(s, SOCKOPT_NO_DELAY, true);
    auto use = addressUse.find(key);
    if (limits.maxAddressConnections > 0 && use != addressUse.end() &&
        use->second.connections >= limits.maxAddressConnections) {
      Log("refused connection from %s: %d connections from one address are the most this relay holds", where,
          limits.maxAddressConnections);
      SendRefusal(s, ADDRESS_FULL_TEXT);
      CloseGently(s);
      continue;
    }
    if (static_cast<int>(connections.size()) >= limits.maxConnections) {
      // Past the limit the connection costs nothing: it is told why and
      // closed at once.
      Log("refused connection from %s: %d connections are the most this relay holds", where,
          limits.maxConnections);
      SendRefusal(s, SERVER_FULL_TEXT);
      CloseGently(s);
      continue;
    }
    if (!poller.Add(s)) {
      Log("closed connection from %s: it could not be watched", where);
      SocketClose(s);
      continue;
    }
    auto *connection = new RelayConnection;
    connection->sock = s;
    connection->accepted = connection->lastHeard = connection->textRefilled = GetTickCount();
    connection->from = from;
    connection->address = key;
    connections[s] = connection;
    addressUse[key].connections++;
    int count = static_cast<int>(connections.size());
    status->Set("Accepted a connection %d !", count);
    Log("accepted connection %u from %s (%d open)", static_cast<unsigned>(s), where, count);
    long deadline = NextDeadline(connection, connection->accepted);
    if (deadline >= 0) ScheduleSweep(connection->accepted + static_cast<DWORD>(deadline));
  }
}

void Relay::Loop::ReadFrom(RelayConnection *connection) {
  BYTE buffer[READ_SIZE];
  int n = SocketReceive(connection->sock, buffer, READ_SIZE);
  if (n < 0 && SocketLastError() == SOCKERR_WOULD_BLOCK) return;
  if (n <= 0) {
    // The peer has gone: only now is its seat free.
    connection->dropped = true;
    doomed.push_back(connection);
    return;
  }
  HandleBytes(connection, buffer, n);
}

void Relay::Loop::HandleBytes(RelayConnection *connection, const BYTE *bytes, int length) {
  int used = 0;
  while (used < length) {
    used += connection->assembler.Feed(bytes + used, length - used);
    NetPacket packet;
    while (connection->assembler.Next(&packet)) {
      RelayFrom(connection, &packet);
      // Refused or dropped: what else it sent is not looked at.
      if (connection->dropped) return;
    }
  }
}

// The rules for one packet from the connection, and what they send.
void Relay::Loop::RelayFrom(RelayConnection *connection, NetPacket *packet) {
  connection->lastHeard = GetTickCount();
  if (!connection->room) {
    if (packet->type == PKT_JOIN_ROOM) {
      // Only a relay that serves many games has rooms; the game's own
      // serves its host's game alone.
      if (!IsValidRoomName(packet->data)) {
        Refuse(connection, BAD_ROOM_TEXT, "bad room name");
      } else if (!limits.rooms) {
        Refuse(connection, NO_ROOMS_TEXT, "asked for a room where there are none");
      } else if (EnterRoom(connection, packet->data)) {
        Log("connection %u joins game \"%s\"", static_cast<unsigned>(connection->sock), packet->data);
      }
      return;
    }
    if (!EnterRoom(connection, "")) return;
  }
  RelayRoom *room = connection->room;
  int type = packet->type;
  // Only those who have said who they are may talk, and no faster than a
  // person types.
  bool talk = type == PKT_TEXT || type == PKT_UNDO_REQUEST;
  if (talk && ((limits.textsNeedHello && !connection->admitted) || !TakeTextToken(connection))) return;
  if (type == PKT_TEXT && !IsPlayer(connection) && !TakeWatcherToken(room)) return;
  bool wasAdmitted = connection->admitted;
  if (type == PKT_HOST_HELLO && !wasAdmitted && limits.hostSeatKept &&
      !SameEndpoint(connection->from, hostSeatOwner)) {
    Log("connection %u said a host hello, but the host seat is the hosting game's own",
        static_cast<unsigned>(connection->sock));
    Drop(connection, "refused");
    return;
  }
  AdmitDecision decision = AdmitPacket(&room->rules, packet, connection->sock, wasAdmitted);
  if (decision.action == ADMIT_REFUSE) {
    Drop(connection, "refused");
    return;
  }
  if (decision.sendHistory) {
    NetPacket history;
    MakeHistoryPacket(&room->rules, &history);
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&history, wire);
    if (!Enqueue(connection, wire)) return;
  }
  if (decision.noHostYet) {
    NetPacket waiting{};
    waiting.type = PKT_NO_HOST_YET;
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&waiting, wire);
    if (!Enqueue(connection, wire)) return;
  }
  if (decision.admitted) {
    connection->admitted = true;
    const char *role = type == PKT_HOST_HELLO ? "host" : type == PKT_GUEST_HELLO ? "guest" : "watcher";
    Log("connection %u is the %s of game \"%s\"", static_cast<unsigned>(connection->sock), role, room->name);
  }
  if (decision.action != ADMIT_FORWARD) return;
  room->lastActivity = GetTickCount();
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(packet, wire);
  bool watcherJoins = type == PKT_WATCHER_HELLO && !wasAdmitted;
  if (watcherJoins && !TakeWatcherToken(room)) {
    // Past the game's budget only the watcher itself hears that it is in.
    Enqueue(connection, wire);
    return;
  }
  Forward(room, wire, watcherJoins ? connection : nullptr);
}

// To every admitted connection of the game. A watcher's hello goes to the
// players and to the watcher itself only: the other watchers need not hear
// of every watcher that comes, and with hundreds of them the joining would
// cost each new one as much as all before it.
void Relay::Loop::Forward(RelayRoom *room, const BYTE *wire, RelayConnection *watcherHello) {
  for (RelayConnection *member : room->members) {
    if (!member->admitted) continue;
    if (watcherHello && member != watcherHello && !IsPlayer(member)) continue;
    Enqueue(member, wire);
  }
}

// ---- Games ----

RelayRoom *Relay::Loop::FindRoom(const char *name) {
  if (!*name) return &defaultRoom;
  for (RelayRoom *room : rooms)
    if (std::strcmp(room->name, name) == 0) return room;
  return nullptr;
}

int Relay::Loop::GameCount() const {
  return static_cast<int>(rooms.size()) + (defaultRoom.members.empty() ? 0 : 1);
}

// The connection's first packet puts it in a game. False if it was
// refused.
bool Relay::Loop::EnterRoom(RelayConnection *connection, const char *name) {
  RelayRoom *room = FindRoom(name);
  AddressUse &use = addressUse[connection->address];
  if (limits.maxAddressGames > 0 && (!room || use.games.count(room) == 0) &&
      static_cast<int>(use.games.size()) >= limits.maxAddressGames) {
    Refuse(connection, ADDRESS_GAMES_TEXT, "too many games from one address");
    return false;
  }
  if (room && static_cast<int>(room->members.size()) >= limits.maxGameConnections) {
    Refuse(connection, GAME_FULL_TEXT, "game full");
    return false;
  }
  bool starts = !room || room->members.empty();
  if (starts && GameCount() >= limits.maxGames) {
    Refuse(connection, GAMES_FULL_TEXT, "too many games");
    return false;
  }
  if (!room) {
    room = new RelayRoom;
    std::snprintf(room->name, sizeof room->name, "%s", name);
    ResetRelay(&room->rules);
    rooms.push_back(room);
  }
  room->members.push_back(connection);
  connection->room = room;
  use.games[room]++;
  if (starts) {
    room->lastActivity = GetTickCount();
    room->watcherTokens = limits.roomWatcherBurst;
    room->watcherRefilled = room->lastActivity;
    Log("game \"%s\" started (%d games)", room->name, GameCount());
  }
  return true;
}

// The connection leaves its game, freeing its seat; a game without
// connections ends, and a named one is forgotten.
void Relay::Loop::LeaveRoom(RelayConnection *connection) {
  RelayRoom *room = connection->room;
  if (!room) return;
  connection->room = nullptr;
  auto use = addressUse.find(connection->address);
  if (use != addressUse.end()) {
    auto game = use->second.games.find(room);
    if (game != use->second.games.end() && --game->second <= 0) use->second.games.erase(game);
  }
  ReleaseRelaySlot(&room->rules, connection->sock);
  std::vector<RelayConnection *> &members = room->members;
  members.erase(std::remove(members.begin(), members.end(), connection), members.end());
  if (!members.empty()) return;
  if (room == &defaultRoom) {
    Log("game \"\" ended");
    return;
  }
  Log("game \"%s\" ended", room->name);
  rooms.erase(std::remove(rooms.begin(), rooms.end(), room), rooms.end());
  delete room;
}

// The connection no longer counts against its address. Its game must have
// been left first.
void Relay::Loop::ForgetAddress(RelayConnection *connection) {
  auto use = addressUse.find(connection->address);
  if (use == addressUse.end()) return;
  if (--use->second.connections <= 0 && use->second.games.empty()) addressUse.erase(use);
}

// ---- Limits ----

// One token per forwarded text, earned back over time.
bool Relay::Loop::TakeTextToken(RelayConnection *connection) {
  DWORD now = GetTickCount();
  DWORD earned = (now - connection->textRefilled) / TEXT_REFILL_MS;
  if (earned > 0) {
    connection->textTokens = static_cast<int>(std::min<DWORD>(TEXT_BURST, connection->textTokens + earned));
    connection->textRefilled += earned * TEXT_REFILL_MS;
  }
  if (connection->textTokens >= TEXT_BURST) connection->textRefilled = now;
  if (connection->textTokens <= 0) return false;
  connection->textTokens--;
  return true;
}

// One token per forwarded text or join notice of a watcher, earned back
// over time, shared by the whole game.
bool Relay::Loop::TakeWatcherToken(RelayRoom *room) {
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

// Whether the connection holds a seat of its game.
bool Relay::Loop::IsPlayer(const RelayConnection *connection) const {
  const RelayRoom *room = connection->room;
  return room && (connection->sock == room->rules.hostSocket || connection->sock == room->rules.guestSocket);
}

// How long until the connection's hello or idle time runs out, in ms; -1
// for no limit.
long Relay::Loop::NextDeadline(const RelayConnection *connection, DWORD now) const {
  long limit = -1;
  if (!connection->admitted && limits.helloMs > 0)
    limit = std::max(0L, Until(connection->accepted + limits.helloMs, now));
  if (limits.idleMs > 0) {
    DWORD last = connection->lastHeard;
    if (connection->room && Until(connection->room->lastActivity, last) > 0)
      last = connection->room->lastActivity;
    long idle = std::max(0L, Until(last + limits.idleMs, now));
    if (limit < 0 || idle < limit) limit = idle;
  }
  return limit;
}

void Relay::Loop::ScheduleSweep(DWORD at) {
  if (!sweepPending || Until(at, sweepAt) < 0) sweepAt = at;
  sweepPending = true;
}

// How long the loop may wait before the next sweep; -1 for no limit.
long Relay::Loop::UntilSweep() const {
  if (!sweepPending) return -1;
  // Woken a little late rather than early, so one wait is enough.
  return std::max(0L, Until(sweepAt, GetTickCount())) + 2;
}

// Refuses the connections whose hello or idle time has run out, and sees
// when the next one will. Looks at every connection only when one may be
// due, not on every turn.
void Relay::Loop::Sweep() {
  DWORD now = GetTickCount();
  if (!sweepPending || Until(sweepAt, now) > 0) return;
  sweepPending = false;
  if (acceptPaused && listening) {
    acceptPaused = false;
    poller.Watch(listener, true, false);
  }
  for (auto &entry : connections) {
    RelayConnection *connection = entry.second;
    if (connection->dropped) continue;
    long left = NextDeadline(connection, now);
    if (left < 0) continue;
    if (left == 0) {
      bool hello = !connection->admitted && limits.helloMs > 0 &&
                   Until(connection->accepted + limits.helloMs, now) <= 0;
      if (hello)
        Refuse(connection, NO_HELLO_TEXT, "said no hello in time");
      else
        Refuse(connection, IDLE_TEXT, "idle");
      continue;
    }
    ScheduleSweep(now + static_cast<DWORD>(left));
  }
}

// ---- Sending ----

void Relay::Loop::WatchWrite(RelayConnection *connection, bool on) {
  if (connection->watchedForWrite == on) return;
  connection->watchedForWrite = on;
  poller.Watch(connection->sock, reading, on);
}

// Sends what the connection takes without waiting; the rest stays queued
// until it can take more. False if it had to be dropped.
bool Relay::Loop::Flush(RelayConnection *connection) {
  while (!connection->dropped && !connection->queue.empty()) {
    const BYTE *first = connection->queue.front().data();
    int left = NET_PACKET_SIZE - connection->sentOfFirst;
    int n = SocketSend(connection->sock, first + connection->sentOfFirst, left);
    if (n < 0) {
      if (SocketLastError() == SOCKERR_WOULD_BLOCK) {
        WatchWrite(connection, true);
        return true;
      }
      Drop(connection, "dropped");
      return false;
    }
    connection->sentOfFirst += n;
    if (connection->sentOfFirst < NET_PACKET_SIZE) continue;
    connection->queue.pop_front();
    connection->sentOfFirst = 0;
  }
  if (!connection->dropped) WatchWrite(connection, false);
  return !connection->dropped;
}

// One whole packet for this connection, now or when it can take it. Only a
// connection whose queue overflows is dropped.
bool Relay::Loop::Enqueue(RelayConnection *connection, const BYTE *wire) {
  if (connection->dropped) return false;
  auto &queue = connection->queue;
  if (static_cast<int>(queue.size()) >= SEND_QUEUE_LIMIT && IsPlayer(connection)) {
    // A player is never dropped for what others say: its chat and notices
    // give way (the first packet only if none of it has gone yet), its
    // moves never do.
    if (IsTextWire(wire)) return true;
    auto keep = queue.begin() + (connection->sentOfFirst > 0 ? 1 : 0);
    queue.erase(std::remove_if(keep, queue.end(),
                               [](const std::array<BYTE, NET_PACKET_SIZE> &queued) {
                                 return IsTextWire(queued.data());
                               }),
                queue.end());
    Log("dropped texts queued for player connection %u", static_cast<unsigned>(connection->sock));
  }
  if (static_cast<int>(queue.size()) >= SEND_QUEUE_LIMIT) {
    Drop(connection, "overflowed");
    return false;
  }
  bool wasEmpty = queue.empty();
  queue.emplace_back();
  std::memcpy(queue.back().data(), wire, NET_PACKET_SIZE);
  // Something already waits: it goes when the connection can take more.
  if (!wasEmpty) return true;
  return Flush(connection);
}

// ---- Letting go ----

// Tells the connection why (a text for its panel) and lets it go.
void Relay::Loop::Refuse(RelayConnection *connection, const char *text, const char *why) {
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, text);
  BYTE wire[NET_PACKET_SIZE];
  EncodePacket(&packet, wire);
  Enqueue(connection, wire);
  if (connection->dropped) return;
  Log("refused connection %u: %s", static_cast<unsigned>(connection->sock), why);
  connection->dropped = true;
  doomed.push_back(connection);
}

// The connection gets nothing more; it keeps its seat until it is closed
// at the end of this turn, so no seat changes hands while the relay still
// handles what its holder sent.
void Relay::Loop::Drop(RelayConnection *connection, const char *why) {
  if (connection->dropped) return;
  connection->dropped = true;
  connection->queue.clear();
  connection->sentOfFirst = 0;
  doomed.push_back(connection);
  Log("%s connection %u (%d open)", why, static_cast<unsigned>(connection->sock),
      static_cast<int>(connections.size()));
}

void Relay::Loop::EndDoomed() {
  std::vector<RelayConnection *> ending;
  ending.swap(doomed);
  for (RelayConnection *connection : ending) End(connection, nullptr);
}

void Relay::Loop::End(RelayConnection *connection, const char *why) {
  Socket s = connection->sock;
  LeaveRoom(connection);
  ForgetAddress(connection);
  poller.Remove(s);
  connections.erase(s);
  delete connection;
  CloseGently(s);
  Log("closed connection %u%s (%d open)", static_cast<unsigned>(s), why ? why : "",
      static_cast<int>(connections.size()));
}

// ---- Closing ----

void Relay::Loop::Closing() {
  // Said as a blocking accept, cut short by the close, would say it.
  status->Set("accept(sock) failed %d is the error", SOCKERR_INTERRUPTED);
  EnterCriticalSection(&lock);
  poller.Remove(wake.readEnd);
  if (listening) poller.Remove(listener);
  listening = false;
  SocketClose(listener);
  listener = NO_SOCKET;
  LeaveCriticalSection(&lock);

  // Relay what has already arrived, until the connections fall quiet.
  PollEvent events[EVENTS_PER_TURN];
  DWORD begin = GetTickCount(), lastRead = begin;
  for (;;) {
    DWORD now = GetTickCount();
    if (now - begin >= DRAIN_LIMIT_MS || now - lastRead >= DRAIN_QUIET_MS) break;
    int n = poller.Wait(events, EVENTS_PER_TURN, static_cast<long>(DRAIN_QUIET_MS - (now - lastRead)));
    if (n <= 0) break;
    EnterCriticalSection(&lock);
    for (int i = 0; i < n; i++) {
      if (events[i].readable) lastRead = GetTickCount();
      OnEvent(events[i]);
    }
    EndDoomed();
    LeaveCriticalSection(&lock);
  }

  // Give every connection a short while to take what is queued for it (the
  // leave notice above all); nothing more is read.
  EnterCriticalSection(&lock);
  reading = false;
  for (auto &entry : connections) poller.Watch(entry.first, false, !entry.second->queue.empty());
  LeaveCriticalSection(&lock);
  begin = GetTickCount();
  for (;;) {
    EnterCriticalSection(&lock);
    bool waiting = false;
    for (auto &entry : connections)
      if (!entry.second->dropped && !entry.second->queue.empty()) waiting = true;
    LeaveCriticalSection(&lock);
    DWORD spent = GetTickCount() - begin;
    if (!waiting || spent >= CLOSE_FLUSH_LIMIT_MS) break;
    int n = poller.Wait(events, EVENTS_PER_TURN, static_cast<long>(CLOSE_FLUSH_LIMIT_MS - spent));
    if (n < 0) break;
    EnterCriticalSection(&lock);
    for (int i = 0; i < n; i++) {
      auto found = connections.find(events[i].handle);
      if (found == connections.end()) continue;
      RelayConnection *connection = found->second;
      if (!connection->dropped) Flush(connection);
      // Gone, or all sent: nothing more to wait for from it.
      if (connection->dropped || connection->queue.empty()) poller.Watch(connection->sock, false, false);
    }
    EndDoomed();
    LeaveCriticalSection(&lock);
  }

  EnterCriticalSection(&lock);
  while (!connections.empty()) End(connections.begin()->second, " (relay closing)");
  for (RelayRoom *room : rooms) delete room;
  rooms.clear();
  ResetRelay(&defaultRoom.rules);
  addressUse.clear();
  LeaveCriticalSection(&lock);
}

void Relay::Loop::Log(const char *format, ...) {
  if (!log) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log(line);
}
