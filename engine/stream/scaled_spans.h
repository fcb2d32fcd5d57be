// Printer-scaled image spans: a magnified colour image (formats 24 and 124,
// turned upright on the host) goes to the printer as ScaledImage commands
// that carry only the source pixels a device piece needs, with the scale
// steps and the phase of its first device pixel; the printer scales.
//
// Transfer context (the paint context): image (32-bit pixels, rows by their
// row length), imageTransform (xStepX and yStepY in 16.16, the source steps
// of one device column and row; xOrigin and yOrigin in 28.4, the source
// position of device point (0, 0); the cross terms are 0 and not read),
// compression (the coding method asked for on page kinds 0 and 1),
// alphaMode (the blend byte), space, maskOwn (2 once a command points into
// the image's own rows, which then belong to a band).
#pragma once

#include <cstdint>

#include "engine/core/batching.h"
#include "engine/core/engine.h"

namespace zvstream {

extern const immd::SpanSinks kScaledImageKernels;      // pages up to 32,767 pixels
extern const immd::SpanSinks kScaledImageLongKernels;  // larger pages (16.16 positions in 64 bits)

// Where a device piece reads the source: the columns of device columns x0..x1
// and the x phase (16.16 fraction of the first column's position), then the
// first row and y phase of device row y, and the source rows n that u device
// rows from there need (at most the rows left in the image).
struct ScaledColumns {
  int32_t first, last;
  int32_t xPhase;
};
struct ScaledRows {
  int32_t first;
  int32_t yPhase;
};
ScaledColumns ScaledColumnsOf(const ImmdPaintContext& pc, int32_t x0, int32_t x1, bool longPage);
ScaledRows ScaledRowsOf(const ImmdPaintContext& pc, int32_t y, bool longPage);
int32_t ScaledRowCount(int32_t u, int32_t yStepY, int32_t yPhase, int32_t firstRow, int32_t height);

}  // namespace zvstream
