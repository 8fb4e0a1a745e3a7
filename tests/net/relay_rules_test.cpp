// The relay's admission rules, driven directly: one connection number per
// peer, one row per packet, the decision and the state after it.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "net/relay_rules.h"

namespace {

// Nothing is opened on these numbers: the rules only compare them. They also index admitted below,
// so a new one must be different from the rest and under 64.
constexpr Socket HOST = 11, GUEST = 12, WATCHER = 13, STRANGER = 14, GUEST2 = 15, HOST2 = 16;

// One packet and what must be true once it is handled. The "after" fields are whole values, not
// changes, so each row depends on the rows before it, and a row added in the middle may change
// what later rows must expect.
struct Step {
  const char *what;
  Socket from;
  // In the take-back request rows x holds the number of moves on the board at that point; moves
  // use x and y as the point.
  int type, x, y;
  AdmitAction action;
  // Expected only for a guest or watcher hello that is let in. A host hello brings no history.
  bool history;
  int movesAfter;
  // NO_CONNECTION here means that the slot is still free.
  Socket hostAfter, guestAfter;
};

class RelayRulesTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts from an empty game. A test that
  // plays several games must call ResetRelay again itself.
  void SetUp() override { ResetRelay(&state); }

  // Runs the rows in order; a connection counts as admitted once a row
  // admitted it.
  void Run(const Step *steps, size_t count) {
    for (size_t i = 0; i < count; i++) {
      const Step &s = steps[i];
      NetPacket packet;
      // The blank at the end of the text is deliberate: the comparison below shows that a hello's
      // text comes through whole, with nothing trimmed.
      MakeTextPacket(&packet, s.type, "hello text ");
      packet.x = s.x;
      packet.y = s.y;
      // AdmitPacket works on the packet in place and may change its type, so the checks below ask
      // s.type what was sent and packet.type what came out.
      AdmitDecision d = AdmitPacket(&state, &packet, s.from, admitted[s.from]);
      // These checks do not stop the run. After one wrong decision the state differs for the
      // following rows too, so read the first failure first.
      EXPECT_EQ(s.action, d.action) << s.what;
      EXPECT_EQ(s.history, d.sendHistory) << s.what;
      EXPECT_EQ(s.movesAfter, state.moveCount) << s.what;
      EXPECT_EQ(s.hostAfter, state.hostSocket) << s.what;
      EXPECT_EQ(s.guestAfter, state.guestSocket) << s.what;
      // The flag is only ever raised. The caller keeps it, not the state, and hands it back with
      // the connection's next packet.
      if (d.admitted) admitted[s.from] = true;
      // The range test counts on the hello types having neighbouring numbers, from host to
      // watcher. A type numbered between them would be taken for a hello.
      bool hello = s.type >= PKT_HOST_HELLO && s.type <= PKT_WATCHER_HELLO;
      if (hello && d.action == ADMIT_FORWARD) {
        // A hello that is let in goes out as ordinary text, so the others can show it without
        // knowing the hello types.
        EXPECT_EQ(PKT_TEXT, packet.type) << s.what;
        EXPECT_STREQ("hello text ", packet.data) << s.what;
      }
    }
  }

  RelayState state;
  // Indexed by connection number; the highest in use is 16.
  bool admitted[64] = {};
};

// A single game told from the first packet on. With an even number of moves it is the host's turn,
// with an odd number the guest's, and only the player who did not make the last move can undo it.
TEST_F(RelayRulesTest, AdmissionTable) {
  const Socket N = NO_CONNECTION;
  // The guest's bad points are tried with one move on the board, when it is the guest's turn, so
  // only the point can be the reason for the drop. 256 + 3 is 259, whose low byte is 3: cut to a
  // byte it would name the free point (3, 3) and pass. In the mid-game row three moves are on the
  // board; had the host's game over cleared them, the host's next move would have been accepted.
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
      {"host moves again", HOST, PKT_MOVE, 7, 8, ADMIT_FORWARD, false, 3, HOST, GUEST},
      {"game over from the host in mid-game is ignored", HOST, PKT_GAME_OVER, 0, 0, ADMIT_DROP, false, 3,
       HOST, GUEST},
      {"so the host cannot move for the guest", HOST, PKT_MOVE, 7, 9, ADMIT_DROP, false, 3, HOST, GUEST},
      {"guest takes back the host's move", GUEST, PKT_UNDO, 0, 0, ADMIT_FORWARD, false, 2, HOST, GUEST},
      {"host takes back the guest's move", HOST, PKT_UNDO, 0, 0, ADMIT_FORWARD, false, 1, HOST, GUEST},
      {"guest takes back the first move", GUEST, PKT_UNDO, 0, 0, ADMIT_FORWARD, false, 0, HOST, GUEST},
      {"nothing to take back reaches nobody", HOST, PKT_UNDO, 0, 0, ADMIT_DROP, false, 0, HOST, GUEST},
      {"guest cannot undo out of turn", GUEST, PKT_UNDO, 0, 0, ADMIT_DROP, false, 0, HOST, GUEST},
      {"host opens the next game", HOST, PKT_MOVE, 7, 7, ADMIT_FORWARD, false, 1, HOST, GUEST},
      {"history is never taken from a peer", HOST, PKT_HISTORY, 1, 1, ADMIT_DROP, false, 1, HOST, GUEST},
      {"link lost is never taken from a peer", GUEST, PKT_LINK_LOST, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"unknown type 9", GUEST, 9, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"unknown type -1", GUEST, -1, 0, 0, ADMIT_DROP, false, 1, HOST, GUEST},
  };
  Run(steps, sizeof steps / sizeof steps[0]);
}

