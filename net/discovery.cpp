#include "net/discovery.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const char QUERY_MAGIC[8] = {'G', 'O', 'M', 'O', 'K', 'U', '?', 1};
const char ANSWER_MAGIC[8] = {'G', 'O', 'M', 'O', 'K', 'U', '!', 1};

// Answers per second at most; a LAN has a handful of guests looking.
constexpr DWORD ANSWER_WINDOW_MS = 1000;
constexpr int ANSWERS_PER_WINDOW = 50;

sockaddr_in Address(ULONG addressNetOrder, int port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = addressNetOrder;
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

void Dotted(char *out, size_t size, ULONG addressNetOrder) {
  const auto *b = reinterpret_cast<const BYTE *>(&addressNetOrder);
  std::snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// No answer may come from, or go to, an address that names no one machine.
bool IsUnicast(ULONG addressNetOrder) {
  ULONG a = ntohl(addressNetOrder);
  ULONG first = a >> 24;
  return a != 0 && a != INADDR_BROADCAST && first != 0 && (first < 224 || first > 239);
}

}  // namespace

void MakeDiscoveryQuery(char (&out)[DISCOVERY_QUERY_SIZE], int form) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, QUERY_MAGIC, sizeof QUERY_MAGIC);
  out[7] = static_cast<char>(form == DISCOVERY_FORM_NAMED ? DISCOVERY_FORM_NAMED : DISCOVERY_FORM_PLAIN);
}

int IsDiscoveryQuery(const char *bytes, int length) {
  if (!bytes || length != DISCOVERY_QUERY_SIZE || std::memcmp(bytes, QUERY_MAGIC, 7) != 0) return 0;
  int form = static_cast<unsigned char>(bytes[7]);
  return form == DISCOVERY_FORM_PLAIN || form == DISCOVERY_FORM_NAMED ? form : 0;
}

int MakeDiscoveryAnswer(char (&out)[DISCOVERY_ANSWER_MAX], int port, const char *room, int form,
                        const char *name) {
  if (port < 1 || port > 65535) return 0;
  size_t roomLength = room ? std::strlen(room) : 0;
  if (roomLength > 0 && (roomLength > static_cast<size_t>(DISCOVERY_ROOM_MAX) || !IsValidRoomName(room)))
    return 0;
  std::memcpy(out, ANSWER_MAGIC, sizeof ANSWER_MAGIC);
  out[8] = static_cast<char>(port & 0xFF);
  out[9] = static_cast<char>(port >> 8);
  out[10] = static_cast<char>(roomLength);
  if (roomLength > 0) std::memcpy(out + DISCOVERY_ANSWER_MIN, room, roomLength);
  int length = DISCOVERY_ANSWER_MIN + static_cast<int>(roomLength);
  if (form != DISCOVERY_FORM_NAMED) return length;
  out[7] = static_cast<char>(DISCOVERY_FORM_NAMED);
  // What is left of a query's size after the name's length byte; a name
  // that does not fit loses its end, but never half a GBK character.
  size_t room_left = static_cast<size_t>(DISCOVERY_ANSWER_MAX - length - 1);
  size_t n = 0;
  for (const char *p = name ? name : ""; p[n] != '\0';) {
    unsigned char c = static_cast<unsigned char>(p[n]);
    size_t step = c >= 0x81 && c <= 0xFE && p[n + 1] != '\0' ? 2 : 1;
    if (c < 0x20 || c == 0x7F || n + step > room_left) break;
    n += step;
  }
  out[length] = static_cast<char>(n);
  if (n > 0) std::memcpy(out + length + 1, name, n);
  return length + 1 + static_cast<int>(n);
}

