/*
 * Encodes small PNG images in memory through libpng's writer and keeps the bytes in a map by
 * resource name. Each change to the map rebuilds a flat list of entries and the table over it,
 * which LinuxResources returns by reference. The entries borrow the map's names and bytes, so the
 * map must outlive any use of the table.
 */
#include "png_fixture.h"

#include <map>
#include <stdexcept>

#include <png.h>

#include "platform.h"

namespace {

// libpng hands over the encoded file piece by piece; the io pointer is WritePng's output vector.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette
  }
}

std::map<std::string, std::vector<uint8_t>> resources;
std::vector<LinuxResource> entries;
LinuxResourceTable table = {nullptr, 0};

// Runs after every change, because replacing a picture's bytes can move the storage that its entry
// points to.
void Rebuild() {
  entries.clear();
  for (auto &[name, bytes] : resources)
    entries.push_back({"PNG", name.c_str(), 2052, bytes.data(), static_cast<DWORD>(bytes.size())});
  // Set last, since push_back may have moved the entries while the list grew.
  table = {entries.data(), entries.size()};
}

}  // namespace

// Rounds up to whole bytes: 5 pixels of 1-bit grey are 5 bits, so (5 + 7) / 8 = 1 byte.
size_t RowBytes(const PngLayout &layout) {
  size_t bits = static_cast<size_t>(layout.width) * layout.bitDepth * Channels(layout.colourType);
  return (bits + 7) / 8;
}

std::vector<uint8_t> WritePng(const PngLayout &layout) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where it becomes an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write the PNG fixture");
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Takes whole triples only: 7 bytes give two colours and the last byte is dropped.
  for (size_t i = 0; i + 2 < layout.palette.size(); i += 3)
    palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_color_16 colour = {};
  // Palette alphas take precedence over a single transparent colour.
  if (!layout.transparency.empty()) {
    png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()),
                 nullptr);
  } else if (layout.hasTransparentColour) {
    colour.gray = layout.transparentColour[0];
    colour.red = layout.transparentColour[0];
    colour.green = layout.transparentColour[1];
    colour.blue = layout.transparentColour[2];
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_color_16 back = {};
  if (layout.hasBackground) {
    back.index = static_cast<png_byte>(layout.background[0]);
    back.gray = layout.background[0];
    back.red = layout.background[0];
    back.green = layout.background[1];
    back.blue = layout.background[2];
    png_set_bKGD(png, info, &back);
  }
  if (layout.gamma > 0) png_set_gAMA(png, info, layout.gamma);
  // Writes the chunks set above, so they must all be set before this call.
  png_write_info(png, info);
  size_t rowBytes = RowBytes(layout);
  // The row pointers below rely on this exact size.
  if (layout.rows.size() != rowBytes * layout.height)
    throw std::runtime_error("fixture rows of the wrong size");
  std::vector<png_bytep> rows(layout.height);
  for (int y = 0; y < layout.height; ++y) rows[y] = const_cast<png_bytep>(layout.rows.data() + y * rowBytes);
  // Makes all the Adam7 passes itself when the layout is interlaced.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void SetPngResource(const std::string &name, const std::vector<uint8_t> &bytes) {
  resources[name] = bytes;
  Rebuild();
}

void ClearPngResources() {
  resources.clear();
  Rebuild();
}

// Replaces the platform's empty default: this program's resources are the
// fixtures above.
const LinuxResourceTable &LinuxResources() { return table; }
