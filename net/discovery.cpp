/*
 * Finds games on the local network by UDP: a guest sends small queries, and a host's thread
 * answers with its game port and machine name. The functions at the top build and check both kinds
 * of datagram, so the two sides share one layout. The responder owns a blocking thread that ends
 * through its wake pair, while the search has no thread and advances only when its owner calls
 * Poll. Each sender's address gets one entry, written as text in the form a player could type. The
 * last functions list this machine's own addresses and recognise them.
 */
#include "net/discovery.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The eighth byte carries the form, so the readers compare seven bytes and judge that one
// separately.
const char QUERY_MAGIC[8] = {'G', 'O', 'M', 'O', 'K', 'U', '?', 1};
const char ANSWER_MAGIC[8] = {'G', 'O', 'M', 'O', 'K', 'U', '!', 1};

// Answers per second at most; a LAN has a handful of guests looking.
constexpr DWORD ANSWER_WINDOW_MS = 1000;
// Counted per query, not per guest: a search sends two queries at its start, so 50 answers serve
// 25 searches begun within one window.
constexpr int ANSWERS_PER_WINDOW = 50;

void Dotted(char *out, size_t size, uint32_t a) {
  std::snprintf(out, size, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff);
}

// No answer may come from, or go to, an address that names no one machine.
bool IsUnicast(uint32_t a) {
  // First parts 224 to 239 are multicast groups. Loopback passes here; OwnAddresses drops it by
  // itself.
  uint32_t first = a >> 24;
  return a != 0 && a != DISCOVERY_BROADCAST && first != 0 && (first < 224 || first > 239);
}

}  // namespace

// Any form other than the named one is written as plain. The zero fill matters because the whole
// array is sent, and the bytes after the form would otherwise be whatever the stack held.
void MakeDiscoveryQuery(char (&out)[DISCOVERY_QUERY_SIZE], int form) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, QUERY_MAGIC, sizeof QUERY_MAGIC);
  out[7] = static_cast<char>(form == DISCOVERY_FORM_NAMED ? DISCOVERY_FORM_NAMED : DISCOVERY_FORM_PLAIN);
}

// Returns the form asked for, or 0 for anything that is not a query. The length must match
// exactly, which is why Serve reads into a buffer one byte larger.
int IsDiscoveryQuery(const char *bytes, int length) {
  if (!bytes || length != DISCOVERY_QUERY_SIZE || std::memcmp(bytes, QUERY_MAGIC, 7) != 0) return 0;
  int form = static_cast<unsigned char>(bytes[7]);
  return form == DISCOVERY_FORM_PLAIN || form == DISCOVERY_FORM_NAMED ? form : 0;
}

// Returns the number of bytes to send, or 0 for a port or room that cannot be announced. After the
// form byte come the port, low byte first (8899 is 0xC3, 0x22), the room's length and the room;
// the named form adds a length byte and the machine name. A bad room fails the answer, whereas a
// long name is merely cut.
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
    // A GBK lead byte takes the next byte along in one step. With 5 bytes left and three two-byte
    // characters, n stops at 4, since 4 + 2 exceeds 5. A control character also ends the name
    // here, because ParseDiscoveryAnswer refuses an answer that holds one.
    size_t step = c >= 0x81 && c <= 0xFE && p[n + 1] != '\0' ? 2 : 1;
    if (c < 0x20 || c == 0x7F || n + step > room_left) break;
    n += step;
  }
  out[length] = static_cast<char>(n);
  if (n > 0) std::memcpy(out + length + 1, name, n);
  return length + 1 + static_cast<int>(n);
}