// Plays the points in turn, host first; the action of the last one.
AdmitAction PlayInTurn(RelayState *state, const std::vector<std::pair<int, int>> &points) {
  // An empty list gives ADMIT_DROP. Only the last decision is returned, so an earlier drop can go
  // unseen here; callers also check ended or moveCount.
  AdmitAction last = ADMIT_DROP;
  for (size_t i = 0; i < points.size(); i++) {
    NetPacket move;
    MakeTextPacket(&move, PKT_MOVE, "");
    move.x = points[i].first;
    move.y = points[i].second;
    // Even indexes are the host's, which matches the turn rule only if the board starts empty. The
    // true stands in for a hello, so the caller must have filled both slots first.
    last = AdmitPacket(state, &move, i % 2 ? GUEST : HOST, true).action;
  }
  return last;
}

// Sends as a connection already admitted, so a drop comes from the role, the turn, the point or
// the state of the game, never from a missing hello. The packet is thrown away; only the action
// comes back.
AdmitAction Send(RelayState *state, Socket from, int type, int x = 0, int y = 0) {
  NetPacket packet;
  MakeTextPacket(&packet, type, "");
  packet.x = x;
  packet.y = y;
  return AdmitPacket(state, &packet, from, true).action;
}

// A whole board without a five, in playing order: pairs of columns
// alternate by row, 113 points for the host and 112 for the guest.
std::vector<std::pair<int, int>> DrawnBoard() {
  // Row 0 gives the host x = 0, 1, 4, 5, 8, 9, 12, 13 and the guest the other seven; row 1 swaps
  // them. Eight rows of 8 and seven of 7 make 113. No line of one colour is longer than two in any
  // direction, so no order of play can make a five.
  std::vector<std::pair<int, int>> hostPoints, guestPoints, points;
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++) ((x / 2 + y) % 2 == 0 ? hostPoints : guestPoints).push_back({x, y});
  for (size_t i = 0; i < hostPoints.size(); i++) {
    points.push_back(hostPoints[i]);
    // The host has one point more, so the guest has none left in the last round and the list ends
    // with a host move, at (13, 14).
    if (i < guestPoints.size()) points.push_back(guestPoints[i]);
  }
  return points;
}

