// What the endpoint's relay and client halves share: the state of one
// Listen or one Connect, and the thread start records.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "net/net_comm.h"
#include "net/socket_util.h"

// A relay runs a reader per connection, hundreds with many watchers; small
// reserved stacks keep them within a 32-bit address space. (The flag is
// CreateThread's STACK_SIZE_PARAM_IS_A_RESERVATION.)
constexpr DWORD RELAY_THREAD_STACK = 256 * 1024;
constexpr DWORD STACK_IS_RESERVATION = 0x00010000;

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
  size_t pruneAt = 64;              // look for ended readers at this many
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
  // BeginConnect's: where to connect, on the reader's thread, before reading.
  std::string name;
  int port = 0;
  std::atomic<bool> connecting{false};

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

struct PeerStart {
  NetComm *comm;
  RelayRun *run;
  ListNode *node;
};

struct AcceptStart {
  NetComm *comm;
  RelayRun *run;
};
