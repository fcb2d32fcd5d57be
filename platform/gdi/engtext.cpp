// The text output service (EngTextOut).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_engtext.h"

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
  // The glyph images are asked of the font itself, its mark checked once
  // here rather than by FONTOBJ_cGetGlyphs for every glyph (a string is
  // drawn again in every band it crosses).
  zv::ddi::Font* font = zv::ddi::FontOf(pfo);
  std::vector<RECTL> spans;
  STROBJ_vEnumStart(pstro);
  BOOL more;
  do {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    more = STROBJ_bEnum(pstro, &count, &gp);
    for (ULONG i = 0; gp && i < count; ++i) {
      const GLYPHBITS* gb = nullptr;
      if (gp[i].pgdf && gp[i].pgdf->pgb) {
        gb = gp[i].pgdf->pgb;
      } else if (font) {
        if (const GLYPHDATA* gd = font->Glyph(gp[i].hg, FO_GLYPHBITS)) gb = gd->gdf.pgb;
      }
      if (!gb) continue;  // a glyph the font has no image of draws nothing
      const LONG stride = (gb->sizlBitmap.cx + 7) / 8;
      const LONG left = gp[i].ptl.x + gb->ptlOrigin.x, top = gp[i].ptl.y + gb->ptlOrigin.y;
      const LONG cx = gb->sizlBitmap.cx;
      if (int64_t(left) >= colHi || int64_t(left) + cx <= colLo) continue;  // beside the area
      const int64_t cy = std::max<LONG>(0, gb->sizlBitmap.cy);
      const LONG y0 = LONG(std::clamp<int64_t>(rowLo - int64_t(top), 0, cy));
      const LONG y1 = LONG(std::clamp<int64_t>(rowHi - int64_t(top), y0, cy));
      for (LONG y = y0; y < y1; ++y) {
        const BYTE* row = gb->aj + size_t(y) * size_t(stride);
        // Runs of set bits, a byte at a time: the first set bit at or after
        // x, then the first clear one after it (bits past the width count
        // as clear).
        for (LONG x = 0; x < cx;) {
          const unsigned set = unsigned(row[x / 8]) & (0xFFu >> (x & 7));
          if (!set) {
            x = (x / 8 + 1) * 8;
            continue;
          }
          x = (x & ~7) + std::countl_zero(uint8_t(set));
          if (x >= cx) break;
          LONG end = x;
          for (;;) {
            const unsigned clear = ~unsigned(row[end / 8]) & (0xFFu >> (end & 7)) & 0xFFu;
            if (clear) {
              end = (end & ~7) + std::countl_zero(uint8_t(clear));
              break;
            }
            end = (end / 8 + 1) * 8;
            if (end >= cx) break;
          }
          end = std::min(end, cx);
          const int64_t from = std::max<int64_t>(int64_t(left) + x, colLo), to = std::min<int64_t>(int64_t(left) + end, colHi);
          if (from < to) spans.push_back(RECTL{LONG(from), top + y, LONG(to), top + y + 1});
          x = end;
        }
      }
    }
  } while (more);
  // The extra rectangles, up to the all-zero one that ends the list.
  for (const RECTL* r = prclExtra; r && (r->left | r->top | r->right | r->bottom); ++r)
    if (r->left < r->right && r->top < r->bottom) spans.push_back(*r);
  if (spans.empty()) return TRUE;
  // Glyphs may overlap: their pixels are painted once, as one region.
  spans = zv::ddi::BandRects(spans);
  if (!pboFore) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return zv::gdi::EngPaintRects(pso, pco, spans, pboFore, brushOrg, zv::gdi::Rop3OfMix(mix));
}
