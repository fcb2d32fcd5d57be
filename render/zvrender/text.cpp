// Text output: DrvTextOut in both modes, the glyph bitmap and outline
// writers, and the document's glyph store.
#include "render/zvrender/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "render/zvrender/banding.h"
#include "render/zvrender/barcode.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/devtext.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/stream_sink.h"
#include "render/zvrender/trace.h"

namespace zvrender {

namespace ss = zv::spoolstream;

namespace {

// A MIX holds the foreground ROP2 in its low byte and the background one in the next, so 0x0B0B is
// "leave the destination alone" (11) twice and 0x0D0D is a plain copy (13) twice.
constexpr MIX kTextMixNop = 0x0B0B;
constexpr MIX kMixCopy = 0x0D0D;
constexpr ULONG kTextNotSolid = 0xFFFFFFFF;

// Compares the three low bytes only; the top byte is ignored. 0x808080 is grey, 0x808081 is not.
bool IsGrey(ULONG c) { return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF); }

// Whether a raster mix (ROP2 1-16 in the low byte) reads the brush.
bool MixUsesBrush(MIX mix) {
  // Only the foreground half counts. Operations 1 (black), 6 (invert), 11 (no change) and 16
  // (white) give their result without the brush, so callers need not realise one for them.
  const BYTE r = BYTE(mix);
  return !(r == 1 || r == 6 || r == 11 || r == 16);
}

// Rectangles filled with a brush (a list that ends at an all-zero one).
bool FillRects(RenderPDEV* p, const RECTL* rects, size_t max, BRUSHOBJ* brush, MIX mix) {
  // max bounds the scan for a list without a terminator. The opaque rectangle is passed with max 1
  // because it is a single RECTL with nothing after it to read.
  std::vector<ss::Rect> list;
  for (size_t i = 0; i < max; ++i) {
    const RECTL& r = rects[i];
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
    list.push_back({r.left, r.top, r.right, r.bottom});
  }
  // Nothing to fill is a success, and it leaves before the mix and brush records are written.
  if (list.empty()) return true;
  if (!WriteMixRecord(p, mix) || !WriteBrushRecord(p, brush)) return false;
  StreamOut o(p->stream);
  return o.w.Rectangles(list, ss::kDrawFill);
}
// prclExtra holds at most a few bars (underline, strike-out) before its end.
constexpr size_t kMaxExtra = 64;

// The batches of a string: its own glyph array, or STROBJ_bEnum's.
template <class Batch>
bool ForEachBatch(STROBJ* pstro, Batch batch) {
  if (pstro->pgp) return batch(pstro->cGlyphs, pstro->pgp);
  // The enumeration has to be restarted here because the same string can be walked several times,
  // once for each rectangle of a broken-up clip.
  STROBJ_vEnumStart(pstro);
  BOOL more;
  do {
    ULONG n = 0;
    GLYPHPOS* gp = nullptr;
    more = STROBJ_bEnum(pstro, &n, &gp);
    // An empty batch ends the walk as a success without calling batch. A caller that must notice a
    // string without glyphs has to track that itself, as TextOutVector does with first.
    if (n == 0 || !gp) break;
    if (!batch(n, gp)) return false;
  } while (more);
  return true;
}

// The barcode hand-off: the first offer of a document writes the hand-off's
// trace line (the list itself was built by the document start), then the
// batch is offered to the barcode engine; true when the engine drew it.
bool OfferBarcode(RenderPDEV* p, ULONG count, GLYPHPOS* gp, FONTOBJ* pfo, BRUSHOBJ* fore, CLIPOBJ* pco) {
  // False from this function is not an error; it tells the caller to draw the glyphs in the
  // ordinary way.
  if (!p->text) return false;
  if (!p->text->barcodeTraced) {
    p->text->barcodeTraced = true;
    TraceOut("JNL Call ZVGetBarcodeInfo");
  }
  if (!p->text->barcode || !p->barcodeFonts) return false;
  return OfferBarcodeBatch(p, p->text->barcode, count, gp, pfo, fore, pco);
}

// Own takes each glyph's position from its GLYPHPOS. The other two ignore those positions and step
// by a constant increment from a start point, along x for Fixed and along y for FixedVertical.
enum class Placement { Own, Fixed, FixedVertical };

// Half-width of the square, centred on the origin, that glyph bitmaps must lie in. A resolution of
// 600 gives 30000, so coordinates from -30000 to 30000 pass. The x resolution serves both axes.
LONG Window(const RenderPDEV* p) { return LONG(50 * int64_t(p->page.resolutionX)); }

// Simulates bold by drawing the glyph four times, spread up and to the left by 1/300 of the
// resolution. At 600 the offsets are (0,0), (0,-2), (-2,-2) and (-2,0); below 300 the division
// gives 0 and all four coincide.
bool WriteBoldGlyphBitmap(RenderPDEV* p, POINTL at, BRUSHOBJ* brush, FONTOBJ* pfo, HGLYPH hg, const GLYPHBITS* gb) {
  const LONG dx = LONG(p->page.resolutionX / 300), dy = LONG(p->page.resolutionY / 300);
  const POINTL offsets[4] = {{0, 0}, {0, -dy}, {-dx, -dy}, {-dx, 0}};
  for (const POINTL& o : offsets)
    if (!WriteGlyphBitmap(p, POINTL{at.x + o.x, at.y + o.y}, brush, pfo, hg, gb)) return false;
  return true;
}

bool WriteGlyphBitmaps(RenderPDEV* p, ULONG count, GLYPHPOS* gp, FONTOBJ* pfo, BRUSHOBJ* fore, POINTL start,
                       ULONG charInc, Placement placement, CLIPOBJ* pco) {
  // The barcode engine is offered only batches whose GLYPHPOS positions are the real ones, since
  // the call passes neither the start point nor the increment.
  if (placement == Placement::Own && OfferBarcode(p, count, gp, pfo, fore, pco)) return true;
  const int64_t lim = Window(p);
  bool result = false;
  for (ULONG i = 0; i < count; ++i) {
    POINTL pos = gp[i].ptl;
    if (placement != Placement::Own) {
      pos = start;
      // The product is formed in 64 bits and the sum clamped, so a huge increment cannot wrap.
      // With start.x 100 and charInc 60, the glyph at i = 2 lands at x 220.
      const int64_t step = int64_t(charInc) * i;
      if (placement == Placement::FixedVertical)
        pos.y = LONG(std::clamp<int64_t>(start.y + step, INT32_MIN, INT32_MAX));
      else
        pos.x = LONG(std::clamp<int64_t>(start.x + step, INT32_MIN, INT32_MAX));
    }
    HGLYPH hg = gp[i].hg;
    GLYPHDATA* gd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd || !gd->gdf.pgb)
      return false;
    const GLYPHBITS* gb = gd->gdf.pgb;
    // ptlOrigin is the offset from the glyph position to the image's top left corner. Position
    // (1000, 2000), origin (3, -40) and a 30 by 42 image cover x 1003 to 1033 and y 1960 to 2002.
    const int64_t x0 = int64_t(pos.x) + gb->ptlOrigin.x, y0 = int64_t(pos.y) + gb->ptlOrigin.y;
    const int64_t x1 = x0 + gb->sizlBitmap.cx, y1 = y0 + gb->sizlBitmap.cy;
    // A glyph that crosses the window on any side is left out whole, not clipped, and the loop
    // goes on. The test also ensures that the narrowing to LONG below loses nothing.
    if (x0 < -lim || y0 < -lim || x1 > lim || y1 > lim) continue;
    const POINTL at{LONG(x0), LONG(y0)};
    const bool bold = (pfo->flFontType & FO_SIM_BOLD) && (p->renderFlags & kFlagDeviceFontsSelected);
    result = bold ? WriteBoldGlyphBitmap(p, at, fore, pfo, hg, gb) : WriteGlyphBitmap(p, at, fore, pfo, hg, gb);
    if (!result) return false;
  }
  return result;
}

