// The interface's own blits into bitmap surfaces (EngBitBlt, EngCopyBits,
// EngStretchBlt, EngStretchBltROP).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/proc_cast.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/ddi_objects.h"

namespace {

BOOL FailBlit(DWORD e) {
  SetLastError(e);
  return FALSE;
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
  Reader(SURFOBJ* so, XLATEOBJ* xl) : s(so), x(xl), bpp(so ? zv::BitmapFormatBits(so->iBitmapFormat) : 0) {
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

// The rectangle's pixels set to c, as PutDst writes it.
void FillRows(SURFOBJ* d, const RECTL& a, uint32_t c) {
  if (a.left >= a.right || a.top >= a.bottom) return;
  const size_t n = size_t(a.right - a.left);
  if (d->iBitmapFormat == BMF_8BPP) {
    PutDst(d, a.left, a.top, c);
    const uint8_t grey = Row(d, a.top)[a.left];
    for (LONG y = a.top; y < a.bottom; ++y) std::memset(Row(d, y) + a.left, grey, n);
    return;
  }
  uint8_t* first = Row(d, a.top) + 3 * size_t(a.left);
  const uint8_t blue = uint8_t(c), green = uint8_t(c >> 8), red = uint8_t(c >> 16);
  for (size_t x = 0; x < n; ++x) first[3 * x] = blue, first[3 * x + 1] = green, first[3 * x + 2] = red;
  for (LONG y = a.top + 1; y < a.bottom; ++y) std::memcpy(Row(d, y) + 3 * size_t(a.left), first, 3 * n);
}

bool DestinationOk(SURFOBJ* d) {
  return d && d->iType == STYPE_BITMAP && d->pvScan0 && (d->iBitmapFormat == BMF_24BPP || d->iBitmapFormat == BMF_8BPP);
}
bool SourceOk(SURFOBJ* s) {
  return s && s->iType == STYPE_BITMAP && s->pvScan0 && zv::BitmapFormatBits(s->iBitmapFormat);
}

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
uint32_t GreyOf(uint32_t c) { return (38 * ((c >> 16) & 255) + 76 * ((c >> 8) & 255) + 14 * (c & 255)) >> 7; }
// An operand as the destination holds it: on an 8-bit destination the grey
// level of the colour in all three bytes, so that every operation works on
// grey levels.
uint32_t Operand(SURFOBJ* d, uint32_t c) { return d->iBitmapFormat == BMF_8BPP ? GreyOf(c) * 0x010101u : c; }
bool UsesSource(BYTE r) { return ((r >> 2) & 0x33) != (r & 0x33); }
bool UsesPattern(BYTE r) { return ((r >> 4) & 0x0F) != (r & 0x0F); }

// The pattern operand: a solid colour, or a brush's tile repeated from the
// brush origin (the tile's top-left pixel lies on the origin).
struct Pattern {
  uint32_t solid = 0;
  const zv::ddi::BrushTile* tile = nullptr;
  LONG ox = 0, oy = 0;
  uint32_t at(LONG x, LONG y) const {
    if (!tile) return solid;
    const int64_t tx = ((int64_t(x) - ox) % tile->cx + tile->cx) % tile->cx;
    const int64_t ty = ((int64_t(y) - oy) % tile->cy + tile->cy) % tile->cy;
    return tile->colours[size_t(ty) * size_t(tile->cx) + size_t(tx)] & 0xFFFFFF;
  }
};
// The brush as a pattern; false (with the error) when it has nothing to paint.
bool GetPattern(BRUSHOBJ* pbo, const POINTL* org, Pattern* p) {
  if (!pbo) return FailBlit(ERROR_INVALID_PARAMETER);
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    p->solid = pbo->iSolidColor & 0xFFFFFF;
    return true;
  }
  p->tile = zv::ddi::TileOf(pbo);
  if (!p->tile) return FailBlit(ERROR_INVALID_PARAMETER);
  if (org) p->ox = org->x, p->oy = org->y;
  return true;
}

// A 1-bit mask's bit: 1 selects the foreground operation.
bool MaskBit(SURFOBJ* m, LONG x, LONG y) { return (Row(m, y)[x / 8] >> (7 - x % 8)) & 1; }
bool MaskOk(SURFOBJ* m) { return m && m->iType == STYPE_BITMAP && m->pvScan0 && m->iBitmapFormat == BMF_1BPP; }
bool Inside(SURFOBJ* s, LONG x0, LONG y0, LONG x1, LONG y1) {
  return x0 >= 0 && y0 >= 0 && x1 <= s->sizlBitmap.cx && y1 <= s->sizlBitmap.cy;
}

// Nearest source pixel of destination coordinate i in [d0, d1) for [s0, s1).
LONG Map(LONG i, LONG d0, LONG d1, LONG s0, LONG s1) {
  const int64_t dn = d1 - d0, sn = s1 - s0;
  const int64_t num = (2 * int64_t(i - d0) + 1) * sn;
  LONG v = LONG(s0 + num / (2 * dn));
  return std::clamp(v, std::min(s0, s1 - 1), std::max(s0, s1 - 1));
}

// A destination row of a plain copy from a 24-bit source row: the source
// pixel of each column in place, as the reader and PutDst give it (its three
// bytes, turned round for a red-first source; into 8 bits, its grey), without
// asking the source's format and translation and the destination's format a
// pixel. `runOn`: the columns follow one another from the first. `lastColumn`:
// the source row's last pixel, the one whose fourth byte may lie past the
// row's memory. `doubledFrom`: the place from which the columns go in pairs
// of one column, each pair's one more than the pair's before (n: they do
// not).
void CopyRow24(const uint8_t* in, const std::vector<LONG>& columns, bool swap, bool runOn, size_t doubledFrom,
               size_t bytes, LONG lastColumn, uint8_t* out) {
  const size_t n = columns.size();
  if (n == 0) return;
  if (bytes == 3 && !swap && runOn) {
    std::memcpy(out, in + 3 * size_t(columns[0]), 3 * n);
    return;
  }
  const size_t first = swap ? 2 : 0, last = swap ? 0 : 2;
  if (bytes == 3) {
    // A pixel's three bytes in the low bytes of a word (blue first), read
    // as four bytes where a fourth follows in the row; a column that
    // repeats the one before it (an enlargement) takes its word again.
    auto word = [&](LONG column) {
      uint32_t v = 0;
      const uint8_t* p = in + 3 * size_t(column);
      if (column < lastColumn) {
        std::memcpy(&v, p, 4);
      } else {
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      }
      return swap ? __builtin_bswap32(v) >> 8 : v;
    };
    size_t i = 0;
    uint32_t v = word(columns[0]);
    if (doubledFrom < n) {
      // An enlargement by two from `doubledFrom` on: each source pixel
      // twice, as one store of eight bytes (the pixel's three bytes, again,
      // and two bytes the next store writes over) while two pixels more
      // follow, its columns counted on from the first.
      for (; i < doubledFrom; ++i) {
        std::memcpy(out + 3 * i, &v, 4);
        v = word(columns[i + 1]);
      }
      LONG column = columns[i];
      for (; i + 3 < n; i += 2, ++column) {
        const uint64_t pair = uint64_t(v & 0xFFFFFF) | uint64_t(v) << 24;
        std::memcpy(out + 3 * i, &pair, 8);
        v = word(column + 1);
      }
    }
    // Each pixel but the last as one store of four bytes, whose fourth the
    // next pixel's store writes over; the last one's three bytes alone, so
    // that nothing past the row's part is written.
    for (; i + 1 < n; ++i) {
      std::memcpy(out + 3 * i, &v, 4);
      if (columns[i + 1] != columns[i]) v = word(columns[i + 1]);
    }
    uint8_t* p = out + 3 * (n - 1);
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
    return;
  }
  uint8_t grey = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i == 0 || columns[i] != columns[i - 1]) {
      const uint8_t* p = in + 3 * size_t(columns[i]);
      grey = uint8_t(GreyOf(uint32_t(p[last]) << 16 | uint32_t(p[1]) << 8 | p[first]));
    }
    out[i] = grey;
  }
}

