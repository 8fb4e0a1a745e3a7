// libFuzzer target: arbitrary bytes served as a "PNG" resource, through
// the whole decoder (temporary file, libpng, recovery from its errors), the
// DIB builder, and the decode straight into a DIB. Any crash, leak or sanitizer report is a finding.
//
// Pictures whose header asks for more than 64 MB of pixels are skipped
// before decoding: the decoder would only try to allocate that much and
// fail cleanly, but the fuzzer's allocation cap would report it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/png_resource.h"

namespace {

LinuxResource entry = {"PNG", "Fuzz", 2052, nullptr, 0};
LinuxResourceTable table = {&entry, 1};

uint32_t BigEndian(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

const LinuxResourceTable &LinuxResources() { return table; }

// The decoder reports failures in message boxes and shows the wait cursor;
// here neither is shown.
int WINAPI MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }
HCURSOR WINAPI SetCursor(HCURSOR) { return nullptr; }
int WINAPI ShowCursor(BOOL) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    uint64_t pixels = static_cast<uint64_t>(BigEndian(data + 16)) * BigEndian(data + 20);
    if (pixels > 16 * 1024 * 1024) return 0;
  }
  entry.data = data;
  entry.size = static_cast<DWORD>(size);
  BYTE *image = nullptr;
  int width = 0, height = 0, channels = 0;
  if (PngLoadResource("Fuzz", &image, &width, &height, &channels)) {
    if (!image || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) std::abort();
    BYTE *dib = nullptr;
    BYTE *pixelRows = nullptr;
    if (BuildDib(nullptr, &dib, &pixelRows, width, height, image, width, height, channels) != 1) std::abort();
    std::free(dib);
  } else if (image) {
    std::abort();  // a failed decode must leave no image
  }
  std::free(image);
  // Start-up's way: straight into a DIB.
  BYTE *dib = nullptr;
  int result = PngLoadDib("Fuzz", &dib, &width, &height);
  if ((result == PNG_DRAWN) != (dib != nullptr)) std::abort();  // the block stays the thread's
  return 0;
}
