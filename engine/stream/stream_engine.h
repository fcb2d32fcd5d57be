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

StreamState* StateOf(ImmdEngine* e);

}  // namespace zvstream
