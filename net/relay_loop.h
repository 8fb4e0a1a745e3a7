// The inside of a running relay, for relay.cpp and for the tests' probe:
// its connections with their buffers, its games, and the one thread that
// serves them.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "net/packet.h"
#include "net/poller.h"
#include "net/relay.h"
#include "net/socket_util.h"

struct RelayRoom;
// An address in its IPv6 form (IPv4 as ::ffff:a.b.c.d), without the port.
typedef std::array<BYTE, 16> AddressKey;

struct RelayConnection {
  Socket sock = NO_SOCKET;
  bool admitted = false;  // has said an admitted hello, so receives what is forwarded
  // Refused or dropped: gets nothing more and is closed at the end of the
  // relay's turn (its seat is freed then, not before).
  bool dropped = false;
  bool watchedForWrite = false;
  PacketAssembler assembler;  // what has come in of the next packet
  // Whole packets the connection could not take yet; the first may be
  // partly sent.
  std::deque<std::array<BYTE, NET_PACKET_SIZE>> queue;
  int sentOfFirst = 0;
  int textTokens = TEXT_BURST;
  DWORD textRefilled = 0;
  RelayRoom *room = nullptr;  // its game, from its first packet on
  DWORD accepted = 0;         // when, for the hello deadline
  DWORD lastHeard = 0;        // when it last sent a packet
  NetAddress from{};          // the peer's address and port
  AddressKey address{};       // from, without the port, for the per-address limits
};

// One game on a relay: its history and seats, and its connections.
struct RelayRoom {
  char name[ROOM_NAME_MAX + 1] = "";
  RelayState rules;
  std::vector<RelayConnection *> members;
  DWORD lastActivity = 0;  // when something was last forwarded here
  // What the game's watchers (and anyone else not in a seat) may have
  // forwarded, texts and join notices together: per connection a person's
  // typing rate, but hundreds of them at once would still bury the
  // players.
  int watcherTokens = 0;
  DWORD watcherRefilled = 0;
};

struct Relay::Loop {
  Loop(const RelayLimits &limits, void (*log)(const char *), LinkStatus *status);
  ~Loop();

  static DWORD WINAPI Run(LPVOID parameter);
  void Serve();
  void Closing();

  // All below with the lock held, on the relay's thread (or before it
  // starts).
  bool IsSettled(const PollEvent &event) const;
  void OnEvent(const PollEvent &event);
  void AcceptSome();
  void ReadFrom(RelayConnection *connection);
  void HandleBytes(RelayConnection *connection, const BYTE *bytes, int length);
  void RelayFrom(RelayConnection *connection, NetPacket *packet);
  bool EnterRoom(RelayConnection *connection, const char *name);
  void LeaveRoom(RelayConnection *connection);
  void ForgetAddress(RelayConnection *connection);
  RelayRoom *FindRoom(const char *name);
  int GameCount() const;
  void Forward(RelayRoom *room, const BYTE *wire, RelayConnection *watcherHello);
  bool Enqueue(RelayConnection *connection, const BYTE *wire);
  bool Flush(RelayConnection *connection);
  void WatchWrite(RelayConnection *connection, bool on);
  bool TakeTextToken(RelayConnection *connection);
  bool TakeWatcherToken(RelayRoom *room);
  bool IsPlayer(const RelayConnection *connection) const;
  void Refuse(RelayConnection *connection, const char *text, const char *why);
  void Drop(RelayConnection *connection, const char *why);
  void EndDoomed();
  void End(RelayConnection *connection, const char *why);
  long NextDeadline(const RelayConnection *connection, DWORD now) const;
  void ScheduleSweep(DWORD at);
  long UntilSweep() const;
  void Sweep();
  void Log(const char *format, ...);

  RelayLimits limits;
  void (*log)(const char *line);
  LinkStatus *status;
  Socket listener = NO_SOCKET;
  int port = 0;
  WakePair wake;  // raised once, for good, when the relay closes
  Poller poller;
  HANDLE thread = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> listening{false};
  bool reading = true;        // false once a closing relay only sends what is queued
  bool acceptPaused = false;  // out of descriptors: accepting again at the next sweep
  // Guards everything below; held by the relay's thread while it handles
  // what it was woken for, never while it waits.
  CRITICAL_SECTION lock;
  std::unordered_map<Socket, RelayConnection *> connections;
  std::vector<RelayConnection *> doomed;  // refused or dropped in this turn
  RelayRoom defaultRoom;                  // always there
  std::vector<RelayRoom *> rooms;         // named rooms with connections
  NetAddress hostSeatOwner{};             // see KeepHostSeatFor; all zero (no peer's) for nobody
  // Per address: connections held, and connections in each game.
  struct AddressUse {
    int connections = 0;
    std::map<RelayRoom *, int> games;
  };
  std::map<AddressKey, AddressUse> addressUse;
  bool sweepPending = false;  // a deadline may have come at sweepAt
  DWORD sweepAt = 0;
};
