// Raster data placed on the page through the analyser's engine build:
// one-bit bitmaps at a point (copied one to one under a rectangular clip,
// through the scan converter as a placed mask otherwise) and images
// stretched into a box, sampled through the inverse of their device matrix
// while the scan converter covers their outline.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zv::analyser {

class AnalyserEngine;

// A source: rows of `rowLength` bytes (depths 1, 4 and 8) or of `width`
// 32-bit words (depth 24). The caller keeps the data.
struct ImmdImage {
  const uint8_t* data = nullptr;
  int32_t width = 0, height = 0;
  int32_t rowLength = 0;
  uint8_t depth = 0;
  // Depth 24 given as packed rows of width x 3 bytes (blue first when
  // packedBgr, else red first) in place of words: pixels copied one to one
  // are taken from them at once, and the words (ConvertPixels) are made
  // only when a block needs more than a copy.
  const uint8_t* packed = nullptr;
  bool packedBgr = false;
};

// An image-to-device matrix: (a u + c v + tx, b u + d v + ty).
struct PlacementMatrix {
  float a, b, c, d, tx, ty;
};

// The bitmap `b` (depth 1) with its first pixel at user point (x, y), its 1
// bits in the image colour of the paint state in force.
void PutBitmapAt(AnalyserEngine& ae, const ImmdImage& b, int32_t x, int32_t y);

// The image stretched over the box of w x h units at (x, y): 0, 0xFF01, or
// 0xFF02 for a source without pixels, a depth other than 1, 4, 8 and 24 or a
// box without area.
uint16_t PutImageInBox(AnalyserEngine& ae, const ImmdImage& img, int32_t x, int32_t y, int32_t w, int32_t h);

// The device matrix of an image matrix `A` under the current matrix, and
// the box's extents it covers (for the box test and the tests).
PlacementMatrix DeviceMatrix(const immd::MatrixBlock& m, const PlacementMatrix& A, float* w, float* h);

uint16_t PlaceScaledImage(AnalyserEngine& ae, const ImmdImage& img, const PlacementMatrix& A, float w, float h);

// Test support: what the last image draw installed.
struct PlacedImage {
  ImmdImageRecord record{};  // the sampled source (4-bit sources spread to bytes)
  int32_t transform[6] = {};  // device-to-source: m0 m1 m2 m3 (16.16), tx ty (1/16)
  bool wide = false;          // 28.4 positions
  const uint8_t* packed = nullptr;  // packed colour rows whose words are not made yet
  bool packedBgr = false;
  uint64_t sampledRows = 0, copiedRows = 0;
};

}  // namespace zv::analyser
