// The drawing recorder: records mode state, clip tracking, path
// classification, the pen, brush and mix writers, the path and line hooks,
// brush realisation and colour detection.
#include "render/zvrender/recorder.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/base/endian.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/banding.h"
#include "render/zvrender/blit.h"
#include "render/zvrender/stream_sink.h"
#include "render/zvrender/text.h"

namespace zvrender {

namespace ss = zv::spoolstream;

namespace {

// Both bytes are R2_NOP (11), so foreground and background alike leave the page as it is; a hook
// given this mix reports success before it looks at mode or recorder.
constexpr MIX kMixNop = 0x0B0B;
constexpr ULONG kNotSolid = 0xFFFFFFFF;

// Exchanges the lowest and third bytes and drops the top one: 0x00112233 becomes 0x00332211.
DWORD Swap(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// POINTFIX is 28.4 fixed point; the shift rounds towards minus infinity, so 24 (1.5) gives 1 and
// -8 (-0.5) gives -1.
ss::Point Px(POINTFIX f) { return {f.x >> 4, f.y >> 4}; }

bool IsSolid(BRUSHOBJ* b) { return b && b->iSolidColor != kNotSolid; }
// Null for a solid brush and also for a pattern GDI has not realised yet. IsPattern is true for
// both kinds of pattern, so it does not promise that a record exists.
const RealizedBrush* Realized(BRUSHOBJ* b) {
  return b && b->iSolidColor == kNotSolid ? static_cast<const RealizedBrush*>(b->pvRbrush) : nullptr;
}
bool IsPattern(BRUSHOBJ* b) { return b && b->iSolidColor == kNotSolid; }

bool Grey3(DWORD c) { return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF); }

// Colour detection on a brush that is solid or realised.
void DetectBrush(RenderPDEV* p, BRUSHOBJ* b) {
  RecorderState* r = p->recorder;
  // Detection is one-way within a page: the first colour found clears kRecDetecting, and later
  // brushes return here until StartVectorPage arms it again.
  if (!r || !(r->flags & kRecDetecting) || !b) return;
  bool grey = true;
  if (IsSolid(b)) {
    grey = Grey3(Swap(b->iSolidColor));
  } else if (const RealizedBrush* rb = Realized(b)) {
    const uint8_t* rec = rb->record;
    const uint8_t kind = rec[2];
    if (kind == ss::kBrushSolid) {
      grey = Grey3(zv::le::get32(rec, 4));
    } else if (kind == ss::kBrushHatch) {
      grey = Grey3(zv::le::get32(rec, 4)) && Grey3(zv::le::get32(rec, 8));
    } else if (kind == ss::kBrushPattern && rb->length >= 12 + 4 + ss::kImageHeaderSize) {
      const uint8_t* part = rec + 12;
      const uint16_t format = zv::le::get16(part, 4);
      const uint32_t w = zv::le::get32(part, 8), h = zv::le::get32(part, 12), stride = zv::le::get32(part, 16);
      const uint32_t palSize = zv::le::get32(part, 20), dataSize = zv::le::get32(part, 24);
      const uint8_t* pal = part + 28;
      const uint8_t* data = pal + palSize;
      // Indexed images are judged by their palette, four bytes an entry, so a coloured entry
      // counts even if no pixel uses it.
      if (format <= ss::kImage8Bit) {
        for (uint32_t i = 0; i + 4 <= palSize && grey; i += 4) grey = pal[i] == pal[i + 1] && pal[i] == pal[i + 2];
      } else if (format == ss::kImage24Bgr) {
        for (uint32_t y = 0; y < h && grey; ++y)
          for (uint32_t x = 0; x < w && grey; ++x) {
            const size_t at = size_t(y) * stride + size_t(x) * 3;
            // Leaves the current row when a pixel would pass the end of the data; the bytes
            // compared so far keep their verdict.
            if (at + 3 > dataSize) break;
            grey = data[at] == data[at + 1] && data[at] == data[at + 2];
          }
      }
    }
  }
  if (!grey) {
    r->flags &= ~kRecDetecting;
    r->flags |= kRecColourFound;
  }
}

// Realises a non-solid brush that has no realisation yet.
void Preamble(RenderPDEV* p, BRUSHOBJ* b) {
  // GDI answers this call through the driver's realisation hook and keeps the result in pvRbrush.
  // If that fails the pointer stays null, detection is skipped, and WriteBrushRecord later refuses
  // the brush.
  if (b && b->iSolidColor == kNotSolid && !b->pvRbrush) BRUSHOBJ_pvGetRbrush(b);
  if (b && (IsSolid(b) || b->pvRbrush)) DetectBrush(p, b);
}

// Four times -1 stands for "no rectangle clip", which HaveRectClip tests. The kRecClipPath flag
// and lastClipId are left alone, so callers must set those themselves.
void ForgetClip(RecorderState* r) {
  for (LONG& v : r->lastClip) v = -1;
  r->savedClip.clear();
  r->savedBounds = {};
}

bool HaveRectClip(const RecorderState* r) {
  return !(r->lastClip[0] == -1 && r->lastClip[1] == -1 && r->lastClip[2] == -1 && r->lastClip[3] == -1);
}

// The path's pieces as the clip path keeps them.
std::vector<SavedPiece> PiecesOf(PATHOBJ* ppo) {
  // The points are copied because GDI's enumeration buffer holds good only until the next call,
  // while the clip path has to be kept for comparison with later clips.
  std::vector<SavedPiece> out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // An empty path yields no piece at all, not one piece without points.
    if (pd.count == 0 && !more) break;
    out.push_back(SavedPiece{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
  } while (more);
  return out;
}

// Compares the raw 28.4 coordinates, so a path moved by less than a pixel counts as different even
// where the written pixels would agree.
bool SamePieces(const std::vector<SavedPiece>& a, const std::vector<SavedPiece>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].flags != b[i].flags || a[i].points.size() != b[i].points.size()) return false;
    for (size_t k = 0; k < a[i].points.size(); ++k)
      if (a[i].points[k].x != b[i].points[k].x || a[i].points[k].y != b[i].points[k].y) return false;
  }
  return true;
}

