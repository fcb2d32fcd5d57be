// One-bit bitmap turns and row routines: the re-ordering of glyphs, one-bit
// tiles and magnified one-bit images into device orientation on the host, and
// the small routines the image kernels cut rows, columns and blocks with.
// Also linked by the monochrome engine.
//
// One-bit rows: 1 bit a pixel, the first pixel in the most significant bit of
// the first byte; a row of W pixels takes (W + 7) / 8 bytes ("packed"); the
// bits after the last pixel of a row are 0 in every bitmap made here.
#pragma once

#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

namespace zvstream {

// The linear part of the current matrix (x' = a x + c y, y' = b x + d y) and
// the scale of IMMDSetScale.
struct BitmapMatrix {
  float a, b, c, d, s;
};

// A bitmap turned into device orientation: its top-left corner lies at the
// image origin minus (xOffset, yOffset) in device pixels. rows is the number
// of rows allocated for bits (at least height); streamBits is a second copy
// of the first height rows.
struct OrientedBitmap {
  int16_t width = 0, height = 0;
  int32_t rows = 0;
  uint8_t* bits = nullptr;
  uint8_t* streamBits = nullptr;
  float xOffset = 0, yOffset = 0;
};

// The oriented copy of a W x H packed bitmap for the matrix; with scaling
// the matrices that are a unit orientation times s resample by s first.
// Nothing when memory fails or the matrix has no device form here. Without
// withStreamCopy the result has no streamBits (turned images need none).
OrientedBitmap* orientBitmap1(immd::Heap& h, int32_t W, int32_t H, const uint8_t* pixels, const BitmapMatrix& m,
                              bool scalingAllowed, bool withStreamCopy = true);
void freeOrientedBitmap(immd::Heap& h, OrientedBitmap* r);
// Whether orientBitmap1 has a result for the matrix (memory permitting).
bool hasDeviceForm(const BitmapMatrix& m, bool scalingAllowed);

// The re-orderings of a W x H packed source into a zero-filled destination.
// Source pixel (x, y) goes to:
//   transposeBitmap1          (y, W - 1 - x)          H x W, W8 rows of (H + 7) / 8 bytes
//   transposeBitmap1Mirrored  (H - 1 - y, x)          H x W, W8 rows
//   reverseBitmap1            (W - 1 - x, H - 1 - y)  W x H
//   mirrorBitmap1             (W - 1 - x, y)          W x H
//   reflectBitmap1Diagonal    (y, x)                  H x W, W8 rows
//   reflectBitmap1AntiDiagonal (H - 1 - y, W - 1 - x) H x W, W8 rows
// (W8: W rounded up to a multiple of 8.) The reflections need a work copy:
// 0, or 0xFF01 when it cannot be had.
void transposeBitmap1(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst);
void transposeBitmap1Mirrored(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst);
void reverseBitmap1(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst);
ImmdStatus mirrorBitmap1(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst);
// Mirrors every row in place.
void mirrorBitmap1Rows(int32_t W, int32_t H, uint8_t* bits);
ImmdStatus reflectBitmap1Diagonal(immd::Heap& h, int32_t W, int32_t H, const uint8_t* src, uint8_t* dst);
ImmdStatus reflectBitmap1AntiDiagonal(immd::Heap& h, int32_t W, int32_t H, const uint8_t* src, uint8_t* dst);

// Nearest-neighbour scaling by f (with scaling: W' = ceil(W f), H' =
// ceil(H f), step trunc(65536 / f); without: a plain copy). The result's
// pixels are none when memory fails.
void scaleBitmap1(immd::Heap& h, int32_t W, int32_t H, const uint8_t* src, float f, ImmdImageRecord* result,
                  bool scalingAllowed);

// Row routines over a source record (its rowBytes is the row length).
// copyBitRows: rows y0..y1, dst.rowBytes bytes from pixel x of each row into
// the next destination row (0 bits shifted in past the row's last byte).
void copyBitRows(const ImmdImageRecord& src, const ImmdImageRecord& dst, int32_t x, int32_t unused, int32_t y0,
                 int32_t y1);
// A new zero-filled block of count x rows 32-bit pixels from column x of
// source rows y .. y + rows - 1 (rows taken as 8 bits; source rows by their
// row length); nothing when memory fails.
uint32_t* copyPixelBlock32(immd::Heap& h, const ImmdImageRecord& src, int32_t x, int32_t count, int32_t y,
                           int32_t rows);
// The transposeBitmap1 re-ordering from a record into a destination record
// (each with its own row length).
void transposeBitmapRect1(const ImmdImageRecord& src, const ImmdImageRecord& dst);
// Column x, rows y0..y1 (down) or y1..y0 (up), packed into bytes.
void readBitColumnDown(const ImmdImageRecord& src, int32_t x, int32_t y0, int32_t y1, uint8_t* out);
void readBitColumnUp(const ImmdImageRecord& src, int32_t x, int32_t y0, int32_t y1, uint8_t* out);
// Row y from pixel x1 leftwards: (x1 - x0 + 8) / 8 bytes, pixel x1 in the
// top bit of the first byte; the pixels left of x0 follow, 0 left of the row.
void readBitRowReversed(const ImmdImageRecord& src, int32_t y, int32_t x0, int32_t x1, uint8_t* out);

}  // namespace zvstream
