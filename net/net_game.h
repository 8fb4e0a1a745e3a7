// The network steps of the game's own operations: starting or joining a
// network game, and turning a press, a take-back or the end of a game into
// a packet for the relay. The board changes only when the relay's copy of a
// move comes back.
#pragma once

// NewGame's network step: in network mode, start or join a game when none
// is running, then give the turn to the host.
void NetworkStartGame();
// OnBoardClick's network step: the player whose turn it is asks for (x, y).
void NetworkSendMove(int x, int y);
// RequestUndo's network step: the player whose turn it is asks to take back
// the opponent's last move.
void NetworkSendUndo();
// CheckGameOver's network step: the host tells the relay the game has ended.
void NetworkSendGameOver();

struct NetPacket;

// Leaves the running network game: sends the leave notice and stops the
// endpoints. Only in network mode while connected.
void LeaveNetworkGame();
// The client endpoint's packet handler, called on the reader thread: hands
// the packet to the main window (WM_NET_PACKET) and waits until it is applied.
void OnNetPacket(NetPacket *packet, int length);
// Applies one packet from the relay; runs on the UI thread only.
void ApplyNetPacket(const NetPacket *packet, int length);
