// The network endpoint: one class for both ends of the game's TCP links.
//
// As a relay (Listen) it accepts any number of connections, reads each on a
// thread of its own and hands every whole packet to the relay rules
// (relay_rules.h), which decide what is recorded, answered, refused or
// forwarded. As a client (Connect) it reads its one connection on a thread
// of its own and delivers every whole packet to the handler it was made
// with. Every step leaves a short status text for diagnosis.
//
// Threads, and what the caller may rely on:
//
// - The client's reader calls the handler on the reader thread, one packet
//   at a time, in the order read. The game's handler sends a message to the
//   UI thread and waits for it, so nothing the UI thread calls here ever
//   waits for the client's reader: Connect, Stop, Close, Send, Listen and
//   the destructor return without joining it.
// - Stop (client): the reader delivers at most one more packet whose
//   delivery begins after Stop (normally the leaver's own notice coming
//   back from the relay), then closes its socket and ends. The socket stays
//   open until then, so Send still works.
// - Close (client), and Connect or Listen, which close first: the current
//   link is shut down at once and its reader hands nothing more to the
//   handler. A packet whose delivery had already begun before the call is
//   still being handled (on the UI thread, once it gets there); none starts
//   afterwards. Each Connect starts a fresh reader with its own flags, so an
//   earlier reader can never deliver into a later link.
// - Close (relay): stops accepting, lets every reader relay the whole
//   packets its connection has already sent (so a leave notice sent just
//   before still reaches everyone, the host's own client included), then
//   closes every connection, waits for the relay's threads (they never wait
//   for the UI thread) and forgets the moves and the slots. The next Listen
//   starts with no moves and both slots free.
// - The relay reads and forwards whole 512-byte packets however TCP splits
//   or joins them, forwards only to connections that have said an admitted
//   hello, and never blocks on a slow peer: what a connection cannot take
//   at once waits in its own bounded queue (SEND_QUEUE_LIMIT packets), and
//   only a connection whose queue overflows is dropped. A connection's
//   texts are forwarded at a rate a person can type (a burst of
//   TEXT_BURST, then one every TEXT_REFILL_MS); the rest are dropped, so a
//   flood cannot fill anyone's queue. A player's seat is freed only when
//   that player's connection has ended.
// - Stop on a relay closes it: a relay has no "one more packet" to wait for.
// - Listen and Connect always close whatever the endpoint was doing before,
//   active or stopped; an endpoint is a relay or a client at a time.
// - The client hands the handler whole packets only, decoded, with texts
//   ended inside data, moves on the board and a history's count cut to
//   the entries it carries that lie on the board; length is always 512.
//   PKT_LINK_LOST (its text in data) comes once when the link ends while
//   the reader still delivers: not after Close, nor after the one packet
//   that follows Stop.
// - The destructor closes like Close. It must not run on a thread that the
//   handler waits for while a packet is being delivered; the game keeps its
//   endpoints until the process ends.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <vector>

#include "net/packet.h"
#include "net/relay_rules.h"
#include "platform.h"

constexpr int STATUS_SIZE = 200;
constexpr int HOST_NAME_SIZE = 200;
// One read takes at most two packets' worth.
constexpr int NET_READ_SIZE = 1024;
// Packets that may wait for one slow connection before it is dropped.
constexpr int SEND_QUEUE_LIMIT = 256;
// Texts one connection may have forwarded at once, and how often it earns
// another.
constexpr int TEXT_BURST = 10;
constexpr DWORD TEXT_REFILL_MS = 500;

// What went wrong in the last Listen or Connect, for the game to explain.
enum NetFailure {
  NET_OK = 0,
  NET_FAIL_SOCKET,       // no socket could be made
  NET_FAIL_PORT_IN_USE,  // the port is held by another program
  NET_FAIL_BIND,         // any other reason the port could not be taken
  NET_FAIL_RESOLVE,      // the name was not found
  NET_FAIL_CONNECT,      // nothing answered at the address
  NET_FAIL_THREAD,       // the system would start no thread to serve the link
};

struct RelayRoom;
// An address in its IPv6 form (IPv4 as ::ffff:a.b.c.d), without the port.
typedef std::array<BYTE, 16> AddressKey;

