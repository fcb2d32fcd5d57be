// StretchBlt of another size on window and memory surfaces: each
// destination pixel takes the source pixel nearest its centre (a negative
// extent mirrors). A one-bit source gives the destination DC's text colour
// for 0 bits and its background colour for 1 bits, as BitBlt does.
#include <cstdint>

#include "platform/gdi/internal.h"

namespace zv::gdi {

BOOL SurfaceStretch(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  if (rop != SRCCOPY) return Fail(ERROR_NOT_SUPPORTED);
  Dc* dd = nullptr;
  Dc* sd = nullptr;
  Surface* ds = DrawSurface(hdc, &dd);
  if (!ds) return FALSE;
  Surface* ss = DrawSurface(src, &sd);
  if (!ss) return FALSE;
  if (w == 0 || h == 0 || ws == 0 || hs == 0) return TRUE;
  const int64_t aw = w < 0 ? -int64_t(w) : w, ah = h < 0 ? -int64_t(h) : h;
  const int64_t left = w < 0 ? int64_t(x) + w : x, top = h < 0 ? int64_t(y) + h : y;
  const bool flipX = (w < 0) != (ws < 0), flipY = (h < 0) != (hs < 0);
  const int64_t sw = ws < 0 ? -int64_t(ws) : ws, sh = hs < 0 ? -int64_t(hs) : hs;
  const int64_t sleft = ws < 0 ? int64_t(xs) + ws : xs, stop = hs < 0 ? int64_t(ys) + hs : ys;
  for (int64_t j = 0; j < ah; ++j) {
    const int64_t dy = top + j;
    if (dy < 0 || dy >= ds->height) continue;
    const int64_t jj = flipY ? ah - 1 - j : j;
    const int64_t sy = stop + (2 * jj + 1) * sh / (2 * ah);
    if (sy < 0 || sy >= ss->height) continue;
    for (int64_t i = 0; i < aw; ++i) {
      const int64_t dx = left + i;
      if (dx < 0 || dx >= ds->width) continue;
      const int64_t ii = flipX ? aw - 1 - i : i;
      const int64_t sx = sleft + (2 * ii + 1) * sw / (2 * aw);
      if (sx < 0 || sx >= ss->width) continue;
      uint32_t v = ss->at(int(sx), int(sy));
      if (ss->bpp == 1 && ds->bpp != 1) v = (v ? dd->bk : dd->text) & 0xFFFFFFu;
      if (ss->bpp != 1 && ds->bpp == 1) v = NearestMono(v);
      ds->at(int(dx), int(dy)) = v;
    }
  }
  return TRUE;
}

}  // namespace zv::gdi