// One bound outside 16 bits after the shift to pixels makes the whole path wide; WritePieces
// passes the same choice for every piece, so the forms do not mix within a path.
bool BoundsWide(const RECTFX& b) {
  return !ss::Fits16(b.xLeft >> 4) || !ss::Fits16(b.yTop >> 4) || !ss::Fits16(b.xRight >> 4) ||
         !ss::Fits16(b.yBottom >> 4);
}

// Carries over the subpath and close bits only. PD_BEZIERS is not lost: WritePieces turns it into
// the item type.
uint8_t PieceFlags(FLONG f) {
  return uint8_t(((f & PD_BEGINSUBPATH) ? ss::kPointsBeginSubpath : 0) |
                 ((f & PD_ENDSUBPATH) ? ss::kPointsEndSubpath : 0) |
                 ((f & PD_CLOSEFIGURE) ? ss::kPointsCloseFigure : 0));
}

bool WritePieces(StreamOut& o, const std::vector<SavedPiece>& pieces, const RECTFX& bounds) {
  const bool wide = BoundsWide(bounds);
  for (auto& pc : pieces) {
    std::vector<ss::Point> pts;
    pts.reserve(pc.points.size());
    for (auto f : pc.points) pts.push_back(Px(f));
    if (!o.w.PathPoints(PieceFlags(pc.flags), (pc.flags & PD_BEZIERS) ? ss::kItemBezier : ss::kItemPolyline, pts,
                        wide))
      return false;
  }
  return true;
}

ss::Rect BoundsPx(const RECTFX& b) { return {b.xLeft >> 4, b.yTop >> 4, b.xRight >> 4, b.yBottom >> 4}; }

// The mix goes out before the path is opened. A full path is then begin, points, pen and brush,
// draw, and the callers chain these with && so that a failed step stops the rest.
bool WritePathBegin(RenderPDEV* p, MIX mix, const RECTFX& bounds, bool clip) {
  if (!WriteMixRecord(p, mix)) return false;
  StreamOut o(p->stream);
  return o.w.PathBegin(BoundsPx(bounds), clip);
}

bool WritePathPoints(RenderPDEV* p, PATHOBJ* ppo, const RECTFX& bounds) {
  StreamOut o(p->stream);
  return WritePieces(o, PiecesOf(ppo), bounds);
}

// Pen and brush of a draw: the draw flags they give.
bool WriteAttributes(RenderPDEV* p, BRUSHOBJ* stroke, LINEATTRS* pla, XFORMOBJ* pxo, BRUSHOBJ* fill, uint8_t* flags) {
  // The pen record is written for a pattern stroke too, since it carries width, joins and dashes;
  // its colour is then 0 and the brush record supplies the paint.
  if (stroke) {
    if (!WritePenRecord(p, pla, pxo, stroke)) return false;
    if (IsSolid(stroke)) *flags |= ss::kDrawStroke;
  }
  if (fill) {
    if (!WriteBrushRecord(p, fill)) return false;
    *flags |= ss::kDrawFill;
  } else if (IsPattern(stroke)) {
    if (!WriteBrushRecord(p, stroke)) return false;
    *flags |= ss::kDrawStrokeWithBrush;
  }
  return true;
}

bool WritePathDraw(RenderPDEV* p, uint8_t fillRule, BRUSHOBJ* stroke, LINEATTRS* pla, XFORMOBJ* pxo, BRUSHOBJ* fill) {
  uint8_t flags = fillRule & ss::kFillRuleMask;
  if (!WriteAttributes(p, stroke, pla, pxo, fill, &flags)) return false;
  StreamOut o(p->stream);
  return o.w.PathDraw(flags);
}