// Writes port, room and name only once every check has passed, so a refused datagram leaves all
// three as they were. The lengths inside must add up to exactly the length received; spare bytes
// at the end are refused too.
bool ParseDiscoveryAnswer(const char *bytes, int length, int *port, char (&room)[ROOM_NAME_MAX + 1],
                          char (&name)[DISCOVERY_NAME_MAX + 1]) {
  if (!bytes || length < DISCOVERY_ANSWER_MIN || length > DISCOVERY_ANSWER_MAX) return false;
  if (std::memcmp(bytes, ANSWER_MAGIC, 7) != 0) return false;
  // Read as unsigned, so that a length or port byte of 128 or more does not turn negative.
  const auto *b = reinterpret_cast<const BYTE *>(bytes);
  int form = b[7];
  if (form != DISCOVERY_FORM_PLAIN && form != DISCOVERY_FORM_NAMED) return false;
  int p = b[8] | (b[9] << 8);
  int roomLength = b[10];
  // Two bytes cannot exceed 65535, so zero is the one port left to refuse.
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
  // Ending an earlier thread first means that the name and ports below are never changed while
  // Serve reads them. It also means a failed Start leaves no earlier service running.
  Stop();
  std::snprintf(name_, sizeof name_, "%s", machineName ? machineName : "");
  if (gamePort < 1 || gamePort > 65535 || udpPort < 0 || udpPort > 65535) return false;
  socket_ = SocketOpen(SOCKET_UDP4);
  if (socket_ == NO_SOCKET) return false;
  NetAddress here;
  // With udpPort 0 the system picks a free port, so the number actually bound is read back for
  // port_.
  if (!SocketBind(socket_, IPv4Address(0, udpPort)) || !SocketLocalAddress(socket_, &here) ||
      !MakeWakePair(&wake_)) {
    // Stop does nothing without a thread, so each failure before one exists has to release the
    // socket and wake pair here.
    SocketClose(socket_);
    socket_ = NO_SOCKET;
    CloseWakePair(&wake_);
    return false;
  }
  port_ = here.port;
  // Set before the thread is created, since Serve builds its answers from it straight away.
  gamePort_ = gamePort;
  answered_ = 0;
  thread_ = CreateThread(nullptr, 0, Loop, this, 0, nullptr);
  if (thread_ == nullptr) {
    SocketClose(socket_);
    socket_ = NO_SOCKET;
    CloseWakePair(&wake_);
    return false;
  }
  return true;
}

void DiscoveryResponder::Stop() {
  // The handle, not the state of the thread, marks a started service: if Serve has ended by itself
  // after a socket error, Stop still has the handle, socket and wake pair to release.
  if (thread_ == nullptr) return;
  Wake(&wake_);
  // The socket and wake pair may be closed only after this wait, as Serve uses both until it
  // returns. Called on the responder's own thread, it would wait for itself forever.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  SocketClose(socket_);
  socket_ = NO_SOCKET;
  CloseWakePair(&wake_);
  port_ = 0;
}

DWORD WINAPI DiscoveryResponder::Loop(LPVOID self) {
  static_cast<DiscoveryResponder *>(self)->Serve();
  return 0;
}

void DiscoveryResponder::Serve() {
  char answers[2][DISCOVERY_ANSWER_MAX];
  // Both answers are built once, as port and name stay fixed while the thread runs. The room is
  // empty in each.
  int answerLengths[2] = {MakeDiscoveryAnswer(answers[0], gamePort_, "", DISCOVERY_FORM_PLAIN),
                          MakeDiscoveryAnswer(answers[1], gamePort_, "", DISCOVERY_FORM_NAMED, name_)};
  DWORD windowStart = GetTickCount();
  int answersInWindow = 0;
  for (;;) {
    bool ready = false;
    int rc = WaitReadable(socket_, &wake_, &ready);
    if (rc < 0) return;
    if (!ready) return;  // woken: the game stops hosting
    // One byte more than a query holds, so a longer datagram shows as one.
    char query[DISCOVERY_QUERY_SIZE + 1];
    NetAddress from;
    int n = SocketReceiveFrom(socket_, query, sizeof query, &from);
    if (n < 0) {
      // An oversized datagram, or a port unreachable report for an earlier
      // answer (Windows delivers those here): neither ends the service.
      int error = SocketLastError();
      if (error == SOCKERR_MESSAGE_SIZE || error == SOCKERR_CONNECTION_RESET || error == SOCKERR_INTERRUPTED)
        continue;
      return;
    }
    int form = IsDiscoveryQuery(query, n);
    if (form == 0 || !IsUnicast(IPv4Of(from)) || from.port == 0) continue;
    const char *answer = answers[form == DISCOVERY_FORM_NAMED ? 1 : 0];
    int answerLength = answerLengths[form == DISCOVERY_FORM_NAMED ? 1 : 0];
    DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000300 is
    // 1024 ms, which opens a new window.
    if (now - windowStart >= ANSWER_WINDOW_MS) {
      windowStart = now;
      answersInWindow = 0;
    }
    if (answersInWindow >= ANSWERS_PER_WINDOW) continue;
    // Counted before sending, so failed sends use up the limit as well; answered_ grows only when
    // the whole answer went out.
    answersInWindow++;
    if (SocketSendTo(socket_, answer, answerLength, from) == answerLength) answered_++;
  }
}

// ---------------------------------------------------------------- guest

