// Region arithmetic and the clip calls that use it.
#include "platform/gdi/regionops.h"

#include <algorithm>
#include <mutex>

#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/raster.h"

namespace zv::gdi {

namespace {

// Works out set arithmetic on pixel regions held as lists of rectangles, and applies it to region
// objects and to a DC's clip. CombineRects does the arithmetic; CombineRgn stores its result in a
// region, CombineClip installs it as a DC's clip. Shapes enter through RasterizePath, from polygon
// rings or from a DC's ended path, which TakePathRects uses up. The public calls take Lock()
// before they look up or add an object, and the helpers rely on the lock being held.
struct Span {
  LONG x0, x1;
};

// The x spans of the rectangles covering the band starting at y, merged.
std::vector<Span> SpansAt(const std::vector<RECT>& rects, LONG y) {
  std::vector<Span> s;
  for (const RECT& r : rects)
    if (r.top <= y && y < r.bottom && r.left < r.right) s.push_back(Span{r.left, r.right});
  // Sorted by left edge, a span can only meet the last one kept, so one pass merges them all.
  std::sort(s.begin(), s.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  std::vector<Span> out;
  for (const Span& k : s) {
    // Touching spans merge as well as overlapping ones: [0, 5) and [5, 9) give [0, 9). The result
    // is sorted with a gap between neighbours, as Inside needs.
    if (!out.empty() && k.x0 <= out.back().x1)
      out.back().x1 = std::max(out.back().x1, k.x1);
    else
      out.push_back(k);
  }
  return out;
}

// The cursor i only moves forward, so calls sharing one cursor must pass x in ascending order over
// sorted, disjoint spans. The right edge is exclusive: at x = 5 the span [0, 5) is already passed.
bool Inside(const std::vector<Span>& s, size_t& i, LONG x) {
  while (i < s.size() && s[i].x1 <= x) ++i;
  return i < s.size() && s[i].x0 <= x;
}

// Sweeps down the bands between neighbouring edges. For {0,0,10,10} minus {5,5,15,15} the edges
// are 0, 5, 10, 15: band 0-5 keeps [0, 10), band 5-10 keeps [0, 5), band 10-15 keeps nothing,
// giving {0,0,10,5} and {0,5,5,10}.
std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  std::vector<LONG> ys;
  for (const auto* set : {&a, &b})
    for (const RECT& r : *set)
      if (r.left < r.right && r.top < r.bottom) ys.push_back(r.top), ys.push_back(r.bottom);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Rectangles sorted by top, so each band looks only at those that may
  // cover it.
  auto byTop = [](std::vector<RECT> v) {
    std::sort(v.begin(), v.end(), [](const RECT& p, const RECT& q) { return p.top < q.top; });
    return v;
  };
  const std::vector<RECT> sa = byTop(a), sb = byTop(b);
  std::vector<RECT> activeA, activeB;
  size_t nextA = 0, nextB = 0;
  std::vector<RECT> out;
  std::vector<Span> previous;
  size_t previousFirst = 0;
  LONG previousBottom = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    // No rectangle starts or ends between y0 and y1, so the spans found at y0 hold for every row
    // of the band.
    const LONG y0 = ys[k], y1 = ys[k + 1];
    auto advance = [y0](const std::vector<RECT>& sorted, size_t& next, std::vector<RECT>& active) {
      while (next < sorted.size() && sorted[next].top <= y0) active.push_back(sorted[next++]);
      // This also drops rectangles with no height, since their bottom is at or above the top that
      // let them in.
      active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECT& r) { return r.bottom <= y0; }),
                   active.end());
    };
    advance(sa, nextA, activeA);
    advance(sb, nextB, activeB);
    const std::vector<Span> pa = SpansAt(activeA, y0), pb = SpansAt(activeB, y0);
    std::vector<LONG> xs;
    for (const Span& s : pa) xs.push_back(s.x0), xs.push_back(s.x1);
    for (const Span& s : pb) xs.push_back(s.x0), xs.push_back(s.x1);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Span> row;
    size_t ia = 0, ib = 0;
    for (size_t j = 0; j + 1 < xs.size(); ++j) {
      const bool inA = Inside(pa, ia, xs[j]), inB = Inside(pb, ib, xs[j]);
      // Whatever is not AND, OR or XOR is treated as a difference, so callers must deal with
      // RGN_COPY before coming here.
      const bool in = mode == RGN_AND ? inA && inB : mode == RGN_OR ? inA || inB : mode == RGN_XOR ? inA != inB : inA && !inB;
      if (!in) continue;
      // Neighbouring cells are joined so that equal coverage always gives equal spans, whatever
      // edges cut it; the comparison with the band above depends on this.
      if (!row.empty() && row.back().x1 == xs[j])
        row.back().x1 = xs[j + 1];
      else
        row.push_back(Span{xs[j], xs[j + 1]});
    }
    // A band with the spans of the band just above grows that band.
    const bool same = !row.empty() && previousBottom == y0 && row.size() == previous.size() &&
                      std::equal(row.begin(), row.end(), previous.begin(),
                                 [](const Span& p, const Span& q) { return p.x0 == q.x0 && p.x1 == q.x1; });
    if (same) {
      // The rectangles from previousFirst on are the last band's row. previousFirst stays put
      // here, so the same row can grow through several bands.
      for (size_t i = previousFirst; i < out.size(); ++i) out[i].bottom = y1;
    } else {
      previousFirst = out.size();
      for (const Span& s : row) out.push_back(RECT{s.x0, y0, s.x1, y1});
    }
    // An empty row is remembered too, which stops equal rows on either side of a gap from being
    // joined across it.
    previous = std::move(row);
    previousBottom = y1;
  }
  return out;
}