bool WriteRectangles(RenderPDEV* p, const std::vector<ss::Rect>& rects, BRUSHOBJ* fill, BRUSHOBJ* stroke,
                     LINEATTRS* pla, XFORMOBJ* pxo, MIX mix) {
  if (!WriteMixRecord(p, mix)) return false;
  uint8_t flags = 0;
  if (!WriteAttributes(p, stroke, pla, pxo, fill, &flags)) return false;
  std::vector<ss::Rect> list;
  for (auto& r : rects) {
    // The first empty rectangle ends the list; those after it are not written either.
    if (r.Empty()) break;
    list.push_back(r);
  }
  StreamOut o(p->stream);
  return o.w.Rectangles(list, flags);
}

bool WriteLine(RenderPDEV* p, ss::Point a, ss::Point b, LINEATTRS* pla, XFORMOBJ* pxo, BRUSHOBJ* stroke, MIX mix) {
  uint8_t flags = 0;
  if (!WritePenRecord(p, pla, pxo, stroke)) return false;
  if (IsSolid(stroke)) {
    flags |= ss::kDrawStroke;
  } else if (stroke) {
    if (!WriteBrushRecord(p, stroke)) return false;
    flags |= ss::kDrawStrokeWithBrush;
  }
  if (!WriteMixRecord(p, mix)) return false;
  StreamOut o(p->stream);
  return o.w.Line(a, b, flags);
}

// Calls `draw` once per rectangle of a complex clip when clips are broken into
// rectangles; else once with the clip itself.
template <class Draw>
BOOL PerClipRect(RenderPDEV* p, CLIPOBJ* pco, Draw draw) {
  // Without the flag, without a clip or with a simple one, the draw runs once and WriteClipRecord
  // expresses the clip itself.
  if (!(p->recorder->flags & kRecBreakClips) || !pco || pco->iDComplexity != DC_COMPLEX) return draw(pco);
  // FALSE asks for just the rectangles that matter to the present drawing call. Starting the
  // enumeration here also discards any earlier position in this clip object.
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_LEFTUP, 30);
  union {
    ENUMRECTS e;
    BYTE raw[600];
  } buf;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, sizeof buf.raw, reinterpret_cast<ULONG*>(buf.raw));
    // The rectangles follow the count (the structure declares one).
    const RECTL* rects = reinterpret_cast<const RECTL*>(buf.raw + offsetof(ENUMRECTS, arcl));
    // The second bound is the buffer's capacity: 4 bytes of count plus 37 rectangles of 16 bytes
    // make 596 of the 600 bytes.
    for (ULONG i = 0; i < buf.e.c && i < 37; ++i) {
      zv::ddi::Clip one = zv::ddi::Clip::Rect(rects[i], 0);
      // Stops at the first failure; what was recorded for earlier rectangles stays in the stream.
      // The temporary clip lives only for this call, so `draw` must not keep its address.
      if (!draw(&one)) return FALSE;
    }
  } while (more);
  return TRUE;
}

}  // namespace

void DetectColour(RenderPDEV* p, BRUSHOBJ* pbo) { DetectBrush(p, pbo); }

void PrepareBrush(RenderPDEV* p, BRUSHOBJ* pbo) { Preamble(p, pbo); }

BOOL ForEachClipRect(RenderPDEV* p, CLIPOBJ* pco, const std::function<BOOL(CLIPOBJ*)>& draw) {
  return PerClipRect(p, pco, draw);
}

DWORD ToGrey(DWORD c) {
  const DWORD r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  // The weights add up to 128, so the shift by 7 divides exactly by their sum and white stays 255.
  // Pure red gives 38 * 255 >> 7 = 75, thus 0x4B4B4B.
  const DWORD v = (38 * r + 76 * g + 14 * b) >> 7;
  return v * 0x010101;
}

// Records hold red in the low byte, the device colour holds it in the third. Device 0xFF0000
// becomes 0x0000FF in colour mode and 0x4B4B4B in monochrome.
DWORD ToRecordColour(const RenderPDEV* p, ULONG deviceColour) {
  const DWORD c = Swap(deviceColour & 0xFFFFFF);
  return Colour(p) ? c : ToGrey(c);
}

LONG IntHypot(LONG a, LONG b) {
  const int64_t x = std::llabs(int64_t(a)), y = std::llabs(int64_t(b));
  const int64_t sq = x * x + y * y;
  // The floating-point root is just an estimate. The two loops move it to the smallest integer
  // whose square reaches the sum, so lengths round up: (3, 4) gives 5 and (1, 1) gives 2.
  int64_t r = std::max<int64_t>({x, y, int64_t(std::sqrt(double(sq)))});
  while (r > 0 && (r - 1) * (r - 1) >= sq && r - 1 >= std::max(x, y)) --r;
  while (r * r < sq) ++r;
  return LONG(std::min<int64_t>(r, 0x7FFFFFFF));
}

