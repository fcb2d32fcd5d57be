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

uint32_t lcm32(uint32_t a, uint32_t b);

// New tile record and buffers (engine heap) of kind 255; null without memory.
TileBitmap* makeGreyTile(immd::Heap& heap, uint8_t grey, const ThresholdMatrix& m);
// Two planes: bits holds bit 0 of each pixel's level, bits2 bit 1.
TileBitmap2* makeGreyTile2(immd::Heap& heap, uint8_t grey, const ThresholdMatrix& m);

void freeTile(immd::Heap& heap, TileBitmap* t);
void freeTile(immd::Heap& heap, TileBitmap2* t);

}  // namespace zvmono
