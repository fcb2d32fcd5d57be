// One-bit masks in the monochrome engine: a mask placed on the page under a
// device mapping becomes PlaceBitmap commands, band by band, painted by the
// printer with the image tile of the foreground grey (source copy: set bits
// take the tile, clear bits leave the page). Upright masks at unit scale are
// cut from the caller's rows (referenced in place when their first visible
// column is the rows' first bit); every other mapping is sampled.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvmono {

// Mask-to-device mapping: x' = a u + c v + tx, y' = b u + d v + ty (u, v:
// mask pixels).
struct MaskPlacement {
  float a, b, c, d, tx, ty;
};

// Paints the mask; *ownership: 0 the caller's rows (copied), 1 handed over
// (they may be referenced in place, which makes it 2), 2 referenced. Rows
// are referenced in place only when allowInPlace. 0, 0xFF01.
uint16_t drawPlacedMask(ImmdEngine* e, const ImmdImageRecord& mask, const MaskPlacement& M, uint16_t* ownership,
                        bool allowInPlace);

// IMMDPutImageMask: the mask's top-left corner at user point (x, y), one
// mask pixel a user unit.
ImmdStatus MonoPutImageMask(ImmdImageRecord* mask, int32_t x, int32_t y, uint16_t ownership, ImmdEngine* e);

// Pixels that band commands point into live until the page is sent or
// dropped: room is reserved before they are referenced, so keeping them
// never fails.
bool reserveKeptBuffer(ImmdEngine* e);
void keepBuffer(ImmdEngine* e, void* pixels);
void freeKeptBuffers(ImmdEngine* e);

}  // namespace zvmono