PathShape ClassifyPath(PATHOBJ* ppo) {
  PathShape s;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  const BOOL more = PATHOBJ_bEnum(ppo, &pd);
  // Only a path delivered in a single enumeration record can be a line or rectangle; anything
  // longer keeps the default shape and is written point by point.
  if (more || !pd.pptfx) return s;
  if (pd.count == 2) {
    s.kind = PathKind::Line;
    s.a = Px(pd.pptfx[0]);
    s.b = Px(pd.pptfx[1]);
    return s;
  }
  if (pd.count != 4 || !(pd.flags & PD_CLOSEFIGURE)) return s;
  const POINTFIX* q = pd.pptfx;
  auto h = [&](int i, int j) { return q[i].y == q[j].y; };
  auto v = [&](int i, int j) { return q[i].x == q[j].x; };
  // The four edges must alternate between horizontal and vertical, starting with either. The test
  // uses unrounded coordinates, so a slight slant that would vanish in whole pixels still rules
  // the rectangle out.
  const bool hv = h(0, 1) && v(1, 2) && h(2, 3) && v(3, 0);
  const bool vh = v(0, 1) && h(1, 2) && v(2, 3) && h(3, 0);
  if (!hv && !vh) return s;
  FIX x0 = std::min({q[0].x, q[1].x, q[2].x, q[3].x}), x1 = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
  FIX y0 = std::min({q[0].y, q[1].y, q[2].y, q[3].y}), y1 = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
  // A figure without width or height is left to the general path code. The check precedes the
  // shift, so it does not catch a rectangle thinner than one pixel.
  if (x0 == x1 || y0 == y1) return s;
  // The corners come out ordered whatever the drawing direction: (0,0), (160,0), (160,80), (0,80)
  // in fixed point gives a = (0,0) and b = (10,5).
  s.kind = PathKind::Rectangle;
  s.a = {x0 >> 4, y0 >> 4};
  s.b = {x1 >> 4, y1 >> 4};
  return s;
}

// ---- Mode set-up -------------------------------------------------------------------

BOOL EnableVectorPDEV(RenderPDEV* p, ULONG cjCaps, GDIINFO* gi, ULONG cjDevInfo, DEVINFO* di) {
  // The state is attached to the PDEV at the very end; between this check and that assignment
  // nothing returns, so it cannot leak.
  auto* r = new (std::nothrow) RecorderState();
  if (!r) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  const BYTE* dm = p->devmode;
  if (PW(dm, 60) & 0x08) r->flags |= kRecDetectWanted;
  if (!Colour(p) && (PW(dm, 2230) & 0x40)) r->flags |= kRecBlackWhite;
  if (!(PW(dm, 2230) & 0x02)) r->flags |= kRecBreakClips;
  r->flags |= kRecUsedSource;
  // Works on a full-size copy because the caller's buffer may be shorter than GDIINFO. Both copies
  // are limited to cjCaps, so fields beyond it are set here but not handed back.
  GDIINFO g{};
  if (gi) std::memcpy(&g, gi, std::min<size_t>(cjCaps, sizeof g));
  g.cPlanes = 1;
  if (Colour(p)) {
    g.cBitsPixel = 24;
    g.ulNumColors = 0xFFFFFF;
    g.ciDevice = COLORINFO{{6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0},
                           {5210, 2100, 0}, {4750, 5100, 0}, {3127, 3290, 0}, 12500, 12500, 12500,
                           585, 120, 0, 0, 0, 10000};
    g.ulHTPatternSize = 15;
    g.ulHTOutputFormat = 6;
    g.ulPrimaryOrder = 0;
    g.ulDevicePelsDPI = 0;
  } else {
    g.cBitsPixel = 1;
    g.ulNumColors = 2;
    g.ulDevicePelsDPI = 300;
    g.ulHTPatternSize = 6;
    g.ulHTOutputFormat = 0;
    if (PW(dm, 2232) == 0)
      r->flags |= kRecSmallMonoTiles | kRecMonoCompression;
  }
  g.flHTFlags = 2;
  g.ulNumPalReg = 0;
  if (gi) std::memcpy(gi, &g, std::min<size_t>(cjCaps, sizeof g));
  if (di) {
    DEVINFO d{};
    std::memcpy(&d, di, std::min<size_t>(cjDevInfo, sizeof d));
    // The capability is added to those the caller has already filled in; the default palette must
    // exist in the PDEV by now.
    d.flGraphicsCaps |= GCAPS_FORCEDITHER;
    d.iDitherFormat = BMF_24BPP;
    d.hpalDefault = p->palette;
    std::memcpy(di, &d, std::min<size_t>(cjDevInfo, sizeof d));
  }
  p->recorder = r;
  return TRUE;
}