bool ParseDiscoveryAnswer(const char *bytes, int length, int *port, char (&room)[ROOM_NAME_MAX + 1],
                          char (&name)[DISCOVERY_NAME_MAX + 1]) {
  if (!bytes || length < DISCOVERY_ANSWER_MIN || length > DISCOVERY_ANSWER_MAX) return false;
  if (std::memcmp(bytes, ANSWER_MAGIC, 7) != 0) return false;
  const auto *b = reinterpret_cast<const BYTE *>(bytes);
  int form = b[7];
  if (form != DISCOVERY_FORM_PLAIN && form != DISCOVERY_FORM_NAMED) return false;
  int p = b[8] | (b[9] << 8);
  int roomLength = b[10];
  if (p < 1 || roomLength > DISCOVERY_ROOM_MAX) return false;
  int nameAt = DISCOVERY_ANSWER_MIN + roomLength;
  int nameLength = 0;
  if (form == DISCOVERY_FORM_PLAIN) {
    if (length != nameAt) return false;
  } else {
    if (length < nameAt + 1) return false;
    nameLength = b[nameAt];
    if (nameLength > DISCOVERY_NAME_MAX || length != nameAt + 1 + nameLength) return false;
    for (int i = 0; i < nameLength; i++)
      if (b[nameAt + 1 + i] < 0x20 || b[nameAt + 1 + i] == 0x7F) return false;
  }
  // A NUL inside would cut the room short of the length it claims.
  if (std::memchr(bytes + DISCOVERY_ANSWER_MIN, '\0', static_cast<size_t>(roomLength))) return false;
  char roomName[ROOM_NAME_MAX + 1];
  std::memcpy(roomName, bytes + DISCOVERY_ANSWER_MIN, static_cast<size_t>(roomLength));
  roomName[roomLength] = '\0';
  if (roomLength > 0 && !IsValidRoomName(roomName)) return false;
  *port = p;
  std::memcpy(room, roomName, static_cast<size_t>(roomLength) + 1);
  std::memcpy(name, bytes + nameAt + 1, static_cast<size_t>(nameLength));
  name[nameLength] = '\0';
  return true;
}

// ----------------------------------------------------------------- host

bool DiscoveryResponder::Start(int udpPort, int gamePort, const char *machineName) {
  Stop();
  std::snprintf(name_, sizeof name_, "%s", machineName ? machineName : "");
  if (gamePort < 1 || gamePort > 65535 || udpPort < 0 || udpPort > 65535) return false;
  socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket_ == INVALID_SOCKET) return false;
  sockaddr_in here = Address(htonl(INADDR_ANY), udpPort);
  int length = sizeof here;
  if (bind(socket_, reinterpret_cast<sockaddr *>(&here), sizeof here) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr *>(&here), &length) != 0 || !MakeWakePair(&wake_)) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    CloseWakePair(&wake_);
    return false;
  }
  port_ = ntohs(here.sin_port);
  gamePort_ = gamePort;
  answered_ = 0;
  thread_ = CreateThread(nullptr, 0, Loop, this, 0, nullptr);
  if (thread_ == nullptr) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    CloseWakePair(&wake_);
    return false;
  }
  return true;
}

void DiscoveryResponder::Stop() {
  if (thread_ == nullptr) return;
  Wake(&wake_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
  CloseWakePair(&wake_);
  port_ = 0;
}

DWORD WINAPI DiscoveryResponder::Loop(LPVOID self) {
  static_cast<DiscoveryResponder *>(self)->Serve();
  return 0;
}

void DiscoveryResponder::Serve() {
  char answers[2][DISCOVERY_ANSWER_MAX];
  int answerLengths[2] = {MakeDiscoveryAnswer(answers[0], gamePort_, "", DISCOVERY_FORM_PLAIN),
                          MakeDiscoveryAnswer(answers[1], gamePort_, "", DISCOVERY_FORM_NAMED, name_)};
  DWORD windowStart = GetTickCount();
  int answersInWindow = 0;
  for (;;) {
    bool ready = false;
    int rc = WaitReadable(socket_, &wake_, &ready);
    if (rc == SOCKET_ERROR) return;
    if (!ready) return;  // woken: the game stops hosting
    // One byte more than a query holds, so a longer datagram shows as one.
    char query[DISCOVERY_QUERY_SIZE + 1];
    sockaddr_in from;
    int fromLength = sizeof from;
    int n = recvfrom(socket_, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
      // An oversized datagram, or a port unreachable report for an earlier
      // answer (Windows delivers those here): neither ends the service.
      int error = WSAGetLastError();
      if (error == WSAEMSGSIZE || error == WSAECONNRESET || error == WSAEINTR) continue;
      return;
    }
    int form = IsDiscoveryQuery(query, n);
    if (form == 0 || !IsUnicast(from.sin_addr.s_addr) || from.sin_port == 0) continue;
    const char *answer = answers[form == DISCOVERY_FORM_NAMED ? 1 : 0];
    int answerLength = answerLengths[form == DISCOVERY_FORM_NAMED ? 1 : 0];
    DWORD now = GetTickCount();
    if (now - windowStart >= ANSWER_WINDOW_MS) {
      windowStart = now;
      answersInWindow = 0;
    }
    if (answersInWindow >= ANSWERS_PER_WINDOW) continue;
    answersInWindow++;
    if (sendto(socket_, answer, answerLength, 0, reinterpret_cast<sockaddr *>(&from), sizeof from) ==
        answerLength)
      answered_++;
  }
}

// ---------------------------------------------------------------- guest

bool HostSearch::Start(int gamePort, ULONG target) {
  Close();
  if (gamePort < 1 || gamePort > 65535) return false;
  socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket_ == INVALID_SOCKET) return false;
  BOOL on = TRUE;
  u_long nonBlocking = 1;
  if (setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on), sizeof on) != 0 ||
      ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) {
    Close();
    return false;
  }
  gamePort_ = gamePort;
  target_ = target;
  if (!SendQuery()) {
    Close();
    return false;
  }
  return true;
}

