// The status plaque above the menu on the board screen: how the game is
// played (the mode, and the computer's strength or the network role), the
// stone and the name of whoever is to move, and the move number. Its words
// are labels on the plaque; the stone is painted with the board.
#pragma once

#include <string>

#include "platform.h"

struct StatusText {
  std::string mode;  // 人机对战 · 大师
  std::string who;   // 你, 电脑思考中…, 对手, 等待主机…, 正在连接 …
  std::string move;  // 第 N 手
  int stone = 0;     // the stone picture beside who, 1..16; 0 none
};

// What the plaque says about the game as it stands.
StatusText DescribeStatus();
// The plaque, its stone and its words, on the board screen; on the others
// the words are put away. Called by every paint: a change of what it says
// marks the plaque for the next paint when this one does not reach it.
void PaintStatus(HDC frame);
