// The relay side of the fan-out bench: one endpoint in relay mode, kept
// apart from the bench's POSIX sockets (the two socket APIs share names).
#include "net/net_comm.h"

namespace {
NetComm *relay = nullptr;
}

int BenchStartRelay() {
  relay = new NetComm(nullptr);
  if (!relay->Listen(0)) return 0;
  return relay->ListeningPort();
}

int BenchRelayPeers() { return relay->PeerCount(); }

void BenchStopRelay() {
  relay->Close();
  delete relay;
  relay = nullptr;
}