int Complexity(const std::vector<RECT>& r) {
  return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN NewRegion(std::vector<RECT> rects, std::shared_ptr<zv::ddi::Path> outline) {
  auto o = std::make_unique<Object>();
  o->kind = Object::Region;
  o->region = std::make_shared<RegionData>();
  o->region->rects = std::move(rects);
  o->region->outline = std::move(outline);
  return static_cast<HRGN>(AddObject(std::move(o)));
}

// The object keeps ownership of what is returned, so the pointer is for use under the lock only. A
// handle of another kind gives null, like an unknown one.
RegionData* FindRegion(HRGN h) {
  Object* o = FindObject(h);
  return o && o->kind == Object::Region && o->region ? o->region.get() : nullptr;
}

// The drawing surface of a DC as one rectangle: what a DC without a clip
// draws on.
RECT WholeSurface(const Dc& d) {
  if (d.kind == Dc::Printer && d.print && d.print->driver)
    return RECT{0, 0, LONG(d.print->driver->gdiInfo.ulHorzRes), LONG(d.print->driver->gdiInfo.ulVertRes)};
  if (d.surface) return RECT{0, 0, LONG(d.surface->width), LONG(d.surface->height)};
  return RECT{0, 0, 0, 0};
}

// The clip of `d` combined with `rects` (device pixels) by `mode`.
int CombineClip(Dc* d, std::vector<RECT> rects, std::shared_ptr<zv::ddi::Path> outline, int mode) {
  auto next = std::make_shared<RegionData>();
  if (mode == RGN_COPY) {
    next->rects = std::move(rects);
    next->outline = std::move(outline);
  } else {
    // A null clip and a clip without rectangles differ: the first stands for the whole surface,
    // the second lets nothing be drawn.
    const std::vector<RECT> current = d->clip ? d->clip->rects : std::vector<RECT>{WholeSurface(*d)};
    next->rects = CombineRects(current, rects, mode);
    // An outline still describes an intersection with no clip before it.
    if (mode == RGN_AND && !d->clip) next->outline = std::move(outline);
  }
  // The clip is replaced rather than edited, so a RegionData still shared elsewhere keeps its
  // contents.
  d->clip = std::move(next);
  static ULONG uniq = 0x40000000;  // apart from the draw calls' own numbers
  // Each change of clip takes a fresh number, even when the rectangles come out the same. The
  // static counter is guarded by the caller's lock.
  d->clipUniq = ++uniq;
  return Complexity(d->clip->rects);
}

// The DC's ended path in device pixels, used up: false with the error set.
bool TakePathRects(HDC hdc, Dc** out, std::vector<RECT>* rects, std::shared_ptr<zv::ddi::Path>* outline) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), false;
  if (d->pathOpen || !d->path) return Fail(ERROR_INVALID_PARAMETER), false;
  // The path leaves the DC before it is rasterised, so it is gone even if rasterising fails; the
  // checks above leave it in place.
  std::shared_ptr<zv::ddi::Path> path = std::move(d->path);
  // The region of a path is its fill: every figure closed.
  auto closed = std::make_shared<zv::ddi::Path>();
  for (const auto& s : path->SubPaths()) {
    // bezier[i - 1] describes the segment that arrives at point i. A curve uses three points: with
    // four points and bezier[0] set, i = 1 takes points 1 to 3 and the loop ends.
    for (size_t i = 0; i < s.points.size(); ++i) {
      if (i == 0)
        closed->MoveTo(s.points[0]);
      else if (s.bezier[i - 1] && i + 2 < s.points.size())
        closed->BezierTo(s.points[i], s.points[i + 1], s.points[i + 2]), i += 2;
      else
        closed->LineTo(s.points[i]);
    }
    closed->Close();
  }
  // An empty path is not an error: it skips the rasteriser and leaves the caller's empty list,
  // which makes an empty region.
  if (!closed->Empty() && !RasterizePath(*closed, d->fillMode == WINDING, nullptr, rects))
    return Fail(ERROR_NOT_SUPPORTED), false;
  *out = d;
  *outline = std::move(closed);
  return true;
}

}  // namespace

}  // namespace zv::gdi

