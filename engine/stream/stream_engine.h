// zvrastc's engine frame: the engine core with band code as its output. The
// entry points that differ from the core's; every other one is the core's.
#pragma once

#include "engine/core/immd.h"
#include "engine/stream/band_code.h"

namespace zvstream {

// IMMDInit with an allocation budget for tests (negative: none).
ImmdEngine* StreamInit(const ImmdInitInfo* info, const ImmdPageGeometry* geometry, int64_t failAfter = -1);
ImmdStatus StreamEnd(ImmdEngine* e);
ImmdStatus StreamNewPage(uint16_t kind, ImmdEngine* e);
ImmdStatus StreamSelectSpace(uint16_t space, ImmdEngine* e);
ImmdStatus StreamClosePage(ImmdEngine* e);
ImmdStatus StreamDisposePage(ImmdEngine* e);
ImmdStatus StreamNextBand(int16_t step, ImmdEngine* e);

// Hands a buffer that band commands will point into to the deferred-free
// list of lastBand, the last band (in output order) whose commands refer to
// it; the buffer is then freed once that band is encoded or dropped, and at
// page end at the latest. Called before the first command refers to the
// buffer, so that a failure (0xFF01, the buffer freed at once) never leaves a
// command pointing into freed memory. Without a page the buffer is freed.
ImmdStatus DeferBufferRelease(ImmdEngine* e, void* buffer, int32_t lastBand);

StreamState* StateOf(ImmdEngine* e);

}  // namespace zvstream
