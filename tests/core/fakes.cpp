/*
 * Replaces the panel and network functions with ones that log each call in globals, which pile up
 * until Reset() clears them; the panel calls report success.
 */
#include "fakes.h"

#include "net/net_game.h"
#include "ui/panel.h"

namespace fakes {
std::vector<std::string> panelTexts;
std::vector<std::pair<int, int>> sentMoves;
int sentUndos = 0;
int sentGameOvers = 0;
int networkStarts = 0;
void Reset() {
  panelTexts.clear();
  sentMoves.clear();
  sentUndos = sentGameOvers = networkStarts = 0;
}
}  // namespace fakes

bool ShowPanel(const char *text) {
  // A null text is logged as an empty string, because a std::string cannot be built from null.
  fakes::panelTexts.push_back(text ? text : "");
  return true;
}
bool HidePanel() { return true; }
void NetworkStartGame() { ++fakes::networkStarts; }
void NetworkSendMove(int x, int y) { fakes::sentMoves.emplace_back(x, y); }
void NetworkSendUndo() { ++fakes::sentUndos; }
void NetworkSendGameOver() { ++fakes::sentGameOvers; }
