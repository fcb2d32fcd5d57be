// zvrastk: the raster engine with host-side bands. Exports every IMMD entry
// point by name and, through the zv_ordinals table, by ordinal; the work is
// done by the engine core and the band renderer.
#include "engine/core/entry_layer.h"
#include "engine/host/band_renderer.h"
#include "platform/base/handle.h"
#include "platform/sync/sync.h"

namespace {

// The module's unnamed mutex: made at load, closed at unload, never waited on.
struct ModuleMutex {
  HANDLE handle = CreateMutexA(nullptr, FALSE, nullptr);
  ~ModuleMutex() {
    if (handle) CloseHandle(handle);
  }
};
ModuleMutex g_mutex;

}  // namespace

// The engine is made with the band renderer's kernels; every other entry is
// the engine core's.
namespace immd_module {

ImmdEngine* IMMDInit(const ImmdInitInfo* info, const ImmdPageGeometry* geometry) {
  return immd::CreateEngine(info, geometry, &zvband::kBandKernels);
}

}  // namespace immd_module

IMMD_EXPORT_ENTRIES(IMMD_NO_EXTRA_ENTRIES)
