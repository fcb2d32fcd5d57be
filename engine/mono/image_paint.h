// Images in the monochrome engine: every image is halftoned on the host,
// device row by device row, into one-bit rows (two planes in two-plane mode)
// by sampling the source at each device pixel and inking its grey against
// the threshold matrix; each band's rows become one image-plane command. A
// one-bit image with a transparent background is not halftoned: its own bits
// go out, painted by the printer with the image tile of its fore grey.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvmono {

// The converters' families, walks and coordinate forms.
enum class ImageFamily : uint8_t { kGrey, kIndex4, kIndex8, kBit };
enum class ImageWalk : uint8_t { kGeneral, kUpright, kTurned };

// What the converters read: the source, the device-to-source transform
// (xStepX, yStepX, xStepY, yStepY in 16.16; xOrigin, yOrigin in 28.4), the
// greys, and the threshold matrix (cellBytes 1, or 3 in two planes).
struct ImageSource {
  ImmdImageRecord image{};
  int32_t t[6]{};
  bool coarse = false;          // 28.4 positions (a side above 32,767)
  const uint8_t* palette = nullptr;  // formats 4 and 8
  int32_t paletteSize = 0;
  const uint8_t* greyTable = nullptr;
  uint8_t fore = 0, back = 255;  // one-bit opaque images, mapped
  const uint8_t* cells = nullptr;
  int32_t matrixWidth = 0, matrixHeight = 0;  // bytes across, rows
  int32_t cellBytes = 1;
};

// Converts n device pixels from device pixel (x0, y) into one-bit rows:
// high (one plane: the only plane; two planes: bit 1 of the ink level) and
// low (two planes: bit 0), both zeroed by the caller, MSB first. index: the
// walk's source index table (kUpright: columns; kTurned: row byte offsets),
// built from the same position.
using RowConverter = void (*)(const ImageSource& s, uint8_t* high, uint8_t* low, int32_t n, int32_t x0, int32_t y,
                              int32_t sx, int32_t sy, const int32_t* index);
RowConverter imageRowConverter(ImageFamily f, bool twoPlanes, bool coarse, ImageWalk w);
// The walk's table of n entries from the position (sx, sy).
void sourceIndexTable(const ImageSource& s, ImageWalk w, int32_t n, int32_t sx, int32_t sy, int32_t* out);
// The source position of device pixel (x, y) in the source's form.
void imageStart(const ImageSource& s, int32_t x, int32_t y, int32_t* sx, int32_t* sy);
// The walk of a transform: upright, an exact quarter turn, or general.
ImageWalk walkOf(const int32_t t[6]);

// Row bytes of an image plane over x0..x1: whole 32-bit words.
inline int32_t imagePlaneRowBytes(int32_t x0, int32_t x1) { return (x1 - x0 + 32) / 32 * 4; }

ImmdStatus MonoSetImageTable(uint16_t type, const uint32_t* entries, ImmdEngine* e);
// Draws the image into the user box (x, y, w, h). The pixels (and a 16- or
// 256-entry image table) are taken over unless the image is refused (0xFF02);
// the drawing's failure is returned.
ImmdStatus MonoPutImage(ImmdImageRecord* image, int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine* e);

}  // namespace zvmono
