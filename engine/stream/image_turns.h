// Turned copies of indexed images for the placement's turned path: 4-bit
// (high nibble first) and 8-bit pixels turned by a quarter turn either way
// or a half turn. Source pixel (x, y) of a W x H image goes to
//   clockwise (class -3):          (H - 1 - y, x)          H x W
//   counter-clockwise (class -2):  (y, W - 1 - x)          H x W
//   half (class 2):                (W - 1 - x, H - 1 - y)  W x H
// The copies have packed rows ((width + 1) / 2 bytes for 4 bits, width
// bytes for 8; the empty nibble of an odd row is last and 0); the source is
// read with its own row length.
#pragma once

#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

namespace zvstream {

// New records of the engine heap (pixels and record; freed by the caller),
// or none when memory fails. The source stays the caller's.
ImmdImageRecord* turnImage4Clockwise(immd::Heap& h, const ImmdImageRecord& src);
ImmdImageRecord* turnImage4CounterClockwise(immd::Heap& h, const ImmdImageRecord& src);
ImmdImageRecord* turnImage4Half(immd::Heap& h, const ImmdImageRecord& src);
ImmdImageRecord* turnTile8Clockwise(immd::Heap& h, const ImmdImageRecord& src);
ImmdImageRecord* turnTile8CounterClockwise(immd::Heap& h, const ImmdImageRecord& src);
ImmdImageRecord* turnTile8Half(immd::Heap& h, const ImmdImageRecord& src);

// The turned copy for a matrix class (-3, -2, 2; 3 shares the pixels in a
// new record) of a 4-, 8-, 104- or 108-format image; none for other formats
// and classes, or when memory fails.
ImmdImageRecord* turnIndexedImageForClass(immd::Heap& h, const ImmdImageRecord& src, int32_t cls);

}  // namespace zvstream