bool HostSearch::SendQuery() {
  // The named form first: a host that knows it answers that first, and
  // one from before it answers the plain form.
  bool sent = false;
  for (int form : {DISCOVERY_FORM_NAMED, DISCOVERY_FORM_PLAIN}) {
    char query[DISCOVERY_QUERY_SIZE];
    MakeDiscoveryQuery(query, form);
    sockaddr_in to = Address(target_, gamePort_);
    sent = sendto(socket_, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
               sizeof query ||
           sent;
  }
  return sent;
}

bool HostSearch::Resend() { return Open() && SendQuery(); }

int HostSearch::Poll() {
  int added = 0;
  // However many datagrams wait, one poll reads a bounded number of them.
  for (int reads = 0; Open() && reads < 64; reads++) {
    char bytes[DISCOVERY_ANSWER_MAX + 1];
    sockaddr_in from;
    int fromLength = sizeof from;
    int n = recvfrom(socket_, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEMSGSIZE || error == WSAECONNRESET) continue;
      break;  // nothing more waiting (or the socket failed: the search just ends)
    }
    int port = 0;
    char room[ROOM_NAME_MAX + 1];
    char name[DISCOVERY_NAME_MAX + 1];
    if (!ParseDiscoveryAnswer(bytes, n, &port, room, name) || !IsUnicast(from.sin_addr.s_addr)) continue;
    Host *known = nullptr;
    for (int i = 0; i < count_; i++)
      if (found_[i].from == from.sin_addr.s_addr) known = &found_[i];
    if (known) {
      if (!known->name[0]) std::memcpy(known->name, name, sizeof name);
      continue;
    }
    if (count_ >= MAX_FOUND) continue;
    Host &host = found_[count_];
    char dotted[16];
    Dotted(dotted, sizeof dotted, from.sin_addr.s_addr);
    int length = std::snprintf(host.address, sizeof host.address, "%s", dotted);
    if (port != gamePort_)
      length += std::snprintf(host.address + length, sizeof host.address - length, ":%d", port);
    if (room[0]) std::snprintf(host.address + length, sizeof host.address - length, "/%s", room);
    host.from = from.sin_addr.s_addr;
    std::memcpy(host.name, name, sizeof name);
    count_++;
    added++;
  }
  return added;
}

int HostSearch::LocalPort() const {
  if (!Open()) return 0;
  sockaddr_in here;
  int length = sizeof here;
  if (getsockname(socket_, reinterpret_cast<sockaddr *>(&here), &length) != 0) return 0;
  return ntohs(here.sin_port);
}

void HostSearch::Close() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

// ------------------------------------------------------- own addresses

namespace {

// This machine's addresses by its own name; loopback ones are left out.
int OwnAddresses(ULONG *out, int max) {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) == SOCKET_ERROR || !name[0]) return 0;
  hostent *host = gethostbyname(name);
  if (!host || host->h_addrtype != AF_INET || host->h_length != 4) return 0;
  int count = 0;
  for (int i = 0; host->h_addr_list[i] && count < max; i++) {
    ULONG a;
    std::memcpy(&a, host->h_addr_list[i], 4);
    if ((ntohl(a) >> 24) == 127 || !IsUnicast(a)) continue;
    out[count++] = a;
  }
  return count;
}

}  // namespace

void LocalAddressList(char *out, size_t size, int max) {
  if (size == 0) return;
  out[0] = '\0';
  ULONG addresses[16];
  int count = OwnAddresses(addresses, max < 16 ? max : 16);
  size_t used = 0;
  for (int i = 0; i < count; i++) {
    char dotted[16];
    Dotted(dotted, sizeof dotted, addresses[i]);
    int n = std::snprintf(out + used, size - used, "%s%s", i ? "  " : "", dotted);
    if (n < 0 || used + static_cast<size_t>(n) >= size) {
      out[used] = '\0';  // an address either fits whole or is left out
      return;
    }
    used += static_cast<size_t>(n);
  }
}

bool IsOwnAddress(const char *dotted) {
  ULONG addresses[16];
  int count = OwnAddresses(addresses, 16);
  for (int i = 0; i < count; i++) {
    char mine[16];
    Dotted(mine, sizeof mine, addresses[i]);
    if (std::strcmp(mine, dotted) == 0) return true;
  }
  return false;
}
