// Grey levels through the threshold matrix: halftone tiles of one grey (one
// plane, or two planes of four ink levels), anchored to the page and as wide
// as a whole number of 32-bit words and of matrix widths.
#pragma once

#include <cstdint>

#include "engine/core/heap.h"
#include "engine/mono/resource_cache.h"

namespace zvmono {

// width in bytes (in two-plane mode three bytes a cell), height, and the
// threshold bytes row by row.
struct ThresholdMatrix {
  uint16_t width;
  uint16_t height;
  const uint8_t* cells;
};

// Ink rule of one plane: grey 0 always inks, 255 never, else threshold >= grey.
inline bool inks(uint8_t grey, uint8_t threshold) { return grey == 0 || (grey != 255 && threshold >= grey); }
// Ink level 0..3 of a two-plane cell (three thresholds): how many of them
// reach the grey; grey 0 gives 3 and 255 gives 0.
int inkLevel(uint8_t grey, const uint8_t* cell);

// Tile class of a brush: every bit ink, no bit ink, or mixed.
enum : uint32_t { kTileAllInk = 0, kTileNoInk = 1, kTileMixed = 2 };

uint32_t lcm32(uint32_t a, uint32_t b);

// New tile record and buffers (engine heap) of kind 255; null without memory.
TileBitmap* makeGreyTile(immd::Heap& heap, uint8_t grey, const ThresholdMatrix& m);
// Two planes: bits holds bit 0 of each pixel's level, bits2 bit 1.
TileBitmap2* makeGreyTile2(immd::Heap& heap, uint8_t grey, const ThresholdMatrix& m);

// An 8-bit grey pattern (one byte a pixel, rows of rowBytes) read through the
// grey table (may be null).
struct GreyPattern {
  const uint8_t* pixels;
  int32_t width, height, rowBytes;
};

// The size of a pattern's halftone tile: lcm(cells across, pattern width,
// 32) bits by lcm(matrix height, pattern height) rows; false when it does
// not fit 32 bits.
bool patternTileSize(const GreyPattern& p, const ThresholdMatrix& m, int32_t cellsAcross, int64_t* widthBits,
                     int64_t* rows);
// Kind 8 tiles of a grey pattern through the matrix: the ink rule per pixel
// with the pattern repeated across and down. Null without memory.
TileBitmap* makePatternTile(immd::Heap& heap, const GreyPattern& p, const ThresholdMatrix& m, const uint8_t* table);
TileBitmap2* makePatternTile2(immd::Heap& heap, const GreyPattern& p, const ThresholdMatrix& m,
                              const uint8_t* table);
// Kind 0: fg where the mask has a 1 bit, bg elsewhere, word by word; the
// result is lcm of the mask's and fg's row bytes wide and of their rows tall
// (bg is read at fg's word index: both are tiles of one matrix).
TileBitmap* mergeTiles(immd::Heap& heap, const TileBitmap& fg, const TileBitmap& bg, const TileBitmap& mask);
TileBitmap2* mergeTiles2(immd::Heap& heap, const TileBitmap2& fg, const TileBitmap2& bg, const TileBitmap& mask);
// Tile class (kTileAllInk, kTileNoInk, kTileMixed) of bytes.
uint32_t classifyTile(const uint8_t* bits, size_t bytes);

void freeTile(immd::Heap& heap, TileBitmap* t);
void freeTile(immd::Heap& heap, TileBitmap2* t);

}  // namespace zvmono
