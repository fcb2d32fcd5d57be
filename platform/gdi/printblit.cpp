// Device-independent bitmaps on printer DCs driven by a graphics module.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/proc_cast.h"
#include "platform/gdi/banding.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/dibview.h"
#include "platform/gdi/driverbrush.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/printblt.h"

namespace zv::gdi {
namespace {

using zv::ddi::Clip;
using zv::ddi::Xlate;


ULONG Format(WORD bits, DWORD compression) {
  if (compression == BI_RLE8) return bits == 8 ? BMF_8RLE : 0;
  if (compression == BI_RLE4) return bits == 4 ? BMF_4RLE : 0;
  switch (UncompressedDibBits(bits, compression)) {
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
  ROP4 rop4 = 0xCCCC;
  bool hasSource = true;
  // The mask: 1-bit top-down rows of maskSize, read from maskAt.
  std::vector<BYTE> mask;
  SIZEL maskSize{0, 0};
  POINTL maskAt{0, 0};
  // The DC's brush, for operations that use the pattern.
  bool hasBrush = false;
  ULONG brushColor = 0;
  POINTL brushOrg{0, 0};  // the DC's brush origin
  std::shared_ptr<DriverBrush> patterned;  // a hatch or pattern brush, realised once for every band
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
  const BYTE rop3 = BYTE(rop >> 16);
  c->rop4 = ROP4(rop3 | rop3 << 8);
  c->sameSize = x1 - x0 == wSrc && y1 - y0 == hSrc;
  return DriverDraw(drv, [c](const Band& band) { return c->Send(band); }) ? hSrc : 0;
}

BOOL Blit::Send(const Band& band) const {
  DriverDc& drv = *this->drv;
  SURFOBJ* dst = DriverSurfaceObject(drv);
  if (!dst) return Fail(ERROR_INVALID_HANDLE);
  // The bitmap as a surface over the rows (RLE bitmaps as their format,
  // which the module refuses).
  Source src, maskSource;
  SURFOBJ rleObject{};
  if (!hasSource) {
  } else if (rle) {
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
  SURFOBJ* so = !hasSource ? nullptr : rle ? &rleObject : src.so;
  SURFOBJ* mo = nullptr;
  if (!mask.empty()) {
    maskSource.surface = reinterpret_cast<HSURF>(
        EngCreateBitmap(maskSize, 0, BMF_1BPP, BMF_TOPDOWN, const_cast<BYTE*>(mask.data())));
    if (!maskSource.surface) return FALSE;
    mo = maskSource.so = EngLockSurface(maskSource.surface);
    if (!mo) return FALSE;
  }
  XLATEOBJ* x = xlate.get();
  RECTL srcRect = this->srcRect;
  RECTL dstRect = band.active ? band.ToBand(this->dstRect) : this->dstRect;
  Clip clip = BandClip(this->clip, band);
  POINTL org = band.BrushOrigin();
  org.x += brushOrg.x;
  org.y += brushOrg.y;
  POINTL maskAt = this->maskAt;
  zv::ddi::Brush brush(brushColor);
  BRUSHOBJ* bo = hasBrush ? (patterned ? &patterned->brush : static_cast<BRUSHOBJ*>(&brush)) : nullptr;
  if (!hasSource) {
    auto hook = zv::ProcCast<PFN_DrvBitBlt>(DriverHook(drv, INDEX_DrvBitBlt, HOOK_BITBLT));
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, nullptr, mo, &clip, nullptr, &dstRect, nullptr, mo ? &maskAt : nullptr, bo, &org, rop4);
  }
  if (sameSize && rop4 == 0xCCCC && !mo) {
    auto hook = zv::ProcCast<PFN_DrvCopyBits>(DriverHook(drv, INDEX_DrvCopyBits, HOOK_COPYBITS));
    POINTL at{srcRect.left, srcRect.top};
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, so, &clip, x, &dstRect, &at);
  }
  if (sameSize) {
    auto hook = zv::ProcCast<PFN_DrvBitBlt>(DriverHook(drv, INDEX_DrvBitBlt, HOOK_BITBLT));
    POINTL at{srcRect.left, srcRect.top};
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, so, mo, &clip, x, &dstRect, &at, mo ? &maskAt : nullptr, bo, &org, rop4);
  }
  if (rop4 == 0xCCCC && !mo) {
    auto hook = zv::ProcCast<PFN_DrvStretchBlt>(DriverHook(drv, INDEX_DrvStretchBlt, HOOK_STRETCHBLT));
    if (!hook) return Fail(ERROR_NOT_SUPPORTED);
    return hook(dst, so, nullptr, &clip, x, nullptr, &org, &dstRect, &srcRect, nullptr, COLORONCOLOR);
  }
  auto hook = zv::ProcCast<PFN_DrvStretchBltROP>(DriverHook(drv, INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP));
  // A module that does not hook the stretch with a ROP gets it from the
  // services: stretched into a bitmap of the destination's size and handed
  // back through its DrvBitBlt.
  if (!hook)
    return EngStretchBltROP(dst, so, mo, &clip, x, nullptr, &org, &dstRect, &srcRect, mo ? &maskAt : nullptr,
                            COLORONCOLOR, bo, rop4);
  return hook(dst, so, mo, &clip, x, nullptr, &org, &dstRect, &srcRect, mo ? &maskAt : nullptr, COLORONCOLOR, bo,
              rop4);
}

// The rows of a bitmap of the interface, top-down: 24-bit blue-green-red
// for a colour bitmap, 1 bit a pixel (rows padded to 4 bytes) for a
// monochrome one.
std::vector<BYTE> RowsOf(const Surface& s) {
  const bool mono = s.bpp == 1;
  const size_t stride = mono ? (size_t(s.width) + 31) / 32 * 4 : (size_t(s.width) * 3 + 3) / 4 * 4;
  std::vector<BYTE> rows(stride * size_t(s.height), 0);
  for (int y = 0; y < s.height; ++y) {
    BYTE* row = &rows[stride * size_t(y)];
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.px[size_t(y) * s.width + x];
      if (mono) {
        if (v) row[x / 8] = BYTE(row[x / 8] | (0x80 >> (x & 7)));
      } else {
        row[3 * x] = BYTE(v >> 16);  // blue
        row[3 * x + 1] = BYTE(v >> 8);
        row[3 * x + 2] = BYTE(v);
      }
    }
  }
  return rows;
}

