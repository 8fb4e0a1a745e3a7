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
  const char *hostEnd = slash ? slash : end;
  const char *colon = static_cast<const char *>(std::memchr(text, ':', static_cast<size_t>(hostEnd - text)));
  if (colon) {
    long port = 0;
    if (colon + 1 == hostEnd) return false;
    for (const char *c = colon + 1; c < hostEnd; c++) {
      if (*c < '0' || *c > '9' || port > 65535) return false;
      port = port * 10 + (*c - '0');
    }
    if (port < 1 || port > 65535) return false;
    parsed.port = static_cast<int>(port);
    hostEnd = colon;
  }
  size_t hostLength = static_cast<size_t>(hostEnd - text);
  if (hostLength == 0 || hostLength >= sizeof parsed.host) return false;
  std::memcpy(parsed.host, text, hostLength);
  parsed.host[hostLength] = '\0';
  for (size_t i = 0; i < hostLength; i++)
    if (parsed.host[i] == ' ') return false;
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
