// Vector drawing calls on printer DCs driven by a graphics module: the DC's
// pen, brush, mix, fill mode, clip and world transform become the objects of
// the driver interface, handed to the module's path and line hooks. Fills
// and strokes the module declines are rasterised here into span rectangles
// and sent as pattern blits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/base/proc_cast.h"
#include "platform/gdi/banding.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/driverbrush.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/surfdraw.h"

namespace zv::gdi {

namespace {

using zv::ddi::Brush;
using zv::ddi::Clip;
using zv::ddi::Path;

// Starts at 1 and steps over 0 when the counter wraps, so 0 is not handed out. The static is
// unsynchronised: SelectClipRgn and IntersectClipRect call this with the lock held.
ULONG NextUniq() {
  static ULONG n = 0;
  return ++n == 0 ? ++n : n;
}

// COLORREF (red low) to the device colour of the module's BGR palette.
ULONG Device(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The pattern ROP3 of a raster mix.
BYTE Rop3OfRop2(int rop2) {
  static constexpr BYTE kRop3[17] = {0,    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                     0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  // A mix outside 1 to 16 gets 0xF0, the same entry as R2_COPYPEN (13).
  return rop2 >= 1 && rop2 <= 16 ? kRop3[rop2] : 0xF0;
}

// Finds a DC that can draw through a driver. On failure the last error tells a bad handle from a
// DC of another kind or one without a driver. Callers hold the lock.
Dc* PrinterDrawDc(HDC hdc) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (d->kind != Dc::Printer || !d->print || !d->print->driver) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  return d;
}

// Maps a logical point to 28.4 fixed point. The transform applies in GM_ADVANCED only: with m[0] =
// 2, m[4] = 5 and no shear, x = 10 becomes 25 pixels, stored as 400.
POINTFIX ToDevice(const Dc* d, double x, double y) {
  const float* m = d->xform;
  double dx = x, dy = y;
  if (d->graphicsMode == GM_ADVANCED) {
    dx = x * m[0] + y * m[2] + m[4];
    dy = x * m[1] + y * m[3] + m[5];
  }
  // The clamp comes before the rounding so that a far-off coordinate still fits the 32-bit FIX
  // instead of overflowing.
  auto fix = [](double v) { return FIX(std::lround(std::clamp(v * 16.0, -2147483000.0, 2147483000.0))); };
  return POINTFIX{fix(dx), fix(dy)};
}

// Everything a drawing call hands to the module.
struct Call {
  Dc* d = nullptr;
  DriverDc* drv = nullptr;
  SURFOBJ* so = nullptr;
  Clip pageClip;  // the DC's clip in page pixels
  Clip clip;      // the clip of the band being drawn
  Band band;
  // The DC's mix on its own, for the span blits; `mix` below carries the same value doubled for
  // the path and line hooks.
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  zv::ddi::Xform xform;
  MIX mix = 0x0D0D;
  POINTL brushOrg{0, 0};  // the DC's brush origin
  // Pen.
  bool stroke = false;
  // Its pstyle points into `style` below, so that vector must not grow once SetupPen has set the
  // pointer.
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  Brush penBrush{0};
  StrokeStyle rasterStroke;
  // Brush: solid, or a hatch or pattern brush (`patterned`); `fillBrushObj`
  // is the one handed to the module.
  bool fill = false;
  Brush fillBrush;
  std::unique_ptr<DriverBrush> patterned;
  // Points into this object, or into the one `patterned` owns. Moving a Call would leave it aimed
  // at the old place, so a Call stays put behind its shared_ptr.
  BRUSHOBJ* fillBrushObj = &fillBrush;
};

// A DC without a clip keeps the default Clip. That differs from a clip with no rectangles, which
// lets nothing through.
void SetupClip(Call& c) {
  const Dc* d = c.d;
  if (!d->clip) return;
  std::vector<RECTL> rects(d->clip->rects.begin(), d->clip->rects.end());
  if (rects.empty()) {
    // Everything is clipped away: a clip of one empty rectangle.
    c.clip = Clip::Rect(RECTL{0, 0, 0, 0}, d->clipUniq);
    return;
  }
  // The unique value travels with the clip and changes whenever the DC's clip does. The polygon
  // outline is passed on only when the region has more than one rectangle.
  c.clip = rects.size() == 1 ? Clip::Rect(rects[0], d->clipUniq) : Clip::Region(rects, d->clipUniq, d->clip->outline);
}

// Describes the pen twice: as LINEATTRS and a solid brush for the module, and as a StrokeStyle for
// the rasteriser when the module declines. A null pen leaves `stroke` false, which later makes
// Stroke succeed without drawing.
void SetupPen(Call& c) {
  const Object* o = FindObject(c.d->pen ? c.d->pen : StockDrawObject(BLACK_PEN));
  if (!o || o->kind != Object::Pen || !o->pen || o->pen->null) return;
  const PenData& p = *o->pen;
  const int style = int(p.style & PS_STYLE_MASK);
  if (style == PS_NULL) return;
  c.stroke = true;
  c.penBrush.iSolidColor = Device(p.color);
  // A pen wider than one unit counts as geometric even without PS_GEOMETRIC, so CreatePen(PS_DASH,
  // 3, ...) takes the geometric branch below.
  const bool geometric = (p.style & PS_TYPE_MASK) == PS_GEOMETRIC || p.width > 1;
  static const float kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  std::vector<float> dashes;
  switch (style) {
    case PS_DASH: dashes.assign(std::begin(kDash), std::end(kDash)); break;
    case PS_DOT: dashes.assign(std::begin(kDot), std::end(kDot)); break;
    case PS_DASHDOT: dashes.assign(std::begin(kDashDot), std::end(kDashDot)); break;
    case PS_DASHDOTDOT: dashes.assign(std::begin(kDashDotDot), std::end(kDashDotDot)); break;
    case PS_USERSTYLE: dashes = p.dashes; break;
    default: break;
  }
  c.la.eMiterLimit = c.d->miterLimit;
  if (geometric) {
    c.la.fl = LA_GEOMETRIC;
    const DWORD cap = p.style & PS_ENDCAP_MASK, join = p.style & PS_JOIN_MASK;
    // Pens from CreatePen carry no cap or join bits and so end up with round caps and round joins.
    c.la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
    c.la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
    c.la.elWidth.e = float(p.width);
    // Standard styles scale with a geometric pen's width.
    if (style != PS_USERSTYLE)
      for (float& v : dashes) v *= float(std::max<DWORD>(1, p.width));
    // FLOAT_LONG is a union: geometric pens store their lengths as floats, while the cosmetic
    // branch below stores integers. Mixing the two would make the module misread the bits.
    for (float v : dashes) c.style.push_back(FLOAT_LONG{.e = v});
  } else {
    c.la.elWidth.l = 1;
    if (style == PS_ALTERNATE) {
      c.la.fl = LA_ALTERNATE;
      dashes = {1, 1};
    }
    for (float v : dashes) {
      FLOAT_LONG f;
      f.l = LONG(v);
      c.style.push_back(f);
    }
  }
  // The pointer is taken only now that the vector is complete, because a later push_back could
  // reallocate it and leave pstyle dangling.
  if (!c.style.empty()) {
    c.la.cstyle = ULONG(c.style.size());
    c.la.pstyle = c.style.data();
  }
  // The same pen for the rasteriser, in device pixels.
  const float* m = c.d->xform;
  // The length of the transformed x unit vector. A quarter turn with doubling, m = {0, 2, -2, 0},
  // gives 2, so a geometric pen of width 3 is rasterised 6 pixels wide. Cosmetic pens are not
  // scaled.
  const double scale = c.d->graphicsMode == GM_ADVANCED ? std::hypot(double(m[0]), double(m[1])) : 1.0;
  c.rasterStroke.width = geometric ? p.width * scale : 1;
  c.rasterStroke.cap = int(c.la.iEndCap);
  c.rasterStroke.join = int(c.la.iJoin);
  c.rasterStroke.miterLimit = c.la.eMiterLimit;
  for (float v : dashes) c.rasterStroke.dashes.push_back(geometric ? v * scale : v);
}

}  // namespace

// The realize callback of a pattern brush holds a raw pointer to this surface, so the callback
// must not run after the DriverBrush is gone.
DriverBrush::~DriverBrush() {
  if (patternSurface) EngDeleteSurface(patternSurface);
}

// Fills `out` for a hatch or pattern brush, with colours taken from the DC as it is now. The
// realize callback is left for the module to trigger; it captures raw pointers to the target and
// to the translation owned by `out`, so both must outlive the brush. Returns false when there is
// no pattern or its surface can't be made.
bool MakePatternBrush(const Object& o, const Dc& d, DriverDc& drv, SURFOBJ* target, DriverBrush* out) {
  auto hook = zv::ProcCast<PFN_DrvRealizeBrush>(DriverHook(drv, INDEX_DrvRealizeBrush, 0));
  if (o.hatch >= 0) {
    // Index 0 is the background and index 1 the hatch colour. The monochrome pattern further down
    // has the DC's text colour at 0 and its background colour at 1.
    out->xlate = zv::ddi::Xlate::Table({Device(d.bk), Device(o.color)}, PAL_BGR);
    out->brush.tile =
        std::make_shared<zv::ddi::BrushTile>(zv::ddi::HatchTile(o.hatch, Device(o.color), Device(d.bk)));
    ULONG hatch = ULONG(o.hatch);
    XLATEOBJ* x = out->xlate.get();
    // Without a realize hook the callback reports FALSE, and building the brush still succeeds.
    out->brush.realize = [hook, target, x, hatch](BRUSHOBJ* b) {
      return hook ? hook(b, target, nullptr, nullptr, x, hatch) : FALSE;
    };
    return true;
  }
  if (!o.pattern) return false;
  const Surface& s = *o.pattern;
  const bool mono = s.bpp == 1;
  auto tile = std::make_shared<zv::ddi::BrushTile>();
  tile->cx = s.width;
  tile->cy = s.height;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.px[size_t(y) * s.width + x];
      // In a monochrome pattern a set pixel takes the DC's background colour and a clear one its
      // text colour. Other depths hold COLORREF values, which are converted one by one.
      tile->colours.push_back(mono ? (v ? Device(d.bk) : Device(d.text)) : Device(v));
    }
  out->brush.tile = std::move(tile);
  HBITMAP h = EngCreateBitmap(SIZEL{s.width, s.height}, 0, mono ? BMF_1BPP : BMF_24BPP, BMF_TOPDOWN, nullptr);
  if (!h) return false;
  // Stored in `out` before the lock is tried, so the destructor deletes the surface even if
  // locking fails.
  out->patternSurface = reinterpret_cast<HSURF>(h);
  SURFOBJ* ps = EngLockSurface(out->patternSurface);
  if (!ps) return false;
  for (int y = 0; y < s.height; ++y) {
    // Rows are found through lDelta, since the engine may pad them beyond the pixel data.
    BYTE* row = static_cast<BYTE*>(ps->pvScan0) + ptrdiff_t(y) * ps->lDelta;
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.px[size_t(y) * s.width + x];
      if (mono) {
        // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1. Bits are only set and
        // not cleared, which relies on the new bitmap starting out zeroed.
        if (v) row[x / 8] = BYTE(row[x / 8] | (0x80 >> (x & 7)));
      } else {
        // The source has red in its low byte while the 24-bit row wants blue first, so 0x112233 is
        // written as 11, 22, 33.
        row[3 * x] = BYTE(v >> 16);  // blue
        row[3 * x + 1] = BYTE(v >> 8);
        row[3 * x + 2] = BYTE(v);
      }
    }
  }
  if (mono)
    out->xlate = zv::ddi::Xlate::Table({Device(d.text), Device(d.bk)}, PAL_INDEXED);
  else
    out->xlate = std::make_unique<zv::ddi::Xlate>();
  XLATEOBJ* x = out->xlate.get();
  // The hatch argument, 6, lies just past the styles 0 to 5 that CreateHatchBrush accepts, so it
  // can't be mistaken for a hatch.
  out->brush.realize = [hook, target, ps, x](BRUSHOBJ* b) {
    return hook ? hook(b, target, ps, nullptr, x, 6) : FALSE;
  };
  return true;
}

