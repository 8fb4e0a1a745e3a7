// The "EDIT" control (placeholder while the full control is written).
#include "layer.h"

namespace layer {
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace layer