// Where the columns of an enlargement by two go in pairs: the place p (0 or
// 1) from which columns[p + 2k] == columns[p + 2k + 1] == columns[p] + k to
// the end (a last pair may be a single column); columns.size() when they
// do not, or when there are fewer than four.
size_t DoubledFrom(const std::vector<LONG>& columns) {
  const size_t n = columns.size();
  if (n < 4) return n;
  const size_t p = columns[0] == columns[1] ? 0 : 1;
  for (size_t i = p; i < n; ++i)
    if (columns[i] != columns[p] + LONG((i - p) / 2)) return n;
  return p;
}

// One blit into a bitmap: every destination pixel under the clip takes the
// ROP4's foreground operation where the mask's bit is 1 (or there is no
// mask) and its background operation where it is 0, on the pattern, the
// source pixel its centre falls on (sr given: a stretch when the sizes
// differ, a mirror when dr is inverted) and the destination. The mask
// follows the source, or the destination when there is no source.
BOOL BlitSurface(SURFOBJ* dst, SURFOBJ* src, XLATEOBJ* pxlo, SURFOBJ* mask, const POINTL* maskPoint, CLIPOBJ* pco,
          const RECTL& dr, const RECTL* sr, ROP4 rop4, const Pattern& pattern) {
  if (!DestinationOk(dst)) return FailBlit(ERROR_INVALID_PARAMETER);
  const BYTE fore = BYTE(rop4), back = mask ? BYTE(rop4 >> 8) : fore;
  if (dr.left == dr.right || dr.top == dr.bottom) return TRUE;
  const bool needSource = UsesSource(fore) || UsesSource(back);
  if (needSource) {
    if (!sr || !SourceOk(src)) return FailBlit(ERROR_INVALID_PARAMETER);
    if (sr->left >= sr->right || sr->top >= sr->bottom) return TRUE;
    if (!Inside(src, sr->left, sr->top, sr->right, sr->bottom)) return FailBlit(ERROR_INVALID_PARAMETER);
  }
  const bool fx = dr.right < dr.left, fy = dr.bottom < dr.top;
  const RECTL n{std::min(dr.left, dr.right), std::min(dr.top, dr.bottom), std::max(dr.left, dr.right),
                std::max(dr.top, dr.bottom)};
  // The mask covers the source rectangle (or the destination's).
  const bool maskBySource = needSource;
  if (mask) {
    const LONG mw = maskBySource ? sr->right - sr->left : n.right - n.left;
    const LONG mh = maskBySource ? sr->bottom - sr->top : n.bottom - n.top;
    const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
    if (!MaskOk(mask) || !Inside(mask, mp.x, mp.y, mp.x + mw, mp.y + mh)) return FailBlit(ERROR_INVALID_PARAMETER);
  }
  const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
  const Reader rd(needSource ? src : nullptr, pxlo);
  if (!mask && fore == 0xCC) {
    // A plain copy: each pixel is its source pixel's colour. A destination
    // row whose source row is the previous row's is a copy of it, and a
    // pixel whose source pixel is its left neighbour's takes its colour.
    const size_t bytes = dst->iBitmapFormat == BMF_8BPP ? 1 : 3;
    for (const RECTL& a : Areas(dst, pco, n)) {
      std::vector<LONG> columns(size_t(a.right - a.left));
      for (LONG x = a.left; x < a.right; ++x) {
        LONG sx = Map(x, n.left, n.right, sr->left, sr->right);
        columns[size_t(x - a.left)] = fx ? sr->left + sr->right - 1 - sx : sx;
      }
      // Source columns one after another, left to right (a copy of the
      // same width): a 24-bit row into a 24-bit one is a copy of its bytes.
      bool runOn = true;
      for (size_t i = 1; i < columns.size() && runOn; ++i) runOn = columns[i] == columns[i - 1] + 1;
      const size_t doubledFrom = DoubledFrom(columns);
      LONG lastRow = -1, lastY = 0;
      for (LONG y = a.top; y < a.bottom; ++y) {
        LONG sy = Map(y, n.top, n.bottom, sr->top, sr->bottom);
        if (fy) sy = sr->top + sr->bottom - 1 - sy;
        if (y > a.top && sy == lastRow) {
          std::memcpy(Row(dst, y) + bytes * size_t(a.left), Row(dst, lastY) + bytes * size_t(a.left),
                      bytes * columns.size());
          lastY = y;
          continue;
        }
        lastRow = sy;
        lastY = y;
        if (rd.bpp == 24) {
          CopyRow24(Row(src, sy), columns, rd.swap, runOn, doubledFrom, bytes, src->sizlBitmap.cx - 1,
                    Row(dst, y) + bytes * size_t(a.left));
          continue;
        }
        uint32_t c = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
          if (i == 0 || columns[i] != columns[i - 1]) c = Operand(dst, rd.at(columns[i], sy));
          PutDst(dst, a.left + LONG(i), y, c);
        }
      }
    }
    return TRUE;
  }
  for (const RECTL& a : Areas(dst, pco, n))
    for (LONG y = a.top; y < a.bottom; ++y) {
      LONG sy = 0;
      if (needSource) {
        sy = Map(y, n.top, n.bottom, sr->top, sr->bottom);
        if (fy) sy = sr->top + sr->bottom - 1 - sy;
      }
      for (LONG x = a.left; x < a.right; ++x) {
        LONG sx = 0;
        if (needSource) {
          sx = Map(x, n.left, n.right, sr->left, sr->right);
          if (fx) sx = sr->left + sr->right - 1 - sx;
        }
        BYTE rop = fore;
        if (mask) {
          const bool bit = maskBySource ? MaskBit(mask, mp.x + sx - sr->left, mp.y + sy - sr->top)
                                        : MaskBit(mask, mp.x + x - n.left, mp.y + y - n.top);
          rop = bit ? fore : back;
        }
        if (rop == 0xAA) continue;  // the destination stays
        const uint32_t s = needSource && UsesSource(rop) ? Operand(dst, rd.at(sx, sy)) : 0;
        if (rop == 0xCC) {
          PutDst(dst, x, y, s);
          continue;
        }
        const uint32_t p = UsesPattern(rop) ? Operand(dst, pattern.at(x, y)) : 0;
        PutDst(dst, x, y, Rop3(rop, p, s, GetDst(dst, x, y)));
      }
    }
  return TRUE;
}