// 28.4 to pixels after moving by a pixel position.
int32_t MovePx(FIX v, LONG pos) {
  // One pixel is 16 units, and the shift rounds down, also for negative values. v = 40 (2.5
  // pixels) at pos 10 gives (40 + 160) >> 4 = 12; v = -8 at pos 0 gives -1.
  const int64_t r = (int64_t(v) + int64_t(pos) * 16) >> 4;
  return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

bool WriteGlyphOutline(RenderPDEV* p, PATHOBJ* ppo, POINTL pos, BRUSHOBJ* fore, MIX mix, const IFIMETRICS* ifi) {
  RECTFX b{};
  PATHOBJ_vGetBounds(ppo, &b);
  // A glyph without an outline, such as a space, has all-zero bounds. It counts as written and
  // leaves no records.
  if (b.xLeft == 0 && b.yTop == 0 && b.xRight == 0 && b.yBottom == 0) return true;
  if (!WriteMixRecord(p, mix)) return false;
  const ss::Rect bounds{MovePx(b.xLeft, pos.x), MovePx(b.yTop, pos.y), MovePx(b.xRight, pos.x),
                        MovePx(b.yBottom, pos.y)};
  // Decided once from the whole glyph's bounds, so every point record of the path uses the same
  // coordinate width.
  const bool wide = !bounds.Fits16();
  {
    StreamOut o(p->stream);
    if (!o.w.PathBegin(bounds)) return false;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    BOOL more;
    do {
      more = PATHOBJ_bEnum(ppo, &pd);
      if (pd.count == 0 || !pd.pptfx) break;
      std::vector<ss::Point> pts;
      pts.reserve(pd.count);
      for (ULONG i = 0; i < pd.count; ++i) pts.push_back({MovePx(pd.pptfx[i].x, pos.x), MovePx(pd.pptfx[i].y, pos.y)});
      // One PATHDATA need not be a whole subpath. The begin, end and close flags are carried over
      // one by one so that a subpath split over several records keeps its shape.
      const uint8_t flags = uint8_t(((pd.flags & PD_BEGINSUBPATH) ? ss::kPointsBeginSubpath : 0) |
                                    ((pd.flags & PD_ENDSUBPATH) ? ss::kPointsEndSubpath : 0) |
                                    ((pd.flags & PD_CLOSEFIGURE) ? ss::kPointsCloseFigure : 0));
      if (!o.w.PathPoints(flags, (pd.flags & PD_BEZIERS) ? ss::kItemBezier : ss::kItemPolyline, pts, wide))
        return false;
    } while (more);
  }
  if (!WriteBrushRecord(p, fore)) return false;
  // Fonts that return strokes have open lines instead of closed contours, so they get a different
  // draw code. Missing metrics count as an ordinary outline font.
  const bool strokes = ifi && (ifi->flInfo & FM_INFO_RETURNS_STROKES);
  StreamOut o(p->stream);
  return o.w.PathDraw(strokes ? 0x22 : 0x0A);
}

bool WriteGlyphOutlines(RenderPDEV* p, ULONG count, GLYPHPOS* gp, FONTOBJ* pfo, BRUSHOBJ* fore, STROBJ* pstro,
                        MIX mix, const IFIMETRICS* ifi, CLIPOBJ* pco) {
  if (OfferBarcode(p, count, gp, pfo, fore, pco)) return true;
  bool result = false;
  for (ULONG i = 0; i < count; ++i) {
    POINTL pos = gp[i].ptl;
    // With a constant increment only the batch's first position is used, and the others are
    // computed from it. The accelerator flags choose the axis that moves.
    if (pstro->ulCharInc != 0) {
      pos = gp[0].ptl;
      const int64_t step = int64_t(pstro->ulCharInc) * i;
      if (pstro->flAccel & SO_HORIZONTAL) pos.x = LONG(std::clamp<int64_t>(pos.x + step, INT32_MIN, INT32_MAX));
      if (pstro->flAccel & SO_VERTICAL) pos.y = LONG(std::clamp<int64_t>(pos.y + step, INT32_MIN, INT32_MAX));
    }
    HGLYPH hg = gp[i].hg;
    GLYPHDATA* gd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd || !gd->gdf.ppo)
      return false;
    result = WriteGlyphOutline(p, gd->gdf.ppo, pos, fore, mix, ifi);
    if (!result) return false;
  }
  return result;
}

