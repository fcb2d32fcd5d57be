// Screens and tint blocks of the monochrome engine: a one-bit two-colour
// pattern or an 8-bit grey pattern installed as the brush of the current
// graphics state, turned to the matrix, widened to whole words, anchored to
// the page (or, for a tint block, to a point of it), made into a halftone
// tile where it is grey, and kept in the resource cache.
//
// The screen rides in the core's graphics state, so that push and pop carry
// it: `tile` holds the cached bits (data), width in bits, rows, row bytes
// and kind (format: 0 none, 1 one-bit, 8 grey), `tileColorClass` the screen
// class and `patternMode` the opaque flag. The cache owns the bits.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/immd_api.h"
#include "engine/mono/resource_cache.h"

namespace zvmono {

// A screen as the caller gives it: format 1 (rows of (width + 7) / 8 bytes,
// most significant bit first) or 8 (rows of width bytes), read packed.
struct ScreenPattern {
  const uint8_t* pixels;
  int32_t width, height, rowBytes;
  uint8_t format;
};

// Limits of a pattern definition: 255 words across, 16-bit rows.
constexpr int32_t kMaxScreenWidthBits = 255 * 32;
constexpr int32_t kMaxScreenRows = 0xFFFF;

// The shifts that put a tile's origin on the page corner the matrix starts
// from, less offset pixels, reduced into 0..width-1 and 0..rows-1.
void screenPlacement(const immd::MatrixBlock& m, int32_t width, int32_t rows, int32_t pageWidth, int32_t pageHeight,
                     int32_t offset, int32_t* sx, int32_t* sy);
// Moves pixel (i, j) of a tile (1 or 8 bits a pixel) to ((i + sx) mod width,
// (j + sy) mod rows). false (tile unchanged) without memory.
bool shiftTile(immd::Heap& heap, uint8_t* bits, int32_t width, int32_t rows, int32_t rowBytes, int32_t bitsPerPixel,
               int32_t sx, int32_t sy);
// A one-bit pattern of W x H pixels (packed rows) repeated across to
// lcm(W, 32) bits: a kind-1 tile, null without memory.
TileBitmap* widenScreen(immd::Heap& heap, const uint8_t* rows, int32_t width, int32_t height);
// Keeps only the words of each row that cover the page.
void narrowPatternTile(immd::Heap& heap, TileBitmap* t, int32_t pageWidth);

// mode 1: the page phase (IMMDSetScreen), 0: the tint origin.
ImmdStatus setScreenPattern(ImmdEngine* e, const ScreenPattern* p, int16_t opaque, int32_t mode);
ImmdStatus MonoSetScreen(const ImmdImageRecord* p, int16_t opaque, ImmdEngine* e);
ImmdStatus MonoSetTintBlock(const ImmdTintBitmap* p, int32_t x, int32_t y, int32_t opaque, ImmdEngine* e);

// The screen of a state while its bits are still in the cache (a resource
// overflow empties the cache under older states); kind 0 otherwise.
struct ScreenRef {
  uint8_t kind = 0;
  TileBitmap tile{};      // first plane
  uint8_t* bits2 = nullptr;  // plane mode 1: the grey screen's second plane
  uint16_t id = kNoResourceId;
};
ScreenRef currentScreen(ImmdEngine* e, const immd::ImmdGState& g);

}  // namespace zvmono