// Each case plays host and guest in turn, host first; the last move is
// the one that makes (or fails to make) the line.
TEST_F(RelayRulesTest, TheRelayJudgesFivesAsEveryBoardDoes) {
  // The other side's stones are filler, placed so that they make no five of their own. In the
  // middle-stone case (7, 7) joins (5, 5), (6, 6) and (8, 8), (9, 9): counting one way from the
  // last stone would find only three. Six in a row wins as well.
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> points;  // host first, in turn
    bool ended;
  } cases[] = {
      {"row five by the host",
       {{0, 0}, {0, 14}, {1, 0}, {1, 14}, {2, 0}, {2, 14}, {3, 0}, {3, 13}, {4, 0}},
       true},
      {"column five at the edge",
       {{14, 10}, {0, 0}, {14, 11}, {1, 0}, {14, 12}, {2, 0}, {14, 13}, {4, 0}, {14, 14}},
       true},
      {"diagonal five, last stone in the middle",
       {{5, 5}, {0, 14}, {6, 6}, {1, 14}, {8, 8}, {2, 14}, {9, 9}, {4, 14}, {7, 7}},
       true},
      {"anti-diagonal five", {{4, 10}, {0, 0}, {5, 9}, {1, 0}, {6, 8}, {2, 0}, {7, 7}, {4, 0}, {8, 6}}, true},
      {"five by the guest",
       {{7, 7}, {0, 3}, {9, 9}, {1, 3}, {11, 11}, {2, 3}, {13, 13}, {3, 3}, {0, 14}, {4, 3}},
       true},
      {"overline of six joins two runs",
       {{0, 5}, {0, 0}, {1, 5}, {1, 0}, {2, 5}, {2, 0}, {4, 5}, {4, 0}, {5, 5}, {14, 14}, {3, 5}},
       true},
      {"four and a gap is no five",
       {{0, 0}, {0, 14}, {1, 0}, {1, 14}, {2, 0}, {2, 14}, {3, 0}, {3, 13}, {5, 0}},
       false},
      {"a line broken by the other's stone",
       {{0, 0}, {2, 0}, {1, 0}, {9, 9}, {3, 0}, {9, 10}, {4, 0}, {9, 11}, {5, 0}},
       false},
  };
  for (const Case &c : cases) {
    // The reset must come before the slots are set, since it also empties them.
    ResetRelay(&state);
    state.hostSocket = HOST;
    state.guestSocket = GUEST;
    // The move that completes a five is itself forwarded; the end of the game only affects what
    // comes after it.
    ASSERT_EQ(ADMIT_FORWARD, PlayInTurn(&state, c.points)) << c.what;
    EXPECT_EQ(c.ended, state.ended) << c.what;
  }
}

// After a five nothing changes the board until the host says the game is
// over: not the loser's move sent at once, nor a take-back, nor a game-over
// from anyone else. The host's word starts the next game, host first.
TEST_F(RelayRulesTest, AnEndedGameTakesNothingUntilTheHostStartsTheNext) {
  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  ASSERT_EQ(ADMIT_FORWARD,
            PlayInTurn(&state, {{0, 0}, {0, 14}, {1, 0}, {1, 14}, {2, 0}, {2, 14}, {3, 0}, {3, 14}, {4, 0}}));
  ASSERT_TRUE(state.ended);
  // Nine moves are on the board, so in a running game the guest's move and take-back, and the
  // host's request, would all be forwarded. They are dropped here only because the game has ended.
  const struct {
    const char *what;
    Socket from;
    int type, x, y;
  } refused[] = {
      {"the loser's move at once", GUEST, PKT_MOVE, 7, 7},
      {"the winner's move", HOST, PKT_MOVE, 8, 8},
      {"the loser takes back the five", GUEST, PKT_UNDO, 0, 0},
      {"the winner takes back", HOST, PKT_UNDO, 0, 0},
      {"the winner asks to take back the five", HOST, PKT_UNDO_REQUEST, 9, 0},
      {"game over from the guest", GUEST, PKT_GAME_OVER, 0, 0},
      {"game over from a watcher", WATCHER, PKT_GAME_OVER, 0, 0},
  };
  for (const auto &r : refused) {
    EXPECT_EQ(ADMIT_DROP, Send(&state, r.from, r.type, r.x, r.y)) << r.what;
    // Checked after every row, so that a packet which is dropped but still changes the state is
    // caught at the row that did it.
    EXPECT_EQ(9, state.moveCount) << r.what;
    EXPECT_TRUE(state.ended) << r.what;
  }
  // A host that leaves without its word never gives it: the next host to
  // come starts the next game.
  RelayState left = state;
  // This branch works on a copy, so the ended game in state is still there for the checks further
  // down.
  ReleaseRelaySlot(&left, HOST);
  NetPacket hello;
  MakeTextPacket(&hello, PKT_HOST_HELLO, "hello");
  // The false matters: a hello from a connection already admitted is dropped.
  EXPECT_EQ(ADMIT_FORWARD, AdmitPacket(&left, &hello, HOST2, false).action);
  EXPECT_EQ(0, left.moveCount);
  EXPECT_FALSE(left.ended);

  // Dropped here means not passed on to the others, not ignored: the same packet clears the board
  // and the ended flag.
  EXPECT_EQ(ADMIT_DROP, Send(&state, HOST, PKT_GAME_OVER));
  EXPECT_EQ(0, state.moveCount);
  EXPECT_FALSE(state.ended);
  EXPECT_EQ(ADMIT_DROP, Send(&state, GUEST, PKT_MOVE, 7, 7)) << "the host opens the next game";
  // (0, 0) held a stone in the last game, so accepting it shows that the points were cleared as
  // well as the count.
  EXPECT_EQ(ADMIT_FORWARD, Send(&state, HOST, PKT_MOVE, 0, 0)) << "on a board that is empty again";
  EXPECT_EQ(1, state.moveCount);
}

