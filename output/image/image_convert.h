// The part of an image record's bitmap that the record draws, converted into
// one of the engine's image formats: 1, 4 and 8 bits a pixel with an image
// table, 255 (eight-bit grey) or 24 (four bytes a pixel). Run-length encoded
// bitmaps are decoded first. The source rectangle is clipped to the bitmap.
#pragma once

#include <cstdint>

#include "output/image/dib.h"

namespace zv::out {

// What differs between the players.
struct ImageOptions {
  bool colourPage = true;      // 24-bit pixels stay colour (else their first byte, grey)
  bool greyTable = false;      // image tables carry the palette's byte 2 in all three bytes
  bool accept24 = true;        // formats 5 and 6 accepted at all
  bool always24Colour = false; // formats 5 and 6 colour whatever the page
};

struct EngineImage {
  uint8_t* block = nullptr;  // std::malloc'ed; the engine takes it over
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  uint8_t format = 0;
  uint16_t tableType = 0;  // 0 none, or 2, 16, 256 entries
  uint32_t table[256] = {};
};

enum class ImageResult { kOk, kEmpty, kRefused, kNoMemory };

// Converts the rectangle {x0, y0, x1, y1} (right and bottom exclusive) of a
// checked bitmap. kEmpty when nothing of the rectangle lies on the bitmap;
// kRefused for a format the player does not take.
ImageResult ConvertImage(const DibView& dib, const int32_t rect[4], const ImageOptions& options, EngineImage& out);

// The image table of a palette: `entries` (2, 16 or 256) four-byte entries,
// at most that many palette entries taken, the rest 0.
void MakeImageTable(const uint8_t* palette, uint32_t paletteBytes, uint32_t entries, bool grey, uint32_t* table);

}  // namespace zv::out
