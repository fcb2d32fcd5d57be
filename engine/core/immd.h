// The engine core's implementation of the IMMD API. An engine module exports
// these under the names and ordinals of immd_api.h.
#pragma once

#include "engine/core/band_surface.h"
#include "engine/core/immd_api.h"

namespace immd {

#define IMMD_DECLARE_CORE(ord, name, ret, params) ret name params;
IMMD_ENTRY_POINTS(IMMD_DECLARE_CORE)
#undef IMMD_DECLARE_CORE

// IMMDInit with the band renderer's kernels (NULL: bands are executed without
// painting runs and rectangles) and, for tests, an allocation budget after
// which every allocation of the engine fails (negative: none).
ImmdEngine* CreateEngine(const ImmdInitInfo* info, const ImmdPageGeometry* geometry,
                         const BandKernels* kernels, int64_t failAfter = -1);

// Test support: make the engine's allocations fail after n more (n < 0: never).
void SetAllocationBudget(ImmdEngine* engine, int64_t n);

}  // namespace immd
