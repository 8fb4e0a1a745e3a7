// The one record that the machines of a network game exchange: 512 bytes,
// three little-endian 32-bit integers and 500 bytes of data. On the wire it
// is always little-endian, whatever the byte order of the machine, so every
// packet is encoded and decoded field by field.
#pragma once

#include <cstdint>

#include "core/rules.h"
#include "platform.h"

constexpr int GAME_PORT = 8899;
constexpr int NET_PACKET_SIZE = 512;
constexpr int PACKET_DATA_SIZE = 500;
// Text in data is NUL-terminated, so at most this many bytes come before it.
constexpr int PACKET_TEXT_MAX = PACKET_DATA_SIZE - 1;
constexpr int NET_BOARD_SIZE = BOARD_SIZE;

enum PacketType {
  PKT_MOVE = 0,           // x, y: the point; data: the sender's board, ignored
  PKT_UNDO = 1,           // take back the last move
  PKT_HISTORY = 2,        // x = y = n; data: n (column, row) pairs
  PKT_LINK_LOST = 3,      // made by a client's reader when its link ends
  PKT_GAME_OVER = 4,      // the host's client: the game has ended
  PKT_HOST_HELLO = 5,     // data: the host's greeting
  PKT_GUEST_HELLO = 6,    // data: the guest's greeting
  PKT_WATCHER_HELLO = 7,  // data: a watcher's greeting
  PKT_TEXT = 8,           // data: one line for the message panel
  // A client of a relay that serves many games names its game's room in
  // data before its hello. A relay that knows nothing of rooms ignores it
  // as it ignores every type it does not know.
  PKT_JOIN_ROOM = 9,
  // A player asks the opponent to agree to take back the asker's own last
  // move; x: the number of moves the asker's board holds. The relay passes
  // it on only from the player who made the last move; the opponent agrees
  // by sending PKT_UNDO. A relay that does not know it drops it.
  PKT_UNDO_REQUEST = 10,
  // The relay to a guest or watcher it has just let in, before its hello
  // comes back: the game has no host yet, and the host's hello will come
  // when one joins. A client that does not know it ignores it.
  PKT_NO_HOST_YET = 11,
  // Made by a client's reader for its own handler, like PKT_LINK_LOST, and
  // never taken from the wire: a link begun with BeginConnect is up, or
  // could not be made (x: the NetFailure). Numbered apart from the wire's
  // types, which go on from 10.
  PKT_LINK_UP = 100,
  PKT_CONNECT_FAILED = 101,
};

// A room name: 1..ROOM_NAME_MAX bytes, none of them a blank, a control
// character or a '/'.
// Long enough for a name nobody can guess (a UUID, 43 characters of
// base64): at a relay strangers can reach, the name is the key to the game.
constexpr int ROOM_NAME_MAX = 64;
bool IsValidRoomName(const char *name);

// The decoded record. Its layout happens to match the wire on a
// little-endian machine, but nothing relies on that.
struct NetPacket {
  int32_t type;
  int32_t x;
  int32_t y;
  char data[PACKET_DATA_SIZE];
};
static_assert(sizeof(NetPacket) == NET_PACKET_SIZE, "a packet is 512 bytes");

// A packet handler gets a decoded packet that is valid only during the call.
typedef void (*PacketHandler)(NetPacket *packet, int length);

void EncodePacket(const NetPacket *packet, BYTE wire[NET_PACKET_SIZE]);
void DecodePacket(const BYTE wire[NET_PACKET_SIZE], NetPacket *packet);

// A zeroed packet of the type, with the text (cut to fit) in data.
void MakeTextPacket(NetPacket *packet, int type, const char *text);
// True for the types whose data is a line of text.
bool IsTextPacket(int type);
// Ends the text of a text packet within data, however it arrived.
void TerminatePacketText(NetPacket *packet);

// Collects a byte stream that TCP may split or join anywhere into whole
// packets.
class PacketAssembler {
 public:
  PacketAssembler() : have(0) {}
  // Takes up to length bytes; returns how many it took (all, unless a whole
  // packet is waiting to be taken with Next).
  int Feed(const BYTE *bytes, int length);
  // Moves the next whole packet out, if there is one.
  bool Next(NetPacket *packet);
  int Pending() const { return have; }

 private:
  BYTE buffer[NET_PACKET_SIZE];
  int have;
};
