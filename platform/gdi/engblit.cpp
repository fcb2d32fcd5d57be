// The interface's own blits into bitmap surfaces (EngBitBlt, EngCopyBits,
// EngStretchBlt, EngStretchBltROP).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/ddi_objects.h"

namespace {

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

int Bits(ULONG f) {
  switch (f) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

uint8_t* Row(SURFOBJ* s, LONG y) { return static_cast<uint8_t*>(s->pvScan0) + ptrdiff_t(y) * s->lDelta; }

uint32_t Scale(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return ((v & mask) >> shift) * 255 / (mask >> shift);
}

// Source pixels as device colours (0x00RRGGBB).
struct Reader {
  SURFOBJ* s;
  XLATEOBJ* x;
  int bpp;
  ULONG masks[3] = {0x7C00, 0x03E0, 0x001F};
  bool swap = false;
  Reader(SURFOBJ* so, XLATEOBJ* xl) : s(so), x(xl), bpp(Bits(so->iBitmapFormat)) {
    swap = x && x->iSrcType == PAL_RGB;
    if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (x && x->iSrcType == PAL_BITFIELDS) XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 3, masks);
  }
  uint32_t at(LONG px, LONG py) const {
    const uint8_t* r = Row(s, py);
    uint32_t v = 0;
    switch (bpp) {
      case 1: v = (r[px / 8] >> (7 - px % 8)) & 1; break;
      case 4: v = (px % 2) ? r[px / 2] & 15 : r[px / 2] >> 4; break;
      case 8: v = r[px]; break;
      case 16: v = uint32_t(r[2 * px] | r[2 * px + 1] << 8); break;
      case 24: v = uint32_t(r[3 * px]) | uint32_t(r[3 * px + 1]) << 8 | uint32_t(r[3 * px + 2]) << 16; break;
      case 32: v = uint32_t(r[4 * px]) | uint32_t(r[4 * px + 1]) << 8 | uint32_t(r[4 * px + 2]) << 16 | uint32_t(r[4 * px + 3]) << 24; break;
    }
    uint32_t c = 0;
    if (bpp <= 8) {
      c = x ? XLATEOBJ_iXlate(x, v) : (bpp == 1 ? (v ? 0xFFFFFF : 0) : v * 0x010101u);
    } else if (bpp == 24) {
      c = v;
    } else {
      c = Scale(v, masks[0]) << 16 | Scale(v, masks[1]) << 8 | Scale(v, masks[2]);
    }
    c &= 0xFFFFFF;
    return swap ? ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF) : c;
  }
};

// Destination pixels: 24-bit blue-green-red or 8-bit grey levels.
uint32_t GetDst(SURFOBJ* d, LONG x, LONG y) {
  uint8_t* r = Row(d, y);
  if (d->iBitmapFormat == BMF_8BPP) return r[x] * 0x010101u;
  return uint32_t(r[3 * x]) | uint32_t(r[3 * x + 1]) << 8 | uint32_t(r[3 * x + 2]) << 16;
}
void PutDst(SURFOBJ* d, LONG x, LONG y, uint32_t c) {
  uint8_t* r = Row(d, y);
  if (d->iBitmapFormat == BMF_8BPP) {
    r[x] = uint8_t((38 * ((c >> 16) & 255) + 76 * ((c >> 8) & 255) + 14 * (c & 255)) >> 7);
    return;
  }
  r[3 * x] = uint8_t(c), r[3 * x + 1] = uint8_t(c >> 8), r[3 * x + 2] = uint8_t(c >> 16);
}

bool DestinationOk(SURFOBJ* d) {
  return d && d->iType == STYPE_BITMAP && d->pvScan0 && (d->iBitmapFormat == BMF_24BPP || d->iBitmapFormat == BMF_8BPP);
}
bool SourceOk(SURFOBJ* s) { return s && s->iType == STYPE_BITMAP && s->pvScan0 && Bits(s->iBitmapFormat); }

