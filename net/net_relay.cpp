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

}  // namespace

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
