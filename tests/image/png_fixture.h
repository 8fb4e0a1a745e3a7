// Small PNG files made by the tests themselves with libpng's writer, and a
// resource table that serves them to the decoder under any name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngLayout {
  int width = 1;
  int height = 1;
  int bitDepth = 8;
  int colourType = 2;  // PNG_COLOR_TYPE_RGB
  bool interlaced = false;
  std::vector<uint8_t> palette;       // RGB triples, for colour type 3
  std::vector<uint8_t> transparency;  // tRNS: alpha per palette entry
  bool hasTransparentColour = false;  // tRNS for grey or RGB
  uint16_t transparentColour[3] = {0, 0, 0};
  bool hasBackground = false;          // bKGD
  uint16_t background[3] = {0, 0, 0};  // grey in [0], or RGB, or index in [0]
  double gamma = 0;                    // gAMA when non-zero
  // Packed rows exactly as libpng takes them (height rows of rowbytes).
  std::vector<uint8_t> rows;
};

std::vector<uint8_t> WritePng(const PngLayout &layout);
// Row bytes for the layout's width, depth and colour type.
size_t RowBytes(const PngLayout &layout);

// The test program's resources: every name added here is a "PNG" resource.
void SetPngResource(const std::string &name, const std::vector<uint8_t> &bytes);
void ClearPngResources();