// Picks one of three outputs for a string: outlines for the arranger, a device-font run, or glyph
// bitmaps. The steps build on each other: brushes are realised before colour detection looks at
// pvRbrush, and the clip is split before any record is written. p->recorder must not be null,
// which TextOut checks.
BOOL TextOutVector(RenderPDEV* p, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                   BRUSHOBJ* fore, BRUSHOBJ* opaque, MIX mix) {
  RecorderState* r = p->recorder;
  // 1.
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  // 2. Brushes the mix paints with are realised.
  if (MixUsesBrush(mix)) {
    // An iSolidColor of 0xFFFFFFFF marks a pattern brush, which has no usable colour until it is
    // realised.
    for (BRUSHOBJ* b : {fore, opaque})
      if (b && b->iSolidColor == kTextNotSolid && !b->pvRbrush) BRUSHOBJ_pvGetRbrush(b);
  }
  // 3. Colour detection.
  if (r->flags & kRecDetecting) {
    // A solid colour that is not grey settles the question at once, so detection is switched off.
    // Red, 0x0000FF, has the bytes FF, 00, 00 and takes this path; black and greys go on to
    // DetectColour.
    const bool colourSolid = (fore && fore->iSolidColor != kTextNotSolid && !IsGrey(fore->iSolidColor)) ||
                             (opaque && opaque->iSolidColor != kTextNotSolid && !IsGrey(opaque->iSolidColor));
    if (colourSolid) {
      r->flags = (r->flags & ~kRecDetecting) | kRecColourFound;
    } else if (fore && (fore->iSolidColor != kTextNotSolid || fore->pvRbrush)) {
      DetectColour(p, fore);
    } else if (opaque && (opaque->iSolidColor != kTextNotSolid || opaque->pvRbrush)) {
      DetectColour(p, opaque);
    }
  }
  // 4. A complex clip broken into rectangles: one text output per rectangle.
  if ((r->flags & kRecBreakClips) && pco && pco->iDComplexity == DC_COMPLEX) {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_LEFTUP, 30);
    union {
      ENUMRECTS e;
      BYTE raw[600];
    } buf;
    BOOL more;
    do {
      // Cleared before each call so that an enumeration that fills in nothing yields no
      // rectangles, not the previous batch again.
      buf.e.c = 0;
      more = CLIPOBJ_bEnum(pco, sizeof buf.raw, reinterpret_cast<ULONG*>(buf.raw));
      const RECTL* rects = reinterpret_cast<const RECTL*>(buf.raw + offsetof(ENUMRECTS, arcl));
      // 37 is what the buffer can hold: a 4-byte count and 37 rectangles of 16 bytes make 596 of
      // its 600 bytes.
      for (ULONG i = 0; i < buf.e.c && i < 37; ++i) {
        zv::ddi::Clip one = zv::ddi::Clip::Rect(rects[i], 0);
        // The recursive call gets a plain rectangle as its clip, so it passes this step and draws
        // the whole string under that rectangle alone.
        if (!TextOutVector(p, pstro, pfo, &one, prclExtra, prclOpaque, fore, opaque, mix)) return FALSE;
      }
    } while (more);
    return TRUE;
  }
  // 5. Substitution of a TrueType font by a device font of its family.
  LONG selector = 0;
  const IFIMETRICS* deviceIfi = nullptr;
  const IFIMETRICS* trueTypeIfi = nullptr;
  bool deviceText = false;
  const bool glyphIndices = (pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
  if ((p->renderFlags & kFlagSubstituteDeviceFonts) && (pfo->flFontType & TRUETYPE_FONTTYPE)) {
    // FindDeviceFont returns a one-based index, with 0 for no match.
    if (int index = FindDeviceFont(p, pfo)) {
      const DeviceFontEntry& e = p->fonts.entries[index - 1];
      selector = DeviceFontSelector(e);
      deviceIfi = DeviceFontIfi(e);
      if (!deviceIfi) return Refuse(ERROR_INVALID_PARAMETER);
      trueTypeIfi = FONTOBJ_pifi(pfo);
      deviceText = trueTypeIfi != nullptr;
      XFORML m{1, 0, 0, 1, 0, 0};
      XFORMOBJ_iGetXform(pxo, &m);
      const double a = m.eM11, d = m.eM22;
      // A device font replaces the TrueType one only if both axes scale alike to within 0.5
      // percent. Scales of 10 and 10.04 pass (0.4 percent), 10 and 10.1 do not. Under a quarter
      // turn both are 0, hence equal, and the test is skipped.
      if (a != d) {
        const double rel = a >= d ? (a - d) / d : (d - a) / a;
        if (a == 0 || d == 0 || rel > 0.005) deviceText = false;
      }
      if (deviceText && !glyphIndices) {
        const BYTE cs = p->charSet;
        // These are the double-byte Windows character sets. Text in them that uses user-defined
        // characters keeps its own font and is drawn as glyphs.
        const bool dbcs = cs == 128 || cs == 129 || cs == 134 || cs == 136;
        if (dbcs && pstro->pwszOrg && HasUserDefinedChars(pstro->pwszOrg, pstro->cGlyphs)) deviceText = false;
        if (deviceText && !DeviceFontCanShow(pstro, pfo)) deviceText = false;
      }
    }
  }
  // 6. A device font.
  if (pfo->flFontType & DEVICE_FONTTYPE) {
    // iFace is one-based, and TextOut has already checked it against the font count, which this
    // index relies on. The null trueTypeIfi below marks a font that was chosen directly and not
    // substituted.
    selector = DeviceFontSelector(p->fonts.entries[pfo->iFace - 1]);
    deviceIfi = FONTOBJ_pifi(pfo);
    if (!deviceIfi) return Refuse(ERROR_INVALID_PARAMETER);
    trueTypeIfi = nullptr;
    deviceText = true;
  }
  // 7.
  if (!WriteClipRecord(p, pco)) return FALSE;
  // 8. Outlines for the job arranger.
  if (ForArranger(p)) {
    const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    if (!ForEachBatch(pstro, [&](ULONG n, GLYPHPOS* gp) {
          return WriteGlyphOutlines(p, n, gp, pfo, fore, pstro, mix, ifi, pco);
        }))
      return FALSE;
    if (prclExtra && !FillRects(p, prclExtra, kMaxExtra, fore, mix)) return FALSE;
    return TRUE;
  }
  // 9. Device-font text.
  if (deviceText && !glyphIndices) {
    r->flags &= ~kRecNoText;
    // The run receives the extra and opaque rectangles too, so this route makes no FillRects calls
    // of its own.
    return WriteTextRun(p, selector, pfo, pstro, pxo, prclExtra, prclOpaque, fore, opaque, deviceIfi, trueTypeIfi);
  }
  // 10. Glyph bitmaps.
  if (prclOpaque && !FillRects(p, prclOpaque, 1, opaque, kMixCopy)) return FALSE;
  Placement placement = Placement::Own;
  if (pstro->ulCharInc != 0 && (pstro->flAccel & SO_FLAG_DEFAULT_PLACEMENT))
    placement = (pstro->flAccel & SO_VERTICAL) ? Placement::FixedVertical : Placement::Fixed;
  bool first = true;
  POINTL start{0, 0};
  if (!ForEachBatch(pstro, [&](ULONG n, GLYPHPOS* gp) {
        if (first) start = gp[0].ptl;
        first = false;
        const bool ok = WriteGlyphBitmaps(p, n, gp, pfo, fore, start, pstro->ulCharInc, placement, pco);
        const int64_t step = int64_t(pstro->ulCharInc) * n;
        // Carries the pen position into the next batch, so constant spacing continues across
        // batches. A first batch of 100 glyphs from x 50 with increment 60 makes the next one
        // start at 6050. With Own placement the value is not used.
        if (placement == Placement::FixedVertical)
          start.y = LONG(std::clamp<int64_t>(start.y + step, INT32_MIN, INT32_MAX));
        else
          start.x = LONG(std::clamp<int64_t>(start.x + step, INT32_MIN, INT32_MAX));
        return ok;
      }))
    return FALSE;
  if (first) return FALSE;  // a string without glyphs
  if (prclExtra && !FillRects(p, prclExtra, kMaxExtra, fore, mix)) return FALSE;
  return TRUE;
}

}  // namespace

