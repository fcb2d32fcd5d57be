// Image reduction (nearest-neighbour sampling in 16.16 steps) and the
// smoothing pass that flattens small, nearly even blocks of a placed image.
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"
#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

namespace immd {

// Shrinks the record's pixels to newWidth x newHeight. 0 on success (the
// record then holds the new pixels, sizes and row length; the old pixels are
// released) and for a format it does not handle (record unchanged); 0xFF01
// when memory fails (record unchanged).
ImmdStatus reduceImage(Heap& heap, ImmdImageRecord* image, int32_t newWidth, int32_t newHeight);

// The samplers behind it: output column i samples source column cols[i],
// output row j source row (j * yStep) >> 16.
void resampleRows1(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols);
void resampleRows4(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols);
void resampleRows8(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols);
void resampleRows16(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                    int32_t* cols);
void resampleRows32(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                    int32_t* cols);

// 2 x 2 block tests: 1 when the block is flat, 0 when a difference passes the
// threshold, else 2.
int blockFlatTest8(const uint8_t* first, const uint8_t* below, int32_t threshold);
int blockFlatTest(int32_t a, int32_t b, int32_t c, int32_t d, int32_t threshold);

// Smoothing in place: grey bytes (stride in bytes) and 32-bit pixels (stride
// in pixels).
void smooth2x2Grey(int32_t width, int32_t height, int32_t stride, uint8_t* first, int32_t threshold);
void smooth4x4Grey(int32_t width, int32_t height, int32_t stride, uint8_t* first, int32_t threshold);
void smooth2x2Rgb(int32_t width, int32_t height, int32_t stride, uint32_t* first, int32_t threshold);
void smooth4x4Rgb(int32_t width, int32_t height, int32_t stride, uint32_t* first, int32_t threshold);

// Luma of a 32-bit band pixel in 16.16 (bytes 0, 1, 2: red, green, blue).
inline int32_t Luma(uint32_t p) {
  return static_cast<int32_t>(19595u * (p & 0xFF) + 38470u * ((p >> 8) & 0xFF) + 7471u * ((p >> 16) & 0xFF));
}

// The smoothing pass as the band commands call it (quantization 300: 2 x 2
// blocks, 600: 4 x 4 blocks) over an area of the band, cut to the bitmap.
void QuantizeBand32(BandSurface& s, BandPaintState& p, const BandBox& area, int32_t quantization);
void QuantizeBand8(BandSurface& s, BandPaintState& p, const BandBox& area, int32_t quantization);

}  // namespace immd
