// Kernel pairs of the integer-scaled image path: every source pixel becomes a
// rectangle of scaleX x scaleY device pixels, in one of eight orientations,
// with no filtering. The transfer context's transform holds the integer form:
//   0 scaleX, 1 scaleY   device pixels per source column and per source row
//   2 matrixClass        the class of the current matrix
//   3 orientation        ReplicateOrientation bits (set by the placement from
//                        the signs of the image-to-device matrix)
//   4 boxLeft, 5 boxTop  the first device column and row of the image's box
//                        (the first whose centres lie in it)
// Device pixel (boxLeft + k) shows source index k / scale along its axis, so
// the pixels equal the free-scaling path's at whole factors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/batching.h"
#include "engine/core/engine.h"

namespace zvstream {

// Orientation bits: the source axis along device x is the row axis (swap),
// the source column index runs right to left, the row index bottom to top.
enum ReplicateOrientation : int32_t {
  kReplicateSwap = 4,
  kReplicateRevColumn = 1,
  kReplicateRevRow = 2,
};
// The orientation of an axis-preserving image-to-device matrix (a, b, c, d),
// or -1 when it is not one (a, d or b, c not both non-zero).
int32_t ReplicateOrientationOf(float a, float b, float c, float d);

// Replication state of one kernel call: source index and phase along device
// x (A) and device y (B), and the device pixels per source pixel of each.
struct ReplicateState {
  int32_t indexA, indexB, phaseA, phaseB, scaleA, scaleB;
};

// The rows of a replicated block, rowBytes apart: expand(row, b) makes the
// first row of source index b along device y, the rows after it while b
// stays are copies; b stops at nB - 1. On return s->indexB and s->phaseB
// describe the position after the block.
template <class Expand>
void ReplicateBlockRows(uint8_t* out, int32_t rows, size_t rowBytes, int32_t nB, ReplicateState* s,
                        const Expand& expand) {
  int64_t b = s->indexB;
  int32_t left = std::max(1, s->scaleB - s->phaseB);  // rows of b still to come
  int32_t phase = s->phaseB;
  const uint8_t* last = nullptr;
  for (int32_t i = 0; i < rows; ++i) {
    uint8_t* row = out + static_cast<size_t>(i) * rowBytes;
    if (last) std::memcpy(row, last, rowBytes);
    else expand(row, static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX)));
    last = row;
    ++phase;
    if (--left == 0) {
      // The next source index, which stays at the last one.
      if (b < nB - 1) {
        ++b;
        last = nullptr;
      }
      left = s->scaleB;
      phase = 0;
    }
  }
  s->indexB = static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
  s->phaseB = phase;
}

// Formats 24 and 124: 32-bit bands the source word, 8-bit bands byte 0 (and
// the alpha byte for 124).
extern const immd::SpanSinks kReplicateImageKernels;
// Format 255 (Image 0x20, method 1), 254 (0xD0, the page's image method) and
// 1 (one-bit Image, never coded).
extern const immd::SpanSinks kReplicateGreyImageKernels;
extern const immd::SpanSinks kReplicateWordImageKernels;
extern const immd::SpanSinks kReplicateBitImageKernels;

// The replication state of device pixel (x, y) under the integer transform
// of the paint context: offsets from the box, index and phase with
// truncating division (an offset of -1 gives index 0, phase -1).
ReplicateState ReplicateStateAt(const ImmdPaintContext* pc, int32_t x, int32_t y);

// The replication members exposed for tests: rows x w output pixels of the
// form (bytes a pixel 1, 2 or 4 copied from a source of srcBytes a pixel, or
// 0 for one bit), from state s; s.indexB and s.phaseB describe the position
// after the block on return.
void ReplicateRows(uint8_t* out, int32_t w, int32_t rows, const ImmdImageRecord& src, int32_t orientation,
                   int outForm, ReplicateState* s);

}  // namespace zvstream
