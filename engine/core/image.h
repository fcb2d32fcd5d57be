// Image placement: images, masks and cached images become Image, ScaledImage
// and Bitmap commands that point into one device-oriented buffer per image.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace immd {

// The callbacks through which the scan converter hands the spans and
// rectangles of an image's device area to the placement (by pc->imageMode).
ImmdStatus imageSpan(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc);
ImmdStatus imageRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc);

// The mask set-up: the record (device orientation, one bit) goes into the
// paint context with the current and background colours, ROP 0xCC and the
// mask callbacks.
void SetupMask(ImmdEngine* e, const ImmdImageRecord& mask, int32_t originX, int32_t originY);

// Fills the device polygon (float pixels) under the clip with the paint's
// callbacks; the runs the plain sinks collected are flushed. With rowGroups
// the rows of equal spans go to the rectangle callback as one (the image
// painters); otherwise the region goes through PaintRegion. Without it, row
// groups are taken when the paint's callbacks are the image painters.
ImmdStatus FillDeviceQuad(ImmdEngine* e, const FPoint* corners, int n, bool rowGroups);
ImmdStatus FillDeviceQuad(ImmdEngine* e, const FPoint* corners, int n);

// Bytes of one packed row of an image format; -1 for an unknown format.
int64_t PackedRowBytes(uint8_t format, int64_t width);

}  // namespace immd