// The pattern a ROP4 needs, from the brush; false with the error.
bool PatternFor(ROP4 rop4, bool masked, BRUSHOBJ* pbo, const POINTL* org, Pattern* p) {
  const bool needed = UsesPattern(BYTE(rop4)) || (masked && UsesPattern(BYTE(rop4 >> 8)));
  return !needed || GetPattern(pbo, org, p);
}

BOOL Stretch(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL& dr, const RECTL& sr, BYTE rop3,
             const Pattern& pattern) {
  if (!DestinationOk(dst) || !SourceOk(src)) return FailBlit(ERROR_INVALID_PARAMETER);
  return BlitSurface(dst, src, pxlo, nullptr, nullptr, pco, dr, &sr, ROP4(rop3) | ROP4(rop3) << 8, pattern);
}

// The module's hooks of the device a surface belongs to.
bool DeviceHooks(SURFOBJ* dst, PFN_DrvBitBlt* blt, PFN_DrvCopyBits* copy) {
  std::lock_guard<std::mutex> g(zv::gdi::DdiLock());
  zv::gdi::DdiDevice* dev = zv::gdi::FindDevice(dst->hdev);
  if (!dev) return FailBlit(ERROR_INVALID_HANDLE);
  if (blt) *blt = zv::ProcCast<PFN_DrvBitBlt>(dev->bitBlt);
  if (copy) *copy = zv::ProcCast<PFN_DrvCopyBits>(dev->copyBits);
  return true;
}

