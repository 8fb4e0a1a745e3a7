/*
 * Text is formatted outside the lock, which is held only for the copy, so threads that set and
 * read the status at once get one whole text and not a mix of two.
 */
#include "net/link_status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/socket.h"

LinkStatus::LinkStatus() {
  InitializeCriticalSection(&lock);
  text[0] = '\0';
}

LinkStatus::~LinkStatus() { DeleteCriticalSection(&lock); }

void LinkStatus::Set(const char *format, ...) {
  char line[STATUS_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  EnterCriticalSection(&lock);
  std::memcpy(text, line, sizeof text);
  LeaveCriticalSection(&lock);
}

void LinkStatus::Copy(char *out, int size) {
  if (!out || size <= 0) return;
  EnterCriticalSection(&lock);
  // A buffer shorter than the text gets its beginning, still ended with a zero.
  std::snprintf(out, static_cast<size_t>(size), "%s", text);
  LeaveCriticalSection(&lock);
}

void LocalHostName(char (&out)[HOST_NAME_SIZE]) { SocketHostName(out, HOST_NAME_SIZE); }
