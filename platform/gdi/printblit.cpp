// Device-independent bitmaps on printer DCs driven by a graphics module.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/banding.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {
namespace {

using zv::ddi::Clip;
using zv::ddi::Xlate;

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

ULONG Format(WORD bits, DWORD compression) {
  if (compression == BI_RLE8) return bits == 8 ? BMF_8RLE : 0;
  if (compression == BI_RLE4) return bits == 4 ? BMF_4RLE : 0;
  if (compression == BI_BITFIELDS && bits != 16 && bits != 32) return 0;
  if (compression != BI_RGB && compression != BI_BITFIELDS) return 0;
  switch (bits) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
  }
}

// The colour translation of the bitmap's table or masks to the device's
// colours (blue in the low byte).
std::unique_ptr<Xlate> XlateOf(const BITMAPINFO* bmi) {
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  const auto* extra = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
  if (h.biBitCount <= 8) {
    const DWORD max = 1u << h.biBitCount;
    const DWORD n = h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
    std::vector<ULONG> table(n);
    for (DWORD i = 0; i < n; ++i) {
      const BYTE* q = extra + 4 * i;
      table[i] = ULONG(q[0]) | ULONG(q[1]) << 8 | ULONG(q[2]) << 16;
    }
    return Xlate::Table(std::move(table), PAL_INDEXED);
  }
  if (h.biCompression == BI_BITFIELDS) {
    ULONG m[3];
    std::memcpy(m, extra, sizeof m);
    return Xlate::BitFields(m[0], m[1], m[2]);
  }
  if (h.biBitCount == 16) return Xlate::BitFields(0x7C00, 0x03E0, 0x001F);
  return Xlate::Rgb(PAL_BGR);
}

struct Source {
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;
  ~Source() {
    if (so) EngUnlockSurface(so);
    if (surface) EngDeleteSurface(surface);
  }
};

// A bitmap blit as it reaches the module, with what it needs to be drawn
// again for every band.
struct Blit {
  DriverDc* drv = nullptr;
  LONG width = 0, rows = 0;
  ULONG format = 0;
  bool topDown = false, rle = false, sameSize = false;
  const void* bits = nullptr;
  size_t size = 0;
  std::vector<BYTE> copy;  // the caller's rows, when the blit is kept
  std::unique_ptr<Xlate> xlate;
  RECTL srcRect{}, dstRect{};
  Clip clip;
  DWORD rop = SRCCOPY;
  BOOL Send(const Band& band) const;
};