// A relay's accepted connection.
struct ListNode {
  SOCKET sock;
  ListNode *next;
  BYTE admitted = 0;  // has said an admitted hello, so receives what is forwarded
  // Refused or dropped: gets nothing more, and its reader closes it when it
  // notices (or the closing relay does). It stays listed until then, so its
  // socket is never forgotten.
  BYTE dropped = 0;
  // Whole packets the connection could not take yet; the first may be
  // partly sent.
  std::deque<std::array<BYTE, NET_PACKET_SIZE>> queue;
  int sentOfFirst = 0;
  int textTokens = TEXT_BURST;
  DWORD textRefilled = 0;
  RelayRoom *room = nullptr;  // its game, from its first packet on
  DWORD accepted = 0;         // when, for the hello deadline
  DWORD lastHeard = 0;        // when it last sent a packet
  sockaddr_storage from{};    // the peer's address and port
  AddressKey address{};       // from, without the port, for the per-address limits
};

// One game on a relay: its history and seats, and its connections.
struct RelayRoom {
  char name[ROOM_NAME_MAX + 1];
  RelayState *rules;  // the default room's are the endpoint's own
  RelayState ownRules;
  std::vector<ListNode *> members;
  DWORD lastActivity;  // when something was last forwarded here
  // What the game's watchers (and anyone else not in a seat) may have
  // forwarded, texts and join notices together: per connection a person's
  // typing rate, but hundreds of them at once would still bury the
  // players.
  int watcherTokens = 0;
  DWORD watcherRefilled = 0;
};

// What one relay holds at most, and how long it waits. A game's own relay
// serves the one game of its host; gomoku-relay many, by room name.
struct RelayLimits {
  bool rooms;              // games are kept apart by room names
  int maxConnections;      // in all; more are answered with a refusal
  int maxGames;            // rooms with connections at once
  int maxGameConnections;  // players and watchers of one game
  DWORD helloMs;           // a connection must say an admitted hello within this
  DWORD idleMs;            // 0: never; else drop one that nothing passed for this long
  bool textsNeedHello;     // texts only from connections that said an admitted hello
  // The host seat is only for the connection named by KeepHostSeatFor: the
  // hosting game's own client. A relay that serves strangers' games (by
  // room name) gives it to the first host hello of each room instead.
  bool hostSeatKept;
  // Watchers' texts and join notices one game forwards: a burst, then one
  // each refill period. Past it a text is dropped and a join notice goes
  // only to the watcher who joined.
  int roomWatcherBurst;
  DWORD roomWatcherRefillMs;
  // Connections from one address, and games it has connections in; more
  // are refused, so one machine cannot lock everyone else out. 0: no limit.
  int maxAddressConnections;
  int maxAddressGames;
};
// The game's own relay: one game, a few seconds to say hello, no idling out.
// (The hosting game keeps the host seat for its own client as well.)
RelayLimits GameRelayLimits();

// The relay's connections, in the order accepted. Guarded by the relay's
// lock.
class List {
 public:
  List();
  ~List();
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  bool Add(SOCKET s);
  bool Remove(SOCKET s);
  bool Clear();
  ListNode *Find(SOCKET s) const;

  SOCKET lastAdded;
  ListNode *head;
  int count;
};

struct RelayRun;
struct ClientRun;

class NetComm {
 public:
  explicit NetComm(PacketHandler handler);
  ~NetComm();
  NetComm(const NetComm &) = delete;
  NetComm &operator=(const NetComm &) = delete;

  // Becomes a relay on the port (0: any free port, see ListeningPort) at
  // all local addresses, IPv6 and IPv4 (IPv4 alone on a machine without
  // IPv6), or at bindAddress (a host name or dotted address, IPv4).
  bool Listen(int port, const char *bindAddress = nullptr);
  bool Close();
  // Becomes a client of the relay at name (host name, dotted address or
  // IPv6 address), trying each address the name has in turn.
  // Blocks until connected or failed.
  bool Connect(const char *name, int port);
  // Connect without waiting: the name is looked up and the relay reached
  // on the reader's thread, which then hands the handler PKT_LINK_UP (and
  // goes on as after Connect) or PKT_CONNECT_FAILED with the NetFailure in
  // x. Close, or Stop before the link is up, gives up the attempt, and
  // nothing more reaches the handler. Sends before PKT_LINK_UP go nowhere.
  // False only if no thread could be started.
  bool BeginConnect(const char *name, int port);
  bool Stop();
  // One send of the bytes on the client's link; nothing without a link.
  // Always true: a failed send shows up as the link ending.
  bool Send(const char *bytes, int length);
  // Encodes the packet and sends its 512 bytes.
  bool SendPacket(const NetPacket *packet);
  const char *HostName() const { return hostName; }

  // Called by the relay's own threads with the relay's lock held.
  bool Broadcast(const BYTE *bytes, int length);
  bool Relay(NetPacket *packet, int length, SOCKET connection);
  bool Admit(NetPacket *packet, int length, SOCKET connection);
  bool Deliver(NetPacket *packet, int length);