namespace {

// A missing brush, a null brush or an object of another kind is not an error: `fill` stays false
// and the interior is left alone. Only a pattern or hatch brush that can't be built returns false.
bool SetupBrush(Call& c) {
  const Object* o = FindObject(c.d->brush);
  if (!o || o->kind != Object::Brush || o->nullBrush) return true;
  c.fill = true;
  if (o->hatch >= 0 || o->pattern) {
    c.patterned = std::make_unique<DriverBrush>();
    if (!MakePatternBrush(*o, *c.d, *c.drv, c.so, c.patterned.get())) return false;
    c.fillBrushObj = &c.patterned->brush;
    return true;
  }
  c.fillBrush.iSolidColor = Device(o->color);
  return true;
}

// Captures the DC's drawing state in the call, so a draw replayed at the end of the page uses the
// pen, brush and clip of the moment it was made. Needs an open page. The surface must be found
// before SetupBrush, which passes it on as the realize target.
bool Prepare(Call& c, HDC hdc) {
  c.d = PrinterDrawDc(hdc);
  if (!c.d) return false;
  c.drv = c.d->print->driver.get();
  if (!c.d->print->inPage) return Fail(ERROR_INVALID_PARAMETER), false;
  c.so = DriverSurfaceObject(*c.drv);
  if (!c.so) return Fail(ERROR_INVALID_HANDLE), false;
  const float* m = c.d->xform;
  if (c.d->graphicsMode == GM_ADVANCED) c.xform.m = XFORML{m[0], m[1], m[2], m[3], m[4], m[5]};
  // The low byte is the foreground mix and the high byte the background mix; both get the DC's
  // value, so R2_COPYPEN (13) gives 0x0D0D.
  c.mix = MIX(c.d->rop2 | (c.d->rop2 << 8));
  c.rop2 = c.d->rop2;
  c.fillMode = c.d->fillMode;
  c.brushOrg = POINTL{c.d->brushOrg.x, c.d->brushOrg.y};
  SetupClip(c);
  // Kept apart because `clip` is rewritten for every band and each band has to start from the
  // page's clip.
  c.pageClip = c.clip;
  SetupPen(c);
  return SetupBrush(c);
}

// Where the brush's pattern is anchored: the band's origin moved by the DC's
// brush origin.
POINTL BrushOrigin(const Call& c) {
  const POINTL b = c.band.BrushOrigin();
  return POINTL{b.x + c.brushOrg.x, b.y + c.brushOrg.y};
}

// Span rectangles of a declined call, painted with the brush through the mix.
BOOL SendSpans(Call& c, const std::vector<RECT>& spans, BRUSHOBJ* brush) {
  // This is the last way to draw a declined call, so a module without the blit hook makes the call
  // fail.
  auto blt = zv::ProcCast<PFN_DrvBitBlt>(DriverHook(*c.drv, INDEX_DrvBitBlt, HOOK_BITBLT));
  if (!blt) return Fail(ERROR_NOT_SUPPORTED);
  // Spans are cut to the clip here; the blit gets no clip of its own.
  std::vector<RECT> parts;
  if (c.clip.iDComplexity == DC_TRIVIAL) {
    parts = spans;
  } else {
    for (const RECT& s : spans)
      for (const RECTL& k : c.clip.rects) {
        // Right and bottom edges are exclusive: a span ending at x = 10 and a clip starting at 10
        // give left == right and are dropped.
        RECT r{std::max(s.left, k.left), std::max(s.top, k.top), std::min(s.right, k.right),
               std::min(s.bottom, k.bottom)};
        if (r.left < r.right && r.top < r.bottom) parts.push_back(r);
      }
    parts = zv::ddi::BandRects(parts);
  }
  const BYTE rop3 = Rop3OfRop2(c.rop2);
  POINTL org = BrushOrigin(c);
  for (RECT r : parts) {
    Clip none;
    RECTL dst = r;
    // The same ROP3 fills both halves of the ROP4, so 0xF0 becomes 0xF0F0. The first failing blit
    // ends the loop, and rectangles already sent stay on the page.
    if (!blt(c.so, nullptr, nullptr, &none, nullptr, &dst, nullptr, nullptr, brush, &org, ROP4(rop3 | (rop3 << 8))))
      return FALSE;
  }
  return TRUE;
}

// The part of the page a declined path is rasterised for: the band, or all.
const RECTL* RasterLimit(const Call& c, RECTL* keep) {
  if (!c.band.active) return nullptr;
  *keep = c.band.ToBand(c.band.page);
  return keep;
}

// Runs when the fill hook is absent or returned zero. The null stroke style asks the rasteriser
// for the interior; `limit` is written only while a band is active.
BOOL FillDeclined(Call& c, Path& path) {
  std::vector<RECT> spans;
  RECTL limit;
  if (!RasterizePath(path, c.fillMode == WINDING, nullptr, &spans, RasterLimit(c, &limit)))
    return Fail(ERROR_NOT_SUPPORTED);
  return SendSpans(c, spans, c.fillBrushObj);
}

// Passing the stroke style makes the rasteriser produce the pen's outline, which is then painted
// with the pen's solid brush rather than the fill brush.
BOOL StrokeDeclined(Call& c, Path& path) {
  std::vector<RECT> spans;
  RECTL limit;
  if (!RasterizePath(path, false, &c.rasterStroke, &spans, RasterLimit(c, &limit))) return Fail(ERROR_NOT_SUPPORTED);
  return SendSpans(c, spans, &c.penBrush);
}

// No pen or an empty path counts as success. A nonzero return from the hook ends the work; zero
// sends the same path to the rasteriser.
BOOL Stroke(Call& c, Path& path) {
  if (!c.stroke || path.Empty()) return TRUE;
  auto hook = zv::ProcCast<PFN_DrvStrokePath>(DriverHook(*c.drv, INDEX_DrvStrokePath, HOOK_STROKEPATH));
  POINTL org = BrushOrigin(c);
  if (hook && hook(c.so, &path, &c.clip, &c.xform, &c.penBrush, &org, &c.la, c.mix)) return TRUE;
  return StrokeDeclined(c, path);
}

// Follows the same pattern as Stroke, with the DC's fill mode passed both to the hook and, if it
// declines, to the rasteriser.
BOOL Fill(Call& c, Path& path) {
  if (!c.fill || path.Empty()) return TRUE;
  auto hook = zv::ProcCast<PFN_DrvFillPath>(DriverHook(*c.drv, INDEX_DrvFillPath, HOOK_FILLPATH));
  POINTL org = BrushOrigin(c);
  const FLONG mode = c.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  if (hook && hook(c.so, &path, &c.clip, c.fillBrushObj, &org, c.mix, mode)) return TRUE;
  return FillDeclined(c, path);
}

BOOL StrokeAndFill(Call& c, Path& path) {
  if (path.Empty()) return TRUE;
  // The combined hook is asked only when both parts are wanted. With one of them missing, the
  // matching call below returns TRUE without drawing.
  if (c.stroke && c.fill) {
    auto hook = zv::ProcCast<PFN_DrvStrokeAndFillPath>(
        DriverHook(*c.drv, INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH));
    POINTL org = BrushOrigin(c);
    const FLONG mode = c.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    if (hook &&
        hook(c.so, &path, &c.clip, &c.xform, &c.penBrush, &c.la, c.fillBrushObj, &org, c.mix, mode))
      return TRUE;
  }
  // The fill goes first so that the outline ends up on top of it. If the fill fails, the stroke is
  // not attempted.
  return Fill(c, path) && Stroke(c, path) ? TRUE : FALSE;
}

// Draws the path with the call's objects: at once, or, on a banding
// surface, once per band when the page ends (the call and the path are kept
// until then).
template <class Op>
BOOL Run(std::shared_ptr<Call> c, std::shared_ptr<Path> path, Op op) {
  // Taken before `c` is moved into the closure, since reading it inside the call's argument list
  // could find an emptied pointer.
  DriverDc& drv = *c->drv;
  return DriverDraw(drv, [c = std::move(c), path = std::move(path), op, moved = BandPathCopy()](const Band& b) mutable -> BOOL {
    c->band = b;
    // Rebuilt from the page clip for each band, so one band's cut doesn't carry over into the
    // next.
    SetBandClip(c->clip, c->pageClip, b);
    // Without banding the path is used as it is; otherwise the operation gets the copy made for
    // this band and the original stays intact for the following ones.
    if (!b.active) return op(*c, *path);
    return op(*c, moved.For(*path, b));
  });
}

// A drawing call: inside a path bracket its figure joins the DC's path;
// otherwise it is drawn at once.
template <class Build>
BOOL Draw(HDC hdc, bool closedFigure, Build build) {
  // The lock is held through the build and any immediate drawing, module hooks included, so
  // `build` must not take it again.
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = PrinterDrawDc(hdc);
  if (!d) return FALSE;
  // Inside a bracket only geometry is recorded, already in device units under the current
  // transform. Pen, brush and clip are read when the finished path is drawn, and no open page is
  // needed yet.
  if (d->pathOpen) {
    if (!d->path) d->path = std::make_shared<Path>();
    return build(d, *d->path) ? TRUE : FALSE;
  }
  auto c = std::make_shared<Call>();
  if (!Prepare(*c, hdc)) return FALSE;
  auto path = std::make_shared<Path>();
  // `build` runs here and is not kept, which lets callers capture their arguments by reference
  // although the drawing itself may be postponed.
  if (!build(d, *path)) return FALSE;
  if (closedFigure) return Run(std::move(c), std::move(path), [](Call& k, Path& p) { return StrokeAndFill(k, p); });
  return Run(std::move(c), std::move(path), [](Call& k, Path& p) { return Stroke(k, p); });
}

// Reads pts[0] without a check, so n must be at least 1; the callers ensure two or more. Close
// adds the edge back to the first point.
void AddPolygon(const Dc* d, Path& p, const POINT* pts, int n) {
  p.MoveTo(ToDevice(d, pts[0].x, pts[0].y));
  for (int i = 1; i < n; ++i) p.LineTo(ToDevice(d, pts[i].x, pts[i].y));
  p.Close();
}

// The pens CreatePen and ExtCreatePen made (under the lock).
static uint64_t gPensMade = 0;

// The caller holds the lock. The null flag is derived from the style, so a pen whose style was
// replaced by PS_NULL is recognised by SetupPen.
HGDIOBJ NewPen(DWORD style, DWORD width, COLORREF color, std::vector<float> dashes) {
  auto o = std::make_unique<Object>();
  o->kind = Object::Pen;
  o->pen = std::make_shared<PenData>();
  o->pen->style = style;
  o->pen->width = width;
  o->pen->color = color;
  o->pen->null = (style & PS_STYLE_MASK) == PS_NULL;
  o->pen->dashes = std::move(dashes);
  return AddObject(std::move(o));
}

HRGN NewRegion(std::shared_ptr<RegionData> r) {
  auto o = std::make_unique<Object>();
  o->kind = Object::Region;
  o->region = std::move(r);
  return static_cast<HRGN>(AddObject(std::move(o)));
}

int Complexity(const RegionData& r) {
  return r.rects.empty() ? NULLREGION : r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Creates each object on first request and returns the same handle afterwards. The statics need
// the caller to hold the lock; an index not handled here gives nullptr.
HGDIOBJ StockDrawObject(int i) {
  static HGDIOBJ pens[2] = {}, nullBrush = nullptr;
  if (i == BLACK_PEN || i == NULL_PEN) {
    // The comparison serves as the index: 0 for the black pen, 1 for the null pen.
    HGDIOBJ& h = pens[i == NULL_PEN];
    if (!h) {
      // Width 0 makes the pen cosmetic, so SetupPen draws it one pixel wide under any transform.
      h = NewPen(i == NULL_PEN ? PS_NULL : PS_SOLID, 0, 0, {});
      FindObject(h)->stock = true;
    }
    return h;
  }
  if (i == 6) {  // WHITE_PEN
    static HGDIOBJ white = nullptr;
    if (!white) {
      white = NewPen(PS_SOLID, 0, RGB(255, 255, 255), {});
      FindObject(white)->stock = true;
    }
    return white;
  }
  if (i == NULL_BRUSH) {
    if (!nullBrush) {
      auto o = std::make_unique<Object>();
      o->kind = Object::Brush;
      o->stock = true;
      o->nullBrush = true;
      nullBrush = AddObject(std::move(o));
    }
    return nullBrush;
  }
  return nullptr;
}

}  // namespace zv::gdi

using namespace zv::gdi;

// Styles above PS_INSIDEFRAME need ExtCreatePen. PS_INSIDEFRAME has no dash list in SetupPen and
// is drawn as a solid line; a negative width becomes 0.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> g(Lock());
  ++gPensMade;
  return static_cast<HPEN>(NewPen(DWORD(style), DWORD(std::max(0, width)), color, {}));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD cStyle, const DWORD* pStyle) {
  const DWORD kind = style & PS_STYLE_MASK;
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  // Dash lengths must come with PS_USERSTYLE and with no other style, at most 16 of them. Cosmetic
  // pens must be exactly 1 wide, and PS_ALTERNATE is for cosmetic pens only.
  if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) || kind > PS_ALTERNATE ||
      (!geometric && width != 1) || (geometric && kind == PS_ALTERNATE) ||
      (kind == PS_USERSTYLE) != (cStyle > 0) || cStyle > 16 || (cStyle && !pStyle))
    return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::vector<float> dashes;
  for (DWORD i = 0; i < cStyle; ++i) dashes.push_back(float(pStyle[i]));
  std::lock_guard<std::mutex> g(Lock());
  // A null brush turns the pen into a null pen; only the style bits change, while type, cap and
  // join are kept.
  const DWORD s = brush->lbStyle == BS_NULL ? (style & ~PS_STYLE_MASK) | PS_NULL : style;
  ++gPensMade;
  return static_cast<HPEN>(NewPen(s, geometric ? width : 1, brush->lbColor, std::move(dashes)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // A hatch of 0 or more is also what marks the object as a hatch brush in SetupBrush and
  // MakePatternBrush, so negative values must not get in.
  if (hatch < 0 || hatch > 5) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> g(Lock());
  auto o = std::make_unique<Object>();
  o->kind = Object::Brush;
  o->hatch = hatch;
  o->color = color;
  return static_cast<HBRUSH>(AddObject(std::move(o)));
}

// The brush gets its own copy of the bitmap's surface, so the handle isn't needed afterwards.
// Monochrome colours are not fixed here; they come from the DC at each drawing call.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  std::lock_guard<std::mutex> g(Lock());
  Object* b = FindObject(bitmap);
  if (!b || b->kind != Object::Bitmap || !b->surface) return Fail(ERROR_INVALID_HANDLE), nullptr;
  auto o = std::make_unique<Object>();
  o->kind = Object::Brush;
  // A DIB section gives the pattern its rows as they are now; the copy is a
  // plain surface.
  SyncIn(*b->surface);
  o->pattern = std::make_shared<Surface>(*b->surface);
  SyncOut(*b->surface);
  o->pattern->dib.reset();
  o->pattern->pxAhead = false;
  return static_cast<HBRUSH>(AddObject(std::move(o)));
}