TEST_F(RelayRulesTest, HistoryCarriesTheMovesInPlayingOrder) {
  NetPacket packet;
  MakeHistoryPacket(&state, &packet);
  EXPECT_EQ(PKT_HISTORY, packet.type);
  EXPECT_EQ(0, packet.x);
  EXPECT_EQ(0, packet.y);

  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  // (0, 0) is a real move whose bytes are both zero, so the count, not a zero, marks the end of
  // the list. (6, 9) and (9, 6) would show up swapped coordinates.
  const int points[7][2] = {{7, 7}, {0, 0}, {14, 14}, {0, 14}, {14, 0}, {6, 9}, {9, 6}};
  for (int i = 0; i < 7; i++) {
    NetPacket move;
    MakeTextPacket(&move, PKT_MOVE, "");
    move.x = points[i][0];
    move.y = points[i][1];
    ASSERT_EQ(ADMIT_FORWARD, AdmitPacket(&state, &move, i % 2 ? GUEST : HOST, true).action) << i;
  }
  // Filling the packet with junk first proves that MakeHistoryPacket writes the zeros after the
  // last move itself.
  std::memset(&packet, 0x55, sizeof packet);
  MakeHistoryPacket(&state, &packet);
  EXPECT_EQ(7, packet.x);
  EXPECT_EQ(7, packet.y);
  for (int i = 0; i < 7; i++) {
    // Move i takes bytes 2i and 2i + 1: move 5, (6, 9), is in bytes 10 and 11. Seven moves fill
    // bytes 0 to 13, hence the start at 14 below.
    EXPECT_EQ(points[i][0], static_cast<BYTE>(packet.data[2 * i])) << i;
    EXPECT_EQ(points[i][1], static_cast<BYTE>(packet.data[2 * i + 1])) << i;
  }
  for (int i = 14; i < PACKET_DATA_SIZE; i++) ASSERT_EQ(0, packet.data[i]) << i;
}

// A whole board of legal moves without a five fills the history to 225
// and no further: the full board ends the game (a draw), and the next
// begins on the host's word. The history packet never claims more than it
// can carry.
TEST_F(RelayRulesTest, AFullBoardEndsTheGameAndTheHistoryThere) {
  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  std::vector<std::pair<int, int>> points = DrawnBoard();
  ASSERT_EQ(225u, points.size());
  std::pair<int, int> last = points.back();
  // Holding back the 225th point leaves 224 moves played, an even number, so the host is next and
  // the last point is its own.
  points.pop_back();
  ASSERT_EQ(ADMIT_FORWARD, PlayInTurn(&state, points));
  EXPECT_FALSE(state.ended) << "one point is still free";
  EXPECT_EQ(ADMIT_FORWARD, Send(&state, HOST, PKT_MOVE, last.first, last.second));
  EXPECT_EQ(225, state.moveCount);
  EXPECT_TRUE(state.ended);
  // With 225 moves it would be the guest's turn, so the turn is not what stops these moves.
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++) ASSERT_EQ(ADMIT_DROP, Send(&state, GUEST, PKT_MOVE, x, y));
  EXPECT_EQ(ADMIT_DROP, Send(&state, GUEST, PKT_UNDO));
  EXPECT_EQ(225, state.moveCount);

  RelayState overfull = state;
  // The count is forced on a copy, as play cannot reach it. Both count fields must then stop at
  // what the packet holds.
  overfull.moveCount = RELAY_MOVE_CAPACITY;  // more than any game reaches
  NetPacket history;
  MakeHistoryPacket(&overfull, &history);
  EXPECT_EQ(HISTORY_PACKET_ENTRIES, history.x);
  EXPECT_EQ(HISTORY_PACKET_ENTRIES, history.y);

  EXPECT_EQ(ADMIT_DROP, Send(&state, HOST, PKT_GAME_OVER));
  EXPECT_EQ(0, state.moveCount);
  EXPECT_FALSE(state.ended);
}

TEST_F(RelayRulesTest, AnEndedConnectionFreesItsSlot) {
  state.hostSocket = HOST;
  state.guestSocket = GUEST;
  // Releasing a connection that holds no slot changes nothing, so it can be done for any
  // connection that ends.
  ReleaseRelaySlot(&state, WATCHER);
  EXPECT_EQ(GUEST, state.guestSocket);
  ReleaseRelaySlot(&state, GUEST);
  EXPECT_EQ(NO_CONNECTION, state.guestSocket);
  EXPECT_EQ(HOST, state.hostSocket);
  ReleaseRelaySlot(&state, HOST);
  EXPECT_EQ(NO_CONNECTION, state.hostSocket);
}

