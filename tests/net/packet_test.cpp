// The packet's wire form and the stream assembler.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/packet.h"

namespace {

// Checks the packet code without sockets: fields and data must keep their places through encoding
// and decoding, text must end inside the data, and a byte stream must give back its packets
// however it is cut. The encoding tests and the stream test both build their bytes through this
// helper, which returns one whole encoded packet.
std::vector<BYTE> Wire(const NetPacket &packet) {
  std::vector<BYTE> wire(NET_PACKET_SIZE);
  EncodePacket(&packet, wire.data());
  return wire;
}

TEST(Packet, FieldsAreLittleEndianAtFixedOffsets) {
  struct Case {
    int32_t type, x, y;
    // Expected bytes of type, x and y, four each, lowest byte first: 256 gives 0, 1, 0, 0 and -256
    // gives 0, 0xff, 0xff, 0xff.
    BYTE head[12];
  } cases[] = {
      {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {8, 14, 7, {8, 0, 0, 0, 14, 0, 0, 0, 7, 0, 0, 0}},
      {0x04030201, -1, 0x7fffffff, {1, 2, 3, 4, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
      {-2147483647 - 1, 256, -256, {0, 0, 0, 0x80, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff}},
  };
  for (const Case &c : cases) {
    NetPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.type = c.type;
    packet.x = c.x;
    packet.y = c.y;
    // Neighbouring bytes differ, so data copied to a shifted offset would fail the comparison.
    for (int i = 0; i < PACKET_DATA_SIZE; i++) packet.data[i] = static_cast<char>(i * 7);
    std::vector<BYTE> wire = Wire(packet);
    EXPECT_EQ(0, std::memcmp(wire.data(), c.head, 12)) << "type " << c.type;
    EXPECT_EQ(0, std::memcmp(wire.data() + 12, packet.data, PACKET_DATA_SIZE)) << "type " << c.type;
    NetPacket back;
    DecodePacket(wire.data(), &back);
    EXPECT_EQ(c.type, back.type);
    EXPECT_EQ(c.x, back.x);
    EXPECT_EQ(c.y, back.y);
    EXPECT_EQ(0, std::memcmp(packet.data, back.data, PACKET_DATA_SIZE));
  }
}

TEST(Packet, TextIsCutToFitWithItsTerminator) {
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, "服务器离开");
  EXPECT_EQ(PKT_TEXT, packet.type);
  EXPECT_EQ(0, packet.x);
  EXPECT_STREQ("服务器离开", packet.data);

  std::string longText(700, 'a');
  MakeTextPacket(&packet, PKT_TEXT, longText.c_str());
  // Exactly this length means the text was cut as late as possible and a zero follows at index
  // PACKET_TEXT_MAX.
  EXPECT_EQ(static_cast<size_t>(PACKET_TEXT_MAX), std::strlen(packet.data));
}

TEST(Packet, ReceivedTextIsEndedOnlyInTextTypes) {
  for (int type = -1; type <= 10; type++) {
    NetPacket packet;
    // The fill also overwrites type, so type has to be set after it.
    std::memset(&packet, 'z', sizeof packet);
    packet.type = type;
    TerminatePacketText(&packet);
    bool text = type == PKT_LINK_LOST || (type >= PKT_HOST_HELLO && type <= PKT_JOIN_ROOM);
    EXPECT_EQ(text ? '\0' : 'z', packet.data[PACKET_TEXT_MAX]) << "type " << type;
  }
}

// However TCP cuts the stream, the assembler yields the same packets.
TEST(Packet, AssemblerRejoinsAnyCutOfTheStream) {
  std::vector<BYTE> stream;
  for (int i = 0; i < 5; i++) {
    NetPacket packet;
    MakeTextPacket(&packet, PKT_TEXT, "line");
    // Set after MakeTextPacket, which leaves x at 0; the number shows order, loss and duplicates.
    packet.x = i;
    std::vector<BYTE> wire = Wire(packet);
    stream.insert(stream.end(), wire.begin(), wire.end());
  }
  stream.insert(stream.end(), 100, 0xAB);  // a packet that never finishes
  for (int chunk : {1, 7, 511, 512, 513, 1024, 3000}) {
    PacketAssembler assembler;
    std::vector<int> seen;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      // The last chunk is shortened to the bytes that remain.
      int length = static_cast<int>(std::min<size_t>(chunk, stream.size() - at));
      int used = 0;
      while (used < length) {
        // Feed may take less than it is offered, so finished packets are drained before the rest
        // is offered again.
        used += assembler.Feed(stream.data() + at + used, length - used);
        NetPacket packet;
        while (assembler.Next(&packet)) seen.push_back(packet.x);
      }
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), seen) << "chunk " << chunk;
    // The unfinished tail stays buffered and is never handed out as a packet.
    EXPECT_EQ(100, assembler.Pending()) << "chunk " << chunk;
  }
}

}  // namespace
