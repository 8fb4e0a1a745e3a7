// The client: one link to a relay, read on a thread of its own that hands
// whole packets to the handler it was made with.
//
// Threads, and what the caller may rely on:
//
// - The reader calls the handler on the reader thread, one packet at a
//   time, in the order read. The game's handler sends a message to the UI
//   thread and waits for it, so nothing the UI thread calls here ever waits
//   for the reader: every call returns without joining it.
// - The handler gets whole packets only, decoded, with texts ended inside
//   data, moves on the board and a history's count cut to the entries it
//   carries that lie on the board; length is always 512. PKT_LINK_LOST
//   (its text in data) comes once when the link ends while the reader
//   still delivers: not after Close, nor after the one packet that follows
//   Stop.
// - Stop: the reader delivers at most one more packet whose delivery begins
//   after Stop (normally the leaver's own notice coming back from the
//   relay), then closes its socket and ends. The socket stays open until
//   then, so Send still works.
// - Close, and Connect or BeginConnect, which close first: the current link
//   is shut down at once and its reader hands nothing more to the handler.
//   A packet whose delivery had already begun is still being handled; none
//   starts afterwards. Each link has a fresh reader with its own flags, so
//   an earlier reader can never deliver into a later link.
// - The destructor closes like Close. It must not run on a thread that the
//   handler waits for while a packet is being delivered.
#pragma once

#include "net/link_status.h"
#include "net/packet.h"
#include "net/socket.h"
#include "platform.h"

struct ClientRun;

class Client {
 public:
  explicit Client(PacketHandler handler);
  ~Client();
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  // Connects to the relay at name (host name, dotted address or IPv6
  // address), trying each address the name has in turn. Blocks until
  // connected or failed.
  bool Connect(const char *name, int port);
  // Connect without waiting: the name is looked up and the relay reached
  // on the reader's thread, which then hands the handler PKT_LINK_UP (and
  // goes on as after Connect) or PKT_CONNECT_FAILED with the NetFailure in
  // x. Close, or Stop before the link is up, gives up the attempt, and
  // nothing more reaches the handler. Sends before PKT_LINK_UP go nowhere.
  // False only if no thread could be started.
  bool BeginConnect(const char *name, int port);
  void Stop();
  void Close();
  // One send of the bytes on the link; nothing without a link. A failed
  // send shows up as the link ending.
  void Send(const char *bytes, int length);
  // Encodes the packet and sends its 512 bytes.
  void SendPacket(const NetPacket *packet);
  // The local address and port of the link; false without one.
  bool LinkAddress(NetAddress *out);

  bool IsActive() const { return active.load(); }
  const char *HostName() const { return hostName; }
  NetFailure LastFailure() const { return status.failure.load(); }
  void CopyStatus(char *out, int size) { status.Copy(out, size); }

 private:
  static DWORD WINAPI ReadLoop(LPVOID parameter);
  void BeginLink();
  bool StartReader(ClientRun *run);
  ClientRun *TakeRun();

  PacketHandler handler;
  LinkStatus status;
  char hostName[HOST_NAME_SIZE];
  std::atomic<bool> active{false};
  CRITICAL_SECTION lock;  // run
  ClientRun *run;
  bool started;  // sockets started
};