  static DWORD WINAPI AcceptLoop(LPVOID parameter);
  static DWORD WINAPI PeerLoop(LPVOID parameter);
  static DWORD WINAPI ClientLoop(LPVOID parameter);
  // What Connect and BeginConnect share: the fresh start before a link, and
  // the reader's start once its run is made (the run is released on failure).
  void BeginLink();
  bool StartReader(ClientRun *run, SOCKET link);

  // For diagnosis, tests and tools; each takes its lock.
  void CopyStatus(char *out, int size);
  bool IsActive() const { return active.load() != 0; }
  int ListeningPort();
  // Connections accepted and not refused or dropped.
  int PeerCount();
  NetFailure LastFailure() const { return failure.load(); }
  void CopyRelayState(RelayState *out);
  // Receives one line for each connection the relay accepts, drops or
  // closes and for each game that starts or ends (the relay tool logs
  // them). Set it before Listen.
  void SetConnectionLog(void (*log)(const char *line)) { connectionLog = log; }
  // Set before Listen.
  void SetRelayLimits(const RelayLimits &newLimits) { limits = newLimits; }
  // Relay: the host seat goes to the connection that the client endpoint,
  // connected to this relay in this process, holds; a host hello from any
  // other connection is refused. A stranger cannot forge the pair of
  // address and port that the client's own connection has. Until this is
  // called (at once after the client's Connect) nobody gets the seat. False
  // if the client has no link.
  bool KeepHostSeatFor(NetComm &client);
  // Client: the local address and port of the link; false without one.
  bool LinkAddress(sockaddr_storage *out);
  // Games with at least one connection.
  int GameCount();
  // The state of the game in the room (the default room: ""); false if the
  // room has no game.
  bool CopyRoomState(const char *room, RelayState *out);

  // Records a status text, cut to fit.
  void SetStatus(const char *format, ...);

 private:
  bool ListenIPv4(int port, const char *bindAddress, SOCKET *out);
  static NetFailure OpenLink(const char *name, int port, ClientRun *run, SOCKET *out, int *lookupError);
  static DWORD WINAPI FlushLoop(LPVOID parameter);
  bool RelayFrom(ListNode *node, NetPacket *packet);
  bool EnterRoom(ListNode *node, const char *name);
  void Refuse(ListNode *node, const char *text, const char *why);
  void Forward(RelayRoom *room, const BYTE *wire, ListNode *watcherHello);
  RelayRoom *FindRoom(const char *name);
  int GameCountLocked() const;
  void LeaveRoom(ListNode *node);
  void ForgetAddress(ListNode *node);
  void FreeRooms();
  long NextDeadline(ListNode *node);
  bool CheckDeadlines(ListNode *node);
  bool Enqueue(ListNode *node, const BYTE *wire);
  bool FlushNode(ListNode *node);
  void FlushBeforeClosing();
  bool TakeTextToken(ListNode *node);
  bool TakeWatcherToken(RelayRoom *room);
  bool IsPlayer(const ListNode *node) const;
  bool HandleBytes(RelayRun *run, ListNode *node, PacketAssembler *assembler, const BYTE *bytes, int length);
  void DrainConnection(RelayRun *run, ListNode *node, PacketAssembler *assembler);
  void DropConnection(SOCKET connection, const char *why);
  void EndConnection(ListNode *node);
  void Log(const char *format, ...);
  void CloseRelay();
  void CloseClient();

  char status[STATUS_SIZE];
  char hostName[HOST_NAME_SIZE];
  int port;
  SOCKET sock;  // the current listening socket or link; INVALID_SOCKET for none
  RelayState rules;
  std::atomic<BYTE> stop;
  List *peers;
  PacketHandler handler;
  std::atomic<BYTE> active;

  bool started;                 // Windows Sockets started
  CRITICAL_SECTION lock;        // peers, rules, the relay run's thread list
  CRITICAL_SECTION statusLock;  // status
  RelayRun *relayRun;
  ClientRun *clientRun;
  void (*connectionLog)(const char *line);
  std::atomic<NetFailure> failure;
  RelayLimits limits;
  int droppedCount = 0;              // listed connections that are refused or dropped
  RelayRoom defaultRoom;             // the endpoint's rules; always there
  std::vector<RelayRoom *> rooms;    // named rooms with connections
  sockaddr_storage hostSeatOwner{};  // see KeepHostSeatFor; AF_UNSPEC for nobody
  // Per address: connections listed, and connections in each game.
  struct AddressUse {
    int connections = 0;
    std::map<RelayRoom *, int> games;
  };
  std::map<AddressKey, AddressUse> addressUse;
};
