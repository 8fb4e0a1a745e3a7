// Test peers over loopback: raw connections that speak whole packets
// through the network's own sockets (net/socket.h), and inboxes for
// clients' handlers.
// Every wait has a generous limit; nothing depends on timing luck.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/relay.h"
#include "net/relay_probe.h"
#include "net/packet.h"
#include "net/socket.h"
#include "platform.h"

constexpr int WAIT_MS = 10000;

class RawPeer {
 public:
  RawPeer() { SocketsStart(); }
  ~RawPeer() {
    Close();
    SocketsStop();
  }
  // From 127.0.0.1, or from another loopback address (from, in host byte
  // order; 0x7f000002 is another machine as the relay sees it); false if
  // the system has no such address.
  bool Connect(int port, uint32_t from = 0) {
    s = SocketOpen(SOCKET_TCP4);
    if (from && !SocketBind(s, IPv4Address(from, 0))) return false;
    return SocketConnect(s, IPv4Address(LOOPBACK, port));
  }
  // Over IPv6, to ::1.
  bool Connect6(int port) {
    s = SocketOpen(SOCKET_TCP6);
    return s != NO_SOCKET && SocketConnect(s, IPv6Loopback(port));
  }
  // Whether this machine has ::1 at all (a namespace or host may not).
  static bool HasIPv6Loopback() {
    RawPeer probe;
    probe.s = SocketOpen(SOCKET_TCP6);
    return probe.s != NO_SOCKET && SocketBind(probe.s, IPv6Loopback(0));
  }
  // The test's own listener on a loopback port that the system chooses, so
  // that no other test can take the port in between; NO_SOCKET if none.
  static Socket Listen(int *port, int backlog = 16) {
    Socket listener = SocketOpen(SOCKET_TCP4);
    NetAddress at;
    if (listener == NO_SOCKET || !SocketBind(listener, IPv4Address(LOOPBACK, 0)) ||
        !SocketListen(listener, backlog) || !SocketLocalAddress(listener, &at)) {
      if (listener != NO_SOCKET) SocketClose(listener);
      return NO_SOCKET;
    }
    *port = at.port;
    return listener;
  }
  // Whether anything can be read on the socket (or it has ended) within
  // the limit.
  static bool Readable(Socket socket, long limitMs) {
    SocketWait wait{socket, true, false, false};
    return SocketPoll(&wait, 1, limitMs) > 0;
  }
  void Close() {
    if (s != NO_SOCKET) SocketClose(s);
    s = NO_SOCKET;
  }
  // Ends the link with a reset instead of an orderly close.
  void Reset() {
    SocketSet(s, SOCKOPT_RESET_ON_CLOSE, true);
    Close();
  }
  bool SendBytes(const BYTE *bytes, int length) { return SocketSend(s, bytes, length) == length; }
  bool Send(int type, const char *text = "", int x = 0, int y = 0) {
    NetPacket packet;
    MakeTextPacket(&packet, type, text);
    packet.x = x;
    packet.y = y;
    BYTE wire[NET_PACKET_SIZE];
    EncodePacket(&packet, wire);
    return SendBytes(wire, NET_PACKET_SIZE);
  }
  // The next whole packet, or false when none comes within the limit or the
  // link ends.
  bool Receive(NetPacket *packet, int timeoutMs = WAIT_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (Next(packet)) return true;
      if (!ReadSome(deadline)) return false;
    }
  }
  // True once the relay has ended the link (after any packets still queued).
  bool WaitClosed(int timeoutMs = WAIT_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadSome(deadline)) {
    }
    return ended;
  }
  // Receives packets until one of the type arrives; false if the link ends
  // or the limit passes first.
  bool ReceiveType(int type, NetPacket *packet, int timeoutMs = WAIT_MS) {
    while (Receive(packet, timeoutMs))
      if (packet->type == type) return true;
    return false;
  }

  static constexpr uint32_t LOOPBACK = 0x7f000001;
  Socket s = NO_SOCKET;
  bool ended = false;

 private:
  static NetAddress IPv6Loopback(int port) {
    NetAddress a = IPv6Any(port);
    a.ip[15] = 1;
    return a;
  }
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (ended || s == NO_SOCKET) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0 || !Readable(s, static_cast<long>(left.count()))) return false;
    BYTE buffer[1500];
    int n = SocketReceive(s, buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      return false;
    }
    int used = 0;
    while (used < n) {
      used += assembler.Feed(buffer + used, n - used);
      NetPacket packet;
      while (assembler.Next(&packet)) queue.push_back(packet);
    }
    return true;
  }

 public:
  // Packets already read, served before anything new.
  bool Next(NetPacket *packet) {
    if (queue.empty()) return false;
    *packet = queue.front();
    queue.erase(queue.begin());
    return true;
  }

 private:
  PacketAssembler assembler;
  std::vector<NetPacket> queue;
};

// What a client's handler has been given, one inbox per handler.
struct Inbox {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<NetPacket> packets;
  std::vector<int> lengths;

  void Push(const NetPacket *packet, int length) {
    std::lock_guard<std::mutex> hold(lock);
    packets.push_back(*packet);
    lengths.push_back(length);
    changed.notify_all();
  }
  bool WaitCount(size_t count, int timeoutMs = WAIT_MS) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return packets.size() >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return packets.size();
  }
  NetPacket At(size_t i) {
    std::lock_guard<std::mutex> hold(lock);
    return packets.at(i);
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    packets.clear();
    lengths.clear();
  }
};

extern Inbox inboxes[4];
template <int N>
void ToInbox(NetPacket *packet, int length) {
  inboxes[N].Push(packet, length);
}

// Waits until the condition holds, polling; for state that has no event.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = WAIT_MS) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(2);
  }
  return true;
}

template <typename Endpoint>
std::string StatusOf(Endpoint &endpoint) {
  char text[STATUS_SIZE];
  endpoint.CopyStatus(text, sizeof text);
  return text;
}
