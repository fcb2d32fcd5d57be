// Stretched blits on window and memory surfaces: StretchBlt of another size
// and StretchDIBits / SetDIBitsToDevice, in the destination DC's stretch
// mode, through the raster-operation loops of BitBlt.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/dibview.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/ropblt.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surfclip.h"

namespace zv::gdi {

StretchSpan StretchSpanOf(int64_t i, int64_t dn, int64_t s0, int64_t sn, bool box) {
  if (box && sn > dn) {
    // A reduction: the source pixels that fall to this destination pixel.
    const int64_t a = s0 + i * sn / dn, b = s0 + (i + 1) * sn / dn;
    return {a, std::max(b, a + 1)};
  }
  const int64_t c = s0 + (2 * i + 1) * sn / (2 * dn);
  return {c, c + 1};
}

namespace {

// The source of a stretch: the colour of a source pixel (top-down).
struct SourcePixels {
  Surface* surface = nullptr;        // StretchBlt
  COLORREF zero = 0, one = 0;        // a monochrome surface's two colours
  const DibView* dib = nullptr;      // StretchDIBits
  COLORREF at(int64_t x, int64_t y) const {
    if (dib) return dib->Pixel(LONG(x), LONG(y));
    const uint32_t v = surface->px[size_t(y) * size_t(surface->width) + size_t(x)];
    return surface->bpp == 1 ? (v ? one : zero) : v;
  }
};

// The box of a one-bit source combined by the mode from the counts of its
// set and clear bits: the AND, the OR or the average of the colours present.
COLORREF OneBitBox(const DibView& v, const StretchSpan& cs, const StretchSpan& rs, int mode) {
  uint64_t ones = 0;
  for (int64_t y = rs.begin; y < rs.end; ++y) {
    const BYTE* r = v.Row(LONG(y));
    for (int64_t k = cs.begin >> 3; k <= (cs.end - 1) >> 3; ++k) {
      // The bits of byte k inside [cs.begin, cs.end), the leftmost pixel in
      // the byte's top bit.
      const int64_t lo = std::max<int64_t>(cs.begin - 8 * k, 0), hi = std::min<int64_t>(cs.end - 8 * k, 8);
      const unsigned mask = (0xFFu >> lo) & ~(0xFFu >> hi);
      ones += unsigned(__builtin_popcount(r[k] & mask));
    }
  }
  const uint64_t n = uint64_t(rs.end - rs.begin) * uint64_t(cs.end - cs.begin), zeros = n - ones;
  const COLORREF c0 = v.palette.size() > 0 ? v.palette[0] : 0, c1 = v.palette.size() > 1 ? v.palette[1] : 0;
  if (mode == HALFTONE) {
    auto avg = [&](BYTE a, BYTE b) { return BYTE((a * zeros + b * ones + n / 2) / n); };
    return RGB(avg(GetRValue(c0), GetRValue(c1)), avg(GetGValue(c0), GetGValue(c1)), avg(GetBValue(c0), GetBValue(c1)));
  }
  if (mode == WHITEONBLACK) return (zeros ? c0 : 0) | (ones ? c1 : 0);
  return (zeros ? c0 : 0xFFFFFF) & (ones ? c1 : 0xFFFFFF);
}

ULONG DeviceOrder(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The red, green and blue sums of source columns lo to hi - 1 over the
// rows of a box, and the rounded average of a box of them.
class BoxSums {
 public:
  void Reset(int64_t lo, int64_t hi) {
    lo_ = lo;
    sums_.assign(3 * size_t(hi - lo), 0);
  }
  void Sum(const SourcePixels& src, const StretchSpan& rs) {
    std::fill(sums_.begin(), sums_.end(), 0);
    const size_t n = sums_.size() / 3;
    uint64_t* out = sums_.data();
    auto add = [out](size_t k, COLORREF p) {
      out[3 * k] += GetRValue(p), out[3 * k + 1] += GetGValue(p), out[3 * k + 2] += GetBValue(p);
    };
    for (int64_t v = rs.begin; v < rs.end; ++v) {
      if (src.dib && src.dib->bpp == 24) {
        const BYTE* r = src.dib->Row(LONG(v)) + 3 * lo_;
        for (size_t k = 0; k < n; ++k, r += 3) out[3 * k] += r[2], out[3 * k + 1] += r[1], out[3 * k + 2] += r[0];
      } else if (src.dib && src.dib->bpp == 8) {
        const BYTE* r = src.dib->Row(LONG(v)) + lo_;
        const std::vector<COLORREF>& table = src.dib->palette;
        for (size_t k = 0; k < n; ++k) add(k, r[k] < table.size() ? table[r[k]] : 0);
      } else if (src.dib) {
        for (size_t k = 0; k < n; ++k) add(k, src.dib->Pixel(LONG(lo_ + int64_t(k)), LONG(v)));
      } else {
        const uint32_t* r = src.surface->px.data() + size_t(v) * size_t(src.surface->width) + size_t(lo_);
        if (src.surface->bpp == 1)
          for (size_t k = 0; k < n; ++k) add(k, r[k] ? src.one : src.zero);
        else
          for (size_t k = 0; k < n; ++k) add(k, r[k]);
      }
    }
  }
  COLORREF Average(const StretchSpan& cs, uint64_t count) const {
    uint64_t r = 0, g = 0, b = 0;
    for (int64_t u = cs.begin; u < cs.end; ++u) {
      const uint64_t* p = sums_.data() + 3 * size_t(u - lo_);
      r += p[0], g += p[1], b += p[2];
    }
    const double inverse = 1.0 / double(count);
    return RGB(RoundedQuotient(r, count, inverse), RoundedQuotient(g, count, inverse),
               RoundedQuotient(b, count, inverse));
  }

 private:
  // (v + n / 2) / n in integers, through a multiplication by 1 / n that is
  // put right where rounding left it one off (a division per channel and
  // pixel was most of a reduction's time).
  static BYTE RoundedQuotient(uint64_t v, uint64_t n, double inverse) {
    const uint64_t x = v + n / 2;
    uint64_t q = uint64_t(double(x) * inverse);
    if (q * n > x) --q;
    else if ((q + 1) * n <= x) ++q;
    return BYTE(q);
  }

  int64_t lo_ = 0;
  std::vector<uint64_t> sums_;
};

// The destination rectangle of a stretch: its pixels from the top left, and
// whether the picture is mirrored across or turned upside down in it.
struct Placement {
  int64_t left = 0, top = 0, aw = 0, ah = 0;
  bool flipX = false, flipY = false;
};

// Destination x, y, w, h and source extents ws, hs as the caller gives them:
// a negative extent on one side mirrors, on both sides it does not.
Placement Place(int64_t x, int64_t y, int64_t w, int64_t h, int64_t ws, int64_t hs) {
  Placement p;
  p.left = w < 0 ? x + w : x;
  p.top = h < 0 ? y + h : y;
  p.aw = std::llabs(w);
  p.ah = std::llabs(h);
  p.flipX = (w < 0) != (ws < 0);
  p.flipY = (h < 0) != (hs < 0);
  return p;
}

// Draws the source rectangle (sx, sy, sw, sh > 0, top-down) into the part
// of the destination (surface pixels) that one clip rectangle leaves.
void StretchPart(Surface& ds, const Dc& dd, const Placement& p, const SourcePixels& src, int64_t sx, int64_t sy,
                 int64_t sw, int64_t sh, BYTE rop, const RECT& part) {
  const bool flipX = p.flipX, flipY = p.flipY;
  const int64_t aw = p.aw, ah = p.ah, left = p.left, top = p.top;
  const int mode = dd.stretchMode;
  const bool box = mode != COLORONCOLOR;
  const bool mono = ds.bpp == 1;
  // The destination columns and rows inside the part.
  const int64_t i0 = std::max<int64_t>(0, part.left - left), i1 = std::min<int64_t>(aw, part.right - left);
  const int64_t j0 = std::max<int64_t>(0, part.top - top), j1 = std::min<int64_t>(ah, part.bottom - top);
  if (i0 >= i1 || j0 >= j1) return;
  std::vector<StretchSpan> cols(size_t(i1 - i0));
  for (int64_t i = i0; i < i1; ++i) cols[size_t(i - i0)] = StretchSpanOf(flipX ? aw - 1 - i : i, aw, sx, sw, box);
  const bool useS = ((rop >> 2) ^ rop) & 0x33;
  const bool useP = ((rop >> 4) ^ rop) & 0x0F;
  COLORREF pc = 0;
  if (useP && !BrushColor(dd.brush, &pc)) pc = RGB(255, 255, 255);
  std::vector<uint32_t> row(size_t(i1 - i0));
  const bool oneBit = src.dib && src.dib->bpp == 1;
  // HALFTONE from a source of more than one bit: each row's box is summed
  // column by column first (BoxSums), each destination pixel then adds the
  // sums of its columns; the same integer sums as pixel by pixel.
  const bool sums = useS && mode == HALFTONE && !oneBit;
  BoxSums boxSums;
  if (sums) {
    int64_t lo = cols.front().begin, hi = cols.front().end;
    for (const StretchSpan& cs : cols) lo = std::min(lo, cs.begin), hi = std::max(hi, cs.end);
    boxSums.Reset(lo, hi);
  }
  // Every column one source pixel (a copy at the same width, an
  // enlargement, COLORONCOLOR): a row of one source row of 8 or 24 bits is
  // read straight from it.
  const bool singleColumns =
      src.dib && (src.dib->bpp == 8 || src.dib->bpp == 24) &&
      std::all_of(cols.begin(), cols.end(), [](const StretchSpan& cs) { return cs.end - cs.begin == 1; });
  for (int64_t j = j0; j < j1; ++j) {
    const int64_t dy = top + j;
    const StretchSpan rs = StretchSpanOf(flipY ? ah - 1 - j : j, ah, sy, sh, box);
    if (useS && singleColumns && rs.end - rs.begin == 1) {
      const DibView& v = *src.dib;
      const BYTE* in = v.Row(LONG(rs.begin));
      for (int64_t i = i0; i < i1; ++i) {
        const size_t u = size_t(cols[size_t(i - i0)].begin);
        const COLORREF c = v.bpp == 24 ? RGB(in[3 * u + 2], in[3 * u + 1], in[3 * u])
                                       : in[u] < v.palette.size() ? v.palette[in[u]] : 0;
        row[size_t(i - i0)] = !mono ? c
                              : mode == HALFTONE ? (HalftoneWhite(DeviceOrder(c), LONG(left + i), LONG(dy)) ? 1u : 0u)
                                                 : NearestMono(c);
      }
    } else if (sums) {
      boxSums.Sum(src, rs);
      const uint64_t rowsIn = uint64_t(rs.end - rs.begin);
      for (int64_t i = i0; i < i1; ++i) {
        const StretchSpan& cs = cols[size_t(i - i0)];
        const COLORREF c = boxSums.Average(cs, rowsIn * uint64_t(cs.end - cs.begin));
        row[size_t(i - i0)] = mono ? (HalftoneWhite(DeviceOrder(c), LONG(left + i), LONG(dy)) ? 1u : 0u) : c;
      }
    } else if (useS) {
      for (int64_t i = i0; i < i1; ++i) {
        const StretchSpan& cs = cols[size_t(i - i0)];
        COLORREF c;
        if (cs.end - cs.begin == 1 && rs.end - rs.begin == 1) {
          c = src.at(cs.begin, rs.begin);
        } else if (oneBit) {
          c = OneBitBox(*src.dib, cs, rs, mode);
        } else if (mode == WHITEONBLACK) {
          c = 0;
          for (int64_t v = rs.begin; v < rs.end; ++v)
            for (int64_t u = cs.begin; u < cs.end; ++u) c |= src.at(u, v);
        } else if (mode == HALFTONE) {
          uint64_t r = 0, g = 0, b = 0;
          for (int64_t v = rs.begin; v < rs.end; ++v)
            for (int64_t u = cs.begin; u < cs.end; ++u) {
              const COLORREF p = src.at(u, v);
              r += GetRValue(p), g += GetGValue(p), b += GetBValue(p);
            }
          const uint64_t n = uint64_t(rs.end - rs.begin) * uint64_t(cs.end - cs.begin);
          c = RGB(BYTE((r + n / 2) / n), BYTE((g + n / 2) / n), BYTE((b + n / 2) / n));
        } else {  // BLACKONWHITE
          c = 0xFFFFFF;
          for (int64_t v = rs.begin; v < rs.end && c; ++v)
            for (int64_t u = cs.begin; u < cs.end; ++u) c &= src.at(u, v);
        }
        uint32_t out = c & 0xFFFFFFu;
        if (mono) out = mode == HALFTONE ? (HalftoneWhite(DeviceOrder(c), LONG(left + i), LONG(dy)) ? 1u : 0u)
                                         : NearestMono(c);
        row[size_t(i - i0)] = out;
      }
    }
    RopRows r;
    r.dst = &ds.at(int(left + i0), int(dy));
    r.dstStride = ds.width;
    r.src = useS ? row.data() : nullptr;
    r.srcStride = i1 - i0;
    r.width = i1 - i0;
    r.rows = 1;
    r.pattern = mono ? NearestMono(pc) : pc;
    r.mask = mono ? 1u : 0x00FFFFFFu;
    RopBlt(rop, r);
  }
}

// The same between 8-bit DIB sections of one table whose rows are up to
// date, where each destination pixel takes one source pixel: the pixels'
// indices are copied from row to row (through their colours they would come
// back as the same indices).
void StretchIndices(Surface& ds, const Placement& p, const Surface& from, int64_t sx, int64_t sy, int64_t sw,
                    int64_t sh, bool box, const RECT& part) {
  const DibView& s = from.dib->view;
  DibView& d = ds.dib->view;
  const int64_t aw = p.aw, ah = p.ah, left = p.left, top = p.top;
  const int64_t i0 = std::max<int64_t>(0, part.left - left), i1 = std::min<int64_t>(aw, part.right - left);
  const int64_t j0 = std::max<int64_t>(0, part.top - top), j1 = std::min<int64_t>(ah, part.bottom - top);
  if (i0 >= i1 || j0 >= j1) return;
  std::vector<int64_t> cols(size_t(i1 - i0));
  for (int64_t i = i0; i < i1; ++i)
    cols[size_t(i - i0)] = StretchSpanOf(p.flipX ? aw - 1 - i : i, aw, sx, sw, box).begin;
  for (int64_t j = j0; j < j1; ++j) {
    const BYTE* in = s.Row(LONG(StretchSpanOf(p.flipY ? ah - 1 - j : j, ah, sy, sh, box).begin));
    BYTE* out = d.Row(LONG(top + j)) + (left + i0);
    for (size_t k = 0; k < cols.size(); ++k) out[k] = in[cols[k]];
  }
}

// The same into every part of the destination inside the DC's clip.
void Stretch(Surface& ds, const Dc& dd, const Placement& p, const SourcePixels& src, int64_t sx, int64_t sy,
             int64_t sw, int64_t sh, BYTE rop) {
  const auto edge = [](int64_t v) { return LONG(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); };
  // A DIB section whose rows are up to date has each part drawn on its
  // surface and written into its rows; the part's old pixels are read first
  // only for an operation that reads them.
  const bool rows = DrawsInRows(ds), readsD = ((rop >> 1) ^ rop) & 0x55;
  const bool box = dd.stretchMode != COLORONCOLOR;
  const Surface* from = src.surface;
  if (rows && rop == 0xCC && from && from->dib && DrawsInRows(*from) && from->dib != ds.dib &&
      ds.dib->view.bpp == 8 && SameFormat(ds.dib->view, from->dib->view) && (!box || (sw <= p.aw && sh <= p.ah))) {
    ForEachClipPart(dd, ds, RECT{edge(p.left), edge(p.top), edge(p.left + p.aw), edge(p.top + p.ah)},
                    [&](const RECT& part) { StretchIndices(ds, p, *from, sx, sy, sw, sh, box, part); });
    return;
  }
  // A section's source rectangle is read in (its rows are the truth).
  if (src.surface) SyncInRect(*src.surface, LONG(sx), LONG(sy), LONG(sx + sw), LONG(sy + sh));
  ForEachClipPart(dd, ds, RECT{edge(p.left), edge(p.top), edge(p.left + p.aw), edge(p.top + p.ah)},
                  [&](const RECT& part) {
                    if (rows && readsD) SyncInRect(ds, part.left, part.top, part.right, part.bottom);
                    StretchPart(ds, dd, p, src, sx, sy, sw, sh, rop, part);
                    if (rows) SyncOutRect(ds, part.left, part.top, part.right, part.bottom);
                  });
}

}  // namespace

BOOL SurfaceStretch(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  if (rop != SRCCOPY && rop != NOTSRCCOPY) return Fail(ERROR_NOT_SUPPORTED);
  Dc* dd = nullptr;
  Dc* sd = nullptr;
  // A section's rows are read where the stretch reads and written where it
  // draws (Stretch), not copied whole.
  Surface* ds = SurfaceOf(hdc, &dd);
  if (!ds) return FALSE;
  WriteBack wb{ds};
  Surface* ss = SurfaceOf(src, &sd);
  if (!ss) return FALSE;
  wb.b = ss;
  if (w == 0 || h == 0 || ws == 0 || hs == 0) return TRUE;
  const Placement p = Place(int64_t{x} - dd->windowOrg.x, int64_t{y} - dd->windowOrg.y, w, h, ws, hs);
  const int64_t sw = std::llabs(int64_t{ws}), sh = std::llabs(int64_t{hs});
  const int64_t lx = int64_t{xs} - sd->windowOrg.x, ly = int64_t{ys} - sd->windowOrg.y;
  const int64_t sx = ws < 0 ? lx + ws : lx, sy = hs < 0 ? ly + hs : ly;
  SourcePixels sp;
  sp.surface = ss;
  // A one-bit source gives the destination DC's text colour for 0 bits and
  // its background colour for 1 bits, as BitBlt does; black and white on a
  // monochrome destination.
  sp.zero = ds->bpp == 1 ? RGB(0, 0, 0) : dd->text;
  sp.one = ds->bpp == 1 ? RGB(255, 255, 255) : dd->bk;
  if (sx >= 0 && sy >= 0 && sx + sw <= ss->width && sy + sh <= ss->height) {
    Stretch(*ds, *dd, p, sp, sx, sy, sw, sh, BYTE(rop >> 16));
    return TRUE;
  }
  SyncIn(*ss);
  SyncIn(*ds);
  // A source rectangle beyond the source surface: each destination pixel
  // still takes the source pixel under its centre; pixels whose centre falls
  // outside the source stay.
  for (int64_t j = 0; j < p.ah; ++j) {
    const int64_t dy = p.top + j;
    if (dy < 0 || dy >= ds->height) continue;
    const int64_t sy1 = StretchSpanOf(p.flipY ? p.ah - 1 - j : j, p.ah, sy, sh, false).begin;
    if (sy1 < 0 || sy1 >= ss->height) continue;
    for (int64_t i = 0; i < p.aw; ++i) {
      const int64_t dx = p.left + i;
      if (dx < 0 || dx >= ds->width || !InsideClip(*dd, *ds, LONG(dx), LONG(dy))) continue;
      const int64_t sx1 = StretchSpanOf(p.flipX ? p.aw - 1 - i : i, p.aw, sx, sw, false).begin;
      if (sx1 < 0 || sx1 >= ss->width) continue;
      const COLORREF c = sp.at(sx1, sy1);
      ds->at(int(dx), int(dy)) = ds->bpp == 1 ? NearestMono(c) : c;
    }
  }
  return TRUE;
}

int SurfaceDIBits(HDC hdc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  Dc* dd = nullptr;
  Surface* ds = SurfaceOf(hdc, &dd);
  if (!ds) return 0;
  WriteBack wb{ds};
  if (usage != DIB_RGB_COLORS || !bits) return Fail(ERROR_INVALID_PARAMETER);
  DibView v;
  if (!MakeDibView(bmi, bits, &v)) return 0;
  const int64_t sw = std::llabs(int64_t{ws}), sh = std::llabs(int64_t{hs});
  const int64_t sx = ws < 0 ? int64_t{xs} + ws : xs, sy = hs < 0 ? int64_t{ys} + hs : ys;
  if (sx < 0 || sy < 0 || sx + sw > v.width || sy + sh > v.rows) return Fail(ERROR_INVALID_PARAMETER);
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return int(sh);
  // The source rows from the top: a bottom-up bitmap counts ySrc from its
  // last row, and its rectangle is read top row first, so that the picture
  // stands as it does in the bitmap.
  const int64_t top = v.topDown ? sy : v.rows - (sy + sh);
  SourcePixels sp;
  sp.dib = &v;
  Stretch(*ds, *dd, Place(int64_t{x} - dd->windowOrg.x, int64_t{y} - dd->windowOrg.y, w, h, ws, hs), sp, sx, top, sw,
          sh, BYTE(rop >> 16));
  return int(sh);
}

}  // namespace zv::gdi
