// The entry point of the resource-only modules zvres and zvbmp. Their typed
// resources are their interface; the code is this one function.
//
// The loader runs no entry point and a data-file load runs nothing of the
// module, so the function only answers TRUE for every reason: it keeps no
// module handle and no lock, since nothing would use them.
#include "platform/base/types.h"

ZV_EXPORT BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {1, reinterpret_cast<void*>(&DllEntryPoint)},
    {0, nullptr},
};