bool HostSearch::Start(int gamePort, uint32_t target) {
  Close();
  if (gamePort < 1 || gamePort > 65535) return false;
  socket_ = SocketOpen(SOCKET_UDP4);
  if (socket_ == NO_SOCKET) return false;
  // Without the broadcast option the system refuses to send to a broadcast address. Without
  // non-blocking mode, Poll would hang once no datagram is waiting.
  if (!SocketSet(socket_, SOCKOPT_BROADCAST, true) || !SocketSet(socket_, SOCKOPT_NON_BLOCKING, true)) {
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
    // The send stands before "|| sent" so that it is carried out even when the first form has
    // already gone. One success of the two is enough. The query goes to the UDP port with the game
    // port's number, so only a responder bound to that number hears it.
    sent =
        SocketSendTo(socket_, query, sizeof query, IPv4Address(target_, gamePort_)) == sizeof query || sent;
  }
  return sent;
}

bool HostSearch::Resend() { return Open() && SendQuery(); }

int HostSearch::Poll() {
  int added = 0;
  // However many datagrams wait, one poll reads a bounded number of them.
  for (int reads = 0; Open() && reads < 64; reads++) {
    // One spare byte makes an overlong datagram fail the parser's length check instead of passing
    // as a shortened one.
    char bytes[DISCOVERY_ANSWER_MAX + 1];
    NetAddress sender;
    int n = SocketReceiveFrom(socket_, bytes, sizeof bytes, &sender);
    if (n < 0) {
      int error = SocketLastError();
      if (error == SOCKERR_MESSAGE_SIZE || error == SOCKERR_CONNECTION_RESET) continue;
      break;  // nothing more waiting (or the socket failed: the search just ends)
    }
    uint32_t from = IPv4Of(sender);
    int port = 0;
    char room[ROOM_NAME_MAX + 1];
    char name[DISCOVERY_NAME_MAX + 1];
    if (!ParseDiscoveryAnswer(bytes, n, &port, room, name) || !IsUnicast(from)) continue;
    Host *known = nullptr;
    for (int i = 0; i < count_; i++)
      if (found_[i].from == from) known = &found_[i];
    // A host that answers both forms is listed once, by its address alone. If the plain answer
    // came first, the entry has no name yet and the named answer fills it in; a name already there
    // stays.
    if (known) {
      if (!known->name[0]) std::memcpy(known->name, name, sizeof name);
      continue;
    }
    // Reading goes on with a full list, because a later datagram may still bring the name of a
    // host already in it.
    if (count_ >= MAX_FOUND) continue;
    Host &host = found_[count_];
    char dotted[16];
    Dotted(dotted, sizeof dotted, from);
    int length = std::snprintf(host.address, sizeof host.address, "%s", dotted);
    if (port != gamePort_)
      length += std::snprintf(host.address + length, sizeof host.address - length, ":%d", port);
    if (room[0]) std::snprintf(host.address + length, sizeof host.address - length, "/%s", room);
    host.from = from;
    std::memcpy(host.name, name, sizeof name);
    count_++;
    added++;
  }
  return added;
}

// The socket is never bound explicitly: the system gives it a port at its first send, which Start
// makes.
int HostSearch::LocalPort() const {
  NetAddress here;
  return Open() && SocketLocalAddress(socket_, &here) ? here.port : 0;
}

void HostSearch::Close() {
  if (socket_ != NO_SOCKET) SocketClose(socket_);
  socket_ = NO_SOCKET;
}

// ------------------------------------------------------- own addresses

namespace {

// This machine's addresses; loopback ones are left out.
int OwnAddresses(uint32_t *out, int max) {
  uint32_t all[16];
  // Fetched in full before filtering, so that a loopback address does not use up one of the
  // caller's places.
  int found = SocketOwnAddresses(all, 16);
  int count = 0;
  for (int i = 0; i < found && count < max; i++)
    if ((all[i] >> 24) != 127 && IsUnicast(all[i])) out[count++] = all[i];
  return count;
}

}  // namespace

void LocalAddressList(char *out, size_t size, int max) {
  if (size == 0) return;
  out[0] = '\0';
  uint32_t addresses[16];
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

// Compares text, so only the plain form that Dotted writes can match: an added port, a leading
// zero or a loopback address gives false.
bool IsOwnAddress(const char *dotted) {
  uint32_t addresses[16];
  int count = OwnAddresses(addresses, 16);
  for (int i = 0; i < count; i++) {
    char mine[16];
    Dotted(mine, sizeof mine, addresses[i]);
    if (std::strcmp(mine, dotted) == 0) return true;
  }
  return false;
}