// Can be called again for each document: the TextState is kept and its contents are replaced.
// Allocation failures are not reported; text then goes out without the glyph store, or without the
// barcode hand-off.
void StartTextDoc(RenderPDEV* p) {
  if (!p->text) p->text = new (std::nothrow) TextState();
  if (!p->text) {
    p->renderFlags &= ~kFlagGlyphCache;
    return;
  }
  delete p->text->cache;
  p->text->cache = nullptr;
  p->text->barcodeTraced = false;
  delete p->text->barcode;
  p->text->barcode = new (std::nothrow) BarcodeWork();
  if (p->text->barcode) p->text->barcode->pdev = p;
  if (p->renderFlags & kFlagGlyphCache) {
    p->text->cache = new (std::nothrow) GlyphCache();
    if (!p->text->cache) p->renderFlags &= ~kFlagGlyphCache;
  }
}

void StartTextPage(RenderPDEV* p) {
  // Emptying the store makes each page send its glyph bitmaps again, so that no page refers to one
  // sent on an earlier page.
  if (p->text && p->text->cache && (p->renderMode & kModeSelfContainedPages)) p->text->cache->Reset();
}

void FreeTextState(RenderPDEV* p) {
  if (!p->text) return;
  delete p->text->cache;
  delete p->text->barcode;
  delete p->text;
  // The null pointer makes a second call harmless and lets StartTextDoc allocate afresh.
  p->text = nullptr;
}