// Returns the previous mix. Valid mixes start at 1, so 0 can only mean failure.
int SetROP2(HDC hdc, int rop2) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), 0;
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return Fail(ERROR_INVALID_PARAMETER), 0;
  return std::exchange(d->rop2, rop2);
}

int SetPolyFillMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), 0;
  if (mode != ALTERNATE && mode != WINDING) return Fail(ERROR_INVALID_PARAMETER), 0;
  return std::exchange(d->fillMode, mode);
}

int SetGraphicsMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), 0;
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return Fail(ERROR_INVALID_PARAMETER), 0;
  // Leaving advanced mode resets the matrix, so a later return to GM_ADVANCED starts from the
  // identity and not from the old transform.
  if (mode == GM_COMPATIBLE) {
    const float id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(d->xform, id, sizeof id);
  }
  return std::exchange(d->graphicsMode, mode);
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xf) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (!xf || d->graphicsMode != GM_ADVANCED) return Fail(ERROR_INVALID_PARAMETER);
  // A matrix that flattens the plane is refused: 2, 4, 1, 2 gives 2*2 - 4*1 = 0. A NaN or infinity
  // among the four factors makes the determinant non-finite; the offsets take no part in it and
  // are checked separately.
  const double det = double(xf->eM11) * xf->eM22 - double(xf->eM12) * xf->eM21;
  if (det == 0 || !std::isfinite(det) || !std::isfinite(xf->eDx) || !std::isfinite(xf->eDy))
    return Fail(ERROR_INVALID_PARAMETER);
  const float v[6] = {xf->eM11, xf->eM12, xf->eM21, xf->eM22, xf->eDx, xf->eDy};
  std::memcpy(d->xform, v, sizeof v);
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (old) *old = d->pos;
  // The position is kept in logical units and transformed only when used, so a transform set
  // before the next LineTo applies to this start point too.
  d->pos = POINT{x, y};
  if (d->pathOpen) {
    if (!d->path) d->path = std::make_shared<zv::ddi::Path>();
    d->path->MoveTo(ToDevice(d, x, y));
  }
  return TRUE;
}