// A bitmap made and locked for the length of a call.
struct TempBitmap {
  HSURF h = nullptr;
  SURFOBJ* so = nullptr;
  TempBitmap(LONG w, LONG h0, ULONG format) {
    h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h0}, 0, format, BMF_TOPDOWN, nullptr));
    so = h ? EngLockSurface(h) : nullptr;
  }
  ~TempBitmap() {
    if (so) EngUnlockSurface(so);
    if (h) EngDeleteSurface(h);
  }
};

// A masked blit whose two operations differ, asked for on a module's device
// surface (which has no pixels of the interface's): handed to the module's
// DrvBitBlt as one blit per operation, each under the part of the clip where
// the mask selects it. An operation that leaves the destination (0xAA) is not
// sent.
BOOL MaskedOnDevice(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL& n,
                    POINTL* srcPoint, const POINTL& mp, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
  PFN_DrvBitBlt blt = nullptr;
  if (!DeviceHooks(dst, &blt, nullptr)) return FALSE;
  if (!blt) return FailBlit(ERROR_NOT_SUPPORTED);
  if (!MaskOk(mask) || !Inside(mask, mp.x, mp.y, mp.x + (n.right - n.left), mp.y + (n.bottom - n.top)))
    return FailBlit(ERROR_INVALID_PARAMETER);
  std::vector<RECTL> parts[2];  // [0]: mask 0 (background), [1]: mask 1 (foreground)
  for (const RECTL& a : Areas(dst, pco, n))
    for (LONG y = a.top; y < a.bottom; ++y)
      for (LONG x = a.left; x < a.right;) {
        const bool bit = MaskBit(mask, mp.x + x - n.left, mp.y + y - n.top);
        LONG end = x + 1;
        while (end < a.right && MaskBit(mask, mp.x + end - n.left, mp.y + y - n.top) == bit) ++end;
        parts[bit].push_back(RECTL{x, y, end, y + 1});
        x = end;
      }
  for (int which = 1; which >= 0; --which) {
    const BYTE rop = which ? BYTE(rop4) : BYTE(rop4 >> 8);
    if (rop == 0xAA || parts[which].empty()) continue;
    std::vector<RECTL> rects = zv::ddi::BandRects(parts[which]);
    zv::ddi::Clip clip = rects.size() == 1 ? zv::ddi::Clip::Rect(rects[0], 0) : zv::ddi::Clip::Region(rects, 0);
    RECTL at = n;
    if (!blt(dst, UsesSource(rop) ? src : nullptr, nullptr, &clip, UsesSource(rop) ? pxlo : nullptr, &at,
             UsesSource(rop) ? srcPoint : nullptr, nullptr, UsesPattern(rop) ? pbo : nullptr, brushOrg,
             ROP4(rop) | ROP4(rop) << 8))
      return FALSE;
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
  if (!dst || !SourceOk(src)) return FailBlit(ERROR_INVALID_PARAMETER);
  if (sr.left >= sr.right || sr.top >= sr.bottom || dr.left == dr.right || dr.top == dr.bottom) return TRUE;
  if (sr.left < 0 || sr.top < 0 || sr.right > src->sizlBitmap.cx || sr.bottom > src->sizlBitmap.cy)
    return FailBlit(ERROR_INVALID_PARAMETER);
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
    if (!DestinationOk(dst)) return FailBlit(ERROR_INVALID_PARAMETER);
    for (const RECTL& a : Areas(dst, pco, n))
      for (LONG y = a.top; y < a.bottom; ++y)
        for (LONG x = a.left; x < a.right; ++x) PutDst(dst, x, y, white(x, y) ? 0xFFFFFF : 0);
    return TRUE;
  }
  if (dst->iType != STYPE_DEVICE) return FailBlit(ERROR_INVALID_PARAMETER);
  PFN_DrvCopyBits copy = nullptr;
  ULONG format = 0;
  {
    std::lock_guard<std::mutex> g(zv::gdi::DdiLock());
    zv::gdi::DdiDevice* dev = zv::gdi::FindDevice(dst->hdev);
    if (!dev) return FailBlit(ERROR_INVALID_HANDLE);
    copy = zv::ProcCast<PFN_DrvCopyBits>(dev->copyBits);
    format = dev->halftoneFormat;
  }
  // Only black-and-white devices are halftoned by the interface.
  if (!copy || format != HT_FORMAT_1BPP) return FailBlit(ERROR_NOT_SUPPORTED);
  const LONG w = n.right - n.left, h = n.bottom - n.top;
  HSURF tmp = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* t = tmp ? EngLockSurface(tmp) : nullptr;
  if (!t) {
    if (tmp) EngDeleteSurface(tmp);
    return FailBlit(ERROR_NOT_ENOUGH_MEMORY);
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


// A stretch asked for on a module's device surface: the stretched image is
// drawn into a 24-bit bitmap of the destination's size and handed to the
// module, through DrvCopyBits for a plain copy, else through DrvBitBlt with
// the ROP4 (a mask stretched along with the image).
BOOL StretchOnDevice(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, POINTL* brushOrg,
                     const RECTL& dr, const RECTL& sr, POINTL* maskPoint, BRUSHOBJ* pbo, DWORD rop4) {
  if (!SourceOk(src)) return FailBlit(ERROR_INVALID_PARAMETER);
  if (sr.left >= sr.right || sr.top >= sr.bottom || dr.left == dr.right || dr.top == dr.bottom) return TRUE;
  if (!Inside(src, sr.left, sr.top, sr.right, sr.bottom)) return FailBlit(ERROR_INVALID_PARAMETER);
  const bool masked = mask && BYTE(rop4) != BYTE(rop4 >> 8);
  if (masked) {
    const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
    if (!MaskOk(mask) || !Inside(mask, mp.x, mp.y, mp.x + sr.right - sr.left, mp.y + sr.bottom - sr.top))
      return FailBlit(ERROR_INVALID_PARAMETER);
  }
  PFN_DrvBitBlt blt = nullptr;
  PFN_DrvCopyBits copy = nullptr;
  if (!DeviceHooks(dst, &blt, &copy)) return FALSE;
  const RECTL n{std::min(dr.left, dr.right), std::min(dr.top, dr.bottom), std::max(dr.left, dr.right),
                std::max(dr.top, dr.bottom)};
  const int64_t w = int64_t(n.right) - n.left, h = int64_t(n.bottom) - n.top;
  if (w > (1 << 28) / std::max<int64_t>(h, 1) || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return FailBlit(ERROR_NOT_ENOUGH_MEMORY);
  TempBitmap image(LONG(w), LONG(h), BMF_24BPP);
  if (!image.so) return FailBlit(ERROR_NOT_ENOUGH_MEMORY);
  // The temporary bitmap in the destination's orientation: an inverted
  // destination mirrors the image into it.
  const RECTL into{dr.right < dr.left ? LONG(w) : 0, dr.bottom < dr.top ? LONG(h) : 0,
                   dr.right < dr.left ? 0 : LONG(w), dr.bottom < dr.top ? 0 : LONG(h)};
  if (!BlitSurface(image.so, src, pxlo, nullptr, nullptr, nullptr, into, &sr, 0xCCCC, Pattern{})) return FALSE;
  auto bgr = zv::ddi::Xlate::Rgb(PAL_BGR);
  RECTL at = n;
  POINTL from{0, 0};
  if (masked) {
    // The mask stretched like the image: 1 where its source pixel is set.
    TempBitmap bits(LONG(w), LONG(h), BMF_1BPP);
    if (!bits.so) return FailBlit(ERROR_NOT_ENOUGH_MEMORY);
    const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
    for (LONG y = 0; y < LONG(h); ++y) {
      LONG sy = Map(y, 0, LONG(h), sr.top, sr.bottom);
      if (dr.bottom < dr.top) sy = sr.top + sr.bottom - 1 - sy;
      uint8_t* row = Row(bits.so, y);
      for (LONG x = 0; x < LONG(w); ++x) {
        LONG sx = Map(x, 0, LONG(w), sr.left, sr.right);
        if (dr.right < dr.left) sx = sr.left + sr.right - 1 - sx;
        if (MaskBit(mask, mp.x + sx - sr.left, mp.y + sy - sr.top)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    return MaskedOnDevice(dst, image.so, bits.so, pco, bgr.get(), n, &from, POINTL{0, 0}, pbo, brushOrg, rop4);
  }
  if (BYTE(rop4) == 0xCC) {
    if (!copy) return FailBlit(ERROR_NOT_SUPPORTED);
    return copy(dst, image.so, pco, bgr.get(), &at, &from);
  }
  if (!blt) return FailBlit(ERROR_NOT_SUPPORTED);
  const ROP4 one = ROP4(BYTE(rop4)) | ROP4(BYTE(rop4)) << 8;
  return blt(dst, image.so, nullptr, pco, bgr.get(), &at, &from, nullptr, UsesPattern(BYTE(rop4)) ? pbo : nullptr,
             brushOrg, one);
}

}  // namespace

namespace zv::gdi {

BYTE Rop3OfMix(MIX mix) {
  static constexpr BYTE kRop3[17] = {0xF0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                     0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  const ULONG rop2 = mix & 0xFF;
  return rop2 >= 1 && rop2 <= 16 ? kRop3[rop2] : 0xF0;
}

BOOL EngPaintRects(SURFOBJ* dst, CLIPOBJ* pco, const std::vector<RECTL>& rects, BRUSHOBJ* pbo, POINTL* brushOrg,
                   BYTE rop3) {
  if (!dst) return Fail(ERROR_INVALID_PARAMETER);
  if (rop3 == 0xAA || rects.empty()) return TRUE;
  if (dst->iType == STYPE_DEVICE) {
    // The module's device surface: each rectangle as a pattern blit under the
    // caller's clip.
    PFN_DrvBitBlt blt = nullptr;
    if (!DeviceHooks(dst, &blt, nullptr)) return FALSE;
    if (!blt) return Fail(ERROR_NOT_SUPPORTED);
    for (RECTL r : rects) {
      if (r.left >= r.right || r.top >= r.bottom) continue;
      if (!blt(dst, nullptr, nullptr, pco, nullptr, &r, nullptr, nullptr, UsesPattern(rop3) ? pbo : nullptr,
               brushOrg, ROP4(rop3) | ROP4(rop3) << 8))
        return FALSE;
    }
    return TRUE;
  }
  if (!DestinationOk(dst)) return Fail(ERROR_INVALID_PARAMETER);
  Pattern pattern;
  if (UsesPattern(rop3) && !GetPattern(pbo, brushOrg, &pattern)) return FALSE;
  const std::vector<RECTL> clip = Areas(dst, pco, RECTL{0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy});
  // A solid pattern under an operation that leaves the destination out
  // paints one colour: whole rows of it are written.
  const uint32_t solid = Operand(dst, pattern.solid);
  const uint32_t colour = Rop3(rop3, solid, 0, 0);
  const bool constant = !pattern.tile && colour == Rop3(rop3, solid, 0, 0xFFFFFF);
  for (const RECTL& r : rects)
    for (const RECTL& k : clip) {
      const RECTL a{std::max(r.left, k.left), std::max(r.top, k.top), std::min(r.right, k.right),
                    std::min(r.bottom, k.bottom)};
      if (constant) {
        FillRows(dst, a, colour);
        continue;
      }
      for (LONG y = a.top; y < a.bottom; ++y)
        for (LONG x = a.left; x < a.right; ++x)
          PutDst(dst, x, y, Rop3(rop3, Operand(dst, pattern.at(x, y)), 0, GetDst(dst, x, y)));
    }
  return TRUE;
}

BOOL EngPaintUnion(SURFOBJ* dst, CLIPOBJ* pco, std::vector<RECTL> rects, BRUSHOBJ* pbo, POINTL* brushOrg,
                   BYTE rop3) {
  if (!dst) return Fail(ERROR_INVALID_PARAMETER);
  if (rop3 == 0xAA || rects.empty()) return TRUE;
  uint32_t colour = 0;
  if (!SolidPaint(dst, pbo, brushOrg, rop3, &colour)) rects = zv::ddi::BandRects(rects);
  return EngPaintRects(dst, pco, rects, pbo, brushOrg, rop3);
}

bool SolidPaint(SURFOBJ* dst, BRUSHOBJ* pbo, POINTL* brushOrg, BYTE rop3, uint32_t* colour) {
  if (!dst || dst->iType == STYPE_DEVICE || !DestinationOk(dst)) return false;
  Pattern pattern;
  if (UsesPattern(rop3) && !GetPattern(pbo, brushOrg, &pattern)) return false;
  const uint32_t solid = Operand(dst, pattern.solid);
  *colour = Rop3(rop3, solid, 0, 0);
  return !pattern.tile && *colour == Rop3(rop3, solid, 0, 0xFFFFFF);
}

void FillSolid(SURFOBJ* dst, const RECTL& a, uint32_t colour) { FillRows(dst, a, colour); }

}  // namespace zv::gdi

BOOL EngStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
                      POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* pbo,
                      DWORD rop4) {
  if (!dstRect || !srcRect || !dst) return FailBlit(ERROR_INVALID_PARAMETER);
  if (mode == HALFTONE) {
    if (mask || (rop4 & 0xFFFF) != 0xCCCC) return FailBlit(ERROR_NOT_SUPPORTED);
    return Halftone(dst, src, pco, pxlo, *dstRect, *srcRect);
  }
  const bool masked = mask && BYTE(rop4) != BYTE(rop4 >> 8);
  Pattern pattern;
  if (!PatternFor(rop4, masked, pbo, brushOrg, &pattern)) return FALSE;
  if (dst->iType == STYPE_DEVICE)
    return StretchOnDevice(dst, src, mask, pco, pxlo, brushOrg, *dstRect, *srcRect, maskPoint, pbo, rop4);
  if (!SourceOk(src)) return FailBlit(ERROR_INVALID_PARAMETER);
  return BlitSurface(dst, src, pxlo, masked ? mask : nullptr, maskPoint, pco, *dstRect, srcRect,
              masked ? rop4 : ROP4(BYTE(rop4)) * 0x101, pattern);
}

BOOL EngStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
  // With a mask the source is copied where the mask is set and the
  // destination stays elsewhere.
  return EngStretchBltROP(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode, nullptr,
                          mask ? 0xAACC : 0xCCCC);
}

BOOL EngCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint) {
  if (!dstRect || !srcPoint) return FailBlit(ERROR_INVALID_PARAMETER);
  RECTL s{srcPoint->x, srcPoint->y, srcPoint->x + (dstRect->right - dstRect->left),
          srcPoint->y + (dstRect->bottom - dstRect->top)};
  return Stretch(dst, src, pco, pxlo, *dstRect, s, 0xCC, Pattern{});
}

BOOL EngBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
               POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
  if (!dstRect || !dst) return FailBlit(ERROR_INVALID_PARAMETER);
  // A mask matters only when its two operations differ.
  const bool masked = mask && BYTE(rop4) != BYTE(rop4 >> 8);
  const BYTE fore = BYTE(rop4), back = masked ? BYTE(rop4 >> 8) : fore;
  Pattern pattern;
  if (!PatternFor(rop4, masked, pbo, brushOrg, &pattern)) return FALSE;
  const bool needSource = UsesSource(fore) || UsesSource(back);
  if (needSource && !srcPoint) return FailBlit(ERROR_INVALID_PARAMETER);
  const RECTL n{std::min(dstRect->left, dstRect->right), std::min(dstRect->top, dstRect->bottom),
                std::max(dstRect->left, dstRect->right), std::max(dstRect->top, dstRect->bottom)};
  if (dst->iType == STYPE_DEVICE) {
    if (!masked) return FailBlit(ERROR_NOT_SUPPORTED);
    const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
    return MaskedOnDevice(dst, src, mask, pco, pxlo, n, srcPoint, mp, pbo, brushOrg, rop4);
  }
  const ROP4 used = masked ? rop4 : ROP4(fore) * 0x101;
  if (!needSource) return BlitSurface(dst, nullptr, nullptr, masked ? mask : nullptr, maskPoint, pco, n, nullptr, used, pattern);
  const RECTL s{srcPoint->x, srcPoint->y, srcPoint->x + (n.right - n.left), srcPoint->y + (n.bottom - n.top)};
  return BlitSurface(dst, src, pxlo, masked ? mask : nullptr, maskPoint, pco, n, &s, used, pattern);
}
