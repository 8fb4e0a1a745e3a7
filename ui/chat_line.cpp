#include "ui/chat_line.h"

#include "platform.h"

namespace {

// The program's texts are GBK (code page 936) whatever the system's own.
bool IsGbkLead(unsigned char c) { return IsDBCSLeadByteEx(936, c); }
bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Appends whole characters of src (up to its NUL or maxInput bytes) while
// they fit before the terminating NUL; false once something was cut.
bool Append(char *line, size_t size, size_t &used, const char *src, size_t maxInput) {
  size_t i = 0;
  while (i < maxInput && src[i] != '\0') {
    size_t n = 1;
    if (IsGbkLead(static_cast<unsigned char>(src[i]))) {
      if (i + 1 >= maxInput || !IsGbkTrail(static_cast<unsigned char>(src[i + 1]))) {
        ++i;  // half a character: never sent
        continue;
      }
      n = 2;
    }
    if (used + n > size - 1) return false;
    for (size_t k = 0; k < n; ++k) line[used++] = src[i + k];
    i += n;
  }
  return true;
}

}  // namespace

void ComposeChatLine(char *line, size_t size, const char *time, const char *host, const char *text,
                     size_t maxInput) {
  if (size == 0) return;
  size_t used = 0;
  const char *const parts[] = {time, "  ", host, " : ", text};
  for (const char *part : parts)
    if (!Append(line, size, used, part, maxInput)) break;
  line[used] = '\0';
}
