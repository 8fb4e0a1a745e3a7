// Packet encoding and the stream assembler.
#include "net/packet.h"

#include <cstring>

namespace {

// Converts packets to and from 512 little-endian bytes, checks and bounds their text, and rebuilds
// packets from a byte stream. Received bytes go through Feed until Next finds a full buffer and
// decodes it. Decoding copies data as it came, so text needs TerminatePacketText before it is read
// as a string.
void PutInt(BYTE *out, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  out[0] = static_cast<BYTE>(bits);
  out[1] = static_cast<BYTE>(bits >> 8);
  out[2] = static_cast<BYTE>(bits >> 16);
  out[3] = static_cast<BYTE>(bits >> 24);
}

int32_t GetInt(const BYTE *in) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never reaches
  // the sign bit of an int.
  uint32_t bits = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                  static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  return static_cast<int32_t>(bits);
}

}  // namespace

void EncodePacket(const NetPacket *packet, BYTE wire[NET_PACKET_SIZE]) {
  PutInt(wire, packet->type);
  PutInt(wire + 4, packet->x);
  PutInt(wire + 8, packet->y);
  std::memcpy(wire + 12, packet->data, PACKET_DATA_SIZE);
}

void DecodePacket(const BYTE wire[NET_PACKET_SIZE], NetPacket *packet) {
  packet->type = GetInt(wire);
  packet->x = GetInt(wire + 4);
  packet->y = GetInt(wire + 8);
  std::memcpy(packet->data, wire + 12, PACKET_DATA_SIZE);
}

void MakeTextPacket(NetPacket *packet, int type, const char *text) {
  std::memset(packet, 0, sizeof *packet);
  packet->type = type;
  if (!text) return;
  size_t length = std::strlen(text);
  // The cut at 499 bytes leaves data[499] at the zero set by memset, which ends the text.
  if (length > static_cast<size_t>(PACKET_TEXT_MAX)) length = PACKET_TEXT_MAX;
  std::memcpy(packet->data, text, length);
}

bool IsTextPacket(int type) {
  return type == PKT_LINK_LOST || type == PKT_HOST_HELLO || type == PKT_GUEST_HELLO ||
         type == PKT_WATCHER_HELLO || type == PKT_TEXT || type == PKT_JOIN_ROOM;
}

bool IsValidRoomName(const char *name) {
  if (!name) return false;
  int length = 0;
  for (const char *c = name; *c; c++, length++) {
    // As unsigned, bytes above 0x7f pass the blank test; a signed char would make them negative
    // and refuse them.
    auto byte = static_cast<unsigned char>(*c);
    if (length >= ROOM_NAME_MAX || byte <= ' ' || byte == 0x7f || byte == '/') return false;
  }
  return length > 0;
}

void TerminatePacketText(NetPacket *packet) {
  if (IsTextPacket(packet->type)) packet->data[PACKET_TEXT_MAX] = '\0';
}

int PacketAssembler::Feed(const BYTE *bytes, int length) {
  if (!bytes || length <= 0) return 0;
  // With 500 bytes held and 30 offered, takes 12 and returns 12; the caller must call Next before
  // feeding the other 18. A full buffer takes 0.
  int take = NET_PACKET_SIZE - have;
  if (take > length) take = length;
  std::memcpy(buffer + have, bytes, static_cast<size_t>(take));
  have += take;
  return take;
}

bool PacketAssembler::Next(NetPacket *packet) {
  if (have < NET_PACKET_SIZE) return false;
  DecodePacket(buffer, packet);
  have = 0;
  return true;
}