// Surface DCs are served first by their own line routine. On a printer DC the position moves
// before the page and pen are checked, so it advances even when nothing is drawn.
BOOL LineTo(HDC hdc, int x, int y) {
  std::lock_guard<std::mutex> g(Lock());
  if (Dc* s = SurfaceDrawDc(hdc)) {
    const POINT from = s->pos;
    s->pos = POINT{x, y};
    return SurfaceLine(s, from, POINT{x, y});
  }
  Dc* d = PrinterDrawDc(hdc);
  if (!d) return FALSE;
  const POINT from = d->pos;
  d->pos = POINT{x, y};
  if (d->pathOpen) {
    if (!d->path) d->path = std::make_shared<zv::ddi::Path>();
    // An empty path starts at the position the DC had before this call; otherwise the line
    // continues from the path's last point.
    if (d->path->Empty()) d->path->MoveTo(ToDevice(d, from.x, from.y));
    d->path->LineTo(ToDevice(d, x, y));
    return TRUE;
  }
  auto c = std::make_shared<Call>();
  if (!Prepare(*c, hdc)) return FALSE;
  if (!c->stroke) return TRUE;
  auto path = std::make_shared<Path>();
  path->MoveTo(ToDevice(d, from.x, from.y));
  path->LineTo(ToDevice(d, x, y));
  // A cosmetic solid line goes to the line hook when the module has one.
  const PenData* pen = FindObject(d->pen ? d->pen : StockDrawObject(BLACK_PEN))->pen.get();
  const bool line = !(c->la.fl & LA_GEOMETRIC) && (pen->style & PS_STYLE_MASK) == PS_SOLID;
  return Run(std::move(c), std::move(path), [line](Call& k, Path& p) {
    // The ends are read from the path passed in, not captured, because on a banding surface it is
    // the copy made for the current band.
    const std::vector<POINTFIX>& pts = p.SubPaths()[0].points;
    const POINTFIX a = pts[0], b = pts[1];
    if (line)
      if (auto hook = zv::ProcCast<PFN_DrvLineTo>(DriverHook(*k.drv, INDEX_DrvLineTo, HOOK_LINETO))) {
        // Shifting by 4 drops the fraction and the added 1 makes right and bottom exclusive: x
        // from 160 to 328 gives bounds 10 to 21. If the hook declines, the line goes on to Stroke
        // as a path.
        RECTL bounds{std::min(a.x, b.x) >> 4, std::min(a.y, b.y) >> 4, (std::max(a.x, b.x) >> 4) + 1,
                     (std::max(a.y, b.y) >> 4) + 1};
        if (hook(k.so, &k.clip, &k.penBrush, a.x >> 4, a.y >> 4, b.x >> 4, b.y >> 4, &bounds, k.mix)) return TRUE;
      }
    return Stroke(k, p);
  });
}

