// The message panel that slides up from the bottom edge of the board screen.
#pragma once

#include "platform.h"

// Shows a text (or, with null, the text already there). False when the
// board screen is not showing: the text is then dropped.
bool ShowPanel(const char *text);
// Slides the panel away, if it is shown.
bool HidePanel();
