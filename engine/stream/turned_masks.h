// Kernel pairs of one-bit masks turned by a quarter or a half turn at unit
// scale: the part of the mask a band needs is cut out, turned on the host and
// sent as a Bitmap command already in device space (painted with the current
// colours). A device pixel (x, y) shows the mask pixel
//   turn left  (counter-clockwise)  column (xOrigin - 16 y) >> 4, row (yOrigin + 16 x) >> 4
//   half turn                        column (xOrigin - 16 x) >> 4, row (yOrigin - 16 y) >> 4
//   turn right (clockwise)           column (xOrigin + 16 y) >> 4, row (yOrigin - 16 x) >> 4
// with the 28.4 origins of the transfer context's free-scaling transform; a
// mask pixel outside the mask reads as 0. The block kernels code each band's
// bitmap with the bit-run code on page kinds 0 and 1 with option 0x2; the row
// kernels never code.
#pragma once

#include "engine/core/batching.h"

namespace zvstream {

extern const immd::SpanSinks kMaskTurnLeftKernels;   // steps {0, +1.0, -1.0, 0}
extern const immd::SpanSinks kMaskHalfTurnKernels;   // steps {-1.0, 0, 0, -1.0}
extern const immd::SpanSinks kMaskTurnRightKernels;  // steps {0, -1.0, +1.0, 0}

}  // namespace zvstream
