// InitCommonControlsEx: the families asked for, recorded.
#include "platform/window/commctrl.h"

#include <atomic>

namespace {
// Holds the requested family bits for the whole process; each valid InitCommonControlsEx call ORs
// its bits in atomically, so calls from several threads add up.
std::atomic<DWORD> g_requested{0};
}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (picce == nullptr || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_requested.fetch_or(picce->dwICC);
  return TRUE;
}

namespace zv {
DWORD CommonControlsRequested() { return g_requested.load(); }
}  // namespace zv