void DisableVectorPDEV(RenderPDEV* p) {
  FreeTextState(p);
  delete p->recorder;
  // With the pointer null, later records-mode hooks refuse the call instead of touching freed
  // state.
  p->recorder = nullptr;
}

BOOL StartVectorDoc(RenderPDEV* p) {
  if (!p->recorder) return Refuse(ERROR_INVALID_PARAMETER);
  StartTextDoc(p);
  return TRUE;
}

BOOL StartVectorPage(RenderPDEV* p) {
  RecorderState* r = p->recorder;
  if (!r) return Refuse(ERROR_INVALID_PARAMETER);
  StreamOut o(p->stream);
  // Nothing of the page state changes when the page start cannot be written.
  if (!o.w.PageStart()) return FALSE;
  ForgetClip(r);
  r->lastClipId = 0;
  r->flags = (r->flags & ~kRecClipPath) | kRecNoText;
  // The last pen, brush, text colour and mix are set to the page's defaults, the baseline against
  // which the writers compare to leave out repeats.
  r->lastPen = ss::PenRecord(ss::PenSpec{0, ss::kDefaultMitreLimit, ss::kDefaultPenWidth, 0, {}});
  r->lastBrush = {ss::RecBrush, 0, ss::kBrushSolid, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  r->lastTextColor = 0;
  r->lastMix = ss::kDefaultMix;
  // With 1, a draw that asks for a default value writes no record for it. A job for the arranger
  // starts at 0, so the first use of each attribute is written even when it equals the default.
  const int sent = ForArranger(p) ? 0 : 1;
  r->sentText = r->sentBrush = r->sentPen = r->sentMix = sent;
  if (r->flags & kRecDetectWanted)
    r->flags = (r->flags | kRecDetecting) & ~kRecColourFound;
  else
    r->flags &= ~kRecDetecting;
  r->pageOpen = true;
  StartTextPage(p);
  return TRUE;
}

BOOL EndVectorPage(RenderPDEV* p) {
  RecorderState* r = p->recorder;
  if (!r) return Refuse(ERROR_INVALID_PARAMETER);
  StreamOut o(p->stream);
  if (ForArranger(p)) o.w.ClipReset();
  uint8_t flags = 0;
  // StartVectorPage sets kRecNoText, so the page counts as having text only if the flag was
  // cleared since.
  if (!(r->flags & kRecNoText)) flags |= ss::kPageEndHasText;
  if (r->flags & kRecDetectWanted) {
    flags |= ss::kPageEndColorDetect;
    // Reported only together with the detect bit, so a reader can tell "no colour found" from "not
    // looked for".
    if (r->flags & kRecColourFound) flags |= ss::kPageEndUsesColor;
  }
  o.w.PageEnd(flags);
  r->lastPen.clear();
  r->lastBrush.clear();
  r->savedClip.clear();
  r->pageOpen = false;
  // The writes above are not tested one by one; the writer's ok() decides the result.
  return o.w.ok() ? TRUE : FALSE;
}

// ---- Writers ---------------------------------------------------------------------------

bool WriteClipRecord(RenderPDEV* p, CLIPOBJ* pco) {
  RecorderState* r = p->recorder;
  StreamOut o(p->stream);
  if (pco && pco->iDComplexity == DC_RECT) {
    // A copy is put in order, so a clip with swapped edges compares equal to the same rectangle
    // given the right way round.
    RECTL c = pco->rclBounds;
    if (c.left > c.right) std::swap(c.left, c.right);
    if (c.top > c.bottom) std::swap(c.top, c.bottom);
    // After a path clip the rectangle is written even if its numbers match the remembered ones,
    // since the path is what is in force.
    if ((r->flags & kRecClipPath) || c.left != r->lastClip[0] || c.top != r->lastClip[1] ||
        c.right != r->lastClip[2] || c.bottom != r->lastClip[3]) {
      o.w.ClipRect({c.left, c.top, c.right, c.bottom});
      r->savedClip.clear();
      r->flags &= ~kRecClipPath;
      r->lastClip[0] = c.left;
      r->lastClip[1] = c.top;
      r->lastClip[2] = c.right;
      r->lastClip[3] = c.bottom;
    }
  } else if (pco && pco->iDComplexity == DC_COMPLEX) {
    if (!(r->flags & kRecClipPath)) {
      r->flags |= kRecClipPath;
      // Dropping the remembered rectangle and path makes the comparison below start from nothing
      // when the clip changes from rectangle to path.
      ForgetClip(r);
    }
    // GDI gives 0 to clips that must not be cached, so those are fetched and compared on each
    // call. A repeated nonzero id means the same clip, and the costly path fetch is skipped.
    if (pco->iUniq == 0 || pco->iUniq != r->lastClipId) {
      if (PATHOBJ* path = CLIPOBJ_ppoGetPath(pco)) {
        RECTFX bounds{};
        PATHOBJ_vGetBounds(path, &bounds);
        auto pieces = PiecesOf(path);
        // A new id with identical geometry writes nothing; RECTFX is four plain LONGs, so the byte
        // comparison meets no padding.
        const bool same = std::memcmp(&bounds, &r->savedBounds, sizeof bounds) == 0 && SamePieces(pieces, r->savedClip);
        if (!same) {
          // The clip is recorded as a path flagged as clip, closed by a draw and then made current
          // by ClipToPath.
          if (WriteMixRecord(p, ss::kDefaultMix) && o.w.PathBegin(BoundsPx(bounds), true) &&
              WritePieces(o, pieces, bounds) && o.w.PathDraw(1))
            o.w.ClipToPath();
          r->savedClip = std::move(pieces);
          r->savedBounds = bounds;
        }
        // The path from CLIPOBJ_ppoGetPath belongs to the driver and must be released whether it
        // was written or matched.
        EngDeletePath(path);
      }
    }
  } else if ((r->flags & kRecClipPath) || HaveRectClip(r)) {
    o.w.ClipReset();
    r->flags &= ~kRecClipPath;
    ForgetClip(r);
  }
  r->lastClipId = pco ? pco->iUniq : 0xFFFFFFFF;
  return o.w.ok();
}

bool WriteMixRecord(RenderPDEV* p, MIX mix) {
  RecorderState* r = p->recorder;
  // Foreground and background mix fill the low 16 bits; anything above them is ignored in the
  // comparison.
  const WORD m = WORD(mix);
  if (m == r->lastMix && r->sentMix) return true;
  StreamOut o(p->stream);
  if (!o.w.Mix(m)) return false;
  r->lastMix = m;
  r->sentMix = 1;
  return true;
}

bool WritePenRecord(RenderPDEV* p, LINEATTRS* pla, XFORMOBJ* pxo, BRUSHOBJ* stroke) {
  RecorderState* r = p->recorder;
  ss::PenSpec pen;
  pen.mitreLimit = ss::kDefaultMitreLimit;
  // These values stand when there are no line attributes, as from LineTo: a solid line one pixel
  // wide.
  pen.width = 1;
  if (pla) {
    XFORML m{1, 0, 0, 1, 0, 0};
    if (pxo) XFORMOBJ_iGetXform(pxo, &m);
    // Scales a world length by the transform's first row alone; vertical scaling has no part in
    // it. With eM11 = 3, eM12 = 4 a width of 2.5 gives 7 and 10 after truncation, and IntHypot
    // makes that 13. The clamp keeps the squares within 64 bits, and the result is at least 1.
    auto through = [&](float v) {
      const double a = double(v) * m.eM11, b = double(v) * m.eM12;
      const LONG ia = LONG(std::clamp(a, -1e9, 1e9)), ib = LONG(std::clamp(b, -1e9, 1e9));
      return std::max<LONG>(1, IntHypot(ia, ib));
    };
    pen.mitreLimit = int16_t(std::clamp<double>(pla->eMiterLimit, -32768, 32767));
    if (pla->fl & LA_GEOMETRIC) {
      pen.penFlags |= ss::kPenGeometric;
      // Round joins and round caps have no flag of their own; they are what remains when neither
      // alternative is set.
      pen.penFlags |= pla->iJoin == JOIN_BEVEL ? ss::kPenBevelJoin : pla->iJoin == JOIN_MITER ? ss::kPenMitreJoin : 0;
      pen.penFlags |= pla->iEndCap == ENDCAP_SQUARE ? ss::kPenSquareCap
                      : pla->iEndCap == ENDCAP_BUTT ? ss::kPenFlatCap
                                                    : 0;
      pen.width = int16_t(std::min<LONG>(through(pla->elWidth.e), 32767));
    } else {
      if (pla->fl & LA_ALTERNATE) pen.penFlags |= ss::kPenAlternate;
      // A cosmetic width is already an integer in device units, so it bypasses the transform;
      // geometric widths are floats in world units.
      pen.width = int16_t(pla->elWidth.l & 0xFFFF);
    }
    if (pla->cstyle && pla->pstyle) {
      // An alternate pen is described by its flags alone, so its style array is not copied.
      if (pla->fl & LA_ALTERNATE) {
        pen.penFlags |= ss::kPenDashes | ss::kPenAlternate;
      } else {
        pen.penFlags |= ss::kPenDashes | ((pla->fl & LA_STARTGAP) ? ss::kPenStartGap : 0);
        // At most 1024 dash lengths are taken. Geometric ones are scaled like the width, cosmetic
        // ones are copied as integers.
        for (ULONG i = 0; i < pla->cstyle && i < 1024; ++i)
          pen.dashes.push_back((pla->fl & LA_GEOMETRIC) ? through(pla->pstyle[i].e) : pla->pstyle[i].l);
      }
    }
  }
  if (!stroke || IsPattern(stroke)) {
    pen.color = 0;
  } else if (r->flags & kRecBlackWhite) {
    // In this mode only pure white stays white; even 0xFFFFFE is drawn black.
    pen.color = (stroke->iSolidColor & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : 0;
  } else {
    pen.color = ToRecordColour(p, stroke->iSolidColor);
  }
  auto rec = ss::PenRecord(pen);
  // Comparing the finished bytes covers width, flags, colour and dashes at once. The remembered
  // record changes only after a successful write, so a failed pen is tried again next time.
  if (rec == r->lastPen && r->sentPen) return true;
  StreamOut o(p->stream);
  if (!o.w.Raw(rec)) return false;
  r->lastPen = std::move(rec);
  r->sentPen = 1;
  return true;
}

bool WriteBrushRecord(RenderPDEV* p, BRUSHOBJ* pbo) {
  RecorderState* r = p->recorder;
  std::vector<uint8_t> rec;
  if (IsSolid(pbo)) {
    const DWORD c = ToRecordColour(p, pbo->iSolidColor);
    rec = {ss::RecBrush, 0, ss::kBrushSolid, 0, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0, 0, 0, 0, 0};
  } else if (const RealizedBrush* rb = Realized(pbo)) {
    rec.assign(rb->record, rb->record + rb->length);
  } else {
    // Null, or a pattern whose realisation failed: there is nothing to write, and the draw fails.
    return false;
  }
  // The whole record is compared: the colour of a solid brush too.
  if (rec == r->lastBrush && r->sentBrush) return true;
  StreamOut o(p->stream);
  if (!o.w.Raw(rec)) return false;
  r->lastBrush = std::move(rec);
  r->sentBrush = 1;
  return true;
}

// ---- Hooks ---------------------------------------------------------------------------

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                LINEATTRS* pla, MIX mix) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (mix == kMixNop) return TRUE;
  if (Mode(p) == RenderModeBanding) return BandStrokePath(p, pso, ppo, pco, pxo, pbo, brushOrg, pla, mix);
  if (Mode(p) != RenderModeRecords || !p->recorder || !ppo) return Refuse(ERROR_INVALID_PARAMETER);
  // Realises the brush once, ahead of the clip loop, so each pass finds its record ready.
  Preamble(p, pbo);
  return PerClipRect(p, pco, [&](CLIPOBJ* clip) -> BOOL {
    WriteClipRecord(p, clip);
    const PathShape s = ClassifyPath(ppo);
    bool ok;
    if (s.kind == PathKind::Line) {
      ok = WriteLine(p, s.a, s.b, pla, pxo, pbo, mix);
    } else if (s.kind == PathKind::Rectangle) {
      // A stroked rectangle uses the compact record without a fill; the same pen rules apply as
      // for a path.
      ok = WriteRectangles(p, {{s.a.x, s.a.y, s.b.x, s.b.y}}, nullptr, pbo, pla, pxo, mix);
    } else {
      RECTFX b{};
      PATHOBJ_vGetBounds(ppo, &b);
      ok = WritePathBegin(p, mix, b, false) && WritePathPoints(p, ppo, b) && WritePathDraw(p, 1, pbo, pla, pxo, nullptr);
    }
    return ok ? TRUE : FALSE;
  });
}

BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix, FLONG options) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (mix == kMixNop) return TRUE;
  if (Mode(p) == RenderModeBanding) return BandFillPath(p, pso, ppo, pco, pbo, brushOrg, mix, options);
  if (Mode(p) != RenderModeRecords || !p->recorder || !ppo) return Refuse(ERROR_INVALID_PARAMETER);
  // FALSE without an error set tells GDI that the driver declines this call, and GDI then breaks
  // the fill into simpler ones. This comes before any record is written.
  if (p->recorder->flags & kRecBreakClips) return FALSE;
  Preamble(p, pbo);
  WriteClipRecord(p, pco);
  const PathShape s = ClassifyPath(ppo);
  bool ok;
  if (s.kind == PathKind::Rectangle) {
    ok = WriteRectangles(p, {{s.a.x, s.a.y, s.b.x, s.b.y}}, pbo, nullptr, nullptr, nullptr, mix);
  } else {
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    ok = WritePathBegin(p, mix, b, false) && WritePathPoints(p, ppo, b) &&
         WritePathDraw(p, uint8_t(options & 3), nullptr, nullptr, nullptr, pbo);
  }
  return ok ? TRUE : FALSE;
}

BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke, LINEATTRS* pla,
                       BRUSHOBJ* fill, POINTL* brushOrg, MIX mix, FLONG options) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (mix == kMixNop) return TRUE;
  if (Mode(p) == RenderModeBanding)
    return BandStrokeAndFillPath(p, pso, ppo, pco, pxo, stroke, pla, fill, brushOrg, mix, options);
  if (Mode(p) != RenderModeRecords || !p->recorder || !ppo) return Refuse(ERROR_INVALID_PARAMETER);
  if (p->recorder->flags & kRecBreakClips) return FALSE;
  // One draw cannot carry two brushes, so a pattern stroke over a fill goes back to GDI.
  if (stroke && fill && !IsSolid(stroke)) return FALSE;
  Preamble(p, fill);
  if (stroke && (IsSolid(stroke) || stroke->pvRbrush)) DetectBrush(p, stroke);
  WriteClipRecord(p, pco);
  const PathShape s = ClassifyPath(ppo);
  bool ok;
  if (s.kind == PathKind::Rectangle) {
    ok = WriteRectangles(p, {{s.a.x, s.a.y, s.b.x, s.b.y}}, fill, stroke, pla, pxo, mix);
  } else {
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    ok = WritePathBegin(p, mix, b, false) && WritePathPoints(p, ppo, b) &&
         WritePathDraw(p, uint8_t(options & 3), stroke, pla, pxo, fill);
  }
  return ok ? TRUE : FALSE;
}

BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL*, MIX mix) {
  RenderPDEV* p = PdevOf(pso);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (mix == kMixNop) return TRUE;
  if (Mode(p) == RenderModeBanding) return TRUE;
  if (Mode(p) != RenderModeRecords || !p->recorder) return Refuse(ERROR_INVALID_PARAMETER);
  Preamble(p, pbo);
  return PerClipRect(p, pco, [&](CLIPOBJ* clip) -> BOOL {
    WriteClipRecord(p, clip);
    return WriteLine(p, {x1, y1}, {x2, y2}, nullptr, nullptr, pbo, mix) ? TRUE : FALSE;
  });
}

BOOL BitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint,
            POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
  RenderPDEV* p = PdevOf(dst);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (rop4 == 0xAAAA) return TRUE;  // the destination stays as it is
  // Outside banding, blits with a source or mask take another route; what follows handles pattern
  // and destination operations alone.
  if (Mode(p) != RenderModeBanding && (src || mask)) return BitBltWithSource(dst, src, mask, pco, pxlo, dstRect, srcPoint, maskPoint, pbo, brushOrg, rop4);
  if (Mode(p) == RenderModeBanding)
    return BandBitBlt(p, dst, src, mask, pco, pxlo, dstRect, srcPoint, maskPoint, pbo, brushOrg, rop4);
  if (Mode(p) != RenderModeRecords || !p->recorder || !dstRect) return Refuse(ERROR_INVALID_PARAMETER);
  RECTL r = *dstRect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left == r.right || r.top == r.bottom) return FALSE;
  // The high half of a ROP3 gives the result for pattern bits 1, the low half for 0; if they are
  // equal the pattern has no influence. PATCOPY 0xF0 needs the brush, BLACKNESS 0x00 and DSTINVERT
  // 0x55 do not.
  auto usesPattern = [](BYTE rop3) { return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F); };
  // A ROP4 holds two ROP3 codes, foreground low and background high; either one may call for the
  // brush.
  const bool pattern = usesPattern(BYTE(rop4)) || usesPattern(BYTE(rop4 >> 8));
  if (pattern) Preamble(p, pbo);
  return PerClipRect(p, pco, [&](CLIPOBJ* clip) -> BOOL {
    WriteClipRecord(p, clip);
    if (pattern && pbo && !WriteBrushRecord(p, pbo)) return FALSE;
    StreamOut o(p->stream);
    return o.w.Image(uint16_t(rop4), ss::Rect{r.left, r.top, r.right, r.bottom}) ? TRUE : FALSE;
  });
}

ULONG DitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* pul) {
  auto* p = reinterpret_cast<RenderPDEV*>(dhpdev);
  // The comma sets the last error through Refuse and discards its FALSE, so the function still
  // returns a DCR value.
  if (!p) return Refuse(ERROR_INVALID_PARAMETER), DCR_SOLID;
  if (Mode(p) == RenderModeRecords) return DCR_SOLID;
  if (Mode(p) != RenderModeBanding) return Refuse(ERROR_INVALID_PARAMETER), DCR_SOLID;
  if (mode != DM_MONOCHROME) return DCR_HALFTONE;
  // The same weighting as ToGrey, with red in the low byte: pure green gives 76 * 255 >> 7 = 151.
  const BYTE g = BYTE((38 * (rgb & 0xFF) + 76 * ((rgb >> 8) & 0xFF) + 14 * ((rgb >> 16) & 0xFF)) >> 7);
  // The caller's buffer must hold 64 bytes, one for each pixel of an 8 by 8 pattern; all get the
  // same grey, so the tile itself has no dither structure.
  if (pul) std::memset(pul, g, 64);
  return DCR_DRIVER;
}

}  // namespace zvrender
