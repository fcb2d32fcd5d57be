// A printer DC's present DEVMODE.
#include "platform/gdi/dcdevmode.h"

#include <mutex>

#include "platform/gdi/internal.h"

namespace zv {

// Copies a printer DC's DEVMODE bytes out under the lock, so later changes to the DC leave the
// caller's vector alone.
bool PrinterDcDevmode(HDC hdc, std::vector<BYTE>* out) {
  std::lock_guard<std::mutex> g(gdi::Lock());
  gdi::Dc* d = gdi::FindDc(hdc);
  // A null out also reports ERROR_INVALID_HANDLE.
  if (!d || d->kind != gdi::Dc::Printer || !d->print || !out) return gdi::Fail(ERROR_INVALID_HANDLE), false;
  *out = d->print->devmode;
  return true;
}

}  // namespace zv
