// Waiting on many sockets at once, for the relay's one event loop: epoll
// where the system has it, WSAPoll on Windows (CMake picks the source).
#pragma once

#include "net/socket.h"

struct PollEvent {
  Socket handle;
  bool readable;  // also set when the peer has gone or the socket failed:
                  // the next read tells which
  bool writable;
};

class Poller {
 public:
  Poller();
  ~Poller();
  Poller(const Poller &) = delete;
  Poller &operator=(const Poller &) = delete;

  // False if the system gave no way to wait (then nothing else works).
  bool Ok() const;
  // Watches the socket for reading; false if it cannot be watched.
  bool Add(Socket handle);
  // What to watch it for from now on. Failures and hang-ups are reported
  // as readable whatever is watched.
  void Watch(Socket handle, bool read, bool write);
  // Must be called before the socket is closed.
  void Remove(Socket handle);
  // Waits up to timeoutMs (negative: no limit) and fills at most max
  // events; returns their number, 0 when the time ran out, -1 on failure.
  int Wait(PollEvent *events, int max, long timeoutMs);

 private:
  struct State;
  State *state;
};
