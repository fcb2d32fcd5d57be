// Pattern tiles turned into device orientation on the host, so that the
// printer repeats them upright: tiles of whole pixels (8, 16 and 32 bits),
// the half turn of 8-bit tiles, and the widening of one-bit tiles to rows of
// whole 32-bit words. Also linked by the monochrome engine (the half turn
// and the widening). Magnified colour images use the 32-bit family too.
//
// Every routine reads its source by the record's row length, leaves the
// source untouched and makes a new packed record (rows of width x pixel
// size bytes, or (width + 7) / 8 for one bit) whose pixels come from the
// heap; false, with nothing made, when memory fails or the sizes cannot be
// held.
#pragma once

#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/immd_api.h"
#include "engine/stream/bitmap_turns.h"

namespace zvstream {

// The orientation of a tile of W x H pixels for the matrix's linear terms
// (x' = a x + c y, y' = b x + d y). Pixel (x, y) goes to:
//   identity (1, 0, 0, 1)       (x, y)                  W x H
//   half turn (-1, 0, 0, -1)    (W - 1 - x, H - 1 - y)  W x H
//   clockwise (0, 1, -1, 0)     (H - 1 - y, x)          H x W
//   counter-clockwise (0, -1, 1, 0)  (y, W - 1 - x)     H x W
//   anti-transpose (0, -1, -1, 0)    (H - 1 - y, W - 1 - x)  H x W
//   flip (1, 0, 0, -1)          (x, H - 1 - y)          W x H
//   transpose (0, 1, 1, 0)      (y, x)                  H x W
//   mirror (-1, 0, 0, 1)        (W - 1 - x, y)          W x H
// Any other matrix takes the general member (scaleOrientTile32 and its 8-
// and 16-bit forms): a working copy, resampled by the scale s when scaling is
// allowed (ceil(W s) x ceil(H s), source column and row of pixel (i, j) the
// integer parts of i t and j t with t = 65,536 / s in 16.16, truncated),
// then turned when the terms are exactly (0, s, -s, 0), (-s, 0, 0, -s) or
// (0, -s, s, 0), else used as it is. The result keeps the source's format.
bool orientTile32(immd::Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, bool scalingAllowed,
                  ImmdImageRecord* out);
bool orientTile16(immd::Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, ImmdImageRecord* out);
bool orientTile8(immd::Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, ImmdImageRecord* out);
bool scaleOrientTile32(immd::Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, bool scalingAllowed,
                       ImmdImageRecord* out);

// The half turn of an 8-bit tile: pixel (x, y) to (W - 1 - x, H - 1 - y).
bool rotateTile180(immd::Heap& h, const ImmdImageRecord& tile, ImmdImageRecord* out);

// Widens a one-bit tile of width W to lcm(W, 32): each row is the source
// row's W bits repeated without gaps; rowBytes = lcm / 8.
bool widenTile1(immd::Heap& h, const ImmdImageRecord& tile, ImmdImageRecord* out);

// The width a one-bit tile of width W takes once widened: lcm(W, 32).
int64_t WidenedWidth(int64_t W);

}  // namespace zvstream
