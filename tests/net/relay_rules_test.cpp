// The relay's admission rules, driven directly: one connection number per
// peer, one row per packet, the decision and the state after it.
#include <gtest/gtest.h>

#include <cstring>

#include "net/relay_rules.h"

namespace {

constexpr SOCKET HOST = 11, GUEST = 12, WATCHER = 13, STRANGER = 14, GUEST2 = 15, HOST2 = 16;

struct Step {
  const char *what;
  SOCKET from;
  int type, x, y;
  AdmitAction action;
  bool history;
  int movesAfter;
  SOCKET hostAfter, guestAfter;
};

class RelayRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRelay(&state); }

  // Runs the rows in order; a connection counts as admitted once a row
  // admitted it.
  void Run(const Step *steps, size_t count) {
    for (size_t i = 0; i < count; i++) {
      const Step &s = steps[i];
      NetPacket packet;
      MakeTextPacket(&packet, s.type, "hello text ");
      packet.x = s.x;
      packet.y = s.y;
      AdmitDecision d = AdmitPacket(&state, &packet, s.from, admitted[s.from]);
      EXPECT_EQ(s.action, d.action) << s.what;
      EXPECT_EQ(s.history, d.sendHistory) << s.what;
      EXPECT_EQ(s.movesAfter, state.moveCount) << s.what;
      EXPECT_EQ(s.hostAfter, state.hostSocket) << s.what;
      EXPECT_EQ(s.guestAfter, state.guestSocket) << s.what;
      if (d.admitted) admitted[s.from] = true;
      bool hello = s.type >= PKT_HOST_HELLO && s.type <= PKT_WATCHER_HELLO;
      if (hello && d.action == ADMIT_FORWARD) {
        EXPECT_EQ(PKT_TEXT, packet.type) << s.what;
        EXPECT_STREQ("hello text ", packet.data) << s.what;
      }
    }
  }

  RelayState state;
  bool admitted[64] = {};
};