DWORD TextColour(RenderPDEV* p, BRUSHOBJ* brush) {
  // Pattern brushes have no single colour, so their text comes out black, as it does without a
  // brush.
  if (!brush || brush->iSolidColor == kTextNotSolid) return 0;
  const bool bw = (p->recorder && (p->recorder->flags & kRecBlackWhite)) || PW(p->devmode, 2158) == 1;
  // Only pure white stays white; everything else turns black, even 0xFEFEFE. The mask drops the
  // top byte before the comparison.
  if (bw) return (brush->iSolidColor & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : 0;
  return ToRecordColour(p, brush->iSolidColor);
}

bool WriteTextColorRecord(RenderPDEV* p, DWORD colour) {
  RecorderState* r = p->recorder;
  // sentText is needed beside the colour itself: until a record has gone out, lastTextColor says
  // nothing about what the reader has. Both fields change only after a successful write, so a
  // failed one is not taken as sent.
  if (r->sentText && r->lastTextColor == colour) return true;
  StreamOut o(p->stream);
  if (!o.w.TextColor(colour)) return false;
  r->lastTextColor = colour;
  r->sentText = 1;
  return true;
}

bool WriteGlyphBitmap(RenderPDEV* p, POINTL at, BRUSHOBJ* brush, FONTOBJ* pfo, HGLYPH hg, const GLYPHBITS* gb) {
  const LONG w = std::max<LONG>(0, gb->sizlBitmap.cx), h = std::max<LONG>(0, gb->sizlBitmap.cy);
  // One bit per pixel with rows padded to whole bytes: 30 by 42 pixels take 4 * 42 = 168 bytes. A
  // negative width or height counts as 0.
  const uint64_t s = ((uint64_t(w) + 7) / 8) * uint64_t(h);
  if (s > 0x7FFFFFF0u) return false;
  const bool wide = !ss::Fits16(w) || !ss::Fits16(h) || !ss::Fits16(at.x) || !ss::Fits16(at.y) || s + 8 > 32764;
  uint16_t id = 0;
  GlyphCache* cache = p->text ? p->text->cache : nullptr;
  // An iUniq of 0 means that the font's glyphs must not be cached, so such a glyph is sent in full
  // with id 0.
  if (cache && pfo->iUniq != 0) {
    // A nonzero id means that the image was stored earlier in the stream, and a short reference
    // replaces the bits. The colour record still has to come first, because the stored image is a
    // mask without colour.
    if (uint16_t kept = cache->Lookup(hg, pfo->iUniq)) {
      if (!WriteTextColorRecord(p, TextColour(p, brush))) return false;
      StreamOut o(p->stream);
      return o.w.MonoBitmapRef(kept, {at.x, at.y}, wide);
    }
    id = cache->Add(hg, pfo->iUniq);
  }
  if (!WriteTextColorRecord(p, TextColour(p, brush))) return false;
  StreamOut o(p->stream);
  return o.w.MonoBitmap(id, {at.x, at.y}, w, h, std::span<const uint8_t>(gb->aj, size_t(s)));
}

// The no-change mix succeeds before the other arguments are checked, so null objects do no harm
// there. The iFace range check protects the font table index used later in TextOutVector.
BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* org, MIX mix) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  // 2.
  if (mix == kTextMixNop) return TRUE;
  // 3.
  if (!pstro || !pfo || !pco) return Refuse(ERROR_INVALID_PARAMETER);
  if (pfo->flFontType & DEVICE_FONTTYPE) {
    if (!(p->renderMode & kModeDeviceFonts) || pfo->iFace < 1 || pfo->iFace > p->fonts.count)
      return Refuse(ERROR_INVALID_PARAMETER);
  }
  // 4.
  if (Mode(p) == RenderModeBanding) return BandTextOut(p, pstro, pfo, pco, prclExtra, prclOpaque, fore, opaque, org, mix);
  // Records mode also needs a recorder. Without one, or in a mode other than these two, the call
  // is refused.
  if (Mode(p) == RenderModeRecords && p->recorder)
    return TextOutVector(p, pstro, pfo, pco, prclExtra, prclOpaque, fore, opaque, mix);
  return Refuse(ERROR_INVALID_PARAMETER);
}

// Asks GDI for bitmaps as the usual glyph form. The outline route requests FO_PATHOBJ itself for
// each glyph.
ULONG GetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

}  // namespace zvrender
