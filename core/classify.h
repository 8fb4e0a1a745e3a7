// Rates one empty point for one colour: what a stone of that colour there
// would build. Lower is stronger. The computer asks this twice per point,
// once for its own colour (what it builds) and once for the opponent's
// (what it must stop).
#pragma once

#include "platform.h"

// Diagrams show one line through the point: * the stone that would be
// placed, o stones of the colour rated, x the opponent or the edge, . empty.
enum ThreatClass {
  THREAT_FIVE = 0,                      // oo*oo        five or more
  THREAT_OPEN_FOUR = 1,                 // .oo*o.       four, both ends free
  THREAT_DOUBLE_FOUR = 2,               // xooo*. + four in a second line (split fours count)
  THREAT_FOUR_THREE = 3,                // xooo*. + .o*o. open three (split threes count)
  THREAT_DOUBLE_THREE = 4,              // .oo*. + .o*o. in a second line (split threes count)
  THREAT_FOUR_OPEN_TWO = 5,             // xooo*. + .o*. in a second line
  THREAT_FOUR_CLOSED_THREE = 6,         // xooo*. + xoo*. in a second line
  THREAT_FOUR_OPEN_ONE = 7,             // xooo*. + .*. in a second line
  THREAT_FOUR_CLOSED_TWO = 8,           // xooo*. + xo*. in a second line
  THREAT_FOUR = 9,                      // xooo*.       four, one end free
  THREAT_OPEN_THREE_OPEN_TWO = 10,      // .oo*. + .o*. in a second line
  THREAT_OPEN_THREE_CLOSED_THREE = 11,  // .oo*. + xoo*. in a second line
  THREAT_OPEN_THREE_OPEN_ONE = 12,      // .oo*. + .*. in a second line
  THREAT_OPEN_THREE_CLOSED_TWO = 13,    // .oo*. + xo*. in a second line
  THREAT_OPEN_THREE = 14,               // .oo*.        three, both ends free
  THREAT_SQUARE_CORNER = 15,            // o.*  over  .o.  over  o.. : * joins a square's diagonal
  THREAT_OPEN_TWO = 16,                 // .o*.         two, both ends free
  THREAT_CLOSED_THREE = 17,             // xoo*.        three, one end free
  THREAT_CLOSED_TWO = 18,               // xo*.         two, one end free
  THREAT_OPEN_ONE = 19,                 // .*.          a single stone, both ends free
  THREAT_NONE = 20,                     // x*x          nothing
};

// (x, y) must be an empty point of the board; colour is 1 or 2. Reads the
// board only, never the point's own cell, and nothing off the board.
int ClassifyPoint(const BYTE *board, int x, int y, int colour);