TEST_F(RelayRulesTest, AdmissionTable) {
  const SOCKET N = NO_CONNECTION;
  const Step steps[] = {
      {"move before anyone said hello", HOST, PKT_MOVE, 7, 7, ADMIT_DROP, false, 0, N, N},
      {"text from a connection without hello", STRANGER, PKT_TEXT, 0, 0, ADMIT_FORWARD, false, 0, N, N},
      {"host hello takes the free slot", HOST, PKT_HOST_HELLO, 0, 0, ADMIT_FORWARD, false, 0, HOST, N},
      {"second host hello is refused", HOST2, PKT_HOST_HELLO, 0, 0, ADMIT_REFUSE, false, 0, HOST, N},
      {"host moves first", HOST, PKT_MOVE, 7, 7, ADMIT_FORWARD, false, 1, HOST, N},
      {"host cannot move twice", HOST, PKT_MOVE, 8, 8, ADMIT_DROP, false, 1, HOST, N},
      {"guest hello gets the history", GUEST, PKT_GUEST_HELLO, 0, 0, ADMIT_FORWARD, true, 1, HOST, GUEST},
      {"second guest hello is refused", GUEST2, PKT_GUEST_HELLO, 0, 0, ADMIT_REFUSE, false, 1, HOST, GUEST},
      {"an admitted guest says hello again", GUEST, PKT_HOST_HELLO, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"watcher hello gets the history", WATCHER, PKT_WATCHER_HELLO, 0, 0, ADMIT_FORWARD, true, 1, HOST,
       GUEST},
      {"watcher cannot move", WATCHER, PKT_MOVE, 3, 3, ADMIT_DROP, false, 1, HOST, GUEST},
      {"watcher cannot undo", WATCHER, PKT_UNDO, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"stranger cannot move", STRANGER, PKT_MOVE, 3, 3, ADMIT_DROP, false, 1, HOST, GUEST},
      {"guest on an occupied point", GUEST, PKT_MOVE, 7, 7, ADMIT_DROP, false, 1, HOST, GUEST},
      {"guest off the board (x -1)", GUEST, PKT_MOVE, -1, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"guest off the board (x 15)", GUEST, PKT_MOVE, 15, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"guest off the board (y 15)", GUEST, PKT_MOVE, 0, 15, ADMIT_DROP, false, 1, HOST, GUEST},
      {"low byte in range, value not", GUEST, PKT_MOVE, 256 + 3, 3, ADMIT_DROP, false, 1, HOST, GUEST},
      {"host cannot undo its own move", HOST, PKT_UNDO, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"guest moves on the edge", GUEST, PKT_MOVE, 14, 0, ADMIT_FORWARD, false, 2, HOST, GUEST},
      {"host undoes the guest's move", HOST, PKT_UNDO, 0, 0, ADMIT_FORWARD, false, 1, HOST, GUEST},
      {"the point is free again", GUEST, PKT_MOVE, 14, 0, ADMIT_FORWARD, false, 2, HOST, GUEST},
      {"text from a watcher goes to all", WATCHER, PKT_TEXT, 0, 0, ADMIT_FORWARD, false, 2, HOST, GUEST},
      {"game over from a watcher changes nothing", WATCHER, PKT_GAME_OVER, 0, 0, ADMIT_DROP, false, 2, HOST,
       GUEST},
      {"game over from the host clears the history", HOST, PKT_GAME_OVER, 0, 0, ADMIT_DROP, false, 0, HOST,
       GUEST},
      {"undo on an empty history is forwarded", HOST, PKT_UNDO, 0, 0, ADMIT_FORWARD, false, 0, HOST, GUEST},
      {"guest cannot undo out of turn", GUEST, PKT_UNDO, 0, 0, ADMIT_DROP, false, 0, HOST, GUEST},
      {"host opens the next game", HOST, PKT_MOVE, 7, 7, ADMIT_FORWARD, false, 1, HOST, GUEST},
      {"history is never taken from a peer", HOST, PKT_HISTORY, 1, 1, ADMIT_DROP, false, 1, HOST, GUEST},
      {"link lost is never taken from a peer", GUEST, PKT_LINK_LOST, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"unknown type 9", GUEST, 9, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"unknown type -1", GUEST, -1, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
  };
  Run(steps, sizeof steps / sizeof steps[0]);
}

TEST_F(RelayRulesTest, HistoryCarriesTheMovesInPlayingOrder) {
  NetPacket packet;
  MakeHistoryPacket(&state, &packet);
  EXPECT_EQ(PKT_HISTORY, packet.type);
  EXPECT_EQ(0, packet.x);
  EXPECT_EQ(0, packet.y);

  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  const int points[7][2] = {{7, 7}, {0, 0}, {14, 14}, {0, 14}, {14, 0}, {6, 9}, {9, 6}};
  for (int i = 0; i < 7; i++) {
    NetPacket move;
    MakeTextPacket(&move, PKT_MOVE, "");
    move.x = points[i][0];
    move.y = points[i][1];
    ASSERT_EQ(ADMIT_FORWARD, AdmitPacket(&state, &move, i % 2 ? GUEST : HOST, true).action) << i;
  }
  std::memset(&packet, 0x55, sizeof packet);
  MakeHistoryPacket(&state, &packet);
  EXPECT_EQ(7, packet.x);
  EXPECT_EQ(7, packet.y);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(points[i][0], static_cast<BYTE>(packet.data[2 * i])) << i;
    EXPECT_EQ(points[i][1], static_cast<BYTE>(packet.data[2 * i + 1])) << i;
  }
  for (int i = 14; i < PACKET_DATA_SIZE; i++) ASSERT_EQ(0, packet.data[i]) << i;
}

// A whole board of legal moves fills the history to 225 and no further;
// the history packet never claims more than it can carry.
TEST_F(RelayRulesTest, HistoryStopsAtAFullBoard) {
  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  for (int i = 0; i < 225; i++) {
    NetPacket move;
    MakeTextPacket(&move, PKT_MOVE, "");
    move.x = i % 15;
    move.y = i / 15;
    ASSERT_EQ(ADMIT_FORWARD, AdmitPacket(&state, &move, i % 2 ? GUEST : HOST, true).action) << i;
  }
  NetPacket move;
  MakeTextPacket(&move, PKT_MOVE, "");
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++) {
      move.x = x;
      move.y = y;
      ASSERT_EQ(ADMIT_DROP, AdmitPacket(&state, &move, GUEST, true).action);
    }
  EXPECT_EQ(225, state.moveCount);

  state.moveCount = RELAY_MOVE_CAPACITY;  // more than any game reaches
  NetPacket history;
  MakeHistoryPacket(&state, &history);
  EXPECT_EQ(HISTORY_PACKET_ENTRIES, history.x);
  EXPECT_EQ(HISTORY_PACKET_ENTRIES, history.y);
}

TEST_F(RelayRulesTest, AnEndedConnectionFreesItsSlot) {
  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  ReleaseRelaySlot(&state, WATCHER);
  EXPECT_EQ(GUEST, state.guestSocket);
  ReleaseRelaySlot(&state, GUEST);
  EXPECT_EQ(NO_CONNECTION, state.guestSocket);
  EXPECT_EQ(HOST, state.hostSocket);
  ReleaseRelaySlot(&state, HOST);
  EXPECT_EQ(NO_CONNECTION, state.hostSocket);
}

}  // namespace
