// Image transfer kernels: the pairs (block of rows, single row) that the
// scan converter calls for every visible piece of a placed image or mask.
// A kernel cuts its piece at band boundaries, builds the device-space rows of
// each band chunk, optionally codes them and appends them to the band's list.
//
// The transfer context is the page's paint context:
//   image           the source record (rows addressed by its rowBytes)
//   imageTransform  free-scaling form: xStepX, yStepX, xStepY, yStepY (16.16,
//                   the change of the source position per device step) and
//                   xOrigin, yOrigin (28.4, the source position of device
//                   point (0, 0))
//   maskOwn         the pixels' ownership: 0 the caller's, 1 handed over, 2
//                   a band command points into them
//   alphaMode       passed to Image commands as their blend byte
//
// Buffers: every chunk's block comes from the engine heap and is handed to
// its band's deferred-free list before the command that points into it is
// appended, so a failure leaves neither a dangling command nor a leak.
#pragma once

#include <cstdint>

#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/stream/band_code.h"

namespace zvstream {

// Masks (Bitmap commands painted with the current colours).
extern const immd::SpanSinks kCopyMaskKernels;        // upright, unit scale
extern const immd::SpanSinks kSampleMaskKernels;      // any other transform
extern const immd::SpanSinks kSampleMaskLongKernels;  // pages over 32,767 pixels
// One-bit images (Image commands of format 0 in the two image colours).
extern const immd::SpanSinks kSampleBitImageKernels;
extern const immd::SpanSinks kSampleBitImageLongKernels;

KernelHandOver& HandOverOf(ImmdEngine* e);

// The coder of one-bit rows (method 3) as a heap buffer: a coded buffer
// (length word first) or none when the code is not smaller or memory fails.
uint8_t* CodeBitRowsToHeap(immd::Heap& h, const uint8_t* bits, uint32_t width, uint32_t rows);

// The row builders of the sampling kernels, exposed for tests: count pixels
// from the source position (x, y) with the steps of one device column.
// 16.16 positions (the 28.4 form when wide), 1 bit a pixel, packed from the
// top bit; returns the byte after the row.
uint8_t* buildMaskRow(uint8_t* out, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t stepX,
                      int32_t stepY, bool wide);

}  // namespace zvstream
