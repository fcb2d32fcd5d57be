// The brush origin of a DC.
#include "platform/gdi/brushorg.h"

#include <mutex>

#include "platform/gdi/internal.h"

using namespace zv::gdi;

// Swaps or reads a DC's brush origin, holding the lock from the handle lookup to the last access.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  // Copied before the overwrite below, so the caller gets the previous origin.
  if (old) *old = d->brushOrg;
  d->brushOrg = POINT{x, y};
  return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* org) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  // Checked after the handle: a bad handle with a null org gives ERROR_INVALID_HANDLE.
  if (!org) return Fail(ERROR_INVALID_PARAMETER);
  *org = d->brushOrg;
  return TRUE;
}
