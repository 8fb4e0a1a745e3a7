// The network endpoint: what its relay and client halves share (the
// connection list, the status text, closing). The relay is net_relay.cpp,
// the client net_client.cpp.
#include "net/net_comm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/net_comm_internal.h"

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
  // Once the burst of 20 is spent, one every 200 ms comes to five a second for all watchers of the
  // game together.
  limits.roomWatcherRefillMs = 200;
  limits.maxAddressConnections = 0;
  limits.maxAddressGames = 0;
  return limits;
}

// ---- List ----

List::List() : lastAdded(0), head(nullptr), count(0) {}
List::~List() { Clear(); }

bool List::Add(SOCKET s) {
  auto *node = new ListNode;
  node->sock = s;
  node->next = nullptr;
  // The refill clock starts now; left at its default of 0 it would stand for the moment the system
  // started.
  node->textRefilled = GetTickCount();
  lastAdded = s;
  if (!head) {
    head = node;
  } else {
    // Walking to the tail keeps the nodes in the order they were added, at the cost of one pass
    // over the list for each new connection.
    ListNode *last = head;
    while (last->next) last = last->next;
    last->next = node;
  }
  count++;
  return true;
}

bool List::Remove(SOCKET s) {
  // link points at the pointer that leads to the node, either head or a next field, so removing
  // the first node needs no case of its own. Removing B from A, B, C finds link at A's next, which
  // then leads to C.
  for (ListNode **link = &head; *link; link = &(*link)->next) {
    if ((*link)->sock == s) {
      ListNode *node = *link;
      *link = node->next;
      // This frees the node itself, so a pointer held elsewhere, as in a room's members, must not
      // be used after this.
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
      failure(NET_OK),
      limits(GameRelayLimits()) {
  defaultRoom.name[0] = '\0';
  // The default room works on the endpoint's own rules through this pointer, so CopyRelayState and
  // the reset in Close see that room's state, while ownRules stays aside.
  defaultRoom.rules = &rules;
  defaultRoom.lastActivity = 0;
  ResetRelay(&defaultRoom.ownRules);
  InitializeCriticalSection(&lock);
  // Both locks must exist before the SetStatus calls below, which enter this one.
  InitializeCriticalSection(&statusLock);
  status[0] = '\0';
  hostName[0] = '\0';
  ResetRelay(&rules);
  WSADATA data;
  int rc = WSAStartup(MAKEWORD(1, 1), &data);
  if (rc == 0) {
    // Set only on success, so that the destructor matches each successful WSAStartup with exactly
    // one WSACleanup.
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
  // Close comes first because it still takes the lock and closes sockets; the list, the locks and
  // Windows Sockets may go only after it.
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
  // The line lives on this stack, so the callback must use or copy it before it returns.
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

bool NetComm::KeepHostSeatFor(NetComm &client) {
  sockaddr_storage address;
  // Asked before this relay's lock is taken, so the lock is not held during the call into the
  // other endpoint. On failure the earlier seat owner stays.
  if (!client.LinkAddress(&address)) return false;
  EnterCriticalSection(&lock);
  hostSeatOwner = address;
  LeaveCriticalSection(&lock);
  return true;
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
