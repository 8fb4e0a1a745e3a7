// The relay: the hub of a network game. It accepts any number of
// connections, hands every whole packet to the relay rules (relay_rules.h),
// which decide what is recorded, answered, refused or forwarded, and sends
// what they decide.
//
// One thread serves every connection: it waits for all of them at once
// (poller.h), reads what has come into each connection's own buffer, and
// sends what each can take, keeping the rest in the connection's bounded
// queue, so a slow peer never holds up the others and a thousand watchers
// cost no more threads than two players. Nothing here ever waits for the
// caller's threads, and the caller's calls wait only for the relay's lock,
// which is never held while waiting for the network.
//
// - Whole 512-byte packets are read and forwarded however TCP splits or
//   joins them, only to connections that have said an admitted hello.
// - What a connection cannot take at once waits in its queue
//   (SEND_QUEUE_LIMIT packets); only a connection whose queue overflows is
//   dropped, and a player never for what others say: texts queued for a
//   full player give way, moves never do.
// - Texts are forwarded at a rate a person can type (TEXT_BURST, then one
//   every TEXT_REFILL_MS per connection), and a game's watchers share one
//   budget of texts and join notices.
// - A player's seat is freed only when that player's connection has ended.
// - Close stops accepting, relays the whole packets that have already
//   arrived (a leave notice sent just before still reaches everyone), gives
//   each connection a short while to take what is queued for it, then
//   closes every connection and forgets the games. The next Listen starts
//   with no moves and both seats free.
#pragma once

#include "net/link_status.h"
#include "net/relay_rules.h"
#include "platform.h"

class Client;

// Packets that may wait for one slow connection before it is dropped.
constexpr int SEND_QUEUE_LIMIT = 256;
// Texts one connection may have forwarded at once, and how often it earns
// another.
constexpr int TEXT_BURST = 10;
constexpr DWORD TEXT_REFILL_MS = 500;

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
RelayLimits GameRelayLimits();

class Relay {
 public:
  Relay();
  ~Relay();  // closes like Close
  Relay(const Relay &) = delete;
  Relay &operator=(const Relay &) = delete;

  // Set before Listen.
  void SetLimits(const RelayLimits &limits);
  // Receives one line for each connection the relay accepts, refuses, drops
  // or closes and for each game that starts or ends; called on the relay's
  // thread. Set before Listen.
  void SetLog(void (*log)(const char *line));

  // Starts relaying on the port (0: any free port, see ListeningPort) at
  // all local addresses, IPv6 and IPv4 (IPv4 alone on a machine without
  // IPv6), or at bindAddress (a host name or dotted address, IPv4). Closes
  // whatever ran before. False, with LastFailure and the status saying
  // why, if it cannot.
  bool Listen(int port, const char *bindAddress = nullptr);
  void Close();
  // The host seat goes only to the connection that this client (connected
  // to this relay, in this process) holds; a host hello from any other
  // connection is refused. Nobody gets the seat until this is called. False
  // if the client has no link.
  bool KeepHostSeatFor(Client &client);

  bool IsActive() const;
  // Where the relay listens; 0 when it does not.
  int ListeningPort() const;
  const char *HostName() const { return hostName; }
  NetFailure LastFailure() const { return status.failure.load(); }
  void CopyStatus(char *out, int size) { status.Copy(out, size); }

 private:
  friend class RelayProbe;  // tests look inside
  struct Loop;
  Loop *loop;  // the running relay; null when closed
  RelayLimits limits;
  void (*log)(const char *line);
  LinkStatus status;
  char hostName[HOST_NAME_SIZE];
  bool started;  // sockets started (SocketsStart)
};
