// Stand-ins for the panel and the network steps, so the game core can be
// tested without a window or a network. They record what the core asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fakes {
extern std::vector<std::string> panelTexts;
extern std::vector<std::pair<int, int>> sentMoves;
extern int sentUndos;
extern int sentGameOvers;
extern int networkStarts;
void Reset();
}  // namespace fakes