using namespace zv::gdi;

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  RegionData *rd = FindRegion(dst), *ra = FindRegion(a), *rb = FindRegion(b);
  if (mode < RGN_AND || mode > RGN_COPY) return Fail(ERROR_INVALID_PARAMETER), RGN_ERROR;
  if (!rd || !ra || (mode != RGN_COPY && !rb)) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  if (mode == RGN_COPY) {
    // Copied through a local, so dst may be the same region as a.
    RegionData copy = *ra;
    *rd = std::move(copy);
  } else {
    // The result is complete before rd is written, because dst may also be one of the operands.
    std::vector<RECT> r = CombineRects(ra->rects, rb->rects, mode);
    rd->rects = std::move(r);
    // The old outline no longer describes the combined rectangles.
    rd->outline.reset();
  }
  return Complexity(rd->rects);
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int rings, int mode) {
  if (!pts || !counts || rings <= 0 || (mode != ALTERNATE && mode != WINDING))
    return Fail(ERROR_INVALID_PARAMETER), nullptr;
  auto outline = std::make_shared<zv::ddi::Path>();
  const POINT* p = pts;
  for (int i = 0; i < rings; ++i) {
    if (counts[i] < 3) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    // Path coordinates are in sixteenths of a pixel, so pixel 10 becomes 160.
    outline->MoveTo(POINTFIX{p[0].x * 16, p[0].y * 16});
    for (int k = 1; k < counts[i]; ++k) outline->LineTo(POINTFIX{p[k].x * 16, p[k].y * 16});
    outline->Close();
    p += counts[i];
  }
  std::vector<RECT> rects;
  // Rasterising uses only local data, so the lock is taken afterwards, just for adding the object.
  if (!RasterizePath(*outline, mode == WINDING, nullptr, &rects)) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  std::lock_guard<std::mutex> g(Lock());
  return NewRegion(std::move(rects), std::move(outline));
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  if (mode < RGN_AND || mode > RGN_COPY) return Fail(ERROR_INVALID_PARAMETER), RGN_ERROR;
  if (!rgn) {
    if (mode != RGN_COPY) return Fail(ERROR_INVALID_PARAMETER), RGN_ERROR;
    // This step is here for its new clipUniq; the empty clip it installs is removed on the next
    // line, leaving the DC unclipped.
    CombineClip(d, {}, nullptr, RGN_COPY);
    d->clip.reset();
    return SIMPLEREGION;
  }
  RegionData* r = FindRegion(rgn);
  if (!r) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  // The rectangles are copied into the call and the outline is shared, so the region itself stays
  // usable and unchanged.
  return CombineClip(d, r->rects, r->outline, mode);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), RGN_ERROR;
  std::vector<RECT> rect;
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  // An empty rectangle takes nothing away, but a DC without a clip still ends up with an explicit
  // one covering its surface.
  if (r.left < r.right && r.top < r.bottom) rect.push_back(r);
  return CombineClip(d, std::move(rect), nullptr, RGN_DIFF);
}

BOOL SelectClipPath(HDC hdc, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  // Checked before TakePathRects, so a bad mode does not cost the DC its path.
  if (mode < RGN_AND || mode > RGN_COPY) return Fail(ERROR_INVALID_PARAMETER);
  Dc* d = nullptr;
  std::vector<RECT> rects;
  std::shared_ptr<zv::ddi::Path> outline;
  if (!TakePathRects(hdc, &d, &rects, &outline)) return FALSE;
  CombineClip(d, std::move(rects), std::move(outline), mode);
  return TRUE;
}

// Unlike SelectClipPath, this leaves the DC's clip alone; the DC supplies only the path and the
// fill mode.
HRGN PathToRegion(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = nullptr;
  std::vector<RECT> rects;
  std::shared_ptr<zv::ddi::Path> outline;
  if (!TakePathRects(hdc, &d, &rects, &outline)) return nullptr;
  return NewRegion(std::move(rects), std::move(outline));
}
