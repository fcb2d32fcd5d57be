// The text output service (EngTextOut).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_engtext.h"

namespace {

// Writes n pixels of a 24-bit colour from q: `pattern` holds its three bytes
// six times over, and the pixels go out as stores of sixteen or eight bytes
// that overlap at the run's end (a glyph's runs are a few pixels long).
inline void Fill24(uint8_t* q, size_t n, const uint8_t* pattern) {
  const size_t t = 3 * n;
  if (t >= 16) {
    size_t o = 0;
    for (; o + 16 <= t; o += 15) std::memcpy(q + o, pattern, 16);
    if (o < t) std::memcpy(q + t - 16, pattern + (t - 16) % 3, 16);
  } else if (t >= 8) {
    std::memcpy(q, pattern, 8);
    std::memcpy(q + t - 8, pattern + (t - 8) % 3, 8);
  } else if (n == 2) {
    std::memcpy(q, pattern, 4);
    std::memcpy(q + 2, pattern + 2, 4);
  } else if (n == 1) {
    q[0] = pattern[0], q[1] = pattern[1], q[2] = pattern[2];
  }
}

}  // namespace

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* brushOrg, MIX mix) {
  if (!pso || !pstro || !pfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The opaque rectangle first, copied in the opaque brush.
  if (prclOpaque && pboOpaque && !zv::gdi::EngPaintRects(pso, pco, {*prclOpaque}, pboOpaque, brushOrg, 0xF0))
    return FALSE;
  // Each glyph's set pixels, as runs along its rows: those inside the area
  // that can be painted (a bitmap's, inside a rectangular clip), so that a
  // string drawn band by band makes the runs of its band only.
  int64_t colLo = INT64_MIN, colHi = INT64_MAX, rowLo = INT64_MIN, rowHi = INT64_MAX;
  if (pso->iType != STYPE_DEVICE) {
    colLo = rowLo = 0;
    colHi = pso->sizlBitmap.cx;
    rowHi = pso->sizlBitmap.cy;
  }
  if (pco && pco->iDComplexity == DC_RECT) {
    colLo = std::max<int64_t>(colLo, pco->rclBounds.left);
    colHi = std::min<int64_t>(colHi, pco->rclBounds.right);
    rowLo = std::max<int64_t>(rowLo, pco->rclBounds.top);
    rowHi = std::min<int64_t>(rowHi, pco->rclBounds.bottom);
  }
  // Where the painting gives one colour whatever the bitmap holds (a solid
  // brush under such a mix) inside the whole area (no clip, or a
  // rectangle's), the runs are painted as they are found: a pixel painted
  // again stays as it was, so the union needs no gathering. Else they are
  // gathered and painted as one region.
  const BYTE rop3 = zv::gdi::Rop3OfMix(mix);
  uint32_t colour = 0;
  const bool direct = pboFore && pboFore->iSolidColor != 0xFFFFFFFF &&
                      (!pco || pco->iDComplexity == DC_TRIVIAL || pco->iDComplexity == DC_RECT) &&
                      zv::gdi::SolidPaint(pso, pboFore, brushOrg, rop3, &colour);
  std::vector<RECTL> spans;
  // A direct painting writes a glyph's one-row runs into the bitmap's rows
  // itself (the bitmap is a 24-bit or 8-bit one: SolidPaint said so): the
  // 24-bit pixel's bytes are the colour's, an 8-bit one's grey level is the
  // one the fill of the first run wrote.
  uint8_t* const scan0 = direct ? static_cast<uint8_t*>(pso->pvScan0) : nullptr;
  const ptrdiff_t delta = direct ? ptrdiff_t(pso->lDelta) : 0;
  const bool grey = direct && pso->iBitmapFormat == BMF_8BPP;
  uint8_t pattern[18];
  for (size_t k = 0; k < sizeof pattern; k += 3)
    pattern[k] = uint8_t(colour), pattern[k + 1] = uint8_t(colour >> 8), pattern[k + 2] = uint8_t(colour >> 16);
  int level = -1;  // the grey level, once the first fill wrote it
  auto add = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const RECTL r{LONG(left), LONG(top), LONG(right), LONG(bottom)};
    if (!direct) {
      spans.push_back(r);
      return;
    }
    if (bottom - top != 1 || (grey && level < 0)) {
      zv::gdi::FillSolid(pso, r, colour);
      if (grey) level = scan0[ptrdiff_t(top) * delta + ptrdiff_t(left)];
      return;
    }
    uint8_t* row = scan0 + ptrdiff_t(top) * delta;
    if (grey) {
      std::memset(row + left, level, size_t(right - left));
      return;
    }
    Fill24(row + 3 * left, size_t(right - left), pattern);
  };
  // One glyph image's set pixels inside the area, its top-left pixel at
  // (left, top).
  auto runs = [&](const GLYPHBITS* gb, int64_t left, int64_t top) {
    const LONG stride = (gb->sizlBitmap.cx + 7) / 8;
    const LONG cx = gb->sizlBitmap.cx;
    if (left >= colHi || left + cx <= colLo) return;  // beside the area
    const int64_t cy = std::max<LONG>(0, gb->sizlBitmap.cy);
    const LONG y0 = LONG(std::clamp<int64_t>(rowLo - top, 0, cy));
    const LONG y1 = LONG(std::clamp<int64_t>(rowHi - top, y0, cy));
    // Only the image's columns inside the area are looked at, from the byte
    // that holds the first of them (a run found there may have begun
    // before it; it is cut to the area's first column all the same).
    const LONG x0 = colLo <= left ? 0 : LONG(std::min<int64_t>(colLo - left, cx));
    const LONG x1 = colHi >= left + cx ? cx : LONG(std::max<int64_t>(colHi - left, 0));
    for (LONG y = y0; y < y1; ++y)
      zv::ddi::ForEachRowRun(gb->aj + size_t(y) * size_t(stride), cx, x0, x1, [&](LONG x, LONG end) {
        const int64_t from = std::max<int64_t>(left + x, colLo), to = std::min<int64_t>(left + end, colHi);
        if (from < to) add(from, top + y, to, top + y + 1);
      });
  };
  // The same from an indexed image's runs, found once for the string.
  auto indexed = [&](const zv::ddi::GlyphIndex::Entry& e, int64_t left, int64_t top) {
    if (left >= colHi || left + (e.right - e.left) <= colLo) return;  // beside the area
    if (direct && (!grey || level >= 0) && left >= colLo && left + (e.right - e.left) <= colHi && top >= rowLo &&
        top + (e.bottom - e.top) <= rowHi) {
      // The whole image inside the area (most glyphs of a band): its runs
      // written without cutting them.
      const size_t bytes = grey ? 1 : 3;
      uint8_t* const at = scan0 + ptrdiff_t(top) * delta + ptrdiff_t(left) * ptrdiff_t(bytes);
      for (size_t k = 0; k < e.runs; ++k) {
        const zv::ddi::GlyphRun& r = e.run[k];
        uint8_t* q = at + ptrdiff_t(r.row) * delta + ptrdiff_t(r.left) * ptrdiff_t(bytes);
        if (grey) {
          std::memset(q, level, size_t(r.right - r.left));
          continue;
        }
        Fill24(q, size_t(r.right - r.left), pattern);
      }
      return;
    }
    for (size_t k = 0; k < e.runs; ++k) {
      const zv::ddi::GlyphRun& r = e.run[k];
      const int64_t y = top + r.row;
      if (y < rowLo || y >= rowHi) continue;
      const int64_t from = std::max<int64_t>(left + r.left, colLo), to = std::min<int64_t>(left + r.right, colHi);
      if (from < to) add(from, y, to, y + 1);
    }
  };
  zv::ddi::Font* font = zv::ddi::FontOf(pfo);
  zv::ddi::Str* str = zv::ddi::StrOf(pstro);
  const bool bounded = colLo != INT64_MIN && colHi != INT64_MAX;
  const zv::ddi::GlyphIndex* ix = nullptr;
  if (str && str->index && font && bounded) {
    ix = &str->index->Made(font, str->glyphs.data(), str->glyphs.size(), str->shift);
    if (ix->font != font || ix->count != str->glyphs.size()) ix = nullptr;  // another string's
  }
  if (ix && ix->bottom + str->shift.y > rowLo && ix->top + str->shift.y < rowHi) {
    // A string the interface draws band by band: the glyphs whose images
    // reach into the columns, from the string's index (made by the first
    // band) instead of every glyph of the string; none when the string's
    // rows miss the area's (a band of rows above or below the line).
    const int64_t lo = colLo - str->shift.x, hi = colHi - str->shift.x;
    auto at = std::lower_bound(ix->entries.begin(), ix->entries.end(), lo - ix->widest,
                               [](const zv::ddi::GlyphIndex::Entry& e, int64_t v) { return e.left < v; });
    for (; at != ix->entries.end() && at->left < hi; ++at)
      if (at->right > lo && at->bottom + str->shift.y > rowLo && at->top + str->shift.y < rowHi)
        indexed(*at, at->left + str->shift.x, at->top + str->shift.y);
  } else if (!ix) {
    // The glyph images are asked of the font itself, its mark checked once
    // here rather than by FONTOBJ_cGetGlyphs for every glyph.
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
      ULONG count = 0;
      GLYPHPOS* gp = nullptr;
      more = STROBJ_bEnum(pstro, &count, &gp);
      for (ULONG i = 0; gp && i < count; ++i) {
        const GLYPHBITS* gb = zv::ddi::ImageOf(font, gp[i]);
        if (!gb) continue;  // a glyph the font has no image of draws nothing
        runs(gb, int64_t(gp[i].ptl.x) + gb->ptlOrigin.x, int64_t(gp[i].ptl.y) + gb->ptlOrigin.y);
      }
    } while (more);
  }
  // The extra rectangles, up to the all-zero one that ends the list.
  for (const RECTL* r = prclExtra; r && (r->left | r->top | r->right | r->bottom); ++r) {
    if (r->left >= r->right || r->top >= r->bottom) continue;
    if (!direct) {
      spans.push_back(*r);
      continue;
    }
    // Cut to the area, as the painting cuts the gathered ones.
    const int64_t l = std::max<int64_t>(r->left, colLo), t = std::max<int64_t>(r->top, rowLo);
    const int64_t rr = std::min<int64_t>(r->right, colHi), b = std::min<int64_t>(r->bottom, rowHi);
    if (l < rr && t < b) add(l, t, rr, b);
  }
  if (direct || spans.empty()) return TRUE;
  if (!pboFore) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Glyphs may overlap: their pixels are painted once, as one region.
  return zv::gdi::EngPaintUnion(pso, pco, std::move(spans), pboFore, brushOrg, rop3);
}