// The rectangles pixels may be written in: the clip's, cut to the bitmap and
// to `bound`.
std::vector<RECTL> Areas(SURFOBJ* d, CLIPOBJ* pco, const RECTL& bound) {
  RECTL b{std::max<LONG>(bound.left, 0), std::max<LONG>(bound.top, 0), std::min<LONG>(bound.right, d->sizlBitmap.cx),
          std::min<LONG>(bound.bottom, d->sizlBitmap.cy)};
  std::vector<RECTL> out;
  auto add = [&](const RECTL& r) {
    RECTL c{std::max(r.left, b.left), std::max(r.top, b.top), std::min(r.right, b.right), std::min(r.bottom, b.bottom)};
    if (c.left < c.right && c.top < c.bottom) out.push_back(c);
  };
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    add(b);
  } else if (pco->iDComplexity == DC_RECT) {
    add(pco->rclBounds);
  } else {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    union {
      ENUMRECTS e;
      BYTE raw[sizeof(ULONG) + 32 * sizeof(RECTL)];
    } buf;
    BOOL more;
    do {
      more = CLIPOBJ_bEnum(pco, sizeof buf.raw, reinterpret_cast<ULONG*>(buf.raw));
      const RECTL* rects = reinterpret_cast<const RECTL*>(buf.raw + offsetof(ENUMRECTS, arcl));
      for (ULONG i = 0; i < buf.e.c && i < 32; ++i) add(rects[i]);
    } while (more);
  }
  return out;
}

uint32_t Rop3(BYTE code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int k = 0; k < 8; ++k)
    if ((code >> k) & 1u) out |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  return out & 0xFFFFFF;
}
// A solid brush's colour: on an 8-bit (grey) destination it is a grey level.
uint32_t SolidColour(SURFOBJ* d, BRUSHOBJ* pbo) {
  return d && d->iBitmapFormat == BMF_8BPP ? (pbo->iSolidColor & 0xFF) * 0x010101u : pbo->iSolidColor & 0xFFFFFF;
}
bool UsesSource(BYTE r) { return ((r >> 2) & 0x33) != (r & 0x33); }
bool UsesPattern(BYTE r) { return ((r >> 4) & 0x0F) != (r & 0x0F); }

// Nearest source pixel of destination coordinate i in [d0, d1) for [s0, s1).
LONG Map(LONG i, LONG d0, LONG d1, LONG s0, LONG s1) {
  const int64_t dn = d1 - d0, sn = s1 - s0;
  const int64_t num = (2 * int64_t(i - d0) + 1) * sn;
  LONG v = LONG(s0 + num / (2 * dn));
  return std::clamp(v, std::min(s0, s1 - 1), std::max(s0, s1 - 1));
}

BOOL Stretch(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL& dr, const RECTL& sr, BYTE rop3,
             uint32_t pattern) {
  if (!DestinationOk(dst) || !SourceOk(src)) return Fail(ERROR_INVALID_PARAMETER);
  if (sr.left >= sr.right || sr.top >= sr.bottom || dr.left == dr.right || dr.top == dr.bottom) return TRUE;
  if (sr.left < 0 || sr.top < 0 || sr.right > src->sizlBitmap.cx || sr.bottom > src->sizlBitmap.cy)
    return Fail(ERROR_INVALID_PARAMETER);
  // An inverted destination mirrors: map over the normalised rectangle with
  // the source walked backwards.
  const bool fx = dr.right < dr.left, fy = dr.bottom < dr.top;
  const RECTL n{std::min(dr.left, dr.right), std::min(dr.top, dr.bottom), std::max(dr.left, dr.right),
                std::max(dr.top, dr.bottom)};
  Reader rd(src, pxlo);
  for (const RECTL& a : Areas(dst, pco, n))
    for (LONG y = a.top; y < a.bottom; ++y) {
      LONG sy = Map(y, n.top, n.bottom, sr.top, sr.bottom);
      if (fy) sy = sr.top + sr.bottom - 1 - sy;
      for (LONG x = a.left; x < a.right; ++x) {
        LONG sx = Map(x, n.left, n.right, sr.left, sr.right);
        if (fx) sx = sr.left + sr.right - 1 - sx;
        const uint32_t s = rd.at(sx, sy);
        PutDst(dst, x, y, rop3 == 0xCC ? s : Rop3(rop3, pattern, s, GetDst(dst, x, y)));
      }
    }
  return TRUE;
}