// A guest or watcher that comes before the host (or after it left) is told
// that the game has no host yet; while a host is in, nobody is.
TEST_F(RelayRulesTest, JoinersBeforeTheHostAreToldItIsNotThereYet) {
  // The rows share one state, so their order counts: the second guest is refused because the first
  // holds the slot, and a refused joiner is not told about the host.
  const struct {
    const char *what;
    Socket from;
    int type;
    AdmitAction action;
    bool told;
  } steps[] = {
      {"guest before the host", GUEST, PKT_GUEST_HELLO, ADMIT_FORWARD, true},
      {"watcher before the host", WATCHER, PKT_WATCHER_HELLO, ADMIT_FORWARD, true},
      {"a second guest is refused", GUEST2, PKT_GUEST_HELLO, ADMIT_REFUSE, false},
      {"the host", HOST, PKT_HOST_HELLO, ADMIT_FORWARD, false},
      {"a watcher after the host", STRANGER, PKT_WATCHER_HELLO, ADMIT_FORWARD, false},
  };
  for (const auto &s : steps) {
    NetPacket packet;
    MakeTextPacket(&packet, s.type, "hello");
    // Each row is a new connection's first packet, hence false throughout.
    AdmitDecision d = AdmitPacket(&state, &packet, s.from, false);
    EXPECT_EQ(s.action, d.action) << s.what;
    EXPECT_EQ(s.told, d.noHostYet) << s.what;
  }
  ReleaseRelaySlot(&state, HOST);
  NetPacket packet;
  MakeTextPacket(&packet, PKT_WATCHER_HELLO, "hello");
  // HOST2 is just an unused number here and joins as a watcher. The notice depends on the host
  // slot being empty now, not on whether a host ever came.
  EXPECT_TRUE(AdmitPacket(&state, &packet, HOST2, false).noHostYet) << "a watcher after the host left";
}

// A take-back request goes out only from the player who made the last move,
// and changes nothing: the opponent agrees with a take-back of its own.
TEST_F(RelayRulesTest, OnlyTheLastMoverMayAskToTakeItBack) {
  const Socket N = NO_CONNECTION;
  // A request that is forwarded leaves the count as it was; only the opponent's PKT_UNDO in the
  // last row takes it from 2 to 1. After each move the right to ask passes to the player who made
  // it.
  const Step steps[] = {
      {"host hello", HOST, PKT_HOST_HELLO, 0, 0, ADMIT_FORWARD, false, 0, HOST, N},
      {"guest hello", GUEST, PKT_GUEST_HELLO, 0, 0, ADMIT_FORWARD, true, 0, HOST, GUEST},
      {"watcher hello", WATCHER, PKT_WATCHER_HELLO, 0, 0, ADMIT_FORWARD, true, 0, HOST, GUEST},
      {"no move to take back", HOST, PKT_UNDO_REQUEST, 0, 0, ADMIT_DROP, false, 0, HOST, GUEST},
      {"host moves", HOST, PKT_MOVE, 7, 7, ADMIT_FORWARD, false, 1, HOST, GUEST},
      {"host asks for its own move", HOST, PKT_UNDO_REQUEST, 1, 0, ADMIT_FORWARD, false, 1, HOST, GUEST},
      {"the guest made no move to ask for", GUEST, PKT_UNDO_REQUEST, 1, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"a watcher cannot ask", WATCHER, PKT_UNDO_REQUEST, 1, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"a stranger cannot ask", STRANGER, PKT_UNDO_REQUEST, 1, 0, ADMIT_DROP, false, 1, HOST, GUEST},
      {"guest moves", GUEST, PKT_MOVE, 8, 8, ADMIT_FORWARD, false, 2, HOST, GUEST},
      {"now the host cannot ask", HOST, PKT_UNDO_REQUEST, 2, 0, ADMIT_DROP, false, 2, HOST, GUEST},
      {"the guest asks for its move", GUEST, PKT_UNDO_REQUEST, 2, 0, ADMIT_FORWARD, false, 2, HOST, GUEST},
      {"the host agrees", HOST, PKT_UNDO, 0, 0, ADMIT_FORWARD, false, 1, HOST, GUEST},
  };
  Run(steps, sizeof steps / sizeof steps[0]);
}

}  // namespace