ULONG DeviceColor(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

POINTL ToDevicePoint(const Dc* d, int x, int y) {
  const float* m = d->xform;
  double dx = x, dy = y;
  if (d->graphicsMode == 2) {
    dx = x * m[0] + y * m[2] + m[4];
    dy = x * m[1] + y * m[3] + m[5];
  }
  return {LONG(std::lround(dx)), LONG(std::lround(dy))};
}

}  // namespace

BOOL PrinterBlt(Dc* d, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, HBITMAP maskBitmap,
                int xm, int ym, ULONG rop4) {
  if (!d->print->inPage) return Fail(ERROR_INVALID_PARAMETER);
  DriverDc& drv = *d->print->driver;
  if (!DriverSurfaceObject(drv)) return Fail(ERROR_INVALID_HANDLE);
  const BYTE fore = BYTE(rop4), back = BYTE(rop4 >> 8);
  auto usesSource = [](BYTE r) { return ((r >> 2) ^ r) & 0x33; };
  auto usesPattern = [](BYTE r) { return ((r >> 4) ^ r) & 0x0F; };
  auto c = std::make_shared<Blit>();
  c->drv = &drv;
  c->hasSource = usesSource(fore) || (maskBitmap && usesSource(back));
  if (!maskBitmap) rop4 = ROP4(fore | fore << 8);
  c->rop4 = rop4;
  if (w == 0 || h == 0) return TRUE;
  // Equal mirroring of both rectangles is none.
  if (c->hasSource && (w < 0) == (ws < 0) && (h < 0) == (hs < 0)) {
    if (w < 0) x += w, w = -w, xs += ws, ws = -ws;
    if (h < 0) y += h, h = -h, ys += hs, hs = -hs;
  }
  if (c->hasSource) {
    Dc* sd = FindDc(hdcSrc);
    if (!sd) return Fail(ERROR_INVALID_HANDLE);
    if (!sd->surface) return Fail(ERROR_NOT_SUPPORTED);
    Surface& s = *sd->surface;
    // A DIB section's rows as they are now.
    SyncIn(s);
    WriteBack wb(&s);
    if (ws == 0 || hs == 0) return TRUE;
    if (ws < 0) xs += ws, ws = -ws, x += w, w = -w;
    if (hs < 0) ys += hs, hs = -hs, y += h, h = -h;
    c->copy = RowsOf(s);
    c->bits = c->copy.data();
    c->size = c->copy.size();
    c->width = s.width;
    c->rows = s.height;
    c->topDown = true;
    c->format = s.bpp == 1 ? BMF_1BPP : BMF_24BPP;
    // A monochrome source takes the destination's text colour for 0 bits
    // and its background colour for 1 bits.
    c->xlate = s.bpp == 1 ? Xlate::Table({DeviceColor(d->text), DeviceColor(d->bk)}, PAL_INDEXED)
                          : Xlate::Rgb(PAL_BGR);
    c->srcRect = RECTL{xs, ys, xs + ws, ys + hs};
  }
  if (maskBitmap) {
    Object* o = FindObject(maskBitmap);
    if (!o || o->kind != Object::Bitmap || !o->surface) return Fail(ERROR_INVALID_HANDLE);
    if (o->surface->bpp != 1) return Fail(ERROR_INVALID_PARAMETER);
    SyncIn(*o->surface);
    WriteBack wb(o->surface.get());
    c->mask = RowsOf(*o->surface);
    c->maskSize = SIZEL{o->surface->width, o->surface->height};
    c->maskAt = POINTL{xm, ym};
  }
  if (usesPattern(fore) || (maskBitmap && usesPattern(back))) {
    Object* b = FindObject(d->brush);
    if (b && b->kind == Object::Brush && !b->nullBrush && (b->hatch >= 0 || b->pattern)) {
      c->patterned = std::make_shared<DriverBrush>();
      if (!MakePatternBrush(*b, *d, drv, DriverSurfaceObject(drv), c->patterned.get()))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    c->hasBrush = true;
    c->brushOrg = POINTL{d->brushOrg.x, d->brushOrg.y};
    c->brushColor = b && b->kind == Object::Brush && !b->nullBrush ? DeviceColor(b->color) : 0xFFFFFF;
  }
  const POINTL a = ToDevicePoint(d, x, y), b = ToDevicePoint(d, x + w, y + h);
  c->dstRect = RECTL{a.x, a.y, b.x, b.y};
  if (!c->hasSource) {
    // Without a source the rectangle is ordered.
    c->dstRect = RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  if (d->clip) {
    std::vector<RECTL> r(d->clip->rects.begin(), d->clip->rects.end());
    c->clip = r.empty() ? Clip::Rect(RECTL{0, 0, 0, 0}, d->clipUniq)
                        : r.size() == 1 ? Clip::Rect(r[0], d->clipUniq) : Clip::Region(r, d->clipUniq, d->clip->outline);
  }
  c->sameSize = c->hasSource && b.x - a.x == ws && b.y - a.y == hs;
  return DriverDraw(drv, [c](const Band& band) { return c->Send(band); });
}

}  // namespace zv::gdi

using namespace zv::gdi;

namespace {

// The printer DC of a blit, or null (not a printer DC with a module).
Dc* PrinterBltDc(HDC hdc) {
  Dc* d = FindDc(hdc);
  return d && d->kind == Dc::Printer && d->print && d->print->driver ? d : nullptr;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  {
    std::lock_guard<std::mutex> g(Lock());
    if (Dc* d = PrinterBltDc(hdc)) {
      const BYTE r = BYTE(rop >> 16);
      if (((r >> 2) ^ r) & 0x33) return Fail(ERROR_INVALID_PARAMETER);  // no source to read
      return PrinterBlt(d, x, y, w, h, nullptr, 0, 0, 0, 0, nullptr, 0, 0, ROP4(r | r << 8));
    }
  }
  return BitBlt(hdc, x, y, w, h, nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
  {
    std::lock_guard<std::mutex> g(Lock());
    if (Dc* d = PrinterBltDc(hdc)) {
      const BYTE r = BYTE(rop >> 16);
      return PrinterBlt(d, x, y, w, h, hdcSrc, xs, ys, ws, hs, nullptr, 0, 0, ROP4(r | r << 8));
    }
  }
  if (w == ws && h == hs) return BitBlt(hdc, x, y, w, h, hdcSrc, xs, ys, rop);
  std::lock_guard<std::mutex> g(Lock());
  return SurfaceStretch(hdc, x, y, w, h, hdcSrc, xs, ys, ws, hs, rop);
}

BOOL MaskBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, HBITMAP mask, int xm, int ym,
             DWORD rop) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = PrinterBltDc(hdc);
  if (!d) return FindDc(hdc) ? Fail(ERROR_NOT_SUPPORTED) : Fail(ERROR_INVALID_HANDLE);
  const BYTE fore = BYTE(rop >> 16), back = BYTE(rop >> 24);
  // Without a mask the foreground operation is used everywhere.
  const ROP4 rop4 = mask ? ROP4(fore | back << 8) : ROP4(fore | fore << 8);
  return PrinterBlt(d, x, y, w, h, hdcSrc, xs, ys, w, h, mask, xm, ym, rop4);
}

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

namespace {
// Whether the DC is a printer DC (its bitmaps go to the module); other DCs
// draw on their surfaces.
bool IsPrinterDc(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  return d && d->kind == Dc::Printer;
}
}  // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  if (!IsPrinterDc(hdc)) {
    std::lock_guard<std::mutex> g(Lock());
    return zv::gdi::SurfaceDIBits(hdc, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bits, bmi, usage, rop);
  }
  const POINTL a = DevicePoint(hdc, xDest, yDest), b = DevicePoint(hdc, xDest + wDest, yDest + hDest);
  return zv::gdi::Draw(hdc, a.x, a.y, b.x, b.y, xSrc, ySrc, wSrc, hSrc, bits, bmi, rop);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  if (!bmi || startScan != 0 || lines < UINT(std::labs(bmi->bmiHeader.biHeight))) {
    // Bands of a bitmap given in pieces are not taken.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!IsPrinterDc(hdc)) {
    std::lock_guard<std::mutex> g(Lock());
    return zv::gdi::SurfaceDIBits(hdc, xDest, yDest, int(w), int(h), xSrc, ySrc, int(w), int(h), bits, bmi, usage,
                                  SRCCOPY);
  }
  const POINTL a = DevicePoint(hdc, xDest, yDest);
  return zv::gdi::Draw(hdc, a.x, a.y, a.x + LONG(w), a.y + LONG(h), xSrc, ySrc, int(w), int(h), bits, bmi, SRCCOPY);
}
