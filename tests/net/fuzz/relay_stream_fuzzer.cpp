// libFuzzer target: byte streams from up to four connections through the
// relay's framing and admission rules. The input is a run of chunks, each
// one byte naming the connection (its top bit ends that connection
// instead), one byte of length, then that many bytes of its stream.
//
// Checked after every packet: the history never passes a full board, the
// relay's board is exactly the replay of its moves, the slots hold only
// admitted connections and never the same one twice, and a history packet
// says what it carries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "net/packet.h"
#include "net/relay_rules.h"

namespace {

constexpr int CONNECTIONS = 4;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckState(const RelayState &state, const bool *admitted, const bool *gone) {
  Check(state.moveCount >= 0 && state.moveCount <= NET_BOARD_SIZE * NET_BOARD_SIZE);
  BYTE board[NET_BOARD_SIZE * NET_BOARD_SIZE] = {};
  for (int i = 0; i < state.moveCount; i++) {
    int x = state.moves[i][0], y = state.moves[i][1];
    Check(x < NET_BOARD_SIZE && y < NET_BOARD_SIZE);
    Check(board[y * NET_BOARD_SIZE + x] == 0);
    board[y * NET_BOARD_SIZE + x] = static_cast<BYTE>(i % 2 + 1);
  }
  Check(std::memcmp(board, state.board, sizeof board) == 0);
  for (Socket slot : {state.hostSocket, state.guestSocket}) {
    if (slot == NO_CONNECTION) continue;
    Check(slot >= 1 && slot <= CONNECTIONS && admitted[slot - 1] && !gone[slot - 1]);
  }
  Check(state.hostSocket == NO_CONNECTION || state.hostSocket != state.guestSocket);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RelayState state;
  ResetRelay(&state);
  PacketAssembler assemblers[CONNECTIONS];
  bool admitted[CONNECTIONS] = {};
  bool gone[CONNECTIONS] = {};
  size_t at = 0;
  while (at + 2 <= size) {
    int which = data[at] & (CONNECTIONS - 1);
    bool ends = (data[at] & 0x80) != 0;
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    Socket connection = static_cast<Socket>(which + 1);
    if (ends) {
      ReleaseRelaySlot(&state, connection);
      gone[which] = true;
    }
    const BYTE *bytes = data + at;
    at += length;
    if (gone[which]) continue;
    size_t used = 0;
    while (used < length && !gone[which]) {
      used += static_cast<size_t>(assemblers[which].Feed(bytes + used, static_cast<int>(length - used)));
      NetPacket packet;
      while (!gone[which] && assemblers[which].Next(&packet)) {
        AdmitDecision decision = AdmitPacket(&state, &packet, connection, admitted[which]);
        if (decision.action == ADMIT_REFUSE) {
          Check(!admitted[which]);
          gone[which] = true;
        }
        if (decision.admitted) admitted[which] = true;
        if (decision.sendHistory) {
          NetPacket history;
          MakeHistoryPacket(&state, &history);
          Check(history.type == PKT_HISTORY && history.x == history.y);
          Check(history.x == state.moveCount && history.x <= HISTORY_PACKET_ENTRIES);
        }
        CheckState(state, admitted, gone);
      }
    }
  }
  return 0;
}
