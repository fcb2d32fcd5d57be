// Image and mask placement of the command-stream engine: IMMDPutImage and
// IMMDPutImageMask place the source in device space through the current
// matrix, pick the kernel pair and let the core's scan converter walk the
// visible device area through it.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvstream {

ImmdStatus StreamPutImage(ImmdImageRecord* image, int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine* e);
ImmdStatus StreamPutImageMask(ImmdImageRecord* mask, int32_t x, int32_t y, uint16_t disposition, ImmdEngine* e);

// Places a one-bit mask (one pixel per user unit) with its top-left corner at
// user point (x, y) and paints it with the current colours. The caller owns
// the pixels' disposal (pc.maskOwn tells what the kernels did with them).
ImmdStatus PlaceImage(const ImmdImageRecord& mask, int32_t x, int32_t y, ImmdEngine* e);

// Sets the edge-list mode of both edge lists by the current path: 1 while
// its node pool holds fewer than 40 elements, else 2. Every drawing call of
// images and masks sets it before it places anything.
void SetEdgeModes(ImmdEngine* e);

// An image-to-device matrix (x' = a u + c v + tx, y' = b u + d v + ty).
struct Affine {
  float a, b, c, d, tx, ty;
};

// The path an image takes and, for the integer-scaled path, its factors.
enum class ImagePath { kPlain, kTurned, kInteger };
struct PathChoice {
  ImagePath path;
  int32_t scaleX, scaleY;
};
// cls: the current matrix's class; M: the image-to-device matrix; sx, sy:
// the image matrix's scales (user units per source pixel).
PathChoice ChooseImagePath(const ImmdPaintContext& pc, int32_t cls, const Affine& M, float sx, float sy);

// The free-scaling form of the device-to-image mapping of M: the four linear
// terms of its inverse in 16.16 and the offsets in 28.4 (truncated). False
// when M cannot be inverted.
// orientation: the page's (pixel centres follow its inclusion rule).
bool ImageMatrixToFixed(const Affine& M, int32_t out[6], int32_t orientation = 0);

}  // namespace zvstream