// The 8 x 8 ordered-dither matrix of the HALFTONE stretch: the cell's pixels
// in the order they turn white as the grey level rises.
constexpr uint8_t kDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

}  // namespace

namespace zv::gdi {

bool HalftoneWhite(uint32_t colour, LONG x, LONG y) {
  const uint32_t g = (38 * ((colour >> 16) & 255) + 76 * ((colour >> 8) & 255) + 14 * (colour & 255)) >> 7;
  // White when the grey level lies above the cell's threshold, the middle of
  // its 1/64 step: a level g whitens round(64 g / 255) pixels of each cell.
  return 128 * g > (2u * kDither[y & 7][x & 7] + 1) * 255;
}

}  // namespace zv::gdi

namespace {

// HALFTONE: every destination pixel black or white by the ordered dither of
// the stretched source, the cell anchored at the destination's origin. Into a
// bitmap the pixels are written directly; onto a module's device surface the
// interface draws a black-and-white bitmap of the destination's size and hands
// it to the module's DrvCopyBits.
BOOL Halftone(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL& dr, const RECTL& sr) {
  if (!dst || !SourceOk(src)) return Fail(ERROR_INVALID_PARAMETER);
  if (sr.left >= sr.right || sr.top >= sr.bottom || dr.left == dr.right || dr.top == dr.bottom) return TRUE;
  if (sr.left < 0 || sr.top < 0 || sr.right > src->sizlBitmap.cx || sr.bottom > src->sizlBitmap.cy)
    return Fail(ERROR_INVALID_PARAMETER);
  const bool fx = dr.right < dr.left, fy = dr.bottom < dr.top;
  const RECTL n{std::min(dr.left, dr.right), std::min(dr.top, dr.bottom), std::max(dr.left, dr.right),
                std::max(dr.top, dr.bottom)};
  Reader rd(src, pxlo);
  auto white = [&](LONG x, LONG y) {
    LONG sy = Map(y, n.top, n.bottom, sr.top, sr.bottom);
    if (fy) sy = sr.top + sr.bottom - 1 - sy;
    LONG sx = Map(x, n.left, n.right, sr.left, sr.right);
    if (fx) sx = sr.left + sr.right - 1 - sx;
    return zv::gdi::HalftoneWhite(rd.at(sx, sy), x, y);
  };
  if (dst->iType == STYPE_BITMAP) {
    if (!DestinationOk(dst)) return Fail(ERROR_INVALID_PARAMETER);
    for (const RECTL& a : Areas(dst, pco, n))
      for (LONG y = a.top; y < a.bottom; ++y)
        for (LONG x = a.left; x < a.right; ++x) PutDst(dst, x, y, white(x, y) ? 0xFFFFFF : 0);
    return TRUE;
  }
  if (dst->iType != STYPE_DEVICE) return Fail(ERROR_INVALID_PARAMETER);
  PFN_DrvCopyBits copy = nullptr;
  ULONG format = 0;
  {
    std::lock_guard<std::mutex> g(zv::gdi::DdiLock());
    zv::gdi::DdiDevice* dev = zv::gdi::FindDevice(dst->hdev);
    if (!dev) return Fail(ERROR_INVALID_HANDLE);
    copy = reinterpret_cast<PFN_DrvCopyBits>(dev->copyBits);
    format = dev->halftoneFormat;
  }
  // Only black-and-white devices are halftoned by the interface.
  if (!copy || format != HT_FORMAT_1BPP) return Fail(ERROR_NOT_SUPPORTED);
  const LONG w = n.right - n.left, h = n.bottom - n.top;
  HSURF tmp = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* t = tmp ? EngLockSurface(tmp) : nullptr;
  if (!t) {
    if (tmp) EngDeleteSurface(tmp);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  for (LONG y = 0; y < h; ++y) {
    uint8_t* row = Row(t, y);
    std::memset(row, 0, size_t((w + 7) / 8));
    for (LONG x = 0; x < w; ++x)
      if (white(n.left + x, n.top + y)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  auto bw = zv::ddi::Xlate::Table({0x000000, 0xFFFFFF}, PAL_INDEXED);
  RECTL at = n;
  POINTL from{0, 0};
  const BOOL ok = copy(dst, t, pco, bw.get(), &at, &from);
  EngUnlockSurface(t);
  EngDeleteSurface(tmp);
  return ok;
}

}  // namespace

BOOL EngStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
                      POINTL*, RECTL* dstRect, RECTL* srcRect, POINTL*, ULONG mode, BRUSHOBJ* pbo, DWORD rop4) {
  if (!dstRect || !srcRect) return Fail(ERROR_INVALID_PARAMETER);
  if (mode == HALFTONE) {
    if (mask || (rop4 & 0xFFFF) != 0xCCCC) return Fail(ERROR_NOT_SUPPORTED);
    return Halftone(dst, src, pco, pxlo, *dstRect, *srcRect);
  }
  if (mask || BYTE(rop4) != BYTE(rop4 >> 8)) return Fail(ERROR_NOT_SUPPORTED);
  const BYTE rop3 = BYTE(rop4);
  uint32_t pattern = 0;
  if (UsesPattern(rop3)) {
    if (!pbo || pbo->iSolidColor == 0xFFFFFFFF) return Fail(ERROR_NOT_SUPPORTED);
    pattern = SolidColour(dst, pbo);
  }
  return Stretch(dst, src, pco, pxlo, *dstRect, *srcRect, rop3, pattern);
}

BOOL EngStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
  return EngStretchBltROP(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode, nullptr, 0xCCCC);
}

BOOL EngCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint) {
  if (!dstRect || !srcPoint) return Fail(ERROR_INVALID_PARAMETER);
  RECTL s{srcPoint->x, srcPoint->y, srcPoint->x + (dstRect->right - dstRect->left),
          srcPoint->y + (dstRect->bottom - dstRect->top)};
  return Stretch(dst, src, pco, pxlo, *dstRect, s, 0xCC, 0);
}

