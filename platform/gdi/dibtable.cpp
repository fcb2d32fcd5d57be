// The colour table of the DIB section selected in a memory DC.
#include "platform/gdi/dibtable.h"

#include <algorithm>
#include <mutex>

#include "platform/gdi/dibview.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {
namespace {

// The selected DIB section of a memory DC with a colour table; the number
// of entries from `start` that exist into *n.
Surface* TableSurface(HDC hdc, UINT start, UINT entries, UINT* n) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (d->kind != Dc::Memory || !d->surface || !d->surface->dib) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  Surface* s = d->surface.get();
  const size_t size = s->dib->view.palette.size();
  if (start >= size) return nullptr;
  *n = UINT(std::min<size_t>(entries, size - start));
  return s;
}

}  // namespace
}  // namespace zv::gdi

using namespace zv::gdi;

UINT GetDIBColorTable(HDC hdc, UINT start, UINT entries, RGBQUAD* colors) {
  if (!colors && entries) return Fail(ERROR_INVALID_PARAMETER), 0;
  std::lock_guard<std::mutex> g(Lock());
  UINT n = 0;
  Surface* s = TableSurface(hdc, start, entries, &n);
  if (!s) return 0;
  const auto& p = s->dib->view.palette;
  for (UINT i = 0; i < n; ++i) {
    const COLORREF c = p[start + i];
    colors[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
  }
  return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT entries, const RGBQUAD* colors) {
  if (!colors && entries) return Fail(ERROR_INVALID_PARAMETER), 0;
  std::lock_guard<std::mutex> g(Lock());
  UINT n = 0;
  Surface* s = TableSurface(hdc, start, entries, &n);
  if (!s) return 0;
  // What was drawn goes into the rows by the old table; the pixels then
  // take the new colours of their indices.
  SyncOut(*s);
  auto& p = s->dib->view.palette;
  for (UINT i = 0; i < n; ++i) p[start + i] = RGB(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
  s->pxAhead = false;
  return n;
}
