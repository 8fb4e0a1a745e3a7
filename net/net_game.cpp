// Network game control. Until the endpoints exist a network game cannot be
// started: network mode stays unconnected and sends nothing.
#include "net/net_game.h"

#include "ui/game_state.h"

void NetworkStartGame() { myTurn = netRole == ROLE_HOST ? 1 : 0; }
void NetworkSendMove(int, int) {}
void NetworkSendUndo() {}
void NetworkSendGameOver() {}
void LeaveNetworkGame() { netConnected = 0; }
void OnNetPacket(NetPacket *, int) {}
void ApplyNetPacket(const NetPacket *, int) {}
