// Pictures and the files that carry them: BMP files (1, 4, 8, 24 and 32 bits,
// uncompressed or 4-bit run-length encoded), icon files, paper textures and
// the version resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvresgen/bytes.h"

namespace zvresgen {

// A picture as drawn: one 0xAARRGGBB value per pixel (not premultiplied),
// top row first. Alpha is 0 or 255: drawn or not.
struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  bool drawn(int x, int y) const { return (at(x, y) >> 24) != 0; }
};

// The palettes of the stored depths.
const std::vector<uint32_t>& Palette(int bpp);  // 0x00RRGGBB entries

struct DibOptions {
  int bpp = 24;
  bool rle4 = false;          // 4-bit only: BI_RLE4 with colour count 0
  uint32_t background = 0;    // colour of the pixels not drawn (not for 32 bits)
  size_t spare = 0;           // zero bytes behind the pixels
};

// The DIB (BITMAPINFOHEADER, colour table, bits) of the picture.
Bytes Dib(const Image& im, const DibOptions& o);
// The same with a BMP file header.
Bytes BmpFile(const Image& im, const DibOptions& o);
// The 1-bit mask of a picture: black where drawn, white elsewhere.
Image MaskOf(const Image& im);
// An icon file with one image of the depth: the colour bits (black where not
// drawn) and the AND mask (1 where not drawn).
Bytes IcoFile(const Image& im, int bpp);

// BI_RLE4 bits of 4-bit palette indices (rows bottom-up, as stored).
Bytes EncodeRle4(const std::vector<uint8_t>& indices, int w, int h);

// A paper texture: an 8-bit grey BMP file of grey noise from a fixed seed.
Bytes Texture(int size, int mean, uint32_t seed);

// A standard version resource naming the module.
Bytes VersionResource(const std::string& fileName, const std::string& description);

}  // namespace zvresgen
