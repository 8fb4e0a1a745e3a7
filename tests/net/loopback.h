// Test peers over loopback: raw connections that speak whole packets
// through the socket layer, and inboxes for clients' handlers.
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
#include "platform.h"

constexpr int WAIT_MS = 10000;

class RawPeer {
 public:
  RawPeer() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
  }
  ~RawPeer() {
    Close();
    WSACleanup();
  }
  // From 127.0.0.1, or from another loopback address (from, in host byte
  // order; 0x7f000002 is another machine as the relay sees it); false if
  // the system has no such address.
  bool Connect(int port, unsigned long from = 0) {
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (from) {
      sockaddr_in source;
      std::memset(&source, 0, sizeof source);
      source.sin_family = AF_INET;
      source.sin_addr.s_addr = htonl(from);
      if (bind(s, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0) return false;
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  // Over IPv6, to ::1.
  bool Connect6(int port) {
    s = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    return s != INVALID_SOCKET &&
           connect(s, reinterpret_cast<sockaddr *>(&address6(port)), sizeof(sockaddr_in6)) == 0;
  }
  // Whether this machine has ::1 at all (a namespace or host may not).
  static bool HasIPv6Loopback() {
    RawPeer probe;
    probe.s = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    return probe.s != INVALID_SOCKET &&
           bind(probe.s, reinterpret_cast<sockaddr *>(&probe.address6(0)), sizeof(sockaddr_in6)) == 0;
  }
  void Close() {
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
  }
  // Ends the link with a reset instead of an orderly close.
  void Reset() {
    linger now{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&now), sizeof now);
    Close();
  }
  bool SendBytes(const BYTE *bytes, int length) {
    return send(s, reinterpret_cast<const char *>(bytes), length, 0) == length;
  }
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

  SOCKET s = INVALID_SOCKET;
  bool ended = false;

 private:
  sockaddr_in6 &address6(int port) {
    std::memset(&v6, 0, sizeof v6);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<u_short>(port));
    v6.sin6_addr.s6_addr[15] = 1;
    return v6;
  }
  sockaddr_in6 v6;
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (ended || s == INVALID_SOCKET) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval limit{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
    if (select(0, &readable, nullptr, nullptr, &limit) <= 0) return false;
    BYTE buffer[1500];
    int n = recv(s, reinterpret_cast<char *>(buffer), sizeof buffer, 0);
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
