// The chat line that Enter in the panel sends: "HH:MM:SS  host : text".
#pragma once

#include <cstddef>

// Room for a chat line with its NUL; the packet's text field holds more.
constexpr size_t CHAT_LINE_SIZE = 300;

// Writes "time  host : text" into line (size bytes, NUL included). A line
// that would not fit is cut at a character boundary of GBK, never inside a
// two-byte character; a lead byte whose second byte is missing or invalid
// is left out. Reads host and text only up to their NUL or maxInput bytes.
void ComposeChatLine(char *line, size_t size, const char *time, const char *host, const char *text,
                     size_t maxInput);