int Draw(HDC hdc, LONG x0, LONG y0, LONG x1, LONG y1, int xSrc, int ySrc, int wSrc, int hSrc, const void* bits,
         const BITMAPINFO* bmi, DWORD rop) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (d->kind != Dc::Printer || !d->print || !d->print->driver) return Fail(ERROR_NOT_SUPPORTED);
  if (!d->print->inPage) return Fail(ERROR_INVALID_PARAMETER);
  if (!bits || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return Fail(ERROR_INVALID_PARAMETER);
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  const ULONG format = Format(h.biBitCount, h.biCompression);
  if (!format || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return Fail(ERROR_INVALID_PARAMETER);
  const bool topDown = h.biHeight < 0;
  const LONG rows = std::labs(h.biHeight);
  DriverDc& drv = *d->print->driver;
  if (!DriverSurfaceObject(drv)) return Fail(ERROR_INVALID_HANDLE);
  const bool rle = format == BMF_8RLE || format == BMF_4RLE;
  // The blit as kept for the page: on a banding surface it is drawn at page
  // end, so it keeps a copy of the caller's rows.
  auto c = std::make_shared<Blit>();
  c->drv = &drv;
  c->width = h.biWidth;
  c->rows = rows;
  c->format = format;
  c->topDown = topDown;
  c->rle = rle;
  const size_t stride = (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const size_t size = rle ? h.biSizeImage : stride * size_t(rows);
  if (DriverBanding(drv)) {
    c->copy.assign(static_cast<const BYTE*>(bits), static_cast<const BYTE*>(bits) + size);
    c->bits = c->copy.data();
  } else {
    c->bits = bits;
  }
  c->size = size;
  // An RLE bitmap goes to the module without a translation: the module
  // refuses it before it would look at one.
  if (!rle) c->xlate = XlateOf(bmi);
  // Source rows: for a bottom-up bitmap ySrc counts from its last row.
  c->srcRect = RECTL{xSrc, topDown ? ySrc : rows - (ySrc + hSrc), xSrc + wSrc, topDown ? ySrc + hSrc : rows - ySrc};
  c->dstRect = RECTL{x0, y0, x1, y1};
  if (d->clip) {
    std::vector<RECTL> r(d->clip->rects.begin(), d->clip->rects.end());
    c->clip = r.empty() ? Clip::Rect(RECTL{0, 0, 0, 0}, d->clipUniq)
                        : r.size() == 1 ? Clip::Rect(r[0], d->clipUniq) : Clip::Region(r, d->clipUniq, d->clip->outline);
  }
  c->rop = rop;
  c->sameSize = x1 - x0 == wSrc && y1 - y0 == hSrc;
  return DriverDraw(drv, [c](const Band& band) { return c->Send(band); }) ? hSrc : 0;
}

BOOL Blit::Send(const Band& band) const {
  DriverDc& drv = *this->drv;
  SURFOBJ* dst = DriverSurfaceObject(drv);
  if (!dst) return Fail(ERROR_INVALID_HANDLE);
  // The bitmap as a surface over the rows (RLE bitmaps as their format,
  // which the module refuses).
  Source src;
  SURFOBJ rleObject{};
  if (rle) {
    rleObject.sizlBitmap = SIZEL{width, rows};
    rleObject.iBitmapFormat = format;
    rleObject.pvBits = rleObject.pvScan0 = const_cast<void*>(bits);
    rleObject.cjBits = ULONG(size);
  } else {
    src.surface = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, rows}, 0, format, topDown ? BMF_TOPDOWN : 0, const_cast<void*>(bits)));
    if (!src.surface) return FALSE;
    src.so = EngLockSurface(src.surface);
    if (!src.so) return FALSE;
  }
  SURFOBJ* so = rle ? &rleObject : src.so;
  XLATEOBJ* x = xlate.get();
  RECTL srcRect = this->srcRect;
  RECTL dstRect = band.active ? band.ToBand(this->dstRect) : this->dstRect;
  Clip clip = BandClip(this->clip, band);
  const BYTE rop3 = BYTE(rop >> 16);
  const ROP4 rop4 = ROP4(rop3 | rop3 << 8);
  POINTL org = band.BrushOrigin();
  if (sameSize && rop3 == 0xCC) {
    auto hook = reinterpret_cast<PFN_DrvCopyBits>(DriverHook(drv, INDEX_DrvCopyBits, HOOK_COPYBITS));
    POINTL at{srcRect.left, srcRect.top};
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, so, &clip, x, &dstRect, &at);
  }
  if (sameSize) {
    auto hook = reinterpret_cast<PFN_DrvBitBlt>(DriverHook(drv, INDEX_DrvBitBlt, HOOK_BITBLT));
    POINTL at{srcRect.left, srcRect.top};
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, so, nullptr, &clip, x, &dstRect, &at, nullptr, nullptr, &org, rop4);
  }
  if (rop3 == 0xCC) {
    auto hook = reinterpret_cast<PFN_DrvStretchBlt>(DriverHook(drv, INDEX_DrvStretchBlt, HOOK_STRETCHBLT));
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, so, nullptr, &clip, x, nullptr, &org, &dstRect, &srcRect, nullptr, COLORONCOLOR);
  }
  auto hook = reinterpret_cast<PFN_DrvStretchBltROP>(DriverHook(drv, INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP));
  if (!hook) return Fail(ERROR_NOT_SUPPORTED);
  return hook(dst, so, nullptr, &clip, x, nullptr, &org, &dstRect, &srcRect, nullptr, COLORONCOLOR, nullptr, rop4);
}

}  // namespace
}  // namespace zv::gdi

using namespace zv::gdi;

namespace {
POINTL DevicePoint(HDC hdc, int x, int y) {
  Dc* d = FindDc(hdc);
  if (!d) return {x, y};
  const float* m = d->xform;
  double dx = x, dy = y;
  if (d->graphicsMode == 2) {
    dx = x * m[0] + y * m[2] + m[4];
    dy = x * m[1] + y * m[3] + m[5];
  }
  return {LONG(std::lround(dx)), LONG(std::lround(dy))};
}
}  // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* bmi, UINT, DWORD rop) {
  const POINTL a = DevicePoint(hdc, xDest, yDest), b = DevicePoint(hdc, xDest + wDest, yDest + hDest);
  return zv::gdi::Draw(hdc, a.x, a.y, b.x, b.y, xSrc, ySrc, wSrc, hSrc, bits, bmi, rop);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT) {
  if (!bmi || startScan != 0 || lines < UINT(std::labs(bmi->bmiHeader.biHeight))) {
    // Bands of a bitmap given in pieces are not taken.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const POINTL a = DevicePoint(hdc, xDest, yDest);
  return zv::gdi::Draw(hdc, a.x, a.y, a.x + LONG(w), a.y + LONG(h), xSrc, ySrc, int(w), int(h), bits, bmi, SRCCOPY);
}