// Strokes only, without a fill. The DC's current position is neither used nor moved.
BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  if (!pts || count < 2) return Fail(ERROR_INVALID_PARAMETER);
  return Draw(hdc, false, [&](Dc* d, zv::ddi::Path& p) {
    p.MoveTo(ToDevice(d, pts[0].x, pts[0].y));
    for (int i = 1; i < count; ++i) p.LineTo(ToDevice(d, pts[i].x, pts[i].y));
    return true;
  });
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  if (!pts || count < 2) return Fail(ERROR_INVALID_PARAMETER);
  return Draw(hdc, true, [&](Dc* d, zv::ddi::Path& p) {
    AddPolygon(d, p, pts, count);
    return true;
  });
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons) {
  if (!pts || !counts || polygons <= 0) return Fail(ERROR_INVALID_PARAMETER);
  // All counts are checked before anything is added, so a bad one can't leave half the polygons in
  // an open path.
  for (int i = 0; i < polygons; ++i)
    if (counts[i] < 2) return Fail(ERROR_INVALID_PARAMETER);
  // The polygons share one path, so the fill mode decides overlaps: under ALTERNATE an inner
  // polygon inside an outer one becomes a hole.
  return Draw(hdc, true, [&](Dc* d, zv::ddi::Path& p) {
    const POINT* q = pts;
    for (int i = 0; i < polygons; ++i) {
      AddPolygon(d, p, q, counts[i]);
      q += counts[i];
    }
    return true;
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return Draw(hdc, true, [&](Dc* d, zv::ddi::Path& p) {
    // Corners may come in any order and are sorted first. Rectangle(0, 0, 10, 5) then runs to (9,
    // 4) in compatible mode and to (10, 5) in advanced mode.
    int l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom), b = std::max(top, bottom);
    // In the compatible mode the right and bottom edges are not drawn.
    if (d->graphicsMode == GM_COMPATIBLE) {
      --r;
      --b;
    }
    const POINT q[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    AddPolygon(d, p, q, 4);
    return true;
  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  {
    // Held in a scope of its own because Draw locks the same non-recursive mutex again and would
    // deadlock otherwise.
    std::lock_guard<std::mutex> g(Lock());
    if (Dc* s = SurfaceDrawDc(hdc)) return SurfaceEllipse(s, left, top, right, bottom);
  }
  return Draw(hdc, true, [&](Dc* d, zv::ddi::Path& p) {
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
    // The usual factor for approximating a quarter circle with one cubic Bezier, 4/3 * (sqrt(2) -
    // 1).
    const double k = 0.5522847498;
    auto P = [&](double x, double y) { return ToDevice(d, x, y); };
    // Four quarter arcs starting and ending at the rightmost point. Transforming only the control
    // points is enough, as an affine map of a Bezier is the Bezier of the mapped points, so
    // rotated ellipses come out right.
    p.MoveTo(P(cx + rx, cy));
    p.BezierTo(P(cx + rx, cy + k * ry), P(cx + k * rx, cy + ry), P(cx, cy + ry));
    p.BezierTo(P(cx - k * rx, cy + ry), P(cx - rx, cy + k * ry), P(cx - rx, cy));
    p.BezierTo(P(cx - rx, cy - k * ry), P(cx - k * rx, cy - ry), P(cx, cy - ry));
    p.BezierTo(P(cx + k * rx, cy - ry), P(cx + rx, cy - k * ry), P(cx + rx, cy));
    p.Close();
    return true;
  });
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count) {
  // One start point plus three per curve: 4, 7 or 10 points are valid, and 7 give two curves that
  // share the middle end point.
  if (!pts || count < 4 || (count - 1) % 3 != 0) return Fail(ERROR_INVALID_PARAMETER);
  return Draw(hdc, false, [&](Dc* d, zv::ddi::Path& p) {
    p.MoveTo(ToDevice(d, pts[0].x, pts[0].y));
    for (DWORD i = 1; i + 2 < count; i += 3)
      p.BezierTo(ToDevice(d, pts[i].x, pts[i].y), ToDevice(d, pts[i + 1].x, pts[i + 1].y),
                 ToDevice(d, pts[i + 2].x, pts[i + 2].y));
    return true;
  });
}

// Starts with an empty path, dropping one that was recorded earlier but not used.
BOOL BeginPath(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = PrinterDrawDc(hdc);
  if (!d) return FALSE;
  d->pathOpen = true;
  d->path = std::make_shared<zv::ddi::Path>();
  return TRUE;
}

BOOL EndPath(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = PrinterDrawDc(hdc);
  if (!d) return FALSE;
  if (!d->pathOpen) return Fail(ERROR_INVALID_PARAMETER);
  // The path stays on the DC for StrokePath, FillPath or StrokeAndFillPath to take.
  d->pathOpen = false;
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = PrinterDrawDc(hdc);
  if (!d) return FALSE;
  if (!d->pathOpen || !d->path) return Fail(ERROR_INVALID_PARAMETER);
  d->path->Close();
  return TRUE;
}

// Accepts any valid DC and succeeds without an open bracket. It also discards a path that EndPath
// has already finished.
BOOL AbortPath(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  d->pathOpen = false;
  d->path.reset();
  return TRUE;
}

namespace {
// Draws the DC's finished path with `use`. The bracket must have been closed by EndPath, and the
// pen, brush and clip are those selected now, not those at recording time.
template <class Use>
BOOL UsePath(HDC hdc, Use use) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = PrinterDrawDc(hdc);
  if (!d) return FALSE;
  if (d->pathOpen || !d->path) return Fail(ERROR_INVALID_PARAMETER);
  // Moving the path out means it can be drawn once. It is gone even if Prepare fails below.
  std::shared_ptr<zv::ddi::Path> path = std::move(d->path);
  auto c = std::make_shared<Call>();
  if (!Prepare(*c, hdc)) return FALSE;
  return Run(std::move(c), std::move(path), use);
}
}  // namespace

BOOL StrokePath(HDC hdc) { return UsePath(hdc, [](Call& c, zv::ddi::Path& p) { return Stroke(c, p); }); }
// Fills a copy in which every figure is closed; the recorded path itself is left as it was, open
// figures included.
BOOL FillPath(HDC hdc) {
  return UsePath(hdc, [](Call& c, zv::ddi::Path& p) {
    zv::ddi::Path closed;
    for (auto& s : p.SubPaths()) {
      // bezier[i - 1] describes the segment arriving at point i. For a start point and one curve,
      // i = 1 takes points 1 to 3 and skips to 4, ending the loop.
      for (size_t i = 0; i < s.points.size(); ++i) {
        if (i == 0)
          closed.MoveTo(s.points[0]);
        else if (s.bezier[i - 1] && i + 2 < s.points.size())
          closed.BezierTo(s.points[i], s.points[i + 1], s.points[i + 2]), i += 2;
        else
          closed.LineTo(s.points[i]);
      }
      closed.Close();
    }
    return Fill(c, closed);
  });
}
BOOL StrokeAndFillPath(HDC hdc) {
  return UsePath(hdc, [](Call& c, zv::ddi::Path& p) { return StrokeAndFill(c, p); });
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<RegionData>();
  RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  // A rectangle without area still yields a valid region handle, holding no rectangles.
  if (rc.left < rc.right && rc.top < rc.bottom) r->rects.push_back(rc);
  std::lock_guard<std::mutex> g(Lock());
  return NewRegion(std::move(r));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
  if (!pts || count < 3 || (mode != ALTERNATE && mode != WINDING)) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  auto r = std::make_shared<RegionData>();
  auto outline = std::make_shared<zv::ddi::Path>();
  // Region points are plain pixels, so they are multiplied by 16 for fixed point without the DC's
  // transform. The outline is kept beside the rectangles so that a clip can hand it to the module.
  outline->MoveTo(POINTFIX{pts[0].x * 16, pts[0].y * 16});
  for (int i = 1; i < count; ++i) outline->LineTo(POINTFIX{pts[i].x * 16, pts[i].y * 16});
  outline->Close();
  std::vector<RECT> rects;
  if (!RasterizePath(*outline, mode == WINDING, nullptr, &rects)) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  r->rects = std::move(rects);
  r->outline = std::move(outline);
  std::lock_guard<std::mutex> g(Lock());
  return NewRegion(std::move(r));
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  // A null region removes the clip altogether, whereas selecting an empty region clips everything
  // away and returns NULLREGION.
  if (!rgn) {
    d->clip.reset();
    d->clipUniq = NextUniq();
    return SIMPLEREGION;
  }
  Object* o = FindObject(rgn);
  if (!o || o->kind != Object::Region) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  // The DC takes a copy, so the region handle stays independent of it, and the new unique value
  // marks the clip as changed.
  d->clip = std::make_shared<RegionData>(*o->region);
  d->clipUniq = NextUniq();
  return Complexity(*d->clip);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  // Built as a new region and swapped in at the end, so anyone still sharing the old one sees no
  // change. Without a clip, the rectangle itself becomes the clip.
  auto next = std::make_shared<RegionData>();
  if (!d->clip) {
    if (r.left < r.right && r.top < r.bottom) next->rects.push_back(r);
  } else {
    for (const RECT& k : d->clip->rects) {
      // A clip from 0 to 100 cut with 50 to 150 leaves 50 to 100; pieces without area are dropped,
      // so the result may be empty.
      RECT x{std::max(k.left, r.left), std::max(k.top, r.top), std::min(k.right, r.right), std::min(k.bottom, r.bottom)};
      if (x.left < x.right && x.top < x.bottom) next->rects.push_back(x);
    }
    // The outline no longer describes the region: its path becomes the
    // rectangles' union.
  }
  d->clip = std::move(next);
  d->clipUniq = NextUniq();
  return Complexity(*d->clip);
}

namespace zv {
bool RegionRects(HRGN rgn, std::vector<RECT>* out) {
  std::lock_guard<std::mutex> g(gdi::Lock());
  gdi::Object* o = gdi::FindObject(rgn);
  // Returns false, leaving the output untouched, for a handle that isn't a region or a null `out`.
  if (!o || o->kind != gdi::Object::Region || !out) return false;
  *out = o->region->rects;
  return true;
}
}  // namespace zv

// A running total that deletion does not lower. Stock pens are left out because StockDrawObject
// goes straight to NewPen.
uint64_t zv::PensMade() {
  std::lock_guard<std::mutex> g(Lock());
  return gPensMade;
}
