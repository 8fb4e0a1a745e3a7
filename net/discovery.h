// Finding games on the local network without typing an address. A guest
// or watcher broadcasts a small UDP query to the game's port; a hosting
// game answers from that port with the TCP port (and room) of its game,
// and, to a query of the second form, its machine's name.
// The answer names no address: the guest takes the address the answer
// came from. That keeps an honest peer from pointing anyone at a third
// machine, but it is no proof: anyone on the local network can send an
// answer with a forged source address and so put any machine in the box.
// The search trusts the local network, as the README says.
//
// Everything received here is a stranger's datagram: only a query or an
// answer of the exact form counts, anything else is dropped unread.
#pragma once

#include <atomic>

#include "net/address.h"
#include "net/packet.h"
#include "net/socket_util.h"
#include "platform.h"

// A query is never shorter than the longest answer, so answering cannot
// turn a small datagram into a larger one aimed at somebody else.
constexpr int DISCOVERY_QUERY_SIZE = 48;
// Magic (8), port (2, little-endian), room length (1), room; in the second
// form then the name's length (1) and the machine's name, as much of it as
// fits in the size of a query.
constexpr int DISCOVERY_ANSWER_MIN = 11;
constexpr int DISCOVERY_ANSWER_MAX = DISCOVERY_QUERY_SIZE;
// A room longer than fits is not offered by an answer.
constexpr int DISCOVERY_ROOM_MAX = ROOM_NAME_MAX < DISCOVERY_ANSWER_MAX - DISCOVERY_ANSWER_MIN
                                       ? ROOM_NAME_MAX
                                       : DISCOVERY_ANSWER_MAX - DISCOVERY_ANSWER_MIN;
constexpr int DISCOVERY_NAME_MAX = DISCOVERY_ANSWER_MAX - DISCOVERY_ANSWER_MIN - 1;

// The two forms: the first asks for the port and room, the second also for
// the name (hosts from before the name know only the first).
enum { DISCOVERY_FORM_PLAIN = 1, DISCOVERY_FORM_NAMED = 2 };

// Where a search sends its query (host byte order): every machine on the
// local network, or, for tests, this one.
constexpr uint32_t DISCOVERY_BROADCAST = 0xffffffff;
constexpr uint32_t DISCOVERY_LOOPBACK = 0x7f000001;

// The datagrams, as bytes. IsDiscoveryQuery returns the form, 0 for no
// query. MakeDiscoveryAnswer returns the length, 0 for a port that is not
// 1..65535 or a bad room name; a name (second form only) is cut to what
// fits, never inside a two-byte character.
void MakeDiscoveryQuery(char (&out)[DISCOVERY_QUERY_SIZE], int form = DISCOVERY_FORM_PLAIN);
int IsDiscoveryQuery(const char *bytes, int length);
int MakeDiscoveryAnswer(char (&out)[DISCOVERY_ANSWER_MAX], int port, const char *room,
                        int form = DISCOVERY_FORM_PLAIN, const char *name = nullptr);
// False for anything but a whole, valid answer of either form; room and
// name are empty when none.
bool ParseDiscoveryAnswer(const char *bytes, int length, int *port, char (&room)[ROOM_NAME_MAX + 1],
                          char (&name)[DISCOVERY_NAME_MAX + 1]);

// The hosting game's side: a thread that answers queries on a UDP port
// with the port of the game. Answers are rate-limited, so a flood of
// queries costs the host little and sends little.
class DiscoveryResponder {
 public:
  DiscoveryResponder() = default;
  DiscoveryResponder(const DiscoveryResponder &) = delete;
  DiscoveryResponder &operator=(const DiscoveryResponder &) = delete;
  ~DiscoveryResponder() { Stop(); }

  // Answers on udpPort (0: any, see Port) with gamePort, and with the
  // machine's name to queries that ask for it. False, and nothing running,
  // when the port cannot be had.
  bool Start(int udpPort, int gamePort, const char *machineName = "");
  void Stop();
  bool Running() const { return thread_ != nullptr; }
  int Port() const { return port_; }
  // How many queries have been answered since Start.
  int Answered() const { return answered_.load(); }

 private:
  static DWORD WINAPI Loop(LPVOID self);
  void Serve();

  Socket socket_ = NO_SOCKET;
  WakePair wake_;
  HANDLE thread_ = nullptr;
  int port_ = 0;
  int gamePort_ = 0;
  char name_[DISCOVERY_NAME_MAX + 1] = "";
  std::atomic<int> answered_{0};
};

// The guest's side: one search. Start sends the query; Poll, called from a
// timer, takes in the answers that have come. Runs on one thread.
class HostSearch {
 public:
  static constexpr int MAX_FOUND = 8;

  HostSearch() = default;
  HostSearch(const HostSearch &) = delete;
  HostSearch &operator=(const HostSearch &) = delete;
  ~HostSearch() { Close(); }

  // Sends a query of each form to the game's port at target (an IPv4
  // address in host byte order; the broadcast address unless a test names
  // one). False when no query could go out.
  bool Start(int gamePort, uint32_t target = DISCOVERY_BROADCAST);
  // Sends the query again, in case the first was lost.
  bool Resend();
  // Reads every answer waiting, without blocking; returns how many new
  // hosts they named. One machine is one host, however many ports answer
  // for it: the first answer from an address is kept (a later one only
  // adds the name).
  int Poll();
  void Close();
  bool Open() const { return socket_ != NO_SOCKET; }
  // The UDP port the answers come to; 0 while closed.
  int LocalPort() const;

  int Count() const { return count_; }
  // What to type to join the i-th host found: its address, then ":port"
  // when the game is not on the port asked and "/room" for a room.
  const char *Found(int i) const { return i >= 0 && i < count_ ? found_[i].address : ""; }
  // The machine's name that the i-th host gave; empty when it gave none.
  const char *FoundName(int i) const { return i >= 0 && i < count_ ? found_[i].name : ""; }

 private:
  bool SendQuery();

  struct Host {
    uint32_t from;
    char address[ADDRESS_HOST_SIZE];
    char name[DISCOVERY_NAME_MAX + 1];
  };

  Socket socket_ = NO_SOCKET;
  int gamePort_ = 0;
  uint32_t target_ = 0;
  int count_ = 0;
  Host found_[MAX_FOUND] = {};
};

// This machine's network addresses as others would type them (dotted,
// loopback left out), at most max, separated by two blanks; empty when it
// has none. The machine's own name lists them, as Windows does.
void LocalAddressList(char *out, size_t size, int max);
// Whether the dotted address is one of this machine's own.
bool IsOwnAddress(const char *dotted);
