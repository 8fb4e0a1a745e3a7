/*
 * Works by marking positions in the caller's text and copies nothing until the marks are settled.
 * The first slash ends the host and port, then a bracket or the number of colons decides where the
 * host stops. The result is built in a local address and handed over after the last check, so a
 * refused text leaves the caller's address untouched.
 */
#include "net/address.h"

#include <cstring>

bool ParseGameAddress(const char *text, int defaultPort, GameAddress *out) {
  if (!text || !out) return false;
  while (*text == ' ' || *text == '\t') text++;
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) length--;

  GameAddress parsed;
  parsed.port = defaultPort;
  parsed.room[0] = '\0';
  const char *end = text + length;
  const char *slash = static_cast<const char *>(std::memchr(text, '/', length));
  const char *fieldEnd = slash ? slash : end;  // of the host and port
  const char *hostEnd = fieldEnd;
  const char *hostStart = text;
  const char *colon = nullptr;
  if (*text == '[') {
    // "[v6 address]" or "[v6 address]:port": the brackets set the port's
    // colon apart from the address's own.
    const char *close =
        static_cast<const char *>(std::memchr(text, ']', static_cast<size_t>(hostEnd - text)));
    if (!close) return false;
    // After the closing bracket only a colon or the end of the field may follow: "[::1]" and
    // "[::1]:8899" pass, "[::1]8899" does not.
    if (close + 1 < fieldEnd && close[1] != ':') return false;
    hostStart = text + 1;
    colon = close + 1 < fieldEnd ? close + 1 : nullptr;
    hostEnd = close;
  } else {
    colon = static_cast<const char *>(std::memchr(text, ':', static_cast<size_t>(hostEnd - text)));
    // Two colons or more without brackets: an IPv6 address, no port.
    if (colon && std::memchr(colon + 1, ':', static_cast<size_t>(hostEnd - colon - 1))) colon = nullptr;
  }
  if (colon) {
    long port = 0;
    if (colon + 1 == fieldEnd) return false;
    for (const char *c = colon + 1; c < fieldEnd; c++) {
      // Testing the range before each further digit keeps port from overflowing however many
      // digits are typed: 99999 is still taken in, and a sixth digit is refused.
      if (*c < '0' || *c > '9' || port > 65535) return false;
      port = port * 10 + (*c - '0');
    }
    if (port < 1 || port > 65535) return false;
    parsed.port = static_cast<int>(port);
    if (hostStart == text) hostEnd = colon;  // brackets already ended the host
  }
  size_t hostLength = static_cast<size_t>(hostEnd - hostStart);
  if (hostLength == 0 || hostLength >= sizeof parsed.host) return false;
  std::memcpy(parsed.host, hostStart, hostLength);
  parsed.host[hostLength] = '\0';
  for (size_t i = 0; i < hostLength; i++)
    if (parsed.host[i] == ' ') return false;
  // A slash with nothing after it asks for no room, so "host/" gives the same result as "host".
  if (slash && slash + 1 < end) {
    size_t roomLength = static_cast<size_t>(end - slash - 1);
    if (roomLength > ROOM_NAME_MAX) return false;
    std::memcpy(parsed.room, slash + 1, roomLength);
    parsed.room[roomLength] = '\0';
    if (!IsValidRoomName(parsed.room)) return false;
  }
  *out = parsed;
  return true;
}