BOOL EngBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
               POINTL* srcPoint, POINTL*, BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
  if (!dstRect) return Fail(ERROR_INVALID_PARAMETER);
  if (mask || BYTE(rop4) != BYTE(rop4 >> 8)) return Fail(ERROR_NOT_SUPPORTED);
  const BYTE rop3 = BYTE(rop4);
  uint32_t pattern = 0;
  if (UsesPattern(rop3)) {
    if (!pbo || pbo->iSolidColor == 0xFFFFFFFF) return Fail(ERROR_NOT_SUPPORTED);
    pattern = SolidColour(dst, pbo);
  }
  if (UsesSource(rop3)) {
    if (!srcPoint) return Fail(ERROR_INVALID_PARAMETER);
    RECTL s{srcPoint->x, srcPoint->y, srcPoint->x + (dstRect->right - dstRect->left),
            srcPoint->y + (dstRect->bottom - dstRect->top)};
    return Stretch(dst, src, pco, pxlo, *dstRect, s, rop3, pattern);
  }
  if (!DestinationOk(dst)) return Fail(ERROR_INVALID_PARAMETER);
  const RECTL n{std::min(dstRect->left, dstRect->right), std::min(dstRect->top, dstRect->bottom),
                std::max(dstRect->left, dstRect->right), std::max(dstRect->top, dstRect->bottom)};
  for (const RECTL& a : Areas(dst, pco, n))
    for (LONG y = a.top; y < a.bottom; ++y)
      for (LONG x = a.left; x < a.right; ++x) PutDst(dst, x, y, Rop3(rop3, pattern, 0, GetDst(dst, x, y)));
  return TRUE;
}
