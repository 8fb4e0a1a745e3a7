// What the relay and the client both tell their callers: a short status
// text for diagnosis, and why the last Listen or Connect failed.
#pragma once

#include <atomic>

#include "platform.h"

constexpr int STATUS_SIZE = 200;
constexpr int HOST_NAME_SIZE = 200;

// What went wrong in the last Listen or Connect, for the game to explain.
enum NetFailure {
  NET_OK = 0,
  NET_FAIL_SOCKET,       // no socket could be made
  NET_FAIL_PORT_IN_USE,  // the port is held by another program
  NET_FAIL_BIND,         // any other reason the port could not be taken
  NET_FAIL_RESOLVE,      // the name was not found
  NET_FAIL_CONNECT,      // nothing answered at the address
  NET_FAIL_THREAD,       // the system would start no thread to serve the link
};

// The last status text, written and read from any thread.
class LinkStatus {
 public:
  LinkStatus();
  ~LinkStatus();
  LinkStatus(const LinkStatus &) = delete;
  LinkStatus &operator=(const LinkStatus &) = delete;
  // Records the text, cut to fit.
  void Set(const char *format, ...);
  void Copy(char *out, int size);
  std::atomic<NetFailure> failure{NET_OK};

 private:
  CRITICAL_SECTION lock;
  char text[STATUS_SIZE];
};

// This machine's name, or "" when it has none to give.
void LocalHostName(char (&out)[HOST_NAME_SIZE]);
