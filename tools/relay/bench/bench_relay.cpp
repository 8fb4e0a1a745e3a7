// The relay side of the fan-out bench: one endpoint in relay mode, kept
// apart from the bench's POSIX sockets (the two socket APIs share names).
#include "net/relay.h"
#include "net/relay_probe.h"

namespace {
Relay *relay = nullptr;
}

int BenchStartRelay() {
  relay = new Relay;
  if (!relay->Listen(0)) return 0;
  return relay->ListeningPort();
}

int BenchRelayPeers() { return RelayProbe(*relay).PeerCount(); }

void BenchStopRelay() {
  relay->Close();
  delete relay;
  relay = nullptr;
}
